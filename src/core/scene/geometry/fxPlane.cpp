// Plane fitting and plane transforms.
#include "core/scene/geometry/fxPlane.h"

#include <cmath>

// Three points span the plane directly. With more, the point farthest from
// p[0] (by the fast estimate) and the one whose direction from p[0] is most
// nearly perpendicular to it make the best-conditioned triangle.
void PlaneNormalFromPoints(INT32 count, const fxVect3* p, fxVect3 normal) {
  if (count < 3) {
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    return;
  }
  INT32 i = 1, j = 2;
  if (count > 3) {
    REAL farthest = -1;
    for (INT32 k = 1; k < count; ++k) {
      fxVect3 d;
      fxVectSub(3, p[k], p[0], d);
      REAL estimate = fxVect3FastMagnitude(d);
      if (estimate > farthest) {
        farthest = estimate;
        i = k;
      }
    }
    fxVect3 toFar;
    fxVectSub(3, p[i], p[0], toFar);
    fxVect3Normalize(toFar, toFar);
    REAL best = -1;
    for (INT32 k = 1; k < count; ++k) {
      if (k == i) continue;
      fxVect3 d;
      fxVectSub(3, p[k], p[0], d);
      // A repeat of the first point has no direction (normalised it would
      // read as (0, 0, 1) and give a zero normal): the corners of a flat
      // box repeat every point.
      if (fxVect3Magnitude(d) < fxSmall) continue;
      fxVect3Normalize(d, d);
      REAL across = 1 - std::fabs(fxVect3Dot(d, toFar));
      if (across > best) {
        best = across;
        j = k;
      }
    }
  }
  fxVect3 a, b;
  fxVectSub(3, p[i], p[0], a);
  fxVectSub(3, p[j], p[0], b);
  fxVect3Cross(a, b, normal);
  fxVect3Normalize(normal, normal);
}

BOOL FitPlaneToPoints(INT32 count, const fxVect3* points, fxVect3 centroid, fxVect3 normal) {
  PlaneNormalFromPoints(count, points, normal);
  centroid[0] = centroid[1] = centroid[2] = 0;
  for (INT32 i = 0; i < count; ++i) fxVectAdd(3, centroid, points[i], centroid);
  if (count > 0) fxVectScale(3, centroid, 1.0f / static_cast<REAL>(count));
  if (count < 3) return FALSE;
  // The plane (normal, -d) through the centroid: each point's distance to
  // its projection onto it.
  const REAL d = fxVect3Dot(normal, centroid);
  for (INT32 i = 0; i < count; ++i) {
    fxVect3 onPlane;
    fxPoint3OnPlane(points[i], onPlane, normal, -d);
    if (fxPoint3Distance(points[i], onPlane) > 2.0f) return FALSE;
  }
  return TRUE;
}

void TransformPlane(const fxMat4& mat, const fxVect3 point, const fxVect3 normal, fxVect3 worldNormal,
                    REAL* offset) {
  fxVect3 p;
  fxVect3Transform(mat, point, p);
  fxVect3Orient(mat, normal, worldNormal);
  fxVect3Normalize(worldNormal, worldNormal);
  *offset = -fxVect3Dot(worldNormal, p);
}

void PlaneBoxPoint(const fxVect3 point, const fxMat4& mat, fxVect3 local, REAL* inverseScale) {
  fxMat4 inverse;
  fxMat4Invert(mat, inverse);
  fxVect3Transform(inverse, point, local);
  if (inverseScale) *inverseScale = fxVect3Magnitude(inverse.Row(0));
}

BOOL PlaneBoxHolds(const fxCubeBounds& cube, const fxVect3 local, REAL margin) {
  return local[0] >= cube.minx - margin && local[0] <= cube.maxx + margin && local[1] >= cube.miny - margin &&
         local[1] <= cube.maxy + margin && local[2] >= cube.minz - margin && local[2] <= cube.maxz + margin;
}

BOOL PointInPlaneBox(const fxVect3 point, const fxMat4& mat, const fxCubeBounds& cube) {
  fxVect3 local;
  PlaneBoxPoint(point, mat, local, nullptr);
  return PlaneBoxHolds(cube, local, 0.5f);
}
