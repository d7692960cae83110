// Point-on-segment classification and the ray-against-segment hit test.
#include "core/math/fxGeomTest.h"

INT32 fxClassifyPointOnRay(const fxVect3 start, const fxVect3 end, const fxVect3 point, REAL tolerance) {
  fxVect3 seg, rel;
  fxVectSub(3, end, start, seg);
  fxVectSub(3, point, start, rel);
  REAL L = fxVect3Magnitude(seg);
  REAL d = fxVect3Magnitude(rel);
  if (L - d <= -tolerance) return fxPointOff;
  if (d < tolerance) return fxPointAtStart;
  if (L < tolerance) return fxPointShortSegment;
  // Deviation of the point from the segment's line at the same distance.
  fxVect3 dev;
  fxVectScaleAdd(3, -d / L, seg, rel, dev);
  if (!(fxVect3Magnitude(dev) < tolerance)) return fxPointOff;
  return L - d >= tolerance ? fxPointOnSegment : fxPointAtEnd;
}

BOOL fxRayHitSegment(const REAL ray[6], const fxVect3 p0, const fxVect3 p1, REAL* nearest, REAL tolerance,
                     fxVect3 hit) {
  const REAL* origin = ray;
  const REAL* direction = ray + 3;
  fxVect3 s, u, w;
  fxVectSub(3, p1, p0, s);
  fxVect3Normalize(s, s);
  fxVect3Cross(direction, s, u);
  fxVect3Normalize(u, u);
  fxVect3Cross(u, s, w);
  fxVect3Normalize(w, w);
  // The plane through the segment with normal w: w.x - w.p0 = 0. A ray
  // parallel to it (as one parallel to the segment is) never meets it.
  REAL along = fxVect3Dot(w, direction);
  if (along == 0) return FALSE;
  REAL t = -(fxVect3Dot(w, origin) - fxVect3Dot(w, p0)) / along;
  if (!(t > 0 && t < *nearest)) return FALSE;
  fxVect3 q;
  fxVectScaleAdd(3, t, direction, origin, q);
  hit[0] = q[0];
  hit[1] = q[1];
  hit[2] = q[2];
  if (fxClassifyPointOnRay(p0, p1, q, tolerance) <= 0) return FALSE;
  *nearest = t;
  return TRUE;
}
