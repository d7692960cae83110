// Elementary operations on fxMat4: transforming points, products, inverse,
// squaring the rows and the in-place rotations, translations and scales.
#include "core/math/fxMat4.h"

#include <cmath>

// Moves points and directions, as row vectors, through matrices of three axis rows and a
// translation row. Product, inverse and difference come down to orienting or transforming rows,
// and they gather results in locals, so out may be an operand. The in-place rotations and
// fxMat4Translate act before what M already does to a point; fxMat4PostTranslate acts after it.
const fxMat4 fxIdentityMat4 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

void fxVect3Transform(const fxMat4& M, const fxVect3 p, fxVect3 out) {
  REAL x = p[0], y = p[1], z = p[2];
  out[0] = x * M.mXX + y * M.mYX + z * M.mZX + M.mX;
  out[1] = x * M.mXY + y * M.mYY + z * M.mZY + M.mY;
  out[2] = x * M.mXZ + y * M.mYZ + z * M.mZZ + M.mZ;
}

void fxVect3Orient(const fxMat4& M, const fxVect3 v, fxVect3 out) {
  REAL x = v[0], y = v[1], z = v[2];
  out[0] = x * M.mXX + y * M.mYX + z * M.mZX;
  out[1] = x * M.mXY + y * M.mYY + z * M.mZY;
  out[2] = x * M.mXZ + y * M.mYZ + z * M.mZZ;
}

// Multiplies by the transpose, which undoes fxVect3Orient only for orthonormal rows; with rows of
// length 2 the round trip gives 4 v.
void fxVect3InvOrient(const fxMat4& M, const fxVect3 v, fxVect3 out) {
  REAL x = v[0], y = v[1], z = v[2];
  out[0] = x * M.mXX + y * M.mXY + z * M.mXZ;
  out[1] = x * M.mYX + y * M.mYY + z * M.mYZ;
  out[2] = x * M.mZX + y * M.mZY + z * M.mZZ;
}

void fxPointsTransform(const fxMat4& M, const REAL* points, REAL* out, INT32 n) {
  fxPointsTransformStride(M, points, out, n, 3);
}

void fxPointsTransformStride(const fxMat4& M, const REAL* points, REAL* out, INT32 n, INT32 stride) {
  for (INT32 i = 0; i < n; ++i) fxVect3Transform(M, points + i * stride, out + i * stride);
}

void fxPoints2Transform(const fxMat4& M, INT32 n, const REAL* points, REAL* out) {
  // Scale and angle come from row X alone, so row Y's own length or mirroring has no effect. Row X
  // (0, 2, 0) gives s = 2, c = 0, d = 2, taking (1, 0) to (0, 2) before the translation.
  REAL s = fxVect3Magnitude(M.Row(0));
  REAL c = s, d = 0;
  if (!(std::fabs(M.mXY) < fxSmall * s)) {
    fxPair dir = {M.mXX, M.mXY};
    fxVect2Normalize(dir, dir);
    c = s * dir[0];
    d = s * dir[1];
  }
  for (INT32 i = 0; i < n; ++i) {
    REAL x = points[2 * i], y = points[2 * i + 1];
    out[2 * i] = c * x - d * y + M.mX;
    out[2 * i + 1] = d * x + c * y + M.mY;
  }
}

void fxMat4Mul(const fxMat4& A, const fxMat4& B, fxMat4& out) {
  fxMat4 r;
  for (INT32 i = 0; i < 3; ++i) fxVect3Orient(B, A.Row(i), r.Row(i));
  fxVect3Transform(B, A.Row(3), r.Row(3));
  out = r;
}

void fxMat4Invert(const fxMat4& M, fxMat4& out) {
  fxMat4 r;
  // Cofactors of the 3x3 part, transposed, over the determinant.
  REAL c00 = M.mYY * M.mZZ - M.mYZ * M.mZY;
  REAL c01 = M.mYZ * M.mZX - M.mYX * M.mZZ;
  REAL c02 = M.mYX * M.mZY - M.mYY * M.mZX;
  REAL det = M.mXX * c00 + M.mXY * c01 + M.mXZ * c02;
  REAL k = 1 / det;
  r.mXX = c00 * k;
  r.mYX = c01 * k;
  r.mZX = c02 * k;
  r.mXY = (M.mXZ * M.mZY - M.mXY * M.mZZ) * k;
  r.mYY = (M.mXX * M.mZZ - M.mXZ * M.mZX) * k;
  r.mZY = (M.mXY * M.mZX - M.mXX * M.mZY) * k;
  r.mXZ = (M.mXY * M.mYZ - M.mXZ * M.mYY) * k;
  r.mYZ = (M.mXZ * M.mYX - M.mXX * M.mYZ) * k;
  r.mZZ = (M.mXX * M.mYY - M.mXY * M.mYX) * k;
  // The translation -T x R^-1.
  fxVect3 t = {-M.mX, -M.mY, -M.mZ};
  // Needs the nine entries above finished, since it turns t by the inverse itself.
  fxVect3Orient(r, t, r.Row(3));
  out = r;
}

void fxMat4Transpose(const fxMat4& M, fxMat4& out) {
  fxMat4 r = {M.mXX, M.mYX, M.mZX, M.mXY, M.mYY, M.mZY, M.mXZ, M.mYZ, M.mZZ, 0, 0, 0};
  out = r;
}

void fxMat4Square(fxMat4& M) {
  REAL len[3];
  // Measured first, because fxMat4NormalSquare leaves unit rows.
  for (INT32 i = 0; i < 3; ++i) len[i] = fxVect3Magnitude(M.Row(i));
  fxMat4NormalSquare(M);
  for (INT32 i = 0; i < 3; ++i) fxVectScale(3, M.Row(i), len[i]);
}

// Row X keeps its direction, Z is rebuilt from X and Y, then Y from Z and X. The old Z is never
// used, so a mirrored M loses its mirroring; X and Y must not be parallel. X (1, 0, 0) with Y
// (0.6, 0.8, 0) gives Z (0, 0, 1) and Y (0, 1, 0).
void fxMat4NormalSquare(fxMat4& M) {
  REAL* x = M.Row(0);
  REAL* y = M.Row(1);
  REAL* z = M.Row(2);
  fxVect3Normalize(x, x);
  fxVect3Cross(x, y, z);
  fxVect3Normalize(z, z);
  fxVect3Cross(z, x, y);
  fxVect3Normalize(y, y);
}

namespace {
// M = R x M with R the rotation about axis `a` (0 X, 1 Y, 2 Z): R has cosines
// at (b, b) and (c, c), the sine at (b, c) and its negation at (c, b), with
// (b, c) = (Y, Z), (Z, X) or (X, Y). Only rows b and c of M change.
void RotateRows(fxMat4& M, INT32 a, REAL degrees) {
  REAL rad = degrees * fxDegToRad;
  REAL c = std::cos(rad), s = std::sin(rad);
  REAL* rb = M.Row((a + 1) % 3);
  REAL* rc = M.Row((a + 2) % 3);
  for (INT32 j = 0; j < 3; ++j) {
    // Both old values are needed by both new ones.
    REAL b = rb[j], cc = rc[j];
    rb[j] = c * b + s * cc;
    rc[j] = -s * b + c * cc;
  }
}
}  // namespace

void fxMat4RotateX(fxMat4& M, REAL degrees) { RotateRows(M, 0, degrees); }
void fxMat4RotateY(fxMat4& M, REAL degrees) { RotateRows(M, 1, degrees); }
void fxMat4RotateZ(fxMat4& M, REAL degrees) { RotateRows(M, 2, degrees); }

void fxMat4Translate(fxMat4& M, const fxVect3 t) {
  fxVect3 d;
  // t is in M's own axes: with row X (2, 0, 0), t = (1, 0, 0) moves the origin by (2, 0, 0).
  fxVect3Orient(M, t, d);
  fxVectAdd(3, M.Row(3), d, M.Row(3));
}

void fxMat4Scale(fxMat4& M, REAL s) { fxVectScale(9, &M.mXX, s); }

void fxMat4PostTranslate(fxMat4& M, const fxVect3 t) { fxVectAdd(3, M.Row(3), t, M.Row(3)); }

void fxMat4Difference(const fxMat4& A, const fxMat4& B, fxMat4& out) {
  fxMat4 inv;
  fxMat4Invert(B, inv);
  // Gives the matrix that, multiplied by B, yields A again.
  fxMat4Mul(A, inv, out);
}

// Orienting p by the result gives v x p.
void fxVect3CrossMatrix(const fxVect3 v, fxMat4& out) {
  fxMat4 r = {0, v[2], -v[1], -v[2], 0, v[0], v[1], -v[0], 0, 0, 0, 0};
  out = r;
}

void fxPlanesOrient(INT32 n, const REAL* planes, const fxMat4& M, REAL* out) {
  for (INT32 i = 0; i < n; ++i) {
    fxVect3Orient(M, planes + 4 * i, out + 4 * i);
    // A rotation about the origin keeps a plane's distance from it, so the fourth value is copied;
    // M's translation is ignored.
    out[4 * i + 3] = planes[4 * i + 3];
  }
}
