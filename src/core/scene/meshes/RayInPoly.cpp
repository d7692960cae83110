// The ray-polygon test: Newell's normal, the cull and parallel tests, the
// plane depth, then the inside test in the plane of the two coordinates that
// the normal's largest component leaves.
#include "core/scene/meshes/RayInPoly.h"

#include <cmath>

#include "core/math/fxVect3.h"

BOOL RayInPoly(INT32 nVerts, const REAL* verts, const REAL* ray, REAL* lastDepth, INT32 renderStyle,
               INT32 styleMask, INT32 cull) {
  if (nVerts < 3 || !verts || !ray || !lastDepth) return FALSE;
  fxVect3 n = {0.0f, 0.0f, 0.0f};
  for (INT32 i = 0; i < nVerts; ++i) {
    const REAL* a = verts + 3 * i;
    const REAL* b = verts + 3 * ((i + 1) % nVerts);
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  fxVect3Normalize(n, n);

  const REAL* o = ray;
  const REAL* d = ray + 3;
  const REAL c = fxVect3Dot(n, d);
  if ((renderStyle & styleMask) != 12) {
    if (cull == -1 && c > 0.0f) return FALSE;
    if (cull == 1 && c < 0.0f) return FALSE;
  }
  const REAL plane = -fxVect3Dot(n, verts);
  if (std::fabs(c) < 0.001f) return FALSE;
  const REAL t = -(fxVect3Dot(n, o) + plane) / c;
  if (!(t > 0.00001f && t < *lastDepth)) return FALSE;

  // The two coordinates kept: drop x, y or z, whichever the normal leans on most.
  const REAL ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  INT32 drop = ax >= ay ? 0 : 1;
  if (az > std::fmax(ax, ay)) drop = 2;
  const INT32 i0 = drop == 0 ? 1 : 0;
  const INT32 i1 = drop == 2 ? 1 : 2;

  const REAL q0 = o[i0] + t * d[i0];
  const REAL q1 = o[i1] + t * d[i1];
  const REAL* c0 = verts;
  const REAL p0 = q0 - c0[i0], p1 = q1 - c0[i1];
  for (INT32 k = 2; k < nVerts; ++k) {
    const REAL* a = verts + 3 * (k - 1);
    const REAL* b = verts + 3 * k;
    const REAL e00 = a[i0] - c0[i0], e01 = a[i1] - c0[i1];
    const REAL e10 = b[i0] - c0[i0], e11 = b[i1] - c0[i1];
    const REAL det = e00 * e11 - e10 * e01;
    if (det == 0.0f) continue;
    const REAL u = (p0 * e11 - e10 * p1) / det;
    const REAL v = (e00 * p1 - p0 * e01) / det;
    if (u >= 0.00001f && u <= 0.99999f && v >= 0.00001f && u + v <= 0.99999f) {
      *lastDepth = t;
      return TRUE;
    }
  }
  return FALSE;
}
