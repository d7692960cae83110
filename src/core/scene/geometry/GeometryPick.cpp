// Geometry's picking: how far a geometry reaches towards a point or against
// a direction (collision response), which mesh of a subtree a ray or a
// screen point hits first, which descendant carries a name, and the virtual
// trackball that turns a mouse drag into a rotation. Screen points reach
// view space through the render device's projection only.
//
// The walks over descendants stop at kGeometryMaxDepth, so a crafted tree
// cannot exhaust the engine stack.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/fxAxisAmount.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxSweep.h"
#include "core/scene/meshes/Poly.h"

namespace {

// The largest REAL: the distance a screen-point ray starts from.
constexpr REAL kGeometryPickFar = 3.4028235e38f;
// Sphere points closer than this cosine make no rotation.
constexpr REAL kGeometryPickMinCos = 0.9999f;

// Nesting of the ray and name walks below the geometry they started at.
// The children are asked through their own slots (a class may replace the
// walk), so the level is kept per thread rather than passed down.
thread_local INT32 geometryPickDepth = 0;

// The uniform scale of a world matrix: the length of its first row.
REAL GeometryPickScale(const fxMat4& m) { return fxVect3Magnitude(m.Row(0)); }

// The extent of relCube along the object-space direction d (normalised
// here): d . the corner that lies furthest along d, in world units.
REAL GeometryPickCubeExtent(const Geometry* self, const fxVect3 direction) {
  fxVect3 d;
  fxVect3Normalize(direction, d);
  const fxCubeBounds& cube = self->relCube;
  const fxVect3 corner = {d[0] > 0 ? cube.maxx : cube.minx, d[1] > 0 ? cube.maxy : cube.miny,
                          d[2] > 0 ? cube.maxz : cube.minz};
  return fxVect3Dot(d, corner) * GeometryPickScale(self->absMat);
}

}  // namespace

// Geometry keeps no collision shape of its own: with mdOBJ_CUBE_COLLISION
// its extents are read from relCube. Classes that keep one replace this.
void Geometry::SetCubeCollision(Geometry*, BOOL) {}

REAL Geometry::GetHitRadius(Geometry* self, const REAL* center) {
  if (!self->GetFlag(mdOBJ_CUBE_COLLISION) || !center) return self->absRadius;
  fxMat4 inverse;
  fxMat4Invert(self->absMat, inverse);
  fxVect3 c;
  fxVect3Transform(inverse, center, c);
  return GeometryPickCubeExtent(self, c);
}

// The direction is turned, not moved: the translation plays no part.
REAL Geometry::GetNormalHitRadius(Geometry* self, const REAL* normal) {
  if (!self->GetFlag(mdOBJ_CUBE_COLLISION) || !normal) return self->absRadius;
  fxMat4 inverse;
  fxMat4Invert(self->absMat, inverse);
  fxVect3 d;
  fxVect3Orient(inverse, normal, d);
  fxVect3Normalize(d, d);
  fxVectScale(3, d, -1.0f);
  return GeometryPickCubeExtent(self, d);
}

// Only a visible mesh is hit; the ray enters its box from outside. The
// distance is measured in object space and scaled to world units.
BOOL Geometry::RayInBounds(Geometry* self, const REAL* ray, REAL* dist) {
  if (!ray || !dist || !IsPoly(self) || self->GetFlag(mdOBJ_INVISIBLE)) return FALSE;
  fxMat4 inverse;
  fxMat4Invert(self->absMat, inverse);
  fxVect3 from, to, hit;
  fxVect3Transform(inverse, ray, from);
  fxVect3Transform(inverse, ray + 3, to);
  INT32 face = 0;
  if (!RayHitCube(from, to, self->relCube, hit, &face)) return FALSE;
  const REAL d = fxPoint3Distance(from, hit) * GeometryPickScale(self->absMat);
  if (!(d < *dist)) return FALSE;
  *dist = d;
  return TRUE;
}

// Every hit must be strictly nearer than the last, so the nearest hit of the
// subtree wins and, among equally near ones, the first visited (the parent
// before its children, children in list order).
Geometry* Geometry::HRayInBounds(Geometry* self, const REAL* ray, REAL* dist) {
  Geometry* result = GeometryOpsOf(self)->RayInBounds(self, ray, dist) ? self : nullptr;
  if (geometryPickDepth + 1 >= kGeometryMaxDepth) return result;
  GeometryWalkLevel guard(geometryPickDepth);
  for (Object* o = self->hChild; o; o = o->hNext) {
    if (!IsGeometry(o)) continue;
    auto* child = static_cast<Geometry*>(o);
    if (Geometry* r = GeometryOpsOf(child)->HRayInBounds(child, ray, dist)) result = r;
  }
  return result;
}

// The ray through the screen point from the hither to the yon plane: the
// pixel's offset from the view axis, in a perspective view widened to each
// plane's depth (the inverse of the device's D / (z + D)), then into world
// space.
void GeometryViewRay(rnRender* renderH, REAL px, REAL py, REAL ray[6]) {
  const rnRenderMethods* device = renderH->Ops();
  REAL bounds[6] = {};
  device->GetViewBounds(renderH, bounds);
  BOOL orthographic = FALSE;
  REAL viewDistance = 0;
  device->GetViewProject(renderH, &orthographic, &viewDistance);
  REAL offset[2] = {};
  device->GetViewOffset(renderH, offset);
  const REAL x = px - offset[0];
  const REAL y = -(py - offset[1]);
  const REAL points[6] = {x, y, bounds[2], x, y, bounds[5]};
  std::memcpy(ray, points, sizeof points);
  if (!orthographic) {
    const REAL nearScale = (bounds[2] + viewDistance) / viewDistance;
    const REAL farScale = (bounds[5] + viewDistance) / viewDistance;
    ray[0] *= nearScale;
    ray[1] *= nearScale;
    ray[3] *= farScale;
    ray[4] *= farScale;
  }
}

Geometry* Geometry::FindBBoxAtScreenPoint(Geometry* self, rnRender* renderH, const fxMat4* vMat,
                                          const INT32* point) {
  if (!renderH || !vMat || !point) return nullptr;
  REAL ray[6];
  GeometryViewRay(renderH, static_cast<REAL>(point[0]), static_cast<REAL>(point[1]), ray);
  fxMat4 inverse;
  fxMat4Invert(*vMat, inverse);
  fxVect3Transform(inverse, ray, ray);
  fxVect3Transform(inverse, ray + 3, ray + 3);
  REAL dist = kGeometryPickFar;
  return GeometryOpsOf(self)->HRayInBounds(self, ray, &dist);
}

Geometry* Geometry::HFindByString(Geometry* self, strHandle testName) {
  if (self->hName == testName) return self;
  if (geometryPickDepth + 1 >= kGeometryMaxDepth) return nullptr;
  GeometryWalkLevel guard(geometryPickDepth);
  for (Object* o = self->hChild; o; o = o->hNext) {
    if (!IsGeometry(o)) continue;
    auto* child = static_cast<Geometry*>(o);
    if (Geometry* found = GeometryOpsOf(child)->HFindByString(child, testName)) return found;
  }
  return nullptr;
}

// The screen point is taken back to view space at the screen depth of the
// sphere's centre, so the offset from the centre lies in the plane through
// it that faces the viewer. A point on or outside the silhouette is pulled
// onto it; one inside gets the front half's depth, towards the viewer. The
// root is taken of at least 0: rounding must not make a NaN.
BOOL Geometry::ScreenPointToSpherePoint(Geometry* self, rnRender* renderH, const fxMat4* vMat,
                                        const INT32* point, REAL radius, REAL* spherePoint) {
  if (!renderH || !vMat || !point || !spherePoint) return TRUE;
  const rnRenderMethods* device = renderH->Ops();
  fxMat4 m;
  fxMat4Mul(self->absMat, *vMat, m);
  REAL screen[3] = {};
  device->ProjectPoint(renderH, 3, 0.0f, m.Row(3), screen);
  fxVect3 c = {};
  device->UnProjectPoint(renderH, screen, c);
  const REAL at[3] = {static_cast<REAL>(point[0]), static_cast<REAL>(point[1]), screen[2]};
  fxVect3 p = {};
  device->UnProjectPoint(renderH, at, p);

  fxVect3 d;
  fxVectSub(3, p, c, d);
  if (!(fxVect3Magnitude(d) < radius)) {
    fxVect3Normalize(d, d);
    fxVectScale(3, d, radius);
  } else {
    d[2] = -std::sqrt(std::max(0.0f, radius * radius - d[0] * d[0] - d[1] * d[1]));
  }
  fxMat4 inverse;
  fxMat4Invert(m, inverse);
  fxVect3Orient(inverse, d, spherePoint);
  return TRUE;
}

// The cosine is clamped to [-1, 1] before acos: two unit vectors may give a
// product just beyond it, and a NaN angle would reach the matrix. A cosine
// that is not a number makes no rotation.
void Geometry::VirtualTrackball(Geometry* self, rnRender* renderH, const fxMat4* vMat, const INT32* lastpoint,
                                const INT32* thispoint, REAL radius, fxMat4* deltaMat) {
  if (!deltaMat) return;
  *deltaMat = fxIdentityMat4;
  const GeometryMethods* ops = GeometryOpsOf(self);
  fxVect3 p1 = {}, p2 = {};
  if (!ops->ScreenPointToSpherePoint(self, renderH, vMat, lastpoint, radius, p1)) return;
  if (!ops->ScreenPointToSpherePoint(self, renderH, vMat, thispoint, radius, p2)) return;
  fxVect3Normalize(p1, p1);
  fxVect3Normalize(p2, p2);
  fxVect3 axis;
  fxVect3Cross(p1, p2, axis);
  fxVect3Normalize(axis, axis);
  const REAL c = std::clamp(fxVect3Dot(p1, p2), -1.0f, 1.0f);
  if (!(c < kGeometryPickMinCos)) return;
  fxVectScale(3, axis, std::acos(c) * fxRadToDeg);
  fxAxisAngleToMat4(axis, *deltaMat);
}
