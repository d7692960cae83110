// The 4x3 transform matrix fxMat4 and its elementary operations.
//
// Convention: three rotation-and-scale rows (the images of the unit axes),
// then the translation row. Points are row vectors multiplied on the left,
// p' = p x M, so a product A x B applies A first and then B.
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"

// Binding layout: 12 REALs, 48 bytes, stored in engine data.
struct fxMat4 {
  REAL mXX, mXY, mXZ;  // row X
  REAL mYX, mYY, mYZ;  // row Y
  REAL mZX, mZY, mZZ;  // row Z
  REAL mX, mY, mZ;     // translation row

  // Row r (0 X, 1 Y, 2 Z, 3 translation) as a 3-vector.
  REAL* Row(INT32 r) { return &mXX + 3 * r; }
  const REAL* Row(INT32 r) const { return &mXX + 3 * r; }
};
static_assert(sizeof(fxMat4) == 48 && alignof(fxMat4) == 4);
static_assert(offsetof(fxMat4, mXX) == 0 && offsetof(fxMat4, mYX) == 12 && offsetof(fxMat4, mZX) == 24);
static_assert(offsetof(fxMat4, mX) == 36 && offsetof(fxMat4, mZ) == 44);

extern const fxMat4 fxIdentityMat4;

// Points and vectors through a matrix; out may be the input.
void fxVect3Transform(const fxMat4& M, const fxVect3 p, fxVect3 out);  // p x M with translation
void fxVect3Orient(const fxMat4& M, const fxVect3 v, fxVect3 out);     // v x the 3x3 part
void fxVect3InvOrient(const fxMat4& M, const fxVect3 v, fxVect3 out);  // v x the transposed 3x3 part
void fxPointsTransform(const fxMat4& M, const REAL* points, REAL* out, INT32 n);
// n points whose first floats lie `stride` floats apart, in the input and in the output.
void fxPointsTransformStride(const fxMat4& M, const REAL* points, REAL* out, INT32 n, INT32 stride);
// n two-float points through the 2-D similarity that row X and the translation describe.
void fxPoints2Transform(const fxMat4& M, INT32 n, const REAL* points, REAL* out);

// A x B; out may be A or B.
void fxMat4Mul(const fxMat4& A, const fxMat4& B, fxMat4& out);

void fxMat4Invert(const fxMat4& M, fxMat4& out);     // general inverse; no test for a singular matrix
void fxMat4Transpose(const fxMat4& M, fxMat4& out);  // transposed 3x3 part, translation cleared
void fxMat4Square(fxMat4& M);                        // rows made orthogonal, their lengths kept
void fxMat4NormalSquare(fxMat4& M);                  // rows made orthonormal

// In-place compositions; angles in degrees.
void fxMat4RotateX(fxMat4& M, REAL degrees);  // M = R x M
void fxMat4RotateY(fxMat4& M, REAL degrees);
void fxMat4RotateZ(fxMat4& M, REAL degrees);
void fxMat4Translate(fxMat4& M, const fxVect3 t);      // M = T x M
void fxMat4Scale(fxMat4& M, REAL s);                   // M = S x M, S the uniform scale s
void fxMat4PostTranslate(fxMat4& M, const fxVect3 t);  // M = M x T

void fxMat4Difference(const fxMat4& A, const fxMat4& B, fxMat4& out);  // A x inverse(B)
void fxVect3CrossMatrix(const fxVect3 v, fxMat4& out);                 // p x out = v x p, zero translation
// Planes of four floats (normal, distance): normals turned by the 3x3 part, distances copied.
void fxPlanesOrient(INT32 n, const REAL* planes, const fxMat4& M, REAL* out);
