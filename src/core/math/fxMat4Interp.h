// Relations between two transforms: interpolation, a turn limited to an
// angle, and the test whether two transforms are near each other.
#pragma once

#include "core/math/fxMat4.h"

// Rotation by quaternion slerp, row lengths and translation linearly; all 12
// numbers linearly when row X of A or B is (nearly) zero.
void fxMat4Interp(const fxMat4& A, const fxMat4& B, REAL t, fxMat4& out);
// target, or current turned towards it by at most `limit` degrees.
void fxMat4Limit(REAL limit, const fxMat4& target, const fxMat4& current, fxMat4& out);
// TRUE when A x inverse(B) turns by less than `angleLimit` radians and moves
// by less than `distanceLimit`.
BOOL fxMat4Near(REAL angleLimit, REAL distanceLimit, const fxMat4& A, const fxMat4& B);
