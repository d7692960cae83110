// Bounding spheres: the centre of the points' box with the farthest point's
// distance as radius, and the smallest sphere around two spheres.
#include "core/scene/geometry/fxSphere.h"

#include "core/scene/geometry/fxCube.h"

void ComputeBoundingSphere(const REAL* points, INT32 count, INT32 stride, fxVect3 centre, REAL* radius,
                           fxCubeBounds& box) {
  centre[0] = centre[1] = centre[2] = 0;
  *radius = 0;
  if (!points || count < 2) return;
  // The extremes per axis make up the points' box.
  fxCubeBounds extremes;
  CubeReset(extremes);
  for (INT32 i = 0; i < count; ++i) CubeAddPoint(points + i * stride, extremes);
  box = extremes;
  centre[0] = (extremes.minx + extremes.maxx) * 0.5f;
  centre[1] = (extremes.miny + extremes.maxy) * 0.5f;
  centre[2] = (extremes.minz + extremes.maxz) * 0.5f;
  REAL farthest = 0;
  for (INT32 i = 0; i < count; ++i) {
    REAL d = fxPoint3Distance(centre, points + i * stride);
    if (d > farthest) farthest = d;
  }
  *radius = farthest;
}

void MergeSpheres(fxVect3 centre1, REAL* radius1, const fxVect3 centre2, REAL radius2) {
  fxVect3 d;
  fxVectSub(3, centre2, centre1, d);
  const REAL length = fxVect3Magnitude(d);
  const REAL r1 = *radius1;
  if (length + r1 < radius2) {  // sphere 1 inside sphere 2
    centre1[0] = centre2[0];
    centre1[1] = centre2[1];
    centre1[2] = centre2[2];
    *radius1 = radius2;
    return;
  }
  if (r1 >= radius2 + length) return;  // sphere 2 inside sphere 1 (also when both share their centre)
  // From the far side of sphere 1 to the far side of sphere 2 along d.
  const fxVect3 u = {d[0] / length, d[1] / length, d[2] / length};
  fxVect3 a, b;
  fxVectScaleAdd(3, -r1, u, centre1, a);
  fxVectScaleAdd(3, radius2, u, centre2, b);
  fxVectInterp(3, a, b, 0.5f, centre1);
  *radius1 = fxPoint3Distance(a, b) * 0.5f;
}
