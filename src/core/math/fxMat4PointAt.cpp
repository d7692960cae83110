// Point-at transforms.
#include "core/math/fxMat4PointAt.h"

// Builds an orthogonal frame from the direction to the target and an up vector, then gives all
// three rows the length of M's row X. The result is assembled in a local, so out may be M. The
// distance variant runs this first, then slides the finished position along row Z.
REAL fxMat4PointAtVect3(const fxMat4& M, const fxVect3 up, const fxVect3 target, fxMat4& out) {
  REAL s = fxVect3Magnitude(M.Row(0));
  fxMat4 r;
  r.mX = M.mX;
  r.mY = M.mY;
  r.mZ = M.mZ;
  REAL *x = r.Row(0), *y = r.Row(1), *z = r.Row(2);
  if (up && fxVect3Magnitude(up) >= fxSmall) {
    fxVect3Normalize(up, y);
  } else {
    y[0] = 0;
    y[1] = 1;
    y[2] = 0;
  }
  fxVectSub(3, target, r.Row(3), z);
  REAL distance = fxVect3Magnitude(z);
  fxVect3Normalize(z, z);
  fxVect3Cross(y, z, x);
  fxVect3Normalize(x, x);
  // up need not be perpendicular to z, so y is rebuilt from z and x.
  fxVect3Cross(z, x, y);
  fxVect3Normalize(y, y);
  fxVectScale(9, &r.mXX, s);
  out = r;
  return distance;
}

REAL fxMat4PointAtDistance(const fxMat4& M, const fxVect3 up, const fxVect3 target, fxMat4& out,
                           REAL distance) {
  REAL d = fxMat4PointAtVect3(M, up, target, out);
  // Row Z carries the scale; move along its unit direction.
  fxVect3 dir;
  fxVect3Normalize(out.Row(2), dir);
  // With d 10 and distance 4 the position moves 6 forwards; with d 3 it moves 1 back.
  fxVectScaleAdd(3, d - distance, dir, out.Row(3), out.Row(3));
  return d;
}
