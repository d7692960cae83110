// Quaternions (x, y, z, w) and their link to rotation matrices.
//
// The quaternion of the rotation of angle a about the unit axis n is
// (-n sin(a/2), cos(a/2)); with it fxQuatMul(qA, qB) is the quaternion of
// A x B (A applied first).
#pragma once

#include "core/math/fxMat4.h"

typedef REAL fxQuat[4];  // x, y, z, w

void fxMat4ToQuat(const fxMat4& M, fxQuat q);                // M's 3x3 part must be a rotation
void fxQuatToMat4(const fxQuat q, fxMat4& M);                // translation zero
void fxQuatMul(const fxQuat a, const fxQuat b, fxQuat out);  // out may be a or b
// Spherical interpolation along the shorter arc; the result is not normalized.
void fxQuatSlerp(REAL t, const fxQuat a, const fxQuat b, fxQuat out);
