// Transform: a geometry placed the way modelling packages export a node.
// Its relMat is rebuilt in the render pass from a pivot decomposition:
// scale and shear about the scale pivot, rotation about the rotation
// pivot, and the pivot translations that keep the result steady when a
// pivot moves.
#pragma once

#include <cstddef>

#include "core/math/fxQuat.h"
#include "core/scene/geometry/Geometry.h"

// The transform (364 bytes): Geometry's 106 operations, ComputeAbsMat
// replaced.
struct Transform : Geometry {
  INT32 flags;  // stored; this class does not read it
  fxVect3 Sp;   // scale pivot point
  fxVect3 S;    // scale along x, y, z
  fxVect3 Sh;   // shear terms xy, xz, yz
  fxVect3 Spt;  // scale pivot translation
  fxVect3 Rp;   // rotation pivot point
  fxQuat R;     // rotation
  fxQuat Ro;    // rotational orientation; stored, not part of the composition
  fxVect3 Rpt;  // rotation pivot translation
  fxVect3 T;    // translation

  // The relative matrix the fields describe (row vectors, applied in the
  // order written): T(-Sp) Scale(S) Shear(Sh) T(Sp) T(Spt) T(-Rp)
  // inverse(R) T(Rp) T(Rpt) T(T).
  static void ComposeRelMat(const Transform* self, fxMat4& out);

  // Replaced operation: an absMat brought up to date between frames counts
  // as changed; otherwise, when the parent or relMat changed, relMat is
  // rebuilt from the fields (only when the arguments give a parent matrix:
  // without one relMat stays and absMat becomes relMat), absMat = relMat x
  // parent, and absRadius follows.
  static BOOL ComputeAbsMat(Geometry* self, RenderArgs* args);

  // Geometry's table with ComputeAbsMat replaced. Init is Geometry's: the
  // class's own fields start at 0 in the new block.
  static const GeometryMethods* Methods();
};
static_assert(sizeof(Transform) == 364);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Transform, flags) == 244 && offsetof(Transform, Sp) == 248 &&
              offsetof(Transform, S) == 260 && offsetof(Transform, Sh) == 272 &&
              offsetof(Transform, Spt) == 284 && offsetof(Transform, Rp) == 296 &&
              offsetof(Transform, R) == 308 && offsetof(Transform, Ro) == 324 &&
              offsetof(Transform, Rpt) == 340 && offsetof(Transform, T) == 352);
#pragma GCC diagnostic pop

// The descriptor of Transform ({6E8FD17F-018C-4CC7-BDDC-A935F66E1753}, 364
// bytes, super Geometry), built on first use.
spClass* TransformClass();
