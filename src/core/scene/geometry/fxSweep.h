// Ray and sweep tests of picking and physics: a segment against a box, a
// segment against a sphere, and a segment against a plane bounded by a box.
#pragma once

#include "core/math/fxCubeBounds.h"
#include "core/math/fxLine.h"
#include "core/math/fxMat4.h"

// Clips the segment from -> to against the box. TRUE when it enters the box
// from outside: hit is the entry point and *face its face (0, 1, 2 the
// minimum x, y, z faces, 3, 4, 5 the maximum ones). A segment that starts
// inside or misses answers FALSE.
BOOL RayHitCube(const fxVect3 from, const fxVect3 to, const fxCubeBounds& cube, fxVect3 hit, INT32* face);
// The first fraction of the line (0 to 1) at which it meets the sphere about
// centre of radius r x sqrt(2), or its exit when it starts inside; -1 for
// none and for a line of length 0.
REAL SweepSphereHit(const fxVect3 centre, REAL r, const fxLine& line);
// The fraction of the line at which it crosses the plane (normal, offset)
// near the box cube placed by mat; -1 when it is parallel, crosses outside
// the segment or away from the box, when no cube is given, and for a line of
// length 0.
REAL SweepHitPlaneInCube(const fxVect3 normal, REAL offset, const fxMat4& mat, const fxCubeBounds* cube,
                         const fxLine& line);
