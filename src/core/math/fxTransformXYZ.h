// The transform record through which transforms are edited and stored: a
// rotation (Euler angles or an axis-angle vector, degrees), a translation and
// a scale per axis, and its conversions to and from fxMat4.
#pragma once

#include <cstddef>

#include "core/math/fxEuler.h"

// Binding layout: 40 bytes, stored in engine data.
struct transformXYZ {
  rotationOrder rotation;
  REAL rotateX, rotateY, rotateZ;  // degrees; for AxisAmount an axis-angle vector
  REAL translateX, translateY, translateZ;
  REAL scaleX, scaleY, scaleZ;
};
static_assert(sizeof(transformXYZ) == 40 && alignof(transformXYZ) == 4);
static_assert(offsetof(transformXYZ, rotateX) == 4 && offsetof(transformXYZ, translateX) == 16);
static_assert(offsetof(transformXYZ, scaleX) == 28 && offsetof(transformXYZ, scaleZ) == 36);

// Scales are the row lengths; for AxisAmount M is squared in place. A rotation
// value that is no order leaves the rotation fields as they are.
void fxMat4ToTransformXYZ(fxMat4& M, transformXYZ& t);
// A rotation value that is no order gives no rotation.
void fxTransformXYZToMat4(const transformXYZ& t, fxMat4& M);
