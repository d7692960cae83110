// FitKeyCurve: the fit of one range of points (chord-length parameters,
// least-squares inner control points, the worst point's squared distance,
// Newton-Raphson passes) and the walk over the ranges split off, kept on a
// stack in the work block so that segments come out in order without
// recursion however often the points split.
#include "core/scene/behaviors/FitKeyCurve.h"

#include <cmath>
#include <cstdint>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"

namespace fitkey {

constexpr UINT32 kWorkTag = FourCC("fitc");  // allocation tag of the work block
constexpr INT32 kNewtonPasses = 4;

using Vec = FitKeyPoint;

Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec Add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec Mul(Vec a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
double Distance(Vec a, Vec b) { return Length(Sub(a, b)); }

// A zero vector stays zero.
Vec Normalise(Vec a) {
  const double n = Length(a);
  return n == 0.0 ? a : Vec{a.x / n, a.y / n};
}

// a with the given length; a zero vector stays zero.
Vec ScaledTo(Vec a, double length) {
  const double n = Length(a);
  return n == 0.0 ? a : Vec{a.x * (length / n), a.y * (length / n)};
}

// The point at t of the curve of degree n - 1 through n control points (at
// most 4), by repeated linear interpolation.
Vec Bezier(const Vec* ctrl, INT32 n, double t) {
  Vec v[4];
  for (INT32 i = 0; i < n; ++i) v[i] = ctrl[i];
  for (INT32 i = 1; i < n; ++i)
    for (INT32 j = 0; j < n - i; ++j)
      v[j] = {(1.0 - t) * v[j].x + t * v[j + 1].x, (1.0 - t) * v[j].y + t * v[j + 1].y};
  return v[0];
}

// The cubic Bernstein polynomials.
double B0(double u) {
  const double s = 1.0 - u;
  return s * s * s;
}
double B1(double u) {
  const double s = 1.0 - u;
  return 3.0 * u * (s * s);
}
double B2(double u) {
  const double s = 1.0 - u;
  return 3.0 * u * u * s;
}
double B3(double u) { return u * u * u; }

// A range still to be fitted, with its end tangents.
struct Range {
  INT32 first;
  INT32 last;
  Vec left;
  Vec right;
};

struct Fitter {
  const Vec* d;
  double error;
  FitKeyCurveEmit emit;
  void* data;
  double* u;       // the range's parameters (count entries)
  double* uPrime;  // the next pass's parameters (count entries)
};

// Inner control points a third of the chord along the tangents.
void ThirdOfChord(const Fitter& f, const Range& r, Vec* seg) {
  const double dist = Distance(f.d[r.last], f.d[r.first]) / 3.0;
  seg[0] = f.d[r.first];
  seg[1] = Add(f.d[r.first], ScaledTo(r.left, dist));
  seg[2] = Add(f.d[r.last], ScaledTo(r.right, dist));
  seg[3] = f.d[r.last];
}

// Cumulative chord lengths over [0, 1]; FALSE when the points of the range
// all coincide (a total length of 0).
bool ChordParameters(const Fitter& f, const Range& r, double* u) {
  const INT32 n = r.last - r.first;
  u[0] = 0.0;
  for (INT32 i = 1; i <= n; ++i) u[i] = u[i - 1] + Distance(f.d[r.first + i], f.d[r.first + i - 1]);
  const double total = u[n];
  if (total == 0.0) return false;
  for (INT32 i = 1; i <= n; ++i) u[i] = u[i] / total;
  return true;
}

// The inner control points at the distances along the end tangents that
// fit the points at parameters u best by least squares. A determinant of 0
// is replaced by C00 x C11 x 1e-11; when that is 0 too, or a distance is
// below 0 or not finite, the third-of-chord points are taken.
void LeastSquares(const Fitter& f, const Range& r, const double* u, Vec* seg) {
  const Vec first = f.d[r.first];
  const Vec last = f.d[r.last];
  double c00 = 0.0, c01 = 0.0, c11 = 0.0, x0 = 0.0, x1 = 0.0;
  for (INT32 i = 0; i <= r.last - r.first; ++i) {
    const Vec a0 = ScaledTo(r.left, B1(u[i]));
    const Vec a1 = ScaledTo(r.right, B2(u[i]));
    c00 += Dot(a0, a0);
    c01 += Dot(a0, a1);
    c11 += Dot(a1, a1);
    const Vec onChord =
        Add(Mul(first, B0(u[i])), Add(Mul(first, B1(u[i])), Add(Mul(last, B2(u[i])), Mul(last, B3(u[i])))));
    const Vec rest = Sub(f.d[r.first + i], onChord);
    x0 += Dot(a0, rest);
    x1 += Dot(a1, rest);
  }
  double det = c00 * c11 - c01 * c01;
  if (det == 0.0) det = c00 * c11 * 1e-11;
  if (det == 0.0) return ThirdOfChord(f, r, seg);
  const double alphaL = (x0 * c11 - x1 * c01) / det;
  const double alphaR = (c00 * x1 - c01 * x0) / det;
  if (!std::isfinite(alphaL) || !std::isfinite(alphaR) || alphaL < 0.0 || alphaR < 0.0)
    return ThirdOfChord(f, r, seg);
  seg[0] = first;
  seg[1] = Add(first, ScaledTo(r.left, alphaL));
  seg[2] = Add(last, ScaledTo(r.right, alphaR));
  seg[3] = last;
}

// The largest squared distance of an inner point from the curve at its
// parameter, and that point (the later one on equal distances). With no
// distance comparable (all NaN) the middle point stays the split point;
// either way it lies strictly inside the range.
double MaxError(const Fitter& f, const Range& r, const Vec* seg, const double* u, INT32* split) {
  *split = r.first + (r.last - r.first + 1) / 2;
  double worst = 0.0;
  for (INT32 i = r.first + 1; i < r.last; ++i) {
    const Vec v = Sub(Bezier(seg, 4, u[i - r.first]), f.d[i]);
    const double dist = v.x * v.x + v.y * v.y;
    if (dist >= worst) {
      worst = dist;
      *split = i;
    }
  }
  return worst;
}

// One Newton-Raphson step towards the parameter of the curve point nearest
// p; a step whose denominator is 0 keeps u.
double NewtonStep(const Vec* seg, Vec p, double u) {
  const Vec q = Bezier(seg, 4, u);
  Vec q1[3], q2[2];
  for (INT32 i = 0; i < 3; ++i) q1[i] = Mul(Sub(seg[i + 1], seg[i]), 3.0);
  for (INT32 i = 0; i < 2; ++i) q2[i] = Mul(Sub(q1[i + 1], q1[i]), 2.0);
  const Vec q1u = Bezier(q1, 3, u);
  const Vec q2u = Bezier(q2, 2, u);
  const Vec off = Sub(q, p);
  const double numerator = off.x * q1u.x + off.y * q1u.y;
  const double denominator = q1u.x * q1u.x + q1u.y * q1u.y + off.x * q2u.x + off.y * q2u.y;
  if (denominator == 0.0) return u;
  return u - numerator / denominator;
}

// Fits one range: answers TRUE when its segment was emitted, else FALSE
// with the split point.
bool FitRange(Fitter& f, const Range& r, INT32* split) {
  Vec seg[4];
  if (r.last - r.first == 1 || !ChordParameters(f, r, f.u)) {
    ThirdOfChord(f, r, seg);
    f.emit(seg, f.data);
    return true;
  }
  LeastSquares(f, r, f.u, seg);
  double worst = MaxError(f, r, seg, f.u, split);
  if (worst < f.error) {
    f.emit(seg, f.data);
    return true;
  }
  if (worst < f.error * f.error) {
    for (INT32 pass = 0; pass < kNewtonPasses; ++pass) {
      for (INT32 i = 0; i <= r.last - r.first; ++i) f.uPrime[i] = NewtonStep(seg, f.d[r.first + i], f.u[i]);
      LeastSquares(f, r, f.uPrime, seg);
      worst = MaxError(f, r, seg, f.uPrime, split);
      if (worst < f.error) {
        f.emit(seg, f.data);
        return true;
      }
      double* t = f.u;
      f.u = f.uPrime;
      f.uPrime = t;
    }
  }
  return false;
}

// The walk over the ranges. The stack holds ranges still to come, each to
// the right of the one above it and of at least two points, so count - 1
// entries always suffice.
void FitAll(Fitter& f, INT32 count, Range* stack) {
  INT32 top = 0;
  stack[top++] = {0, count - 1, Normalise(Sub(f.d[1], f.d[0])),
                  Normalise(Sub(f.d[count - 2], f.d[count - 1]))};
  while (top > 0) {
    const Range r = stack[--top];
    INT32 split;
    if (FitRange(f, r, &split)) continue;
    const Vec centre =
        Normalise(Mul(Add(Sub(f.d[split - 1], f.d[split]), Sub(f.d[split], f.d[split + 1])), 0.5));
    stack[top++] = {split, r.last, Mul(centre, -1.0), r.right};
    stack[top++] = {r.first, split, r.left, centre};
  }
}

}  // namespace fitkey

void FitKeyCurve(mmSys* allocator, const FitKeyPoint* points, INT32 count, double error, FitKeyCurveEmit emit,
                 void* data) {
  using namespace fitkey;
  if (count < 2) return;
  // One block: two parameter arrays and the range stack, 8-aligned inside
  // the 4-aligned block data.
  const uint64_t bytes = 8 + uint64_t(count) * (2 * sizeof(double) + sizeof(Range));
  void* block = BlockAlloc(allocator->heap, bytes > mmMaxBlockSize ? 0xFFFFFFFFu : static_cast<UINT32>(bytes),
                           kWorkTag);
  if (!block) return;
  UINT8* base = static_cast<UINT8*>(block);
  base += (8 - reinterpret_cast<uintptr_t>(base) % 8) % 8;
  Fitter f{
      points, error, emit, data, reinterpret_cast<double*>(base), reinterpret_cast<double*>(base) + count};
  Range* stack = reinterpret_cast<Range*>(f.uPrime + count);
  exTRY {
    FitAll(f, count, stack);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  BlockFree(allocator->heap, block);
  exPopTry(FALSE);
}
