// The geometry unit's conversions into a bounding box, a link and a Maq box:
// each records its changes for undo in one group and answers the new unit.
#include <algorithm>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/VertArray.h"
#include "frame/auBBox.h"
#include "frame/auClassOps.h"
#include "frame/auLink.h"
#include "frame/auMaqBox.h"
#include "frame/auPoly.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace geometry_convert {

constexpr INT32 kMsgClear = 1;

fxCubeBounds RelCube(auGeometry* self) {
  fxCubeBounds cube{};
  if (Geometry* g = self->GetMdGeom()) g->Ops()->GetRelCube(g, &cube);
  return cube;
}

std::vector<auGeometry*> GeometryChildren(auGeometry* self) {
  std::vector<auGeometry*> out;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    if (auGeometry::IsGeometry(c)) out.push_back(static_cast<auGeometry*>(c));
  return out;
}

auObject* NewUnitOf(spClass* cls, frObject* parent, auGeometry* like) {
  return auClassOps::NewUnit(static_cast<auClass*>(cls), parent, PoolOf(like), nullptr);
}

// The unit is taken out (message 1) and a bounding box of its relative
// box, named like it, placed with its matrix at edit level 1, is put where
// it stood under `parent`.
auGeometry* UIGeomToBBox(auGeometry* self, frObject* parent) {
  const fxCubeBounds cube = RelCube(self);
  fxMat4 placement;
  self->GeoOps()->GetRelMatrix(self, &placement);
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  frObject* right = self->Ops()->GetUpObj(self) == parent ? self->Ops()->GetRightObj(self) : nullptr;
  const frEditGroup group(frObject::EditHistoryOf(self));
  self->Ops()->HandleMessage(self, kMsgClear, kPartObject, kPartWhole, nullptr);
  auObject* unit = NewUnitOf(auBBoxClass(), parent, self);
  if (!unit) return nullptr;
  auto* box = static_cast<auBBox*>(unit);
  box->BBoxOps()->SetBounds(box, &cube);
  box->Ops()->SetName(box, name);
  box->GeoOps()->SetRelMatrix(box, &placement);
  box->GeoOps()->SetEditLevel(box, geoObjectEdit);
  const attachInfo place{parent, right};
  FrameEditRecorder().Attach(box, &place);
  return box;
}

auGeometry* UIHGeomToBBox(auGeometry* self, frObject* parent) {
  const std::vector<auGeometry*> children = GeometryChildren(self);
  const frEditGroup group(frObject::EditHistoryOf(self));
  auGeometry* box = self->GeoOps()->UIGeomToBBox(self, parent);
  if (!box) return nullptr;
  for (auGeometry* child : children) child->GeoOps()->UIHGeomToBBox(child, box);
  return box;
}

// One contribution point per fractional vertex of the link's engine
// object: the poly's vertex at its offset, taken to world space through the
// poly and into the link unit's space, with the fraction as its share.
uArray* LinkContributions(auLink* link, Pool* pool) {
  Link* engine = link->GetMdLink();
  auPolyBase* owner = link->LinkOps()->GetOwnerPoly(link);
  uArray* fracs = engine ? engine->hFracVertsArray.get() : nullptr;
  if (!owner || !auPoly::IsPoly(owner) || !fracs ||
      fracs->GetElemSize() != static_cast<INT16>(sizeof(mdFracVert)))
    return nullptr;
  uArray* out = NewArray(uArrayClassDesc(), pool, 16, sizeof(contribInfo), 0);
  const INT32 verts = owner->PolyOps()->GetNumVerts(owner);
  for (INT32 i = 0; out && i < fracs->GetNumElements(); ++i) {
    const auto* f = static_cast<const mdFracVert*>(uArray::GetElemPtr(fracs, i));
    const INT32 index = f->connect / 3;
    if (f->connect < 0 || index >= verts) continue;
    vertInfo v{index, {}, {}};
    owner->PolyOps()->GetVertInfo(owner, &v);
    fxVect3 world;
    owner->GeoOps()->XFormToWorld(owner, &v.point, &world);
    contribInfo c{};
    link->GeoOps()->XFormFromWorld(link, &world, &c.point);
    c.contrib = f->fraction;
    out = out->Ops()->AddElems(out, &c, 1, nullptr);
  }
  return out;
}

// The bounds of the contribution points, the empty cube without any.
fxCubeBounds ContribBounds(uArray* contribs) {
  fxCubeBounds b{};
  const INT32 n = contribs ? contribs->GetNumElements() : 0;
  for (INT32 i = 0; i < n; ++i) {
    const auto* c = static_cast<const contribInfo*>(uArray::GetElemPtr(contribs, i));
    if (i == 0) {
      b = {c->point[0], c->point[1], c->point[2], c->point[0], c->point[1], c->point[2]};
      continue;
    }
    b.minx = std::min(b.minx, c->point[0]);
    b.miny = std::min(b.miny, c->point[1]);
    b.minz = std::min(b.minz, c->point[2]);
    b.maxx = std::max(b.maxx, c->point[0]);
    b.maxy = std::max(b.maxy, c->point[1]);
    b.maxz = std::max(b.maxz, c->point[2]);
  }
  return b;
}

// A link of the unit's relative box takes its place, with its name, wire
// colour, placement, start placements, id and the default layer, at edit
// level 1. A Maq box's contribution points go along, copied: the box keeps
// its own in the undo history, to come back whole. The link's contribution
// bounds are those of the points, where its contribution lookup searches.
// A poly named as the parent takes the link's engine object under its own.
auGeometry* UIGeomToMdLink(auGeometry* self, frObject* parent) {
  const fxCubeBounds cube = RelCube(self);
  auObject* unit = NewUnitOf(auLinkClass(), nullptr, self);
  if (!unit) return nullptr;
  auto* link = static_cast<auLink*>(unit);
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  link->Ops()->SetName(link, name);
  link->GeoOps()->SetColor(link, self->GeoOps()->GetColor(self));
  link->GeoOps()->SetEditLevel(link, geoObjectEdit);
  link->GeoOps()->SetDefaultLayer(link);
  link->SetObjId(self->GetObjId());
  if (Geometry* g = link->GetMdGeom()) g->Ops()->SetRelCube(g, &cube);
  fxMat4 placement;
  self->GeoOps()->GetRelMatrix(self, &placement);
  link->GeoOps()->SetRelMatrix(link, &placement);
  link->startMat = self->startMat;
  link->absStartMat = self->absStartMat;
  if (IsKindNamed(self->GetClass(), "auMaqBox"))
    if (uArray* contribs = static_cast<auMaqBox*>(self)->GetContribArray()) {
      link->contribArray =
          static_cast<uArray*>(contribs->vtbl->CopyObject(contribs, PoolOf(link), spCOPYOWNED));
      link->contribBounds = ContribBounds(link->contribArray);
    }
  const frEditGroup group(frObject::EditHistoryOf(self));
  FrameEditRecorder().ReplaceObject(self, link);
  if (parent && auPoly::IsPoly(parent)) {
    auto* poly = static_cast<auPoly*>(parent);
    poly->MeshOps()->SetLinks(poly, link);
  }
  return link;
}

// The children become links under this unit first, then the unit itself.
auGeometry* UIHGeomToMdLink(auGeometry* self, frObject* parent) {
  const frEditGroup group(frObject::EditHistoryOf(self));
  for (auGeometry* child : GeometryChildren(self)) child->GeoOps()->UIHGeomToMdLink(child, self);
  return self->GeoOps()->UIGeomToMdLink(self, parent);
}

// A Maq box of the unit's relative box takes its place, with its name,
// wire colour, placement, start placements, id and the default layer, at
// edit level 1; a link over a poly hands it its contribution points. The
// Maq box is made without a parent: the replacement puts it in the unit's
// own place, so the parent is not needed.
auGeometry* UIGeomToMaq(auGeometry* self, frObject*) {
  const fxCubeBounds cube = RelCube(self);
  auObject* unit = NewUnitOf(auMaqBoxClass(), nullptr, self);
  if (!unit) return nullptr;
  auto* maq = static_cast<auMaqBox*>(unit);
  maq->BoxOps()->SetBounds(maq, &cube);
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  maq->Ops()->SetName(maq, name);
  maq->GeoOps()->SetColor(maq, self->GeoOps()->GetColor(self));
  fxMat4 placement;
  self->GeoOps()->GetRelMatrix(self, &placement);
  maq->GeoOps()->SetRelMatrix(maq, &placement);
  maq->startMat = self->startMat;
  maq->absStartMat = self->absStartMat;
  maq->GeoOps()->SetEditLevel(maq, geoObjectEdit);
  maq->GeoOps()->SetDefaultLayer(maq);
  maq->SetObjId(self->GetObjId());
  if (auLink::IsLink(self)) maq->SetContribArray(LinkContributions(static_cast<auLink*>(self), PoolOf(maq)));
  const frEditGroup group(frObject::EditHistoryOf(self));
  FrameEditRecorder().ReplaceObject(self, maq);
  return maq;
}

auGeometry* UIHGeomToMaq(auGeometry* self, frObject* parent) {
  const frEditGroup group(frObject::EditHistoryOf(self));
  for (auGeometry* child : GeometryChildren(self)) child->GeoOps()->UIHGeomToMaq(child, self);
  return self->GeoOps()->UIGeomToMaq(self, parent);
}

}  // namespace geometry_convert

void auGeometryConvertSlots(auGeometryMethods& t) {
  namespace gc = geometry_convert;
  t.UIGeomToBBox = gc::UIGeomToBBox;
  t.UIHGeomToBBox = gc::UIHGeomToBBox;
  t.UIGeomToMdLink = gc::UIGeomToMdLink;
  t.UIHGeomToMdLink = gc::UIHGeomToMdLink;
  t.UIGeomToMaq = gc::UIGeomToMaq;
  t.UIHGeomToMaq = gc::UIHGeomToMaq;
}
