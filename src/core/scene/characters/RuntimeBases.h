// The run-time bases of the character, camera, world and constraint
// classes: PolyEx, WorldEx and CameraEx take their base's layout and
// operations and add no fields; only CameraEx adds behaviour (its attach
// makes it the view's camera).
#pragma once

#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"

// PolyEx (276 bytes): Poly's layout and 109 operations.
struct PolyEx : Poly {
  static const PolyMethods* Methods();
};
static_assert(sizeof(PolyEx) == 276);

// WorldEx (252 bytes): World's layout and 113 operations.
struct WorldEx : World {
  static const WorldMethods* Methods();
};
static_assert(sizeof(WorldEx) == 252);

// CameraEx (304 bytes): Camera's layout and 107 operations, OnAttach
// replaced.
struct CameraEx : Camera {
  // The camera becomes invisible (mdOBJ_INVISIBLE) and the camera of the
  // host's render view (SetCamera), then Geometry's attach runs.
  static void OnAttach(Object* self);

  static const CameraMethods* Methods();
};
static_assert(sizeof(CameraEx) == 304);

// The descriptors, built on first use: PolyEx
// ({2EF227C3-11AA-11D2-BA3A-0060081AEDA8}, super Poly), WorldEx
// ({2EF227C4-...}, super World) and CameraEx ({2EF227C5-...}, super Camera).
spClass* PolyExClass();
spClass* WorldExClass();
spClass* CameraExClass();
