// Quaternion conversions, product and spherical interpolation.
#include "core/math/fxQuat.h"

#include <cmath>

// Converts rotations between matrix and quaternion form, and multiplies and blends the
// quaternions. Both conversions share one sign convention, so a matrix survives the round trip.
// For a rotation the trace is 4w^2 - 1, which makes r twice |w|; the differences of mirrored
// entries, such as mZY - mYZ = 4xw, then yield x, y and z.
void fxMat4ToQuat(const fxMat4& M, fxQuat q) {
  REAL trace = M.mXX + M.mYY + M.mZZ;
  if (trace >= 0) {
    REAL r = std::sqrt(trace + 1);
    REAL k = 1 / (2 * r);
    q[3] = r / 2;
    q[0] = (M.mZY - M.mYZ) * k;
    q[1] = (M.mXZ - M.mZX) * k;
    q[2] = (M.mYX - M.mXY) * k;
    return;
  }
  // The branch of the largest diagonal entry keeps r away from zero.
  INT32 axis = 0;
  if (M.mYY > M.mXX) axis = 1;
  if (M.mZZ > (axis == 1 ? M.mYY : M.mXX)) axis = 2;
  if (axis == 0) {
    // A half turn about X has diagonal (1, -1, -1): the trace is -1 and w is 0, but here r = 2 and
    // q[0] = 1.
    REAL r = std::sqrt(M.mXX - M.mYY - M.mZZ + 1);
    REAL k = 1 / (2 * r);
    q[0] = r / 2;
    q[1] = (M.mYX + M.mXY) * k;
    q[2] = (M.mZX + M.mXZ) * k;
    q[3] = (M.mZY - M.mYZ) * k;
  } else if (axis == 1) {
    REAL r = std::sqrt(M.mYY - M.mZZ - M.mXX + 1);
    REAL k = 1 / (2 * r);
    q[1] = r / 2;
    q[2] = (M.mZY + M.mYZ) * k;
    q[0] = (M.mYX + M.mXY) * k;
    q[3] = (M.mXZ - M.mZX) * k;
  } else {
    REAL r = std::sqrt(M.mZZ - M.mXX - M.mYY + 1);
    REAL k = 1 / (2 * r);
    q[2] = r / 2;
    q[0] = (M.mZX + M.mXZ) * k;
    q[1] = (M.mZY + M.mYZ) * k;
    q[3] = (M.mYX - M.mXY) * k;
  }
}

// Expects a unit quaternion; other lengths give rows that are not orthonormal. Every term is a
// product of two components, so q and -q give the same matrix.
void fxQuatToMat4(const fxQuat q, fxMat4& M) {
  REAL x = q[0], y = q[1], z = q[2], w = q[3];
  M.mXX = 1 - 2 * y * y - 2 * z * z;
  M.mXY = 2 * x * y - 2 * z * w;
  M.mXZ = 2 * x * z + 2 * y * w;
  M.mYX = 2 * x * y + 2 * z * w;
  M.mYY = 1 - 2 * x * x - 2 * z * z;
  M.mYZ = 2 * y * z - 2 * x * w;
  M.mZX = 2 * x * z - 2 * y * w;
  M.mZY = 2 * y * z + 2 * x * w;
  M.mZZ = 1 - 2 * x * x - 2 * y * y;
  M.mX = M.mY = M.mZ = 0;
}

void fxQuatMul(const fxQuat a, const fxQuat b, fxQuat out) {
  // w and v are finished before out is written, because out may be a or b.
  REAL w = a[3] * b[3] - fxVect3Dot(a, b);
  fxVect3 v;
  fxVect3Cross(a, b, v);
  for (INT32 i = 0; i < 3; ++i) v[i] += a[3] * b[i] + b[3] * a[i];
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
  out[3] = w;
}

void fxQuatSlerp(REAL t, const fxQuat a, const fxQuat b, fxQuat out) {
  REAL d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  REAL ad = std::fabs(d);
  REAL ka, kb;
  // Near ad = 1 the sine would approach zero as a divisor, and rounding could push ad past 1,
  // outside the domain of acos.
  if (1 - ad >= fxSmall) {
    REAL theta = std::acos(ad);
    REAL s = std::sin(theta);
    ka = std::sin(theta - t * theta) / s;
    kb = std::sin(t * theta) / s;
  } else {  // nearly the same rotation: linear weights
    ka = 1 - t;
    kb = t;
  }
  // Negating b keeps its rotation but takes the shorter arc, matching the angle taken from |d|.
  if (d < 0) kb = -kb;
  for (INT32 i = 0; i < 4; ++i) out[i] = ka * a[i] + kb * b[i];
}
