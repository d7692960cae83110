// Geometry's clipping, screen bounds and invalidation: the clip test of the
// bounding sphere against the view volume (one geometry, or a sibling list
// with its descendants), the screen rectangle of a geometry alone or of its
// subtree, projected by the render device, and the invalidation of that
// rectangle while the device collects an update.
//
// The walks over descendants stop at kGeometryMaxDepth, so a crafted tree
// cannot exhaust the engine stack.
#include <algorithm>
#include <cfloat>

#include "core/kernel/piCom.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRect.h"
#include "core/math/fxVect3.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"

namespace {

// The *_OUT bit of each of the four side planes, top, left, bottom, right.
constexpr INT32 kGeometryClipPlaneOut[4] = {TOP_OUT, LEFT_OUT, BOTTOM_OUT, RIGHT_OUT};
constexpr INT32 kGeometryClipAllIn = TOP_IN | LEFT_IN | BOTTOM_IN | RIGHT_IN | HITHER_IN | YON_IN;

// Screen rectangles grow by this many pixels on every side.
constexpr REAL kGeometryBoundsMargin = 30.0f;

void GeometryClipEmptyRect(INT32* bounds) {
  bounds[0] = bounds[1] = 30000;
  bounds[2] = bounds[3] = -30000;
}

// The view-space cube before anything is added: every minimum above every
// maximum.
void GeometryClipEmptyCube(fxCubeBounds& cube) {
  cube.minx = cube.miny = cube.minz = FLT_MAX;
  cube.maxx = cube.maxy = cube.maxz = -FLT_MAX;
}

void GeometryClipUnboundedCube(fxCubeBounds& cube) {
  cube.minx = cube.miny = cube.minz = -FLT_MAX;
  cube.maxx = cube.maxy = cube.maxz = FLT_MAX;
}

bool GeometryClipCubeEmpty(const fxCubeBounds& cube) {
  return cube.minx > cube.maxx || cube.miny > cube.maxy || cube.minz > cube.maxz;
}

// The classes whose geometries the bounds walk treats apart, looked up by
// name once per walk: they come with their own modules, and each may still
// be a registered placeholder (or absent, then none of its kind exists).
struct GeometryClipKinds {
  spClass* sprite = nullptr;
  spClass* particle = nullptr;
  spClass* poly = nullptr;
  spClass* morph = nullptr;
  spClass* link = nullptr;

  explicit GeometryClipKinds(Geometry* g) {
    spInstance* host = spHandle::GetSpInstance(g);
    spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
    if (!classes) return;
    sprite = classes->Ops()->FindClassByName(classes, "mdSprite");
    particle = classes->Ops()->FindClassByName(classes, "Particle");
    poly = classes->Ops()->FindClassByName(classes, "Poly");
    morph = classes->Ops()->FindClassByName(classes, "Morph");
    link = classes->Ops()->FindClassByName(classes, "Link");
  }
};

bool GeometryClipIsA(const spHandle* object, spClass* cls) { return cls && object->IsA(cls); }

bool GeometryClipHasChildOf(Geometry* g, spClass* cls) {
  if (!cls) return false;
  for (Object* child = g->hChild; child; child = child->hNext)
    if (child->IsA(cls)) return true;
  return false;
}

// Projects the cube's 8 corners with the device and answers their 2-D box
// grown by the margin, each side truncated towards zero with saturation.
// FALSE (rect untouched) when a corner came back not a number.
bool GeometryClipProjectCube(rnRender* renderH, const fxCubeBounds& cube, INT32 rect[4]) {
  fxVect3 corners[8];
  CubeCorners(cube, corners);
  REAL projected[8][3] = {};
  renderH->Ops()->ProjectandClipVerts(renderH, 8, 3, 0, &corners[0][0], &projected[0][0]);
  REAL lo[2] = {projected[0][0], projected[0][1]};
  REAL hi[2] = {lo[0], lo[1]};
  for (const auto& p : projected)
    for (INT32 axis = 0; axis < 2; ++axis) {
      if (p[axis] != p[axis]) return false;
      lo[axis] = std::min(lo[axis], p[axis]);
      hi[axis] = std::max(hi[axis], p[axis]);
    }
  rect[0] = fxRectTruncate(lo[0] - kGeometryBoundsMargin);
  rect[1] = fxRectTruncate(lo[1] - kGeometryBoundsMargin);
  rect[2] = fxRectTruncate(hi[0] + kGeometryBoundsMargin);
  rect[3] = fxRectTruncate(hi[1] + kGeometryBoundsMargin);
  return true;
}

INT32 GeometryClipList(Geometry* first, RenderArgs* args, INT32 depth);

// HClip of a first child: through the child's own HClip when its class
// replaces it, else the list walk one level deeper.
INT32 GeometryClipChildList(Geometry* child, RenderArgs* args, INT32 depth) {
  const GeometryMethods* ops = GeometryOpsOf(child);
  if (ops->HClip != Geometry::HClip) return ops->HClip(child, args);
  return GeometryClipList(child, args, depth);
}

INT32 GeometryClipList(Geometry* first, RenderArgs* args, INT32 depth) {
  INT32 result = 0;
  for (Object* o = first; o; o = o->hNext) {
    if (!IsGeometry(o)) continue;
    auto* g = static_cast<Geometry*>(o);
    result |= GeometryOpsOf(g)->Clip(g, args);
    if (depth + 1 < kGeometryMaxDepth && IsGeometry(g->hChild))
      result |= GeometryClipChildList(static_cast<Geometry*>(g->hChild.get()), args, depth + 1);
  }
  return result;
}

void GeometryClipAccumulate(Geometry* g, const GeometryClipKinds& kinds, rnRender* renderH,
                            const fxMat4& pmat, const fxMat4* vmat, INT32* bounds, fxCubeBounds& cube,
                            INT32 depth) {
  fxMat4 v;
  fxMat4Mul(g->relMat, pmat, v);
  const GeometryMethods* ops = GeometryOpsOf(g);
  if (GeometryClipIsA(g, kinds.sprite)) {
    INT32 rect[4];
    ops->GetRenderBounds(g, renderH, &pmat, &v, rect);
    RectUnion(bounds, rect, bounds);
  } else if (GeometryClipIsA(g, kinds.particle)) {
    INT32 rect[4];
    ops->GetRenderBounds(g, renderH, &pmat, vmat, rect);
    if (rect[0] <= rect[2]) RectUnion(bounds, rect, bounds);
    Geometry::GetRenderBoundsInt(g, &v, &cube);
  } else if (GeometryClipIsA(g, kinds.poly) && GeometryClipHasChildOf(g, kinds.morph)) {
    GeometryClipUnboundedCube(cube);
  } else if (GeometryClipIsA(g, kinds.link)) {
    GeometryClipUnboundedCube(cube);
  } else {
    Geometry::GetRenderBoundsInt(g, &v, &cube);
  }
  if (depth + 1 >= kGeometryMaxDepth) return;
  for (Object* child = g->hChild; child; child = child->hNext)
    if (IsGeometry(child))
      GeometryClipAccumulate(static_cast<Geometry*>(child), kinds, renderH, v, vmat, bounds, cube, depth + 1);
}

}  // namespace

// Shared by the walks over the tree (clip, bounds, render).
const GeometryMethods* GeometryOpsOf(Geometry* g) {
  UINT32 slots = 0;
  if (MethodTableSlots(g->vtbl.get(), &slots) && slots >= static_cast<UINT32>(methNumGeometry))
    return g->Ops();
  return Geometry::Methods();
}

INT32 Geometry::Clip(Geometry* self, RenderArgs* args) {
  INT32 result = kGeometryClipAllIn;
  fxVect3 world, c;
  fxVect3Transform(self->absMat, self->relCenter, world);
  fxVect3Transform(args->viewMat, world, c);
  const REAL r = args->viewScale * self->absRadius;

  for (INT32 i = 0; i < 4; ++i) {
    const rnPlane& plane = args->viewPlanes[i];
    // d runs from the centre to its foot on the plane; it points along the
    // normal when the centre lies outside.
    const REAL nn = fxVect3Dot(plane.normal, plane.normal);
    const REAL t = nn > 0.0f ? -(fxVect3Dot(plane.normal, c) + plane.offset) / nn : 0.0f;
    const fxVect3 d = {t * plane.normal[0], t * plane.normal[1], t * plane.normal[2]};
    if (fxVect3FastMagnitude(d) <= r)
      result |= kGeometryClipPlaneOut[i];
    else if (fxVect3Dot(d, plane.normal) > 0.0f)
      return kGeometryClipPlaneOut[i];
  }

  const REAL h = c[2] - args->viewBounds[2];
  if (h < -r) return HITHER_OUT;
  if (h <= r) result |= HITHER_OUT;
  const REAL y = args->viewBounds[5] - c[2];
  if (y < -r) return YON_OUT;
  if (y <= r) result |= YON_OUT;
  return result;
}

INT32 Geometry::HClip(Geometry* self, RenderArgs* args) { return GeometryClipList(self, args, 0); }

void Geometry::GetRenderBoundsInt(Geometry* self, const fxMat4* M, fxCubeBounds* cube) {
  const REAL r = self->relRadius;
  const fxCubeBounds& rel = self->relCube;
  const fxCubeBounds b = {std::min({rel.minx, 0.0f, -r}), std::min({rel.miny, 0.0f, -r}),
                          std::min({rel.minz, 0.0f, -r}), std::max({rel.maxx, 0.0f, r}),
                          std::max({rel.maxy, 0.0f, r}),  std::max({rel.maxz, 0.0f, r})};
  fxVect3 corners[8];
  CubeCorners(b, corners);
  for (const auto& corner : corners) {
    fxVect3 p;
    fxVect3Transform(*M, corner, p);
    CubeAddPoint(p, *cube);
  }
}

void Geometry::HGetRenderBoundsInt(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                                   INT32* bounds, fxCubeBounds* cube) {
  const GeometryClipKinds kinds(self);
  GeometryClipAccumulate(self, kinds, renderH, *pmat, vmat, bounds, *cube, 0);
}

void Geometry::GetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                               INT32* bounds) {
  if (!bounds) return;
  GeometryClipEmptyRect(bounds);
  if (!renderH) return;
  fxMat4 m = self->relMat;
  if (pmat) fxMat4Mul(m, *pmat, m);
  if (vmat) fxMat4Mul(m, *vmat, m);
  fxCubeBounds cube;
  GeometryClipEmptyCube(cube);
  GetRenderBoundsInt(self, &m, &cube);
  if (cube.minx > cube.maxx) return;
  GeometryClipProjectCube(renderH, cube, bounds);
}

void Geometry::HGetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4* vmat, INT32* bounds) {
  if (!bounds) return;
  GeometryClipEmptyRect(bounds);
  if (!renderH) return;
  fxMat4 p = fxIdentityMat4;
  if (IsGeometry(self->hParent)) p = static_cast<Geometry*>(self->hParent.get())->absMat;
  if (vmat) fxMat4Mul(p, *vmat, p);
  fxCubeBounds cube;
  GeometryClipEmptyCube(cube);
  HGetRenderBoundsInt(self, renderH, &p, vmat, bounds, &cube);
  if (GeometryClipCubeEmpty(cube)) return;
  INT32 rect[4];
  if (GeometryClipProjectCube(renderH, cube, rect)) RectUnion(bounds, rect, bounds);
}

void Geometry::Inval(Geometry* self, const fxMat4* vMat, rnRender* renderH) {
  if (!renderH || !renderH->Ops()->GetUpdateMode(renderH)) return;
  INT32 bounds[4];
  self->Ops()->HGetRenderBounds(self, renderH, vMat, bounds);
  renderH->Ops()->InvalRect(renderH, bounds);
}
