// Conversions between the transform record and matrices.
#include "core/math/fxTransformXYZ.h"

#include "core/math/fxAxisAmount.h"

// Moves a transform between matrix and record, with the record's rotation field, set by the caller
// beforehand, choosing the axis-angle or Euler route in both directions.
void fxMat4ToTransformXYZ(fxMat4& M, transformXYZ& t) {
  // The lengths are taken before fxMat4ToAxisAngle can alter M; a negative scale comes back
  // positive.
  t.scaleX = fxVect3Magnitude(M.Row(0));
  t.scaleY = fxVect3Magnitude(M.Row(1));
  t.scaleZ = fxVect3Magnitude(M.Row(2));
  t.translateX = M.mX;
  t.translateY = M.mY;
  t.translateZ = M.mZ;
  fxVect3 r;
  if (t.rotation == AxisAmount) {
    fxMat4ToAxisAngle(M, r);
  } else if (const INT32* axes = fxEulerAxisList(t.rotation)) {
    fxMat4ToEuler(M, r, axes);
  } else {
    return;
  }
  t.rotateX = r[0];
  t.rotateY = r[1];
  t.rotateZ = r[2];
}

void fxTransformXYZToMat4(const transformXYZ& t, fxMat4& M) {
  fxVect3 r = {t.rotateX, t.rotateY, t.rotateZ};
  fxMat4 m = fxIdentityMat4;
  if (t.rotation == AxisAmount)
    fxAxisAngleToMat4(r, m);
  else if (const INT32* axes = fxEulerAxisList(t.rotation))
    fxEulerToMat4(r, m, axes);
  const REAL scale[3] = {t.scaleX, t.scaleY, t.scaleZ};
  // Scaling the rows after the rotation is built lets the reverse conversion read the scales as
  // row lengths.
  for (INT32 i = 0; i < 3; ++i) fxVectScale(3, m.Row(i), scale[i]);
  m.mX = t.translateX;
  m.mY = t.translateY;
  m.mZ = t.translateZ;
  M = m;
}
