// Link's drawing: the skinning passes that write the moved vertices of a
// mesh (into the device's poly list, or into a winged-edge mesh's plain
// arrays), and the bone figures of the authoring views.
#include <algorithm>
#include <cmath>

#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/scene/meshes/Link.h"

namespace {

// The elements start right after the array header. T must match the element size of the list:
// INT32 for the 4-byte abs list, mdFracVert for the 8-byte fractional list.
template <class T>
T* LinkDisplayElems(uArray* a) {
  return reinterpret_cast<T*>(reinterpret_cast<UINT8*>(a) + sizeof(uArray));
}

// absMat = relMat x the parent's absMat for the span of one pass; the
// destructor puts the saved matrix back.
struct LinkDisplayAbsScope {
  Link* link;
  fxMat4 saved;
  // The parent's absMat is read as it stands, so a parent link must still be inside its own scope
  // when its children are processed. Without a geometry parent absMat keeps its value.
  explicit LinkDisplayAbsScope(Link* l) : link(l), saved(l->absMat) {
    if (auto* parent = static_cast<Object*>(l->hParent.get()); parent && IsGeometry(parent))
      fxMat4Mul(l->relMat, static_cast<Geometry*>(parent)->absMat, l->absMat);
  }
  ~LinkDisplayAbsScope() { link->absMat = saved; }
};

void LinkDisplayLine(rnRender* device, const REAL* a, const REAL* b, const ctColor* color) {
  rnLine line;
  for (INT32 i = 0; i < 3; ++i) {
    line.pt1[i] = a[i];
    line.pt2[i] = b[i];
  }
  device->Ops()->Render3Line(device, &line, color);
}

// A capsule of radius r around A-B in the view plane: a vertex marker,
// then 24 steps of 15 degrees, the centre B for steps 0-5 and 18-23 and A
// for 6-17 (a circle when A = B).
void LinkDisplayCapsule(rnRender* device, const REAL* A, const REAL* B, REAL r, const ctColor* color) {
  const fxVect3 top = {A[0], A[1] + r, A[2]};
  device->Ops()->RenderVert(device, top);
  REAL ox = B[0] - A[0], oy = B[1] - A[1];
  const REAL len = std::sqrt(ox * ox + oy * oy);
  // The offset points from A to B in the view plane with length r: A (0, 0), B (3, 4) and r 10
  // give (6, 8). When the points coincide there, straight up is used instead, which avoids
  // dividing by zero.
  if (len > 0.00001f) {
    ox = ox / len * r;
    oy = oy / len * r;
  } else {
    ox = 0;
    oy = r;
  }
  const REAL c = std::cos(static_cast<REAL>(M_PI) / 12), s = std::sin(static_cast<REAL>(M_PI) / 12);
  // The outline starts at the far tip beyond B. The jumps between centres at steps 6 and 18 draw
  // the two long sides, and the 24th step has turned the full 360 degrees, so the figure closes.
  fxVect3 prev = {ox + B[0], oy + B[1], B[2]};
  for (INT32 step = 0; step < 24; ++step) {
    const REAL nx = ox * c - oy * s, ny = ox * s + oy * c;
    ox = nx;
    oy = ny;
    const REAL* C = (step >= 6 && step < 18) ? A : B;
    const fxVect3 next = {ox + C[0], oy + C[1], C[2]};
    LinkDisplayLine(device, prev, next, color);
    for (INT32 i = 0; i < 3; ++i) prev[i] = next[i];
  }
}

// The bone figure from b to P in the frame of V's rows.
void LinkDisplayBone(rnRender* device, const fxMat4& V, const REAL* b, const REAL* P, const ctColor* color) {
  fxVect3 u;
  fxVectSub(3, P, b, u);
  const REAL L = fxVect3Magnitude(u);
  if (L <= 0.00001f) return;
  fxVectScale(3, u, 1 / L);
  // The bone's thickness follows its length: a bone 12 long gets side points 1 away from the joint
  // and a tail 1 behind it.
  const REAL w = L / 12;
  // The row of V most nearly perpendicular to the bone.
  INT32 best = -1;
  // A row nearly parallel to the bone would give a cross product near zero, so the smallest cosine
  // wins. For u = (0.6, 0.8, 0) and an identity V the cosines are 0.6, 0.8 and 0, and row 2 is
  // taken.
  REAL bestDot = 1;
  for (INT32 k = 0; k < 3; ++k) {
    fxVect3 row;
    fxVect3Normalize(V.Row(k), row);
    const REAL d = std::fabs(fxVect3Dot(row, u));
    if (d < bestDot) {
      bestDot = d;
      best = k;
    }
  }
  fxVect3 row, d, e;
  if (best >= 0) {
    fxVect3Normalize(V.Row(best), row);
  } else {
    // No row below 1 (a link scaled up): any axis away from the bone.
    row[0] = std::fabs(u[0]) < 0.9f ? 1.0f : 0.0f;
    row[1] = 1 - row[0];
    row[2] = 0;
  }
  fxVect3Cross(u, row, d);
  fxVect3Normalize(d, d);
  fxVect3Cross(u, d, e);
  fxVect3Normalize(e, e);
  fxVect3 H, E1, E2, E3, E4;
  fxVectScaleAdd(3, -w, u, b, H);
  fxVectScaleAdd(3, -w, d, b, E1);
  fxVectScaleAdd(3, w, d, b, E2);
  fxVectScaleAdd(3, -w, e, b, E3);
  fxVectScaleAdd(3, w, e, b, E4);
  // Two flat kites at right angles share the axis H-P, which is why the second one has five lines
  // and not six.
  const REAL* lines[11][2] = {{H, P},  {H, E1}, {H, E2}, {P, E1}, {P, E2}, {E1, E2},
                              {H, E3}, {H, E4}, {P, E3}, {P, E4}, {E3, E4}};
  for (auto& l : lines) LinkDisplayLine(device, l[0], l[1], color);
}

}  // namespace

void Link::DisplayPoly(Link* self, RenderArgs* args, const REAL*, REAL polyScale) {
  if (!args) return;
  // The scope has to last past the recursion at the end, since each child link builds its absMat
  // from this one.
  LinkDisplayAbsScope scope(self);
  fxMat4 V, M;
  fxMat4Mul(self->absMat, args->viewMat, V);
  // Vertices are row vectors, so the factors apply left to right: mesh space to link space by the
  // bind pose, then through the link's current place into view space.
  fxMat4Mul(self->polyToLinkXform, V, M);
  rnRender* device = args->renderH;
  const REAL* src = args->srcVerts;
  auto* list = device ? reinterpret_cast<rnPolyList*>(
                            device->Ops()->GetObjPtr(device, static_cast<UINT32>(args->objOffset)))
                      : nullptr;
  if (src && list) {
    // Offsets are content: only vertices of the mesh and of the list count.
    const INT32 verts = std::min(args->numVerts, static_cast<INT32>(list->numVerts));
    const INT32 shadeCount = std::min(args->numShades, static_cast<INT32>(list->numShadeInfo));
    const REAL* srcShades = args->srcShades;
    REAL* dst = list->Positions();
    REAL* shades = list->Shades();
    // Normals use a copy with unit rows, so that a scaled link does not change their length.
    fxMat4 N = M;
    for (INT32 r = 0; r < 3; ++r) VertNormalize(N.Row(r));
    if (uArray* abs = self->AbsList()) {
      const INT32* a = LinkDisplayElems<INT32>(abs);
      for (INT32 i = 0; i < abs->numElems; ++i) {
        // With 8 vertices the largest offset let through is 21, which leaves room for the three
        // REALs 21 to 23.
        if (!LinkVertexInMesh(a[i], verts)) continue;
        VertTransformPoint(M, src + a[i], dst + a[i]);
        // Vertices take 3 REALs and shade records 4, so offset 9 is vertex 3 and its record starts
        // at REAL 12. Shades have their own count and are checked separately.
        if (srcShades && a[i] / 3 < shadeCount) {
          const REAL* n = srcShades + 4 * (a[i] / 3);
          REAL* out = shades + 4 * (a[i] / 3);
          VertRotateNormal(N, n, out);
          out[3] = n[3];
        }
      }
    }
    if (uArray* frac = self->FracList()) {
      const mdFracVert* f = LinkDisplayElems<mdFracVert>(frac);
      VertWeightedPoints(M, frac->numElems, verts, f, src, dst);
      if (srcShades) VertWeightedNormals(N, frac->numElems, shadeCount, f, srcShades, shades);
    }
  }
  for (Link* c = FirstChildLink(self); c; c = c->Ops()->GetNextLink(c))
    DisplayPoly(c, args, V.Row(3), polyScale);
}

void Link::DisplayWing(Link* self, const fxMat4* vMat, const REAL* parentCenter, REAL polyScale,
                       const REAL* srcVerts, REAL* dstVerts) {
  // The count is looked up once here and handed down the whole link tree. With no mesh above it is
  // 0, and LinkVertexInMesh then refuses every offset.
  DisplayWing(self, vMat, parentCenter, polyScale, srcVerts, dstVerts, MeshVertexCount(self));
}

void Link::DisplayWing(Link* self, const fxMat4* vMat, const REAL*, REAL polyScale, const REAL* srcVerts,
                       REAL* dstVerts, INT32 vertCount) {
  if (!vMat) return;
  LinkDisplayAbsScope scope(self);
  fxMat4 V, M;
  fxMat4Mul(self->absMat, *vMat, V);
  fxMat4Mul(self->polyToLinkXform, V, M);
  // Without both arrays no vertex is moved, but the child links are still walked. Unlike
  // DisplayPoly, this pass writes positions only.
  if (srcVerts && dstVerts) {
    const INT32 verts = vertCount;
    if (uArray* abs = self->AbsList()) {
      const INT32* a = LinkDisplayElems<INT32>(abs);
      for (INT32 i = 0; i < abs->numElems; ++i)
        if (LinkVertexInMesh(a[i], verts)) VertTransformPoint(M, srcVerts + a[i], dstVerts + a[i]);
    }
    if (uArray* frac = self->FracList())
      VertWeightedPoints(M, frac->numElems, verts, LinkDisplayElems<mdFracVert>(frac), srcVerts, dstVerts);
  }
  for (Link* c = FirstChildLink(self); c; c = c->Ops()->GetNextLink(c))
    DisplayWing(c, vMat, V.Row(3), polyScale, srcVerts, dstVerts, vertCount);
}

// Draws the bones from this link to its direct child links and does not recurse. It uses absMat as
// stored, without the scope of the skinning passes.
void Link::Display(Geometry* g, RenderArgs* args) {
  auto* self = static_cast<Link*>(g);
  if (!self->IsVisible() || !args || !args->renderH) return;
  rnRender* device = args->renderH;
  const rnRenderMethods* dev = device->Ops();
  if (!dev->GetRenderFlag(device, rlFlags_SHOW_MDLINKS)) return;
  fxMat4 V;
  fxMat4Mul(self->absMat, args->viewMat, V);
  const REAL* b = V.Row(3);
  // The view scale is taken from the first row alone.
  const REAL s = fxVect3Magnitude(V.Row(0));
  const REAL ri = LinkInsideRadius(self, s), ro = LinkOutsideRadius(self, s);
  const bool drawBones = LinkDrawsBones(self) != FALSE;
  const bool showVerts = self->GetFlag(mdOBJ_SHOWVERTS) != FALSE;

  if (!args->lockObjectId) dev->SetObjectInfo(device, self->objectId);
  ctColor old{};
  const ctColor* color = &self->wireColor;
  // The previous line colour is kept in old and put back at the end, so no return may be added in
  // between.
  dev->SetLineColor(device, color, &old);
  // Stays false for a link without child links and when bones are turned off; the joint figure
  // below is drawn in both cases.
  bool drewChild = false;
  if (drawBones)
    for (Link* c = FirstChildLink(self); c; c = c->Ops()->GetNextLink(c)) {
      fxMat4 childAbs;
      c->Ops()->GetAbsMat(c, &childAbs);
      fxVect3 P;
      // Row 3 of the child's matrix is its origin; moved into view space it can be joined to b.
      fxVect3Transform(args->viewMat, childAbs.Row(3), P);
      if (showVerts) {
        LinkDisplayCapsule(device, b, P, ri, color);
        LinkDisplayCapsule(device, b, P, ro, color);
      } else {
        LinkDisplayBone(device, V, b, P, color);
      }
      drewChild = true;
    }
  if (!drewChild) {
    if (showVerts) {
      LinkDisplayCapsule(device, b, b, ri, color);
      LinkDisplayCapsule(device, b, b, ro, color);
    } else {
      // Six tips lie on V's three axes, opposite ones side by side: axis 1 fills pts[2] and
      // pts[3]. Halving an index thus gives its axis, and the 15 pairs less the 3 opposite ones
      // leave the 12 edges of an octahedron. The rows are not normalized, so their scale also
      // stretches ri.
      fxVect3 pts[6];
      for (INT32 k = 0; k < 3; ++k) {
        fxVectScaleAdd(3, ri, V.Row(k), b, pts[2 * k]);
        fxVectScaleAdd(3, -ri, V.Row(k), b, pts[2 * k + 1]);
      }
      // Every point joined to the four that are not its opposite.
      for (INT32 i = 0; i < 6; ++i)
        for (INT32 j = i + 1; j < 6; ++j)
          if (j / 2 != i / 2) LinkDisplayLine(device, pts[i], pts[j], color);
    }
  }
  fxVect3 centre = {b[0], b[1], b[2]};
  dev->RenderCenter(device, centre);
  dev->SetLineColor(device, &old, nullptr);
}
