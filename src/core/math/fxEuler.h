// Rotation orders and Euler angles (degrees, indexed by axis: X, Y, Z).
#pragma once

#include "core/math/fxMat4.h"

// How a transform record keeps its rotation (32 bits in stored records).
enum rotationOrder : INT32 {
  AxisAmount = 0,  // an axis-angle vector whose length is the angle in degrees
  EulerXYZ = 1,
  EulerXZY = 2,
  EulerZXY = 3,
  EulerZYX = 4,
  EulerYXZ = 5,
  EulerYZX = 6,
};
static_assert(sizeof(rotationOrder) == 4);

// The axis list (a, b, c) of an Euler order (0 X, 1 Y, 2 Z); null for
// AxisAmount and for values that are no order.
const INT32* fxEulerAxisList(rotationOrder order);

// Starting from the identity, premultiplies by the rotation about a, then b,
// then c: M = Rc x Rb x Ra, so points turn about c first, then b, then a.
void fxEulerToMat4(const fxVect3 angles, fxMat4& out, const INT32 axes[3]);
// The angles that rebuild M's rotation in that order (rows normalized first),
// each rounded to 0.001 degree.
void fxMat4ToEuler(const fxMat4& M, fxVect3 angles, const INT32 axes[3]);
