// The script module of math operations (service 23). Each slot hands its
// arguments to the math library or the noise generator in the order the
// library takes them; the module itself adds degree-based trigonometry,
// rounding and the random-number entry points. Scripts pass arrays as 32-bit
// words they may have made up, so every array is proved to lie in engine
// memory (readable, or writable where the slot writes it) before it is
// touched, and error 17 is raised otherwise, as the machine does for its own
// loads and stores.
#include "script/scMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxMat4Interp.h"
#include "core/math/fxMat4PointAt.h"
#include "core/math/fxNoise.h"
#include "core/math/fxQuat.h"
#include "core/math/fxRandom.h"
#include "core/math/fxVect3.h"
#include "script/scModules.h"

namespace {

// Turns each script call into one library call or a short computation. A slot that takes arrays
// proves them in the order its condition lists them and touches them only once all have passed, so
// a refused array leaves the outputs as they were, and a slot with a result answers 0 with the
// error raised. Scalar slots get plain values and need no such proof. The functions keep nothing
// in the object and, but for Atan2Deg, ignore self. Methods binds them once into a shared table,
// which CreateScMath hands over for each new module. Plain trigonometric slots work in radians,
// the Deg slots in degrees.
constexpr double kScMathDegToRad = 0.017453292;
// This factor and the one above are rounded decimals, so exact angles come out slightly off: 180 *
// 0.017453292 is 3.14159256, whose sine is about 9.4e-8 and not 0. Compare such results with
// CloseToZero or a tolerance.
constexpr double kScMathRadToDeg = 57.29578;
// Three axes of three floats, then the translation, in the order Mat4Ident writes them. The two
// checks below count floats and not bytes, so this is the number to hand them.
constexpr UINT32 kScMathMatFloats = 12;
constexpr UINT32 kScMathQuatFloats = 4;

// Whether the floats may be read (In) or written (Out); raises 17 when not.
bool scMathIn(const void* p, uint64_t count) {
  // count is 64 bits wide so that the byte length cannot wrap: 0x40000000 floats are 0x100000000
  // bytes, which 32 bits would cut to 0, and an empty range would be judged instead. scArgFault
  // answers false, so a false result means that the error is already raised and the slot has only
  // to return.
  return scRangeAccessible(p, count * sizeof(REAL), false) || scArgFault();
}
// Also the one check for an array that a slot changes in place, such as the vector of VectScale or
// the matrix of Mat4Square.
bool scMathOut(const void* p, uint64_t count) {
  return scRangeAccessible(p, count * sizeof(REAL), true) || scArgFault();
}

using scMathSelf = scMath;

// Both bounds are exclusive: with tolerance 0.5 a value of 0.5 is not close. A tolerance of 0 or
// less, or a NaN, makes the answer 0 even for val 0.
BOOL scMathCloseToZero(scMathSelf*, REAL val, REAL tolerance) { return -tolerance < val && val < tolerance; }
REAL scMathAbs(scMathSelf*, REAL val) { return std::fabs(val); }
// Computed as a double and rounded once at the end, like the other library calls here. A negative
// val gives NaN and raises no error.
REAL scMathSqrt(scMathSelf*, REAL val) { return static_cast<REAL>(std::sqrt(static_cast<double>(val))); }
REAL scMathSin(scMathSelf*, REAL val) { return static_cast<REAL>(std::sin(static_cast<double>(val))); }
REAL scMathCos(scMathSelf*, REAL val) { return static_cast<REAL>(std::cos(static_cast<double>(val))); }
REAL scMathAcos(scMathSelf*, REAL val) { return static_cast<REAL>(std::acos(static_cast<double>(val))); }
// The signs of both arguments choose the quadrant: (1, -1) gives about 2.356, three quarters of
// pi, where the quotient -1 alone would lead to -0.785.
REAL scMathAtan2(scMathSelf*, REAL num, REAL denom) {
  return static_cast<REAL>(std::atan2(static_cast<double>(num), static_cast<double>(denom)));
}
// The generator is called without self, so the module holds no random state of its own; SRand
// seeds it the same way.
REAL scMathRand(scMathSelf*) { return fxRand(); }

void scMathVectCopy(scMathSelf*, UINT32 n, REAL* source, REAL* dest) {
  // A count of 0 is settled before the pointers are looked at, so copying nothing raises no error
  // even with null arrays.
  if (n == 0 || !scMathIn(source, n) || !scMathOut(dest, n)) return;
  std::memmove(dest, source, static_cast<size_t>(n) * sizeof(REAL));  // the two may overlap
}
void scMathVectClear(scMathSelf*, UINT32 n, REAL* vect) {
  if (!scMathOut(vect, n)) return;
  for (UINT32 i = 0; i < n; ++i) vect[i] = 0.0f;
}
void scMathVectScale(scMathSelf*, UINT32 n, REAL* vect, REAL scale) {
  if (!scMathOut(vect, n)) return;
  fxVectScale(static_cast<INT32>(n), vect, scale);
}
void scMathVectAdd(scMathSelf*, UINT32 n, REAL* vect1, REAL* vect2, REAL* result) {
  if (!scMathIn(vect1, n) || !scMathIn(vect2, n) || !scMathOut(result, n)) return;
  fxVectAdd(static_cast<INT32>(n), vect1, vect2, result);
}
void scMathVectSub(scMathSelf*, UINT32 n, REAL* vect1, REAL* vect2, REAL* result) {
  if (!scMathIn(vect1, n) || !scMathIn(vect2, n) || !scMathOut(result, n)) return;
  fxVectSub(static_cast<INT32>(n), vect1, vect2, result);
}
BOOL scMathVectEqual(scMathSelf*, UINT32 n, REAL* vect1, REAL* vect2, REAL tolerance) {
  // A refused array also answers 0, the same as unequal vectors; only the raised error tells the
  // two apart. The magnitude, dot and distance slots share this rule.
  if (!scMathIn(vect1, n) || !scMathIn(vect2, n)) return 0;
  return fxVectEqual(static_cast<INT32>(n), vect1, vect2, tolerance);
}
REAL scMathVectMagnitude(scMathSelf*, UINT32 n, REAL* vect) {
  if (!scMathIn(vect, n)) return 0;
  return fxVectMagnitude(static_cast<INT32>(n), vect);
}
void scMathVectNormalize(scMathSelf*, UINT32 n, REAL* vect, REAL* result) {
  if (!scMathIn(vect, n) || !scMathOut(result, n)) return;
  fxVectNormalize(static_cast<INT32>(n), vect, result);
}
void scMathVectInterp(scMathSelf*, UINT32 n, REAL* vect1, REAL* vect2, REAL t, REAL* result) {
  if (!scMathIn(vect1, n) || !scMathIn(vect2, n) || !scMathOut(result, n)) return;
  fxVectInterp(static_cast<INT32>(n), vect1, vect2, t, result);
}

void scMathVect3Transform(scMathSelf*, fxMat4* mat, REAL* source, REAL* dest) {
  if (!scMathIn(mat, kScMathMatFloats) || !scMathIn(source, 3) || !scMathOut(dest, 3)) return;
  fxVect3Transform(*mat, source, dest);
}
void scMathVect3Orient(scMathSelf*, fxMat4* mat, REAL* source, REAL* dest) {
  if (!scMathIn(mat, kScMathMatFloats) || !scMathIn(source, 3) || !scMathOut(dest, 3)) return;
  fxVect3Orient(*mat, source, dest);
}
void scMathVect3InvOrient(scMathSelf*, fxMat4* mat, REAL* source, REAL* dest) {
  if (!scMathIn(mat, kScMathMatFloats) || !scMathIn(source, 3) || !scMathOut(dest, 3)) return;
  fxVect3InvOrient(*mat, source, dest);
}
void scMathVect3Cross(scMathSelf*, REAL* vect1, REAL* vect2, REAL* result) {
  if (!scMathIn(vect1, 3) || !scMathIn(vect2, 3) || !scMathOut(result, 3)) return;
  fxVect3Cross(vect1, vect2, result);
}
REAL scMathVect3Magnitude(scMathSelf*, REAL* vect) {
  if (!scMathIn(vect, 3)) return 0;
  return fxVect3Magnitude(vect);
}
REAL scMathVect3Dot(scMathSelf*, REAL* vect1, REAL* vect2) {
  if (!scMathIn(vect1, 3) || !scMathIn(vect2, 3)) return 0;
  return fxVect3Dot(vect1, vect2);
}
void scMathVect3Normalize(scMathSelf*, REAL* vect, REAL* result) {
  if (!scMathIn(vect, 3) || !scMathOut(result, 3)) return;
  fxVect3Normalize(vect, result);
}
void scMathPointsTransform(scMathSelf*, UINT32 n, fxMat4* mat, REAL* source, REAL* dest) {
  // n counts points of three floats. The factor 3ull makes the product 64 bits wide: 0x55555556
  // points are 0x100000002 floats, which a 32-bit product would cut to 2, and nearly the whole
  // array would go unchecked.
  if (!scMathIn(mat, kScMathMatFloats) || !scMathIn(source, 3ull * n) || !scMathOut(dest, 3ull * n)) return;
  fxPointsTransform(*mat, source, dest, static_cast<INT32>(n));
}
void scMathPoint3OnLine(scMathSelf*, REAL* endpt1, REAL* endpt2, REAL param, REAL* result) {
  if (!scMathIn(endpt1, 3) || !scMathIn(endpt2, 3) || !scMathOut(result, 3)) return;
  // The library takes the result first here, and second in fxPoint3OnPlane below, while the
  // script's order puts it last. All of these are REAL pointers, so the compiler would not notice
  // a swap.
  fxPoint3OnLine(result, endpt1, endpt2, param);
}
REAL scMathPoint3Distance(scMathSelf*, REAL* pt1, REAL* pt2) {
  if (!scMathIn(pt1, 3) || !scMathIn(pt2, 3)) return 0;
  return fxPoint3Distance(pt1, pt2);
}
void scMathPoint3OnPlane(scMathSelf*, REAL* pt, REAL* normal, REAL offset, REAL* result) {
  if (!scMathIn(pt, 3) || !scMathIn(normal, 3) || !scMathOut(result, 3)) return;
  fxPoint3OnPlane(pt, result, normal, offset);
}

// The twelve values read as four rows of three: the unit axes, then a translation of 0. The old
// contents are not read.
void scMathMat4Ident(scMathSelf*, fxMat4* mat) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  *mat = fxMat4{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
}
void scMathMat4Copy(scMathSelf*, fxMat4* src, fxMat4* dst) {
  if (!scMathIn(src, kScMathMatFloats) || !scMathOut(dst, kScMathMatFloats)) return;
  // src and dst may overlap or be the same matrix, which memmove allows.
  std::memmove(dst, src, sizeof(fxMat4));
}
void scMathMat4Mul(scMathSelf*, fxMat4* mat1, fxMat4* mat2, fxMat4* mat3) {
  if (!scMathIn(mat1, kScMathMatFloats) || !scMathIn(mat2, kScMathMatFloats) ||
      !scMathOut(mat3, kScMathMatFloats))
    return;
  fxMat4Mul(*mat1, *mat2, *mat3);
}
void scMathMat4RotateX(scMathSelf*, fxMat4* mat, REAL fangle) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  fxMat4RotateX(*mat, fangle);
}
void scMathMat4RotateY(scMathSelf*, fxMat4* mat, REAL fangle) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  fxMat4RotateY(*mat, fangle);
}
void scMathMat4RotateZ(scMathSelf*, fxMat4* mat, REAL fangle) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  fxMat4RotateZ(*mat, fangle);
}
// The up vector may be null: the library then takes (0, 1, 0).
REAL scMathMat4PointAtVect3(scMathSelf*, fxMat4* sourceMat, REAL* upVect, REAL* targetPos, fxMat4* dstMat) {
  // The null test stands before the check of upVect so that the permitted null does not reach it;
  // any other value must point to three readable floats.
  if (!scMathIn(sourceMat, kScMathMatFloats) || (upVect && !scMathIn(upVect, 3)) || !scMathIn(targetPos, 3) ||
      !scMathOut(dstMat, kScMathMatFloats))
    return 0;
  return fxMat4PointAtVect3(*sourceMat, upVect, targetPos, *dstMat);
}
void scMathMat4Invert(scMathSelf*, fxMat4* src, fxMat4* dst) {
  if (!scMathIn(src, kScMathMatFloats) || !scMathOut(dst, kScMathMatFloats)) return;
  fxMat4Invert(*src, *dst);
}
void scMathMat4Square(scMathSelf*, fxMat4* mat) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  fxMat4Square(*mat);
}
void scMathMat4Transpose(scMathSelf*, fxMat4* src, fxMat4* result) {
  if (!scMathIn(src, kScMathMatFloats) || !scMathOut(result, kScMathMatFloats)) return;
  fxMat4Transpose(*src, *result);
}
void scMathMat4NormalSquare(scMathSelf*, fxMat4* mat) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  fxMat4NormalSquare(*mat);
}
void scMathMat4Translate(scMathSelf*, fxMat4* mat, REAL* pos) {
  // mat is changed in place and so needs the check for writing, while pos is only read.
  // PostTranslate follows the same pattern.
  if (!scMathOut(mat, kScMathMatFloats) || !scMathIn(pos, 3)) return;
  fxMat4Translate(*mat, pos);
}
void scMathMat4PostTranslate(scMathSelf*, fxMat4* mat, REAL* pos) {
  if (!scMathOut(mat, kScMathMatFloats) || !scMathIn(pos, 3)) return;
  fxMat4PostTranslate(*mat, pos);
}
void scMathMat4Scale(scMathSelf*, fxMat4* mat, REAL scale) {
  if (!scMathOut(mat, kScMathMatFloats)) return;
  fxMat4Scale(*mat, scale);
}
void scMathMat4Difference(scMathSelf*, fxMat4* mat1, fxMat4* mat2, fxMat4* result) {
  if (!scMathIn(mat1, kScMathMatFloats) || !scMathIn(mat2, kScMathMatFloats) ||
      !scMathOut(result, kScMathMatFloats))
    return;
  fxMat4Difference(*mat1, *mat2, *result);
}
void scMathBoundsReset(scMathSelf*, void*) {}

void scMathQuatToMat4(scMathSelf*, REAL* q, fxMat4* mat) {
  if (!scMathIn(q, kScMathQuatFloats) || !scMathOut(mat, kScMathMatFloats)) return;
  fxQuatToMat4(q, *mat);
}
void scMathMat4ToQuat(scMathSelf*, fxMat4* mat, REAL* q) {
  if (!scMathIn(mat, kScMathMatFloats) || !scMathOut(q, kScMathQuatFloats)) return;
  fxMat4ToQuat(*mat, q);
}
void scMathQuatMul(scMathSelf*, REAL* q1, REAL* q2, REAL* result) {
  if (!scMathIn(q1, kScMathQuatFloats) || !scMathIn(q2, kScMathQuatFloats) ||
      !scMathOut(result, kScMathQuatFloats))
    return;
  fxQuatMul(q1, q2, result);
}
void scMathQuatSlerp(scMathSelf*, REAL u, REAL* a, REAL* b, REAL* result) {
  if (!scMathIn(a, kScMathQuatFloats) || !scMathIn(b, kScMathQuatFloats) ||
      !scMathOut(result, kScMathQuatFloats))
    return;
  fxQuatSlerp(u, a, b, result);
}
void scMathSRand(scMathSelf*, REAL n) { fxSRand(n); }

// Rounds toward minus infinity and Ceiling toward plus infinity: -1.5 gives -2 here and -1 there.
// The result stays a REAL, so large values are not cut to an integer's range.
REAL scMathFloor(scMathSelf*, REAL a) { return std::floor(a); }
REAL scMathCeiling(scMathSelf*, REAL a) { return std::ceil(a); }
// Half away from zero, truncated as a double so that no magnitude is cut to
// 32 bits (0 goes the negative way: 0 - 0.5 truncated is 0). Adding 0 turns
// the -0 of a truncated -0.5 into the 0 an integer would give.
REAL scMathRound(scMathSelf*, REAL a) {
  // The half is added in double because a float sum could round up first: 0.49999997 + 0.5 becomes
  // 1 in single precision, but stays just below 1 in double and truncates to 0. With halves, 2.5
  // gives 3 and -2.5 gives -3.
  const double d = static_cast<double>(a);
  return static_cast<REAL>(std::trunc(a > 0 ? d + 0.5 : d - 0.5) + 0.0);
}
// A comparison with NaN is false, so b is answered whenever either argument is NaN: Min(NaN, 1) is
// 1, but Min(1, NaN) is NaN. Max behaves alike.
REAL scMathMin(scMathSelf*, REAL a, REAL b) { return a < b ? a : b; }
REAL scMathMax(scMathSelf*, REAL a, REAL b) { return a > b ? a : b; }
// The remainder takes the sign of a: Mod(-7, 3) is -1, not 2. A b of 0 gives NaN without raising
// an error, unlike the zero divisor of LongMulDiv.
REAL scMathMod(scMathSelf*, REAL a, REAL b) {
  return static_cast<REAL>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}
REAL scMathExp(scMathSelf*, REAL a) { return static_cast<REAL>(std::exp(static_cast<double>(a))); }
// 0 gives minus infinity and a negative number NaN; neither raises an error.
REAL scMathLog(scMathSelf*, REAL a) { return static_cast<REAL>(std::log(static_cast<double>(a))); }
REAL scMathPow(scMathSelf*, REAL a, REAL b) {
  return static_cast<REAL>(std::pow(static_cast<double>(a), static_cast<double>(b)));
}
// The 64-bit product divided by d; a divisor of 0 or a quotient that does
// not fit 32 bits raises 4.
INT32 scMathLongMulDiv(scMathSelf*, INT32 n1, INT32 n2, INT32 d) {
  if (d == 0) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  // The cast widens n1 before the multiplication, and even the largest product, 2^62, fits. So
  // 100000 * 100000 / 1000 gives 10000000, although the product alone exceeds 32 bits. The
  // division drops the fraction toward zero: -7 * 1 / 2 is -3.
  const int64_t q = static_cast<int64_t>(n1) * n2 / d;
  // Tested before the narrowing cast, which would otherwise change the value silently: INT32_MIN *
  // -1 / 1 is 2147483648, one more than INT32 holds, and is refused.
  if (q < INT32_MIN || q > INT32_MAX) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  return static_cast<INT32>(q);
}
REAL scMathSinDeg(scMathSelf*, REAL deg) { return static_cast<REAL>(std::sin(deg * kScMathDegToRad)); }
// An n outside -1 to 1, even by a rounding error, gives NaN; AcosDeg does the same. Clamp a
// computed ratio before calling.
REAL scMathAsinDeg(scMathSelf*, REAL n) {
  return static_cast<REAL>(std::asin(static_cast<double>(n)) * kScMathRadToDeg);
}
REAL scMathCosDeg(scMathSelf*, REAL deg) { return static_cast<REAL>(std::cos(deg * kScMathDegToRad)); }
REAL scMathAcosDeg(scMathSelf*, REAL n) {
  return static_cast<REAL>(std::acos(static_cast<double>(n)) * kScMathRadToDeg);
}
// The rounded factor keeps 90 degrees just short of the pole, so the answer there is a large
// finite number, about 2.1e7, and not infinity.
REAL scMathTanDeg(scMathSelf*, REAL deg) { return static_cast<REAL>(std::tan(deg * kScMathDegToRad)); }
REAL scMathAtan2Deg(scMathSelf* self, REAL num, REAL denom) {
  // The radians come back already rounded to REAL and are then scaled in double. The quadrant is
  // kept: (1, -1) gives about 135.
  return static_cast<REAL>(scMathAtan2(self, num, denom) * kScMathRadToDeg);
}

// The mirror's 3x3 part turns inMat's axis and translation.
void scMathMat4Mirror(scMathSelf*, fxMat4* mirror, fxMat4* inMat, fxMat4* outMat) {
  if (!scMathIn(mirror, kScMathMatFloats) || !scMathIn(inMat, kScMathMatFloats) ||
      !scMathOut(outMat, kScMathMatFloats))
    return;
  // The script names the mirror first, the library takes it second. Both are fxMat4, so swapping
  // them would compile and mirror the wrong matrix.
  fxMat4Mirror(*inMat, *mirror, *outMat);
}
void scMathAxisAmountToMat4(scMathSelf*, fxMat4* matrix, REAL* axis, REAL* amount, REAL* pos, REAL* scale) {
  // amount is a pointer to a single float, hence the count of 1. It is read only after the whole
  // condition has passed.
  if (!scMathOut(matrix, kScMathMatFloats) || !scMathIn(axis, 3) || !scMathIn(amount, 1) ||
      !scMathIn(pos, 3) || !scMathIn(scale, 3))
    return;
  fxAxisAmountToMat4(*matrix, axis, *amount, pos, scale);
}
void scMathMat4ToAxisAmount(scMathSelf*, fxMat4* matrix, REAL* axis, REAL* amount, REAL* pos, REAL* scale) {
  // The inverse direction: the matrix is only read, and all four parts are proved writable before
  // the library writes any of them.
  if (!scMathIn(matrix, kScMathMatFloats) || !scMathOut(axis, 3) || !scMathOut(amount, 1) ||
      !scMathOut(pos, 3) || !scMathOut(scale, 3))
    return;
  fxMat4ToAxisAmount(*matrix, axis, amount, pos, scale);
}
// The library squares mat in place and writes the axis-angle vector; the
// method answers that vector's length, the angle in degrees.
REAL scMathMat4ToAxisAngle(scMathSelf*, fxMat4* mat, REAL* angles) {
  // mat needs the check for writing although it looks like an input, since the call overwrites it.
  // A caller that still needs the matrix must copy it first, for example with Mat4Copy.
  if (!scMathOut(mat, kScMathMatFloats) || !scMathOut(angles, 3)) return 0;
  fxMat4ToAxisAngle(*mat, angles);
  return fxVect3Magnitude(angles);
}
void scMathAxisAngleToMat4(scMathSelf*, REAL* angles, fxMat4* mat) {
  if (!scMathIn(angles, 3) || !scMathOut(mat, kScMathMatFloats)) return;
  fxAxisAngleToMat4(angles, *mat);
}
void scMathMat4Interp(scMathSelf*, REAL t, fxMat4* mat1, fxMat4* mat2, fxMat4* outMat) {
  if (!scMathIn(mat1, kScMathMatFloats) || !scMathIn(mat2, kScMathMatFloats) ||
      !scMathOut(outMat, kScMathMatFloats))
    return;
  // t leads in the script's order but follows the two matrices in the library's; Mat4Limit below
  // keeps its angle first in both.
  fxMat4Interp(*mat1, *mat2, t, *outMat);
}
void scMathMat4Limit(scMathSelf*, REAL anglelimit, fxMat4* beginMat, fxMat4* endMat, fxMat4* outMat) {
  if (!scMathIn(beginMat, kScMathMatFloats) || !scMathIn(endMat, kScMathMatFloats) ||
      !scMathOut(outMat, kScMathMatFloats))
    return;
  fxMat4Limit(anglelimit, *beginMat, *endMat, *outMat);
}
REAL scMathNoise(scMathSelf*, REAL* pos) {
  if (!scMathIn(pos, 3)) return 0;
  return NoiseUnit(pos[0], pos[1], pos[2]);
}

}  // namespace

// The table is built on the first call, and the initialization of a static local runs once even
// when threads race to it. Later calls only return the pointer.
const scMathMethods* scMath::Methods() {
  static const scMathMethods* table = [] {
    // Starts with every slot null, then the base's slots are copied in. A member left out of the
    // list below would stay null and crash its first caller, so a new slot needs a line there too.
    scMathMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
// Pairs the member with the function of the same name after the scMath prefix. The assignment
// makes the compiler compare the signatures, so a function that differs from its slot does not
// build.
#define scMathSET(name) m.name = scMath##name
    scMathSET(CloseToZero), scMathSET(Abs), scMathSET(Sqrt), scMathSET(Sin), scMathSET(Cos), scMathSET(Acos);
    scMathSET(Atan2), scMathSET(Rand), scMathSET(VectCopy), scMathSET(VectClear), scMathSET(VectScale);
    scMathSET(VectAdd), scMathSET(VectSub), scMathSET(VectEqual), scMathSET(VectMagnitude);
    scMathSET(VectNormalize), scMathSET(VectInterp), scMathSET(Vect3Transform), scMathSET(Vect3Orient);
    scMathSET(Vect3InvOrient), scMathSET(Vect3Cross), scMathSET(Vect3Magnitude), scMathSET(Vect3Dot);
    scMathSET(Vect3Normalize), scMathSET(PointsTransform), scMathSET(Point3OnLine), scMathSET(Point3Distance);
    scMathSET(Point3OnPlane), scMathSET(Mat4Ident), scMathSET(Mat4Copy), scMathSET(Mat4Mul);
    scMathSET(Mat4RotateX), scMathSET(Mat4RotateY), scMathSET(Mat4RotateZ), scMathSET(Mat4PointAtVect3);
    scMathSET(Mat4Invert), scMathSET(Mat4Square), scMathSET(Mat4Transpose), scMathSET(Mat4NormalSquare);
    scMathSET(Mat4Translate), scMathSET(Mat4PostTranslate), scMathSET(Mat4Scale), scMathSET(Mat4Difference);
    scMathSET(BoundsReset), scMathSET(QuatToMat4), scMathSET(Mat4ToQuat), scMathSET(QuatMul);
    scMathSET(QuatSlerp), scMathSET(SRand), scMathSET(Floor), scMathSET(Ceiling), scMathSET(Round);
    scMathSET(Min), scMathSET(Max), scMathSET(Mod), scMathSET(Exp), scMathSET(Log), scMathSET(Pow);
    scMathSET(LongMulDiv), scMathSET(SinDeg), scMathSET(AsinDeg), scMathSET(CosDeg), scMathSET(AcosDeg);
    scMathSET(TanDeg), scMathSET(Atan2Deg), scMathSET(Mat4Mirror), scMathSET(AxisAmountToMat4);
    scMathSET(Mat4ToAxisAmount), scMathSET(Mat4ToAxisAngle), scMathSET(AxisAngleToMat4),
        scMathSET(Mat4Interp);
    scMathSET(Mat4Limit), scMathSET(Noise);
#undef scMathSET
    // m is a local of the lambda and ends with it, so the pointer kept is the one MakeStaticTable
    // answers, not the address of m.
    return MakeStaticTable(m);
  }();
  return table;
}

// The answer of NewScriptModule is passed on as it is. The object has no fields beyond the base,
// so its size, table and slot count are all that is supplied.
INT32 CreateScMath(spInstance* host, void** out) {
  return NewScriptModule(host, sizeof(scMath), scMath::Methods(), scMathNumMethods, out);
}
