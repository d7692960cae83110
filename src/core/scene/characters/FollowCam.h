// FollowCam: a camera that keeps turning towards a geometry named by its
// `target`, moving a shared aim point a fraction of the way to the target
// on each update. The geometry found is held by a counted reference
// (NamedTarget) and looked up by name again once it leaves the camera's
// tree.
#pragma once

#include <cstddef>

#include "core/scene/characters/RuntimeBases.h"

// The follow camera (316 bytes): CameraEx's layout and 107 operations, and
// three fields.
struct FollowCam : CameraEx {
  ptr32<Geometry> targetObj;  // hidden handle, never saved: the geometry found, held (NamedTarget)
  strHandle target;           // name of the geometry to follow, in the camera's pool
  REAL interpSpeed;           // fraction (0, 1] of the way the aim point moves per update

  // Replaced operations.
  // Init: interpSpeed 1.0.
  static void Init(spHandle* self);
  // Dispose: lets go of the held target (the class chain disposes the rest).
  static void Dispose(spHandle* self);
  // Copy: the copy holds no target (it finds its own by name).
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // OnAttach: an interpSpeed outside [0.00001, 1] becomes 0.8, the target is
  // let go, the view leaves update mode, then CameraEx's attach. OnDetach:
  // the target is let go, then the geometry's detach.
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  // OnUpdate: the aim point moves towards the target's position (in the
  // parent's coordinates, or the world's without a parent) and the camera
  // turns to look at it; TRUE.
  static BOOL OnUpdate(Object* self);

  // CameraEx's table with the operations above replaced.
  static const CameraMethods* Methods();
};
static_assert(sizeof(FollowCam) == 316);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(FollowCam, targetObj) == 304 && offsetof(FollowCam, target) == 308 &&
              offsetof(FollowCam, interpSpeed) == 312);
#pragma GCC diagnostic pop

// The aim point shared by every follow camera of this engine copy; (0, 0, 0)
// at first.
REAL* FollowCamAim();

// The descriptor of FollowCam ({2EF227C7-11AA-11D2-BA3A-0060081AEDA8}, 316
// bytes, super CameraEx), built on first use.
spClass* FollowCamClass();
