// Segment tests against boxes, spheres and plane boxes.
#include "core/scene/geometry/fxSweep.h"

#include <cmath>

#include "core/scene/geometry/fxPlane.h"

// The six planes in the order min x, min y, min z, max x, max y, max z; each
// keeps the part of the segment on the box's side (the plane included).
BOOL RayHitCube(const fxVect3 from, const fxVect3 to, const fxCubeBounds& cube, fxVect3 hit, INT32* face) {
  const REAL* bounds = &cube.minx;
  fxVect3 start = {from[0], from[1], from[2]};
  fxVect3 end = {to[0], to[1], to[2]};
  INT32 movedAxis = -1;
  for (INT32 plane = 0; plane < 6; ++plane) {
    const INT32 axis = plane % 3;
    const bool isMax = plane >= 3;
    const REAL at = bounds[plane];
    const bool startOut = isMax ? start[axis] > at : start[axis] < at;
    const bool endOut = isMax ? end[axis] > at : end[axis] < at;
    if (startOut && endOut) return FALSE;
    // One end outside: the ends differ on this axis, so t is finite.
    if (startOut) {
      fxPoint3OnLine(start, start, end, (at - start[axis]) / (end[axis] - start[axis]));
      start[axis] = at;
      movedAxis = axis;
    } else if (endOut) {
      fxPoint3OnLine(end, end, start, (at - end[axis]) / (start[axis] - end[axis]));
      end[axis] = at;
    }
  }
  if (movedAxis < 0) return FALSE;
  hit[0] = start[0];
  hit[1] = start[1];
  hit[2] = start[2];
  *face = start[movedAxis] == bounds[movedAxis] ? movedAxis : movedAxis + 3;
  return TRUE;
}

// The quadratic in t of |fromPt + t dir - centre|^2 = 2 r^2, kept in the
// line's precomputed terms (lengthSq2 = 2 |dir|^2).
REAL SweepSphereHit(const fxVect3 centre, REAL r, const fxLine& line) {
  if (!(line.lengthSq2 > 0)) return -1;
  fxVect3 toStart;
  fxVectSub(3, line.fromPt, centre, toStart);
  if (fxVect3FastMagnitude(toStart) > r + line.length) return -1;
  const REAL g = 2 * fxVect3Dot(line.dir, toStart);
  const REAL s =
      line.fromMagSq - 2 * fxVect3Dot(line.fromPt, centre) + fxVect3Dot(centre, centre) - 2 * r * r;
  const REAL discriminant = g * g - 2 * line.lengthSq2 * s;
  if (discriminant < 0) return -1;
  const REAL root = std::sqrt(discriminant);
  const REAL t1 = (-g - root) / line.lengthSq2;
  const REAL t2 = (root - g) / line.lengthSq2;
  if (t1 > 1) return -1;
  if (t1 >= 0) return t1;
  return t2 >= 0 ? t2 : -1;  // a segment starting inside answers its exit
}

REAL SweepHitPlaneInCube(const fxVect3 normal, REAL offset, const fxMat4& mat, const fxCubeBounds* cube,
                         const fxLine& line) {
  if (!(line.length > 0)) return -1;
  const REAL e = fxVect3Dot(normal, line.dirNorm);
  if (std::fabs(e) < fxSmall) return -1;  // parallel
  const REAL a = -(fxVect3Dot(normal, line.fromPt) + offset) / e;
  if (a < 0 || a > line.length || !cube) return -1;
  fxVect3 p, local;
  REAL scale;
  fxVectScaleAdd(3, a, line.dirNorm, line.fromPt, p);
  PlaneBoxPoint(p, mat, local, &scale);
  if (!PlaneBoxHolds(*cube, local, 0.5f * scale + 1)) return -1;
  return a / line.length;
}
