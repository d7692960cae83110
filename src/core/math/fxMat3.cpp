// 2-D affine matrices.
#include "core/math/fxMat3.h"

#include <cmath>

// Builds and applies 2-D affine transforms on row vectors; rotate and translate premultiply
// through the full product, so the step added last acts on a point first.
void fxMat3Mul(const REAL* A, const REAL* B, REAL* out) {
  REAL r[9];
  for (INT32 i = 0; i < 3; ++i)
    for (INT32 j = 0; j < 3; ++j)
      r[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
  // Stored only after all nine sums, because rotate and translate pass M as both B and out.
  for (INT32 i = 0; i < 9; ++i) out[i] = r[i];
}

void fxMat3Identity(fxMat3 out) {
  for (INT32 i = 0; i < 9; ++i) out[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

void fxMat3Rotate(fxMat3 M, REAL degrees) {
  REAL rad = degrees * fxDegToRad;
  REAL c = std::cos(rad), s = std::sin(rad);
  const fxMat3 R = {c, s, 0, -s, c, 0, 0, 0, 1};
  fxMat3Mul(R, M, M);
}

void fxMat3Translate(fxMat3 M, const fxPair t) {
  const fxMat3 T = {1, 0, 0, 0, 1, 0, t[0], t[1], 1};
  fxMat3Mul(T, M, M);
}

void fxMat3TransformPoint2(const fxMat3 M, const fxPair p, fxPair out) {
  REAL x = p[0], y = p[1];
  out[0] = M[0] * x + M[3] * y + M[6];
  out[1] = M[1] * x + M[4] * y + M[7];
}
