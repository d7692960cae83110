// Clamping relative matrices to joint limits.
#include "core/scene/characters/JointLimits.h"

#include <cmath>

#include "core/math/fxAxisAmount.h"

// Works in place; both comparisons are false for a NaN, so a NaN component passes through
// unclamped and is left for JointMatrixFinite to catch.
void ClampJointVector(fxVect3 v, const REAL* minimum, const REAL* maximum) {
  for (INT32 i = 0; i < 3; ++i) {
    if (v[i] < minimum[i]) v[i] = minimum[i];
    if (v[i] > maximum[i]) v[i] = maximum[i];
  }
}

void ConstrainJointRotation(fxMat4& mat, const REAL* rotationMin, const REAL* rotationMax) {
  fxVect3 a;
  fxMat4ToAxisAngle(mat, a);
  // Read before the loop below overwrites row 0; this one factor serves all three rows, so a
  // non-uniform scale becomes that of the first row.
  REAL s = fxVect3Magnitude(mat.Row(0));
  ClampJointVector(a, rotationMin, rotationMax);
  fxMat4 rotation;
  fxAxisAngleToMat4(a, rotation);
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 c = 0; c < 3; ++c) mat.Row(r)[c] = rotation.Row(r)[c] * s;
}

void ApplyConstraintLimits(fxMat4& mat, const REAL* rotationMin, const REAL* rotationMax,
                           const REAL* positionMin, const REAL* positionMax) {
  ConstrainJointRotation(mat, rotationMin, rotationMax);
  // With mX 180 and a maximum of 2, 180 / 72 = 2.5 is clamped to 2 and written back as 144.
  fxVect3 p = {mat.mX / kJointPositionUnit, mat.mY / kJointPositionUnit, mat.mZ / kJointPositionUnit};
  ClampJointVector(p, positionMin, positionMax);
  mat.mX = p[0] * kJointPositionUnit;
  mat.mY = p[1] * kJointPositionUnit;
  mat.mZ = p[2] * kJointPositionUnit;
}

// Tests the first three columns of the rotation rows and the translation row; one NaN or infinity
// gives FALSE.
BOOL JointMatrixFinite(const fxMat4& mat) {
  for (INT32 r = 0; r < 4; ++r)
    for (INT32 c = 0; c < 3; ++c)
      if (!std::isfinite(mat.Row(r)[c])) return FALSE;
  return TRUE;
}
