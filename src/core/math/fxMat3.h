// 3x3 matrices of 9 REALs in rows of three, and the 2-D affine matrix built
// on them: row X (m0, m1, m2), row Y (m3, m4, m5), translation row (m6, m7,
// m8); a point (x, y) becomes (m0 x + m3 y + m6, m1 x + m4 y + m7). Products
// are full 3x3 products.
#pragma once

#include "core/math/fxVect3.h"

typedef REAL fxMat3[9];

// The 3x3 product A x B of 9 floats in rows of 3; out may be A or B.
void fxMat3Mul(const REAL* A, const REAL* B, REAL* out);

void fxMat3Identity(fxMat3 out);
void fxMat3Rotate(fxMat3 M, REAL degrees);       // M = R x M
void fxMat3Translate(fxMat3 M, const fxPair t);  // M = T x M
void fxMat3TransformPoint2(const fxMat3 M, const fxPair p, fxPair out);
