// Sphere-sphere and sphere-plane contacts.
#include "core/scene/geometry/fxCollide.h"

#include <cmath>

#include "core/scene/geometry/fxPlane.h"

namespace {

void fxCollideCopy(const fxVect3 from, fxVect3 to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// The sphere against the plane where it stands, the relative motion only
// deciding the side the contact is seen from.
BOOL fxCollideStaticSpherePlane(const fxVect3 c, REAL r, const fxVect3 n, REAL d, const fxMat4& mat,
                                const fxCubeBounds& cube, fxCollideParms* parms) {
  fxVect3 normal, foot, toPlane, back, motion;
  fxCollideCopy(n, normal);
  fxPoint3OnPlane(c, foot, n, d);
  fxVectSub(3, foot, c, toPlane);  // from the centre to the plane
  REAL s = fxVect3Dot(toPlane, normal);
  fxVectSub(3, parms->v1, parms->v2, motion);
  fxVectSub(3, c, motion, back);
  fxVectSub(3, foot, back, back);
  const REAL t = fxVect3Dot(back, toPlane);
  if ((s > 0 && t < 0) || (s < 0 && t > 0)) {
    fxVectScale(3, normal, -1);
    s = -s;
  }
  if (fxVect3FastMagnitude(toPlane) > r && s > 0) return FALSE;
  const REAL distance = fxVect3Magnitude(toPlane);
  REAL overlap;
  if (distance > r) {
    if (s >= 0 || !PointInPlaneBox(foot, mat, cube)) return FALSE;
    overlap = distance + r;  // the centre has passed the plane by more than r
  } else {
    if (!PointInPlaneBox(foot, mat, cube)) return FALSE;
    overlap = s < 0 ? distance + r : r - distance;
  }
  parms->overlap = overlap;
  fxVectScaleAdd(3, overlap / 2, normal, foot, parms->collisionPt);
  fxVectScale(3, normal, -1);
  fxCollideCopy(normal, parms->normal);
  return TRUE;
}

}  // namespace

BOOL CollideSpheres(const fxVect3 c1, REAL r1, const fxVect3 c2, REAL r2, fxCollideParms* parms) {
  fxVect3 d;
  fxVectSub(3, c2, c1, d);
  const REAL reach = r1 + r2;
  if (!(fxVect3FastMagnitude(d) < reach)) return FALSE;
  const REAL length = fxVect3Magnitude(d);
  if (!(length < reach)) return FALSE;
  const REAL lengthSq = length * length;
  // Concentric spheres (no direction between the centres) take the inside
  // branch, whose normal falls back to (0, 0, 1), instead of dividing by 0.
  if (lengthSq > 0 && r1 <= r2 + length && r2 <= r1 + length) {
    // Neither holds the other: the plane of the intersection circle.
    fxVectScaleAdd(3, (lengthSq + r1 * r1 - r2 * r2) / lengthSq / 2, d, c1, parms->collisionPt);
    fxVect3 away;
    fxVectSub(3, c1, parms->collisionPt, away);
    fxVect3Normalize(away, parms->normal);
    parms->overlap = reach - length;
  } else if (r1 > r2 + length) {
    // Sphere 2 inside sphere 1.
    parms->overlap = reach - length + r2;
    fxVect3Normalize(d, parms->normal);
    fxVectScaleAdd(3, reach - parms->overlap / 2, parms->normal, c1, parms->collisionPt);
  } else {
    // Sphere 1 inside sphere 2.
    fxVect3 back;
    fxVectSub(3, c1, c2, back);
    parms->overlap = reach - length + r1;
    fxVect3Normalize(back, parms->normal);
    fxVectScaleAdd(3, reach - parms->overlap / 2, parms->normal, c2, parms->collisionPt);
  }
  return TRUE;
}

BOOL CollideSpherePlane(const fxVect3 c, REAL r, const fxVect3 n, REAL d, const fxMat4& mat,
                        const fxCubeBounds& cube, fxCollideParms* parms) {
  fxVect3 motion;
  fxVectSub(3, parms->v2, parms->v1, motion);
  const REAL length = fxVect3Magnitude(motion);
  // Zero motion has no direction to sweep along, whatever the radius.
  if (length < r || length == 0) return fxCollideStaticSpherePlane(c, r, n, d, mat, cube, parms);
  fxVect3 end;
  fxVectAdd(3, c, motion, end);
  const REAL sideStart = fxVect3Dot(n, c) + d;
  const REAL sideEnd = fxVect3Dot(n, end) + d;
  REAL shift;
  if (sideStart <= 0 && sideEnd > 0)
    shift = 1 - r;  // from the back to the front
  else if (sideStart >= 0 && sideEnd <= 0)
    shift = r - 1;  // from the front to the back
  else
    return fxCollideStaticSpherePlane(c, r, n, d, mat, cube, parms);

  // Swept: walk back from the end of the path lengthened by the diameter to
  // the shifted plane.
  fxVect3 u, far, w;
  fxCollideCopy(motion, u);
  fxVectScale(3, u, 1 / length);
  fxCollideCopy(u, parms->normal);
  const REAL h = length + 2 * r;
  fxVectScaleAdd(3, h, u, c, far);
  fxVectSub(3, c, far, w);
  fxVectScale(3, w, 1 / h);
  const REAL nw = fxVect3Dot(n, w);
  if (std::fabs(nw) < fxSmall) return FALSE;
  const REAL f = -(fxVect3Dot(n, far) + d + shift) / nw;
  if (f < 0 || f > h) return FALSE;
  fxVect3 p, local;
  REAL scale;
  fxVectScaleAdd(3, f, w, far, p);
  PlaneBoxPoint(p, mat, local, &scale);
  if (!PlaneBoxHolds(cube, local, r * scale + 100)) return FALSE;
  fxCollideCopy(p, parms->collisionPt);
  // The plane's normal turned against the walk, then once more.
  const REAL sign = nw < 0 ? 1.0f : -1.0f;
  fxCollideCopy(n, parms->normal);
  fxVectScale(3, parms->normal, sign);
  parms->overlap = fxPoint3Distance(p, c);
  return TRUE;
}

void SwapContactEnds(fxCollideParms* parms) {
  fxVect3 first;
  fxCollideCopy(parms->v1, first);
  fxCollideCopy(parms->v2, parms->v1);
  fxCollideCopy(first, parms->v2);
}
