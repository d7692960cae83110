// The bounding-box unit: its table and descriptor, the box mesh built from
// a cube, the origin kept inside it, and the corner moves of the box tool.
#include "frame/auBBox.h"

#include "core/kernel/auClass.h"
#include "core/scene/geometry/fxCube.h"

namespace bbox_unit {

constexpr INT32 kCornerCount = 8;
constexpr INT32 kMinCorner = 0;
constexpr INT32 kMaxCorner = 6;

// Whether corner i lies on the maximum of x, y and z (CubeCorners' order).
constexpr BOOL kCornerOnMax[kCornerCount][3] = {
    // x    y      z
    {FALSE, FALSE, FALSE},  // 0
    {TRUE, FALSE, FALSE},   // 1
    {TRUE, TRUE, FALSE},    // 2
    {FALSE, TRUE, FALSE},   // 3
    {FALSE, FALSE, TRUE},   // 4
    {TRUE, FALSE, TRUE},    // 5
    {TRUE, TRUE, TRUE},     // 6
    {FALSE, TRUE, TRUE},    // 7
};

// The twelve triangles, in this order and winding: (p1 - p0) x (p2 - p0)
// points out of the box for each.
constexpr INT32 kTriangles[12][3] = {
    {2, 1, 0}, {3, 2, 0},  // minimum z
    {4, 5, 6}, {4, 6, 7},  // maximum z
    {2, 6, 1}, {6, 5, 1},  // maximum x
    {5, 0, 1}, {5, 4, 0},  // minimum y
    {4, 3, 0}, {4, 7, 3},  // minimum x
    {7, 2, 3}, {7, 6, 2},  // maximum y
};

const auPolyMethods* Base() { return auPoly::Methods(); }

// The overrides hand their arguments on unchanged.
void UIClearPart(frObject* self, INT32 type, INT32 part) { Base()->UIClearPart(self, type, part); }
void UITransformPart(auObject* self, INT32 type, INT32 part, XformRec* xform) {
  Base()->UITransformPart(self, type, part, xform);
}
INT32 UITransformMemoPart(auObject* self, INT32 type, INT32 part) {
  return Base()->UITransformMemoPart(self, type, part);
}

vertInfo Vertex(auBBox* self, INT32 index) {
  vertInfo v{index, {}, {}};
  self->PolyOps()->GetVertInfo(self, &v);
  return v;
}

void SetBounds(auBBox* self, const fxCubeBounds* bounds) {
  const auPolyMethods* ops = self->MeshOps();
  for (INT32 i = 0; i < kCornerCount; ++i) {
    vertInfo v{-1, {0, 0, 0}, {0, 0, 0}};
    ops->AddVert(self, &v);
  }
  const vertInfo minimum{kMinCorner, {bounds->minx, bounds->miny, bounds->minz}, {0, 0, 0}};
  const vertInfo maximum{kMaxCorner, {bounds->maxx, bounds->maxy, bounds->maxz}, {0, 0, 0}};
  ops->SetVertInfo(self, &minimum);
  ops->SetVertInfo(self, &maximum);
  self->BBoxOps()->ConstrainBBox(self);
  for (const auto& tri : kTriangles) {
    polyInfo p{};
    p.index = -1;
    p.nVerts = 3;
    for (INT32 c = 0; c < 3; ++c) p.vertInd[c] = tri[c];
    ops->AddPoly(self, &p);
  }
  ops->ComputeBounds(self);
}

// Corner 0 keeps every component at most 0 and corner 6 at least 0; the
// other corners take each component of point and splay position from one
// of them by the corner order. The splay positions are not clamped.
void ConstrainBBox(auBBox* self) {
  const auPolyMethods* ops = self->MeshOps();
  vertInfo minimum = Vertex(self, kMinCorner), maximum = Vertex(self, kMaxCorner);
  for (INT32 i = 0; i < 3; ++i) {
    if (minimum.point[i] > 0) minimum.point[i] = 0;
    if (maximum.point[i] < 0) maximum.point[i] = 0;
  }
  ops->SetVertInfo(self, &minimum);
  ops->SetVertInfo(self, &maximum);
  for (INT32 c : {1, 2, 3, 4, 5, 7}) {
    vertInfo v{c, {}, {}};
    for (INT32 i = 0; i < 3; ++i) {
      const vertInfo& from = kCornerOnMax[c][i] ? maximum : minimum;
      v.point[i] = from.point[i];
      v.interp[i] = from.interp[i];
    }
    ops->SetVertInfo(self, &v);
  }
}

void ApplyDeltaTranslation(auBBox* self, INT32 index, const fxVect3* delta) {
  if (index < 0 || index >= kCornerCount) return;
  REAL cubeDelta[6] = {};
  for (INT32 axis = 0; axis < 3; ++axis)
    cubeDelta[kCornerOnMax[index][axis] ? 3 + axis : axis] = (*delta)[axis];
  for (INT32 i = 0; i < 6; ++i) {
    if (self->deltaFlags & (1 << i))
      cubeDelta[i] = 0;
    else if (cubeDelta[i] != 0)
      self->deltaFlags |= 1 << i;
  }
  vertInfo minimum = Vertex(self, kMinCorner), maximum = Vertex(self, kMaxCorner);
  for (INT32 i = 0; i < 3; ++i) {
    minimum.point[i] += cubeDelta[i];
    maximum.point[i] += cubeDelta[3 + i];
  }
  self->MeshOps()->SetVertInfo(self, &minimum);
  self->MeshOps()->SetVertInfo(self, &maximum);
  self->BBoxOps()->ConstrainBBox(self);
}

}  // namespace bbox_unit

const auBBoxMethods* auBBox::Methods() {
  namespace bb = bbox_unit;
  static const auBBoxMethods* table = [] {
    auBBoxMethods t{};
    static_cast<auPolyMethods&>(t) = *auPoly::Methods();
    t.UIClearPart = bb::UIClearPart;
    t.UITransformPart = bb::UITransformPart;
    t.UITransformMemoPart = bb::UITransformMemoPart;
    t.SetBounds = bb::SetBounds;
    t.ApplyDeltaTranslation = bb::ApplyDeltaTranslation;
    t.ConstrainBBox = bb::ConstrainBBox;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* auBBoxClass() {
  static spClass* cls = auClass::Create(auBBox::Methods(), "auBBox", "auPoly", "Poly", sizeof(auBBox));
  return cls;
}
