// Vector and point functions of the math library, in 32-bit floats.
#include "core/math/fxVect3.h"

#include <cmath>
#include <utility>

// Does vector arithmetic on plain float arrays, with no state kept between calls. The n-element
// functions loop over the count they are given, so a count of zero touches no element. The
// 3-vector forms are mostly written out, and the point functions build on both groups. The fast
// length bounds scale one shared estimate.
REAL fxVectMagnitude(INT32 n, const REAL* v) {
  REAL sum = 0;
  for (INT32 i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

// The length is taken before the first write, so out may be v.
void fxVectNormalize(INT32 n, const REAL* v, REAL* out) {
  REAL m = fxVectMagnitude(n, v);
  for (INT32 i = 0; i < n; ++i) out[i] = v[i] / m;
}

void fxVectScale(INT32 n, REAL* v, REAL factor) {
  for (INT32 i = 0; i < n; ++i) v[i] *= factor;
}

void fxVectAdd(INT32 n, const REAL* a, const REAL* b, REAL* out) {
  for (INT32 i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

void fxVectSub(INT32 n, const REAL* a, const REAL* b, REAL* out) {
  for (INT32 i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

void fxVectScaleAdd(INT32 n, REAL factor, const REAL* v, const REAL* w, REAL* out) {
  for (INT32 i = 0; i < n; ++i) out[i] = factor * v[i] + w[i];
}

BOOL fxVectEqual(INT32 n, const REAL* a, const REAL* b, REAL tolerance) {
  // The negated test makes a NaN difference count as unequal, as does a difference of exactly the
  // tolerance.
  for (INT32 i = 0; i < n; ++i)
    if (!(std::fabs(a[i] - b[i]) < tolerance)) return FALSE;
  return TRUE;
}

// t is not clamped: values outside 0 to 1 extrapolate beyond a or b.
void fxVectInterp(INT32 n, const REAL* a, const REAL* b, REAL t, REAL* out) {
  for (INT32 i = 0; i < n; ++i) out[i] = a[i] + t * (b[i] - a[i]);
}

REAL fxVect3Magnitude(const fxVect3 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

REAL fxVect3Dot(const fxVect3 a, const fxVect3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void fxVect3Cross(const fxVect3 a, const fxVect3 b, fxVect3 out) {
  // Locals hold the result until all inputs are read, since out may be a or b.
  REAL x = a[1] * b[2] - a[2] * b[1];
  REAL y = a[2] * b[0] - a[0] * b[2];
  REAL z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void fxVect3Normalize(const fxVect3 v, fxVect3 out) {
  REAL m = fxVect3Magnitude(v);
  if (m < fxSmall) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    return;
  }
  out[0] = v[0] / m;
  out[1] = v[1] / m;
  out[2] = v[2] / m;
}

REAL fxVect3FastMagnitude(const fxVect3 v) {
  REAL a = std::fabs(v[0]), b = std::fabs(v[1]), c = std::fabs(v[2]);
  // Sort so that a >= b >= c.
  if (a < b) std::swap(a, b);
  if (b < c) std::swap(b, c);
  // The third swap is needed: 1, 2, 3 becomes 2, 3, 1 after two swaps.
  if (a < b) std::swap(a, b);
  // For (3, 4, 0) this gives 4 + 0.9375 = 4.9375, where the true length is 5.
  return a + 0.3125f * b + 0.25f * c;
}

REAL fxVect3FastMagnitudeLow(const fxVect3 v) { return fxVect3FastMagnitude(v) * 0.90625f; }

REAL fxVect3FastMagnitudeHigh(const fxVect3 v) { return fxVect3FastMagnitude(v) * 1.09375f; }

REAL fxVect2Magnitude(const fxPair v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

void fxVect2Normalize(const fxPair v, fxPair out) {
  REAL m = fxVect2Magnitude(v);
  out[0] = v[0] / m;
  out[1] = v[1] / m;
}

REAL fxPoint3Distance(const fxVect3 a, const fxVect3 b) {
  fxVect3 d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return fxVect3Magnitude(d);
}

void fxPoint3OnLine(fxVect3 out, const fxVect3 a, const fxVect3 b, REAL t) { fxVectInterp(3, a, b, t, out); }

void fxPoint3OnPlane(const fxVect3 p, fxVect3 out, const fxVect3 normal, REAL distance) {
  // k is the signed distance along the normal: p (0, 0, 5), normal (0, 0, 1) and distance -2 give
  // k = 3 and out (0, 0, 2).
  REAL k = fxVect3Dot(p, normal) + distance;
  for (INT32 i = 0; i < 3; ++i) out[i] = p[i] - k * normal[i];
}
