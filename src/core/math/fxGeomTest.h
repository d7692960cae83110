// Geometric tests of picking and collisions: where a point lies on a segment,
// and whether a ray passes within a tolerance of a segment.
#pragma once

#include "core/math/fxVect3.h"

// Results of fxClassifyPointOnRay.
enum : INT32 {
  fxPointShortSegment = -1,  // the segment is shorter than the tolerance
  fxPointOff = 0,            // off the segment (beside it or beyond its end)
  fxPointAtStart = 1,
  fxPointOnSegment = 2,
  fxPointAtEnd = 3,
};

// Classifies `point` against the segment start..end with tolerance `tolerance`.
INT32 fxClassifyPointOnRay(const fxVect3 start, const fxVect3 end, const fxVect3 point, REAL tolerance);
// ray: origin x, y, z then direction x, y, z. TRUE when the ray passes within
// `tolerance` of the segment p0..p1 at a ray parameter t with 0 < t < *nearest;
// then *nearest = t and `hit` is the point on the ray.
BOOL fxRayHitSegment(const REAL ray[6], const fxVect3 p0, const fxVect3 p1, REAL* nearest, REAL tolerance,
                     fxVect3 hit);
