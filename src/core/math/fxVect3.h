// The math library's vectors: fxVect3 and fxPair as plain REAL arrays, the
// n-float vector functions and the 3-vector and point functions built on them.
// Nothing here allocates or raises; callers own every array.
#pragma once

#include "generic/Types.h"

typedef REAL fxVect3[3];  // x, y, z
typedef REAL fxPair[2];   // two floats (texture coordinates, 2-D points)

// Constants of the library, as 32-bit floats.
constexpr REAL fxDegToRad = 0.017453292f;  // degrees to radians
constexpr REAL fxRadToDeg = 57.29578f;     // radians to degrees
constexpr REAL fxSmall = 0.00001f;         // the threshold below which a length or angle counts as zero
constexpr REAL fxPi = 3.1415927f;

// n-float vectors.
REAL fxVectMagnitude(INT32 n, const REAL* v);
void fxVectNormalize(INT32 n, const REAL* v, REAL* out);  // no zero test
void fxVectScale(INT32 n, REAL* v, REAL factor);          // in place
void fxVectAdd(INT32 n, const REAL* a, const REAL* b, REAL* out);
void fxVectSub(INT32 n, const REAL* a, const REAL* b, REAL* out);
void fxVectScaleAdd(INT32 n, REAL factor, const REAL* v, const REAL* w, REAL* out);  // factor*v + w
BOOL fxVectEqual(INT32 n, const REAL* a, const REAL* b, REAL tolerance);      // every |a-b| < tolerance
void fxVectInterp(INT32 n, const REAL* a, const REAL* b, REAL t, REAL* out);  // a + t*(b-a)

// 3-vectors; out may be one of the inputs.
REAL fxVect3Magnitude(const fxVect3 v);
REAL fxVect3Dot(const fxVect3 a, const fxVect3 b);
void fxVect3Cross(const fxVect3 a, const fxVect3 b, fxVect3 out);
void fxVect3Normalize(const fxVect3 v, fxVect3 out);  // a length below fxSmall gives (0, 0, 1)
REAL fxVect3FastMagnitude(const fxVect3 v);           // largest + 0.3125 middle + 0.25 smallest
REAL fxVect3FastMagnitudeLow(const fxVect3 v);        // the estimate x 0.90625, at most the true length
REAL fxVect3FastMagnitudeHigh(const fxVect3 v);       // the estimate x 1.09375, at least the true length

// 2-vectors.
REAL fxVect2Magnitude(const fxPair v);
void fxVect2Normalize(const fxPair v, fxPair out);  // no zero test

// Points.
REAL fxPoint3Distance(const fxVect3 a, const fxVect3 b);
void fxPoint3OnLine(fxVect3 out, const fxVect3 a, const fxVect3 b, REAL t);  // a + t*(b-a)
// The foot of p on the plane n.x + distance = 0 (n a unit normal).
void fxPoint3OnPlane(const fxVect3 p, fxVect3 out, const fxVect3 normal, REAL distance);
