// Interpolating, limiting and comparing transforms.
#include "core/math/fxMat4Interp.h"

#include <cstring>

#include "core/math/fxAxisAmount.h"
#include "core/math/fxQuat.h"

// Blends, limits and compares transforms by handling rotation apart from scale and translation.
// The blend slerps quaternions and puts interpolated row lengths back on. The limit and the
// nearness test both split A x inverse(B) into axis, angle, translation and scale.
void fxMat4Interp(const fxMat4& A, const fxMat4& B, REAL t, fxMat4& out) {
  if (fxVect3Dot(A.Row(0), A.Row(0)) <= fxSmall || fxVect3Dot(B.Row(0), B.Row(0)) <= fxSmall) {
    fxMat4 r;
    fxVectInterp(12, &A.mXX, &B.mXX, t, &r.mXX);
    out = r;
    return;
  }
  REAL lengths[3];
  for (INT32 i = 0; i < 3; ++i) {
    REAL la = fxVect3Magnitude(A.Row(i)), lb = fxVect3Magnitude(B.Row(i));
    lengths[i] = la + t * (lb - la);
  }
  // fxMat4ToQuat needs a pure rotation, so scale is stripped from copies.
  fxMat4 a = A, b = B;
  fxMat4NormalSquare(a);
  fxMat4NormalSquare(b);
  fxQuat qa, qb, q;
  fxMat4ToQuat(a, qa);
  fxMat4ToQuat(b, qb);
  fxQuatSlerp(t, qa, qb, q);
  fxMat4 r;
  fxQuatToMat4(q, r);
  for (INT32 i = 0; i < 3; ++i) fxVectScale(3, r.Row(i), lengths[i]);
  fxVectInterp(3, A.Row(3), B.Row(3), t, r.Row(3));
  out = r;
}

void fxMat4Limit(REAL limit, const fxMat4& target, const fxMat4& current, fxMat4& out) {
  fxMat4 d;
  // d x current = target, so a reduced d applied before current stops part way.
  fxMat4Difference(target, current, d);
  fxVect3 axis, translation, scale;
  REAL angle;  // 0 to pi, never negative
  fxMat4ToAxisAmount(d, axis, &angle, translation, scale);
  REAL limitRad = limit * fxDegToRad;
  if (angle > limitRad) {
    fxMat4 step;
    // Only the angle is cut: with limit 10 and a 30 degree turn, step turns 10 degrees but takes
    // d's translation and scale unchanged.
    fxAxisAmountToMat4(step, axis, limitRad, translation, scale);
    fxMat4Mul(step, current, out);
  } else {
    // out may share memory with target (a script can pass overlapping
    // matrices): a copy that allows the overlap.
    std::memmove(&out, &target, sizeof(fxMat4));
  }
}

BOOL fxMat4Near(REAL angleLimit, REAL distanceLimit, const fxMat4& A, const fxMat4& B) {
  fxMat4 d;
  fxMat4Difference(A, B, d);
  fxVect3 axis, translation, scale;
  REAL angle;
  fxMat4ToAxisAmount(d, axis, &angle, translation, scale);
  // The translation is in B's axes and units: if B scales by 2, a world gap of 2 counts as 1.
  return angle < angleLimit && fxVect3Magnitude(translation) < distanceLimit;
}
