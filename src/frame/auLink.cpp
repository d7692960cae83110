// The link unit: its table and descriptor, the link-vertex operations on the
// engine link's fractional vertices, the bind transform and its states, the
// vertex bounds, the automatic weights of a vertex over a link tree, the
// radius handles and the messages.
#include "frame/auLink.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/math/fxRect.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/meshes/Link.h"
#include "frame/auFindRecord.h"
#include "frame/auPolyBase.h"
#include "frame/auToolAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace link_unit {

constexpr INT32 kUpdGeometry = 3;
constexpr INT32 kUpdDirty = 7;
constexpr INT32 kLinkVertType = kPartFractVertex;
// Handle 0 stands for the inside radius and handle 1 for the outside one. hitPoints, PlaceHandles
// and the part numbers used with kPartVertex share this order, so a change here must reach them
// together.
constexpr INT32 kHandleCount = 2;

// The message numbers are dispatched in HandleMessage. Message 23 on a vertex the link already
// lists is passed on as 24, while 25 and 26 add this link's share to a record that the sender
// keeps across several links.
enum : INT32 {
  kMsgClear = 1,
  kMsgDrop = 17,
  kMsgWeight = 23,
  kMsgSubtract = 24,
  kMsgAddPoint = 25,
  kMsgAddVector = 26,
  kMsgViewer = 29,
  kMsgChoosePoly = 42,
};

// The replaced operations call the geometry unit's versions through this table and not through the
// object's own, which would lead straight back to the link's version.
const auGeometryMethods* Base() { return auGeometry::Methods(); }

auLink* AsLink(frObject* o) { return auLink::IsLink(o) ? static_cast<auLink*>(o) : nullptr; }

void Update(auLink* self, INT32 reason) { self->Ops()->SendUpdate(self, reason, 0); }

// The child links in order.
std::vector<auLink*> ChildLinks(auLink* self) {
  std::vector<auLink*> links;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    if (auLink* l = AsLink(c)) links.push_back(l);
  return links;
}

frObject* Parent(auLink* self) { return self->Ops()->GetUpObj(self); }

fxMat4 WorldOf(auGeometry* g) {
  fxMat4 m;
  g->GeoOps()->GetWorldMatrix(g, &m);
  return m;
}

// The transform the link's bind pose is relative to: the identity under a
// mesh (or without a parent), the parent link's link-to-mesh transform under
// a link; FALSE under anything else.
BOOL ParentBind(auLink* self, fxMat4* p) {
  // The result is a link-to-mesh transform, so a child's bind is its relative matrix times this
  // one. A parent link without an engine link counts as the identity. On FALSE the identity is
  // still written, which BindXform relies on because it ignores the answer.
  frObject* parent = Parent(self);
  *p = fxIdentityMat4;
  if (!parent || auPolyBase::IsPolyBase(parent)) return TRUE;
  if (auLink* l = AsLink(parent)) {
    if (Link* engine = l->GetMdLink()) *p = engine->linkToPolyXform;
    return TRUE;
  }
  return FALSE;
}

// The fractional list's entry i, FALSE when there is none.
BOOL FracAt(Link* engine, INT32 i, mdFracVert* out) {
  if (!engine || i < 0 || i >= engine->FractNum()) return FALSE;
  engine->FractGetElem(i, out);
  return TRUE;
}

// --- Lifecycle

// The class runs auGeometry's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auLink*>(handle);
  self->editLevel = geoObjectEdit;
  self->contribBounds = fxCubeBounds{};
  self->contribArray = nullptr;
  self->falloff = auLinkInitialFalloff;
  self->insideRadius = auLinkInitialInsideRadius;
  self->outsideRadius = auLinkInitialOutsideRadius;
  self->notBone = FALSE;
  self->hitPoints[0][0] = self->hitPoints[0][1] = 0;
  // The handles start on the Z axis at their radii, so that the length of a handle's position
  // equals its radius. UITransformPart and SubGeomFromWorld read the radii back by that rule.
  self->hitPoints[0][2] = self->insideRadius;
  self->hitPoints[1][0] = self->hitPoints[1][1] = 0;
  self->hitPoints[1][2] = self->outsideRadius;
  self->compress = TRUE;
  // This comes after the radii are set: a link with no mesh above it takes the outside radius as
  // the size of its bounds.
  self->LinkOps()->UpdatePolyBounds(self);
}

// The class runs auGeometry's Dispose after this one.
void Dispose(spHandle* handle) {
  auto* self = static_cast<auLink*>(handle);
  if (uArray* a = self->contribArray) {
    // The field is emptied before the release, so that nothing run later in the disposal finds a
    // pointer to the released array.
    self->contribArray = nullptr;
    a->vtbl->Release(a);
  }
}

// The copy keeps no contribution points.
spHandle* Copy(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auLink*>(handle);
  spHandle* made = Base()->Copy(handle, args);
  if (made && made != handle) {
    auto* copy = static_cast<auLink*>(made);
    // If the base copy made its own array, that one is released. If it merely carried over the
    // source's pointer, the pointer is dropped without a release, because the source still uses
    // it.
    if (uArray* a = copy->contribArray; a && a != self->contribArray) a->vtbl->Release(a);
    copy->contribArray = nullptr;
    copy->contribBounds = fxCubeBounds{};
  }
  return made;
}

INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auLink*>(object);
  const INT32 result = Base()->Read(object, args);
  // A contribution array of another element size than a point and a weight
  // would be read past its elements.
  if (uArray* a = self->contribArray; a && a->GetElemSize() != static_cast<INT16>(sizeof(contribInfo))) {
    self->contribArray = nullptr;
    a->vtbl->Release(a);
  }
  self->LinkOps()->UpdatePolyBounds(self);
  return result;
}

// Under a mesh the link is the mesh's proxy link.
void Bind(frObject* object) {
  Base()->Bind(object);
  auto* self = static_cast<auLink*>(object);
  frObject* parent = Parent(self);
  if (parent && auPolyBase::IsPolyBase(parent)) static_cast<auPolyBase*>(parent)->itsMdProxy = self;
}

// The mesh's proxy pointer is cleared before the base Unbind, while the parent can still be asked
// for. It is cleared only when it names this link, since another link may have become the proxy
// since.
void Unbind(frObject* object) {
  auto* self = static_cast<auLink*>(object);
  frObject* parent = Parent(self);
  if (parent && auPolyBase::IsPolyBase(parent)) {
    auto* mesh = static_cast<auPolyBase*>(parent);
    if (mesh->itsMdProxy.get() == self) mesh->itsMdProxy = nullptr;
  }
  Base()->Unbind(object);
}

void MakeViewer(frObject* object) {
  if (auto open = ToolAccess().OpenUnitViewer) open(object);
}

// Levels 0 to 2 only; the vertex marks show at the sub-object level.
void SetEditLevel(auGeometry* geometry, INT32 level) {
  if (level < geoLocked || level > geoSubEdit) return;
  geometry->editLevel = level;
  if (level == geoSubEdit)
    geometry->SetObjFlags(geometry->GetObjFlags() | mdOBJ_SHOWVERTS);
  else
    geometry->SetObjFlags(geometry->GetObjFlags() & ~static_cast<UINT32>(mdOBJ_SHOWVERTS));
}

// --- The bind transform and its states

void BindXform(auLink* self) {
  Link* engine = self->GetMdLink();
  if (!engine) return;
  fxMat4 p, rel, bind;
  ParentBind(self, &p);
  self->GeoOps()->GetRelMatrix(self, &rel);
  fxMat4Mul(rel, p, bind);
  self->LinkOps()->SetLinkToPolyXform(self, &bind);
}

// The link is bound before its children, because each child's ParentBind reads the linkToPolyXform
// just stored here. In the other order the children would be bound against the parent's old pose.
void HBindXform(auLink* self) {
  self->LinkOps()->BindXform(self);
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HBindXform(c);
}

void SetLinkToPolyXform(auLink* self, const fxMat4* mat) {
  Link* engine = self->GetMdLink();
  if (!engine) return;
  engine->linkToPolyXform = *mat;
  fxMat4 inverse;
  // The two engine matrices are kept as inverses of each other. For a matrix that cannot be
  // inverted, polyToLinkXform keeps its previous value.
  if (auInvertPlacement(*mat, &inverse)) engine->polyToLinkXform = inverse;
}

// The way back from BindXform: takes the parent's bind out of the stored link-to-mesh transform,
// which leaves the relative matrix of the bind pose. Without an engine link the answer is the
// identity; under a parent that is neither mesh nor link it raises an error.
void GetBoundXform(auLink* self, fxMat4* mat) {
  fxMat4 p;
  if (!ParentBind(self, &p)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  Link* engine = self->GetMdLink();
  if (!engine) {
    *mat = fxIdentityMat4;
    return;
  }
  fxMat4Difference(engine->linkToPolyXform, p, *mat);
}

// The bone goes back to its bind pose, as one undoable step.
void HSetInitXformState(auGeometry* geometry) {
  Base()->HSetInitXformState(geometry);
  auto* self = static_cast<auLink*>(geometry);
  fxMat4 bound;
  self->LinkOps()->GetBoundXform(self, &bound);
  // The matrix goes through the edit recorder and not straight to SetRelMatrix, which is what
  // makes the reset undoable. With no recorder installed the link's matrix stays as it is.
  if (auto rel = FrameEditRecorder().RelMatrix) rel(self, &bound, nullptr, FALSE);
}

// Restores the orientation and position of the bind pose but keeps the link's present size. The
// scale is read from the first row alone, so it is taken as uniform: a first row of (0, 2, 0)
// gives 2, and the three normalised rows of the bind pose are each multiplied by 2.
void HSetInitOrientPosState(auGeometry* geometry) {
  Base()->HSetInitOrientPosState(geometry);
  auto* self = static_cast<auLink*>(geometry);
  fxMat4 rel, bound;
  // The present matrix must be read before SetRelMatrix at the end replaces it, since it is the
  // source of the scale.
  self->GeoOps()->GetRelMatrix(self, &rel);
  const REAL s = fxVect3Magnitude(rel.Row(0));
  self->LinkOps()->GetBoundXform(self, &bound);
  fxMat4NormalSquare(bound);
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 i = 0; i < 3; ++i) bound.Row(r)[i] *= s;
  self->GeoOps()->SetRelMatrix(self, &bound);
}

// Locked, the bone keeps its bind pose and its posed matrix waits in preset
// 0; unlocked, the posed matrix comes back.
void HSetMorphLock(auGeometry* geometry, BOOL state) {
  Base()->HSetMorphLock(geometry, state);
  auto* self = static_cast<auLink*>(geometry);
  Update(self, kUpdGeometry);
  uArray* presets = self->hMatrixPresets;
  if (state) {
    fxMat4 rel, bound;
    self->GeoOps()->GetRelMatrix(self, &rel);
    // The posed matrix is saved before the bind pose overwrites it. Without a preset array, or
    // with an empty one, it is not kept, and unlocking then leaves the link in its bind pose.
    if (presets && presets->GetNumElements() > 0) uArray::SetElem(presets, 0, &rel);
    self->LinkOps()->GetBoundXform(self, &bound);
    self->editLevel = geoObjectEdit;
    self->GeoOps()->SetRelMatrix(self, &bound);
    // SetEditLevel runs last, so the matrix is already the bind pose when the link becomes locked.
    // It also clears the vertex marks, which a direct write to editLevel does not.
    self->GeoOps()->SetEditLevel(self, geoLocked);
  } else {
    if (presets && presets->GetNumElements() > 0) {
      fxMat4 posed;
      uArray::GetElem(presets, 0, &posed);
      self->GeoOps()->SetRelMatrix(self, &posed);
    }
    self->GeoOps()->SetEditLevel(self, geoObjectEdit);
  }
  Update(self, kUpdGeometry);
}

void Mirror(auGeometry* geometry, const fxMat4* mat) {
  Base()->Mirror(geometry, mat);
  auto* self = static_cast<auLink*>(geometry);
  // The mirrored placement becomes the new bind pose; otherwise linkToPolyXform would still
  // describe the unmirrored one.
  self->LinkOps()->BindXform(self);
}

// First half of a pair with SubGeomFromWorld: the handles wait in world space while the link's
// matrix is changed. The position is copied first because the same vector receives the result.
void SubGeomToWorld(auGeometry* geometry) {
  auto* self = static_cast<auLink*>(geometry);
  for (fxVect3& h : self->hitPoints) {
    const fxVect3 local = {h[0], h[1], h[2]};
    self->GeoOps()->XFormToWorld(self, &local, &h);
  }
}

// Brings the handles back through the link's new matrix and measures the radii from them, so the
// radii keep their world size. If the link's scale was doubled in between, a handle that left at a
// distance of 10 returns at 5, and so does its radius. The new matrix also becomes the bind pose.
void SubGeomFromWorld(auGeometry* geometry) {
  auto* self = static_cast<auLink*>(geometry);
  for (fxVect3& h : self->hitPoints) {
    const fxVect3 world = {h[0], h[1], h[2]};
    self->GeoOps()->XFormFromWorld(self, &world, &h);
  }
  self->LinkOps()->BindXform(self);
  self->insideRadius = fxVect3Magnitude(self->hitPoints[0]);
  self->outsideRadius = fxVect3Magnitude(self->hitPoints[1]);
  self->contribBounds = fxCubeBounds{};
}

// --- Link vertices

auPolyBase* GetOwnerPoly(auLink* self) {
  for (frObject* o = Parent(self); o; o = o->Ops()->GetUpObj(o))
    if (auPolyBase::IsPolyBase(o)) return static_cast<auPolyBase*>(o);
  return nullptr;
}

void UpdatePolyBounds(auLink* self) {
  if (auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self))
    mesh->GeoOps()->ComputeBounds(mesh);
  else
    self->LinkOps()->ComputeVertBounds(self, 0, nullptr);
}

// The record's index takes the position the entry went to.
void InsertLinkVert(auLink* self, mdLinkVert* lv) {
  Link* engine = self->GetMdLink();
  if (!engine || lv->type != kLinkVertType || !self->LinkOps()->GetOwnerPoly(self)) return;
  const INT32 n = engine->FractNum();
  // An index out of range means append: with 5 entries, both -1 and 9 become 5. The automatic
  // weights pass -1.
  if (lv->index < 0 || lv->index > n) lv->index = n;
  engine->FractInsertElem(lv->index, mdFracVert{lv->fraction, lv->offset});
  self->LinkOps()->UpdatePolyBounds(self);
}

// The removed entry is written into the record, so the same record can be handed to InsertLinkVert
// to put it back. With no entry at the index, the record gets offset -1 and weight 0.
void RemoveLinkVert(auLink* self, mdLinkVert* lv) {
  Link* engine = self->GetMdLink();
  if (!engine || lv->type != kLinkVertType || !self->LinkOps()->GetOwnerPoly(self)) return;
  mdFracVert e{};
  if (FracAt(engine, lv->index, &e)) {
    engine->FractRemoveElem(lv->index);
    lv->offset = e.connect;
    lv->fraction = e.fraction;
  } else {
    lv->offset = -1;
    lv->fraction = 0;
  }
  self->LinkOps()->UpdatePolyBounds(self);
}

// Overwrites an entry in place. Unlike InsertLinkVert it does not move an index that is out of
// range; such a record is ignored.
void SetLinkVert(auLink* self, mdLinkVert* lv) {
  Link* engine = self->GetMdLink();
  if (!engine || lv->type != kLinkVertType || !self->LinkOps()->GetOwnerPoly(self)) return;
  if (lv->index >= 0 && lv->index < engine->FractNum())
    engine->FractSetElem(lv->index, mdFracVert{lv->fraction, lv->offset});
}

void GetLinkVert(auLink* self, mdLinkVert* lv) {
  mdFracVert e{};
  if (lv->type != kLinkVertType || !FracAt(self->GetMdLink(), lv->index, &e)) return;
  lv->offset = e.connect;
  lv->fraction = e.fraction;
}

// Renumbers the tree after the mesh's vertices shift. Offsets count coordinates, three to a
// vertex: for a vertex inserted at index 4, vertOffset is 12 and inc is 3, so an entry at 12
// becomes 15 while one at 9 stays. With a negative inc, an entry at vertOffset itself moves down
// as well.
void AdjustOffset(auLink* self, INT32 vertOffset, INT32 inc) {
  if (Link* engine = self->GetMdLink()) {
    for (INT32 i = 0; i < engine->FractNum(); ++i) {
      mdFracVert e;
      engine->FractGetElem(i, &e);
      if (e.connect < vertOffset) continue;
      e.connect += inc;
      engine->FractSetElem(i, e);
    }
  }
  Update(self, auUpdLinkVerts);
  for (auLink* c : ChildLinks(self)) c->LinkOps()->AdjustOffset(c, vertOffset, inc);
}

// The last entries naming the two vertices exchange them.
void AdjustSwap(auLink* self, INT32 vert0, INT32 vert1) {
  if (Link* engine = self->GetMdLink()) {
    // Both positions are found before either entry is written. Swapping during the search would
    // let an entry just renamed to the other vertex match again. When the link lists only one of
    // the two, that entry alone is renamed.
    INT32 at0 = -1, at1 = -1;
    for (INT32 i = 0; i < engine->FractNum(); ++i) {
      mdFracVert e;
      engine->FractGetElem(i, &e);
      if (e.connect == vert0) at0 = i;
      if (e.connect == vert1) at1 = i;
    }
    mdFracVert e;
    if (at0 >= 0) {
      engine->FractGetElem(at0, &e);
      e.connect = vert1;
      engine->FractSetElem(at0, e);
    }
    if (at1 >= 0) {
      engine->FractGetElem(at1, &e);
      e.connect = vert0;
      engine->FractSetElem(at1, e);
    }
  }
  Update(self, auUpdLinkVerts);
  for (auLink* c : ChildLinks(self)) c->LinkOps()->AdjustSwap(c, vert0, vert1);
}

// Empties the fractional lists of the whole link tree. It writes to the engine lists directly, so
// no undo is recorded, and the contribution points in contribArray are untouched.
void HClearContrib(auLink* self) {
  if (Link* engine = self->GetMdLink())
    if (uArray* frac = engine->FracList()) frac->Ops()->Truncate(frac, 0);
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HClearContrib(c);
}

void HUINormalizeLinkVerts(auLink* self, auPolyBase* itsPoly) {
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HUINormalizeLinkVerts(c, itsPoly);
  Link* engine = self->GetMdLink();
  if (!engine || !itsPoly) return;
  // The normalisation may rewrite this list: its offsets are taken first.
  std::vector<INT32> offsets;
  for (INT32 i = 0; i < engine->FractNum(); ++i) {
    mdFracVert e;
    engine->FractGetElem(i, &e);
    offsets.push_back(e.connect);
  }
  // The mesh is asked by vertex index, hence the division: offset 12 is vertex 4.
  for (INT32 offset : offsets) itsPoly->PolyOps()->UINormalizeLinkVerts(itsPoly, offset / 3);
}

// The entry is written with undo; without a change nothing is recorded,
// except that a weight of 0 on a proxy link is always recorded.
void UISetLinkVert(auLink* self, mdLinkVert* lv) {
  auto record = FrameEditRecorder().SetLinkVert;
  auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self);
  const BOOL proxyZero = lv->fraction == 0 && mesh && mesh->itsMdProxy.get() == self;
  if (!proxyZero) {
    // The comparison starts from a copy of the request, and GetLinkVert leaves it alone when there
    // is no such entry. A missing entry therefore compares equal and nothing is recorded for it.
    mdLinkVert current = *lv;
    self->LinkOps()->GetLinkVert(self, &current);
    if (current.offset == lv->offset && current.fraction == lv->fraction) return;
  }
  if (record) record(self, lv);
}

// Adding always goes through the recorder; TRUE asks for an insertion, where UIClearPart passes
// FALSE for a removal.
void UIAddLinkVert(auLink* self, mdLinkVert* lv) {
  if (auto record = FrameEditRecorder().InsertLinkVert) record(self, lv, TRUE);
}

// The answer is a newly allocated list whose head node carries no entry; the vertices follow from
// the second node on. It is never null, so a link without a mesh or engine link gives just the
// head.
frSelect* GetVertContributionsList(auLink* self) {
  auto* list = new frSelect();
  auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self);
  Link* engine = self->GetMdLink();
  if (!mesh || !engine) return list;
  frSelect* last = list;
  for (INT32 i = 0; i < engine->FractNum(); ++i) {
    mdFracVert e;
    engine->FractGetElem(i, &e);
    last = new frSelect(last);
    last->SetEntry(SelectKey{mesh, kPartVertex, e.connect / 3, 0, 0});
  }
  return list;
}

REAL GetPolyIndexContribution(auLink* self, INT32 index) {
  Link* engine = self->GetMdLink();
  if (!engine || !self->LinkOps()->GetOwnerPoly(self)) return 0;
  for (INT32 i = 0; i < engine->FractNum(); ++i) {
    mdFracVert e;
    engine->FractGetElem(i, &e);
    // The product is formed in 64 bits, so a large index cannot overflow and match a wrong entry.
    // The first match wins, and 0 stands both for an unlisted vertex and for one listed with
    // weight 0.
    if (static_cast<int64_t>(e.connect) == 3 * static_cast<int64_t>(index)) return e.fraction;
  }
  return 0;
}

// The flags word of a selected link vertex: the fraction in 24-bit fixed
// point with its low four bits cleared.
INT32 FractionFlags(REAL fraction) {
  const double fixed = static_cast<double>(fraction) * 16777216.0;
  const INT32 word = std::isfinite(fixed) && std::fabs(fixed) < 2147483647.0 ? static_cast<INT32>(fixed) : 0;
  return word & 0xFFFFFF0;
}

// Adds this link's first entry for the vertex offset to the selection. The caller's node is filled
// while it is empty and later hits get nodes of their own, so one list can be passed through the
// whole tree by HFindVertOffset.
void FindVertOffset(auLink* self, INT32 value, frSelect* sList) {
  Link* engine = self->GetMdLink();
  if (!engine || !sList) return;
  for (INT32 i = 0; i < engine->FractNum(); ++i) {
    mdFracVert e;
    engine->FractGetElem(i, &e);
    if (e.connect != value) continue;
    const SelectKey entry{self, kLinkVertType, i, FractionFlags(e.fraction), 0};
    if (sList->entry.object) {
      auto* node = new frSelect(sList);
      node->SetEntry(entry);
    } else {
      sList->SetEntry(entry);
    }
    return;
  }
}

void HFindVertOffset(auLink* self, INT32 value, frSelect* sList) {
  self->LinkOps()->FindVertOffset(self, value, sList);
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HFindVertOffset(c, value, sList);
}

// --- Bounds

void SetCubeBounds(Geometry* g, REAL r) {
  g->relCube = fxCubeBounds{-r, -r, -r, r, r, r};
  g->relRadius = r;
}

// The bounds of the vertices the link moves, in its own space. Offsets
// beyond the source vertices are skipped.
void ComputeVertBounds(auLink* self, INT32 numSrcVerts, const REAL* srcVerts) {
  Link* engine = self->GetMdLink();
  if (!engine) return;
  if (!self->LinkOps()->GetOwnerPoly(self) || !srcVerts || numSrcVerts <= 0) {
    SetCubeBounds(engine, self->outsideRadius);
    return;
  }
  std::vector<REAL> points;
  // Offsets come in coordinates, so one that is not a multiple of 3 does not start a vertex and is
  // passed over. The vertex is moved from mesh space to link space by the bind transform, which
  // makes the bounds independent of the present pose.
  auto take = [&](INT32 offset) {
    if (!LinkVertexInMesh(offset, numSrcVerts) || offset % 3 != 0) return;
    fxVect3 p;
    fxVect3Transform(engine->polyToLinkXform, srcVerts + offset, p);
    points.insert(points.end(), p, p + 3);
  };
  for (INT32 i = 0; i < engine->AbsNum(); ++i) take(engine->mdLinkAbsGetElem(i));
  for (INT32 i = 0; i < engine->FractNum(); ++i) {
    mdFracVert e;
    engine->FractGetElem(i, &e);
    // An entry of weight 0 does not move its vertex, so it must not enlarge the bounds.
    if (e.fraction != 0) take(e.connect);
  }
  if (points.empty()) {
    SetCubeBounds(engine, self->outsideRadius);
    return;
  }
  self->GeoOps()->ComputeSphere(self, static_cast<INT32>(points.size() / 3), sizeof(fxVect3), points.data());
  // The radius is kept at least as large as the outside radius, even when the weighted vertices
  // lie close to the bone.
  if (engine->relRadius < self->outsideRadius) engine->relRadius = self->outsideRadius;
}

void HComputeVertBounds(auLink* self, INT32 numVerts, const REAL* verts) {
  self->LinkOps()->ComputeVertBounds(self, numVerts, verts);
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HComputeVertBounds(c, numVerts, verts);
}

// A bone under a mesh answers with the mesh's bounds. In a loose tree the request climbs from link
// to link, and the topmost link uses the geometry unit's own.
void HGetRenderBounds(auGeometry* geometry, rnRender* render, const fxMat4* objMat, INT32* bounds) {
  auto* self = static_cast<auLink*>(geometry);
  if (auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self)) {
    mesh->GeoOps()->HGetRenderBounds(mesh, render, objMat, bounds);
    return;
  }
  if (auLink* parent = AsLink(Parent(self))) {
    parent->GeoOps()->HGetRenderBounds(parent, render, objMat, bounds);
    return;
  }
  Base()->HGetRenderBounds(geometry, render, objMat, bounds);
}

// --- Automatic weights

// Distance from p to the bone: to the link's origin, or to the nearest of
// the segments from it to the origins of its child links that are bones.
REAL DistanceFromBone(auLink* self, const fxVect3* testPoint) {
  const fxMat4 w = WorldOf(self);
  const REAL* o = w.Row(3);
  const REAL* p = *testPoint;
  // -1 marks that no bone segment was measured; distances are never negative. It stays so when
  // there are no child links or each one is marked notBone, and the distance to the origin is
  // used.
  REAL best = -1;
  for (auLink* c : ChildLinks(self)) {
    if (c->notBone) continue;
    const fxMat4 cw = WorldOf(c);
    const REAL* q = cw.Row(3);
    fxVect3 d, op;
    fxVectSub(3, q, o, d);
    fxVectSub(3, p, o, op);
    const REAL dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The point is projected on the segment and held to its ends. With the origin at 0, a child at
    // (10, 0, 0) and the point (4, 3, 0), t is 40 / 100 = 0.4 and the distance 3. For (-3, 4, 0),
    // t is -0.3, held at 0, and the distance is 5. A child at the link's own origin would divide
    // by zero, so t is 0 there.
    REAL t = dd > 0 ? (op[0] * d[0] + op[1] * d[1] + op[2] * d[2]) / dd : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    fxVect3 closest, diff;
    for (INT32 i = 0; i < 3; ++i) closest[i] = o[i] + t * d[i];
    fxVectSub(3, p, closest, diff);
    const REAL dist = fxVect3Magnitude(diff);
    if (best < 0 || dist < best) best = dist;
  }
  if (best >= 0) return best;
  fxVect3 diff;
  fxVectSub(3, p, o, diff);
  return fxVect3Magnitude(diff);
}

void AppendBone(uArray** links, auLink* link, REAL contrib) {
  if (!links) return;
  const boneContrib entry{link, contrib};
  if (!*links) *links = NewArray(uArrayClassDesc(), PoolOf(link), 8, sizeof(boneContrib), 0);
  // AddOne answers the array to go on with, so its result must replace the caller's pointer.
  if (*links) *links = uArray::AddOne(*links, entry, nullptr);
}

// Walks the tree in two phases: each link within reach appends its raw weight to the shared list,
// and the call at level 0 then scales the weights and writes the link vertices. The list must
// arrive empty, since whatever it already holds is counted in the sum. The test point is in world
// space.
void HookUpBonesToVert(auLink* self, INT32 vertOffset, const fxVect3* testPt, INT32 level, uArray** links) {
  const fxMat4 w = WorldOf(self);
  const REAL zScale = fxVect3Magnitude(w.Row(2));
  // The radii are in link units and the distance is in world units, so the length of the Z axis
  // row scales them.
  const REAL rIn = self->insideRadius * zScale;
  const REAL width = (self->outsideRadius - self->insideRadius) * zScale;
  const REAL d = std::max(0.0f, self->LinkOps()->DistanceFromBone(self, testPt) - rIn);
  // The weight falls from 1 at the inside radius to 0 at the outside one. With radii 10 and 30,
  // scale 1 and a distance of 20, d is 10, width 20 and ratio 0.5, so the weight is 0.75 raised to
  // the falloff. As d is at least 0, a width of 0 or less never reaches the division.
  if (d < width) {
    const REAL ratio = d / width;
    const REAL contrib = std::pow(1.0f - ratio * ratio, self->falloff);
    if (contrib > auLinkMinContrib) AppendBone(links, self, contrib);
  }
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HookUpBonesToVert(c, vertOffset, testPt, level + 1, links);
  // Deeper calls stop here, because the weights can be scaled only when the whole tree has been
  // collected.
  if (level != 0 || !links) return;

  uArray* list = *links;
  const INT32 n = list ? list->GetNumElements() : 0;
  REAL sum = 0;
  for (INT32 i = 0; i < n; ++i) sum += static_cast<boneContrib*>(uArray::GetElemPtr(list, i))->contrib;
  if (sum > auLinkMinContrib) {
    BOOL selfAmong = FALSE;
    for (INT32 i = 0; i < n; ++i) {
      const boneContrib b = *static_cast<boneContrib*>(uArray::GetElemPtr(list, i));
      // Dividing by the sum makes the weights shares of 1: raw weights 0.6 and 0.2 become 0.75 and
      // 0.25. A share at or below the minimum is left out and is not handed to the others.
      const REAL c = b.contrib / sum;
      if (!(c > auLinkMinContrib)) continue;
      auLink* link = b.link;
      mdLinkVert lv{kLinkVertType, -1, vertOffset, c};
      link->LinkOps()->UIAddLinkVert(link, &lv);
      if (link == self) selfAmong = TRUE;
    }
    // The top link lists the vertex in any case, with weight 0 when it has no share of its own.
    if (!selfAmong) {
      mdLinkVert lv{kLinkVertType, -1, vertOffset, 0};
      self->LinkOps()->UIAddLinkVert(self, &lv);
    }
  } else {
    // No bone reaches the vertex with a usable weight, so the top link takes it whole.
    mdLinkVert lv{kLinkVertType, -1, vertOffset, 1.0f};
    self->LinkOps()->UIAddLinkVert(self, &lv);
  }
}

// Only while the inside radius was never set: the radii from the mean
// distance to the child links.
void AutoSetRadius(auLink* self) {
  if (self->insideRadius != auLinkInitialInsideRadius) return;
  const std::vector<auLink*> children = ChildLinks(self);
  if (children.empty()) return;
  REAL total = 0;
  for (auLink* c : children) {
    fxMat4 rel;
    c->GeoOps()->GetRelMatrix(c, &rel);
    total += fxVect3Magnitude(rel.Row(3));
  }
  // Children at a mean distance of 70 give an inside radius of 8.75 and an outside radius of about
  // 10.
  const REAL a = total / static_cast<REAL>(children.size());
  self->insideRadius = a * 0.125f;
  self->outsideRadius = a * 0.14285715f;
}

// Looks up the nearest stored contribution point. On entry the error holds the search limit and on
// success the distance found; a point exactly at the limit does not count. The test point must be
// in the link's own space, where HGetVertContributions puts it.
BOOL FindClosestContribution(auLink* self, contribInfo* test, REAL* error) {
  test->contrib = 0;
  uArray* a = self->contribArray;
  BOOL found = FALSE;
  const INT32 n = a ? a->GetNumElements() : 0;
  for (INT32 i = 0; i < n; ++i) {
    const auto* c = static_cast<const contribInfo*>(uArray::GetElemPtr(a, i));
    fxVect3 d;
    fxVectSub(3, c->point, test->point, d);
    const REAL dist = fxVect3Magnitude(d);
    if (dist < *error) {
      *error = dist;
      test->contrib = c->contrib;
      found = TRUE;
    }
  }
  return found;
}

void HGetVertContributions(auLink* self, uArray** list, const fxVect3* worldPoint, REAL range) {
  fxVect3 local;
  self->GeoOps()->XFormFromWorld(self, worldPoint, &local);
  const fxCubeBounds& b = self->contribBounds;
  // The stored bounds, widened by the range, rule out links that are too far away before their
  // points are searched.
  if (list && local[0] >= b.minx - range && local[0] <= b.maxx + range && local[1] >= b.miny - range &&
      local[1] <= b.maxy + range && local[2] >= b.minz - range && local[2] <= b.maxz + range) {
    contribInfo test{{local[0], local[1], local[2]}, 0};
    REAL error = range;
    // A link whose widened bounds hold the point but which has no stored point within range still
    // takes part, with a weight of 0.1.
    const REAL c = self->LinkOps()->FindClosestContribution(self, &test, &error) ? test.contrib : 0.1f;
    const vertContrib entry{c, self};
    if (!*list) *list = NewArray(uArrayClassDesc(), PoolOf(self), 8, sizeof(vertContrib), 0);
    if (*list) *list = uArray::AddOne(*list, entry, nullptr);
  }
  for (auLink* c : ChildLinks(self)) c->LinkOps()->HGetVertContributions(c, list, worldPoint, range);
}

// --- The radius handles

// Places the handles straight above the origin on the screen at the radii's
// distances, and answers them in view space.
void PlaceHandles(auLink* self, const fxMat4& view, fxVect3 out[kHandleCount]) {
  // Row 1 of the link-to-view matrix gives the view size of one link unit: with a size of 2 and an
  // inside radius of 5, the handle lies 10 above the origin in view space.
  fxMat4 m;
  fxMat4Mul(WorldOf(self), view, m);
  const REAL a = fxVect3Magnitude(m.Row(1));
  const REAL radii[kHandleCount] = {self->insideRadius, self->outsideRadius};
  fxMat4 inverse;
  const BOOL invertible = auInvertPlacement(m, &inverse);
  for (INT32 h = 0; h < kHandleCount; ++h) {
    out[h][0] = m.mX;
    out[h][1] = m.mY + a * radii[h];
    out[h][2] = m.mZ;
    // The handles are also stored in link space, where a drag picks them up in UITransformPart.
    // Finding and drawing thus both refresh hitPoints. If the matrix cannot be inverted, the
    // earlier positions stay.
    if (invertible) fxVect3Transform(inverse, out[h], self->hitPoints[h]);
  }
}

void Find(auObject* unit, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  auto* self = static_cast<auLink*>(unit);
  const BOOL handleFind = findHow == FIND_SUBPART_BY_BOUND || findHow == FIND_SUBPART_BY_2D_POINT;
  if (self->editLevel != geoSubEdit || !handleFind || !findData || !findInfo || !theSelect ||
      theSelect->entry.kind != kPartVertex) {
    Base()->Find(unit, findHow, findData, findInfo, theSelect);
    return;
  }
  auto* rec = static_cast<auFindRecord*>(findData);
  rnRender* render = rec->render;
  if (!render) return;
  fxVect3 handles[kHandleCount];
  PlaceHandles(self, rec->viewMat, handles);
  INT32 count = 0;
  frSelect* last = theSelect;
  for (INT32 h = 0; h < kHandleCount; ++h) {
    REAL screen[3];
    if (!render->Ops()->ProjectPoint(render, 3, 0, handles[h], screen) || !PointInRectF(screen, rec->rect))
      continue;
    const SelectKey entry{self, kPartVertex, h, 0, 0};
    if (findHow == FIND_SUBPART_BY_2D_POINT) {
      // By point, the nearest handle wins. The best depth is kept in the find record, so a hit
      // must also be nearer than what the record already holds, and a single entry is overwritten
      // in place.
      if (!(screen[2] < rec->bestDepth)) continue;
      rec->bestDepth = screen[2];
      theSelect->SetEntry(entry);
      *findInfo = 1;
      continue;
    }
    // By rectangle, an index of -1 marks the caller's node as free for the first hit; further hits
    // are chained behind it.
    if (count == 0 && theSelect->entry.index == -1) {
      theSelect->SetEntry(entry);
    } else {
      last = new frSelect(last);
      last->SetEntry(entry);
    }
    ++count;
    *findInfo = 1;
  }
}

void RenderSelectPart(auObject* unit, INT32 type, INT32 part, XformRec* xform) {
  if (type != kPartVertex) {
    Base()->RenderSelectPart(unit, type, part, xform);
    return;
  }
  if (!xform || xform->xformInfo != infoXForm_PreRender || !xform->xformWhere || part < 0 ||
      part >= kHandleCount)
    return;
  auto* self = static_cast<auLink*>(unit);
  auto* render = static_cast<rnRender*>(xform->xformRef.get());
  if (!render) return;
  fxVect3 handles[kHandleCount];
  PlaceHandles(self, *static_cast<const fxMat4*>(xform->xformWhere.get()), handles);
  // The object's id is set around the drawing of the handle and put back to 0 afterwards, so that
  // later drawing does not carry it.
  render->Ops()->SetObjectInfo(render, static_cast<INT16>(self->GetObjId()));
  render->Ops()->RenderSelectVert(render, handles[part]);
  render->Ops()->SetObjectInfo(render, 0);
}

INT32 UITransformMemoPart(auObject* unit, INT32 type, INT32 part) {
  if (type != kPartVertex) return Base()->UITransformMemoPart(unit, type, part);
  // The change is marked before the drag alters anything; UITransformPart itself records nothing.
  unit->UnitOps()->UIMarkChange(unit);
  return 0;
}

// A handle dragged: the radii become the handles' distances from the
// origin.
void UITransformPart(auObject* unit, INT32 type, INT32 part, XformRec* xform) {
  if (type != kPartVertex || !xform || xform->xformHow != howXForm_Matrix4) {
    Base()->UITransformPart(unit, type, part, xform);
    return;
  }
  auto* self = static_cast<auLink*>(unit);
  if (!xform->xformWhere || part < 0 || part >= kHandleCount) return;
  fxVect3 world, moved;
  // The drag matrix works in world space, so the handle goes from link space to world, through the
  // matrix and back. Only the distance counts: a handle moved from (0, 0, 10) to (0, 6, 8) leaves
  // the radius at 10, one moved to (0, 0, 14) makes it 14.
  self->GeoOps()->XFormToWorld(self, &self->hitPoints[part], &world);
  fxVect3Transform(*static_cast<const fxMat4*>(xform->xformWhere.get()), world, moved);
  self->GeoOps()->XFormFromWorld(self, &moved, &self->hitPoints[part]);
  self->insideRadius = fxVect3Magnitude(self->hitPoints[0]);
  self->outsideRadius = fxVect3Magnitude(self->hitPoints[1]);
  Update(self, kUpdDirty);
  Update(self, kUpdGeometry);
  self->LinkOps()->UpdatePolyBounds(self);
  // Update 3 is sent again because the bounds were recomputed after the first one.
  Update(self, kUpdGeometry);
}

// --- Clearing and messages

void UIClearPart(frObject* object, INT32 type, INT32 part) {
  auto* self = static_cast<auLink*>(object);
  // The mesh is looked up before the base clear, since the link may no longer be under it
  // afterwards. It is still needed then, to share out the weights again among the links that
  // remain.
  auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self);
  if (type == kPartObject) {
    Base()->UIClearPart(object, type, part);
    if (mesh) {
      if (auLink* proxy = AsLink(mesh->itsMdProxy.get()))
        proxy->LinkOps()->HUINormalizeLinkVerts(proxy, mesh);
    }
    return;
  }
  if (type == kPartFractVertex && mesh) {
    mdLinkVert lv{kLinkVertType, part, 0, 0};
    // The entry's offset and weight are read into the record before the removal, so that undo has
    // what it needs to put them back.
    self->LinkOps()->GetLinkVert(self, &lv);
    if (auto record = FrameEditRecorder().InsertLinkVert) record(self, &lv, FALSE);
    return;
  }
  Base()->UIClearPart(object, type, part);
}

BOOL DropLevel(auPolyBase* mesh) {
  return mesh->editLevel == geoObjectEdit || mesh->editLevel == geoSubEditMorph;
}

// Dropping binds the tree anew from its present matrices, so a link that is already under a mesh
// first returns to its bind pose. Otherwise a momentary pose would become the bind pose.
void ResetTree(auLink* self) {
  if (self->LinkOps()->GetOwnerPoly(self)) self->GeoOps()->HSetInitXformState(self);
}

// Message 17: the link dropped onto a unit.
void Drop(auLink* self, frObject* target) {
  // The group spans the whole function, so the reset, the move and the binding are undone as one
  // step.
  frEditGroup group(frObject::EditHistoryOf(self));
  if (target && auPolyBase::IsPolyBase(target)) {
    auto* mesh = static_cast<auPolyBase*>(target);
    if (!DropLevel(mesh)) {
      CHAR name[kIdentSize] = "";
      mesh->Ops()->GetName(mesh, name);
      ShowMessageF(auLinkNeedsObjectEditMessage, name);
      return;
    }
    ResetTree(self);
    // A mesh that already has a proxy link takes the dropped link as a child of that proxy,
    // through the geometry unit's ordinary drop. Only a mesh without one goes through AttachBones.
    if (frObject* proxy = mesh->itsMdProxy.get()) {
      Base()->HandleMessage(self, kMsgDrop, 0, 0, proxy);
      // The binding depends on where the link ended up, so the mesh is asked for again after the
      // drop.
      if (self->LinkOps()->GetOwnerPoly(self)) self->LinkOps()->HBindXform(self);
    } else {
      mesh->PolyOps()->AttachBones(mesh, self);
      self->LinkOps()->HBindXform(self);
      mesh->GeoOps()->ComputeBounds(mesh);
    }
    return;
  }
  if (auLink* link = AsLink(target)) {
    auPolyBase* mesh = link->LinkOps()->GetOwnerPoly(link);
    if (mesh && DropLevel(mesh)) {
      ResetTree(self);
      Base()->HandleMessage(self, kMsgDrop, 0, 0, target);
      if (self->LinkOps()->GetOwnerPoly(self)) self->LinkOps()->HBindXform(self);
      // The target has just gained a child link, so its radii can now be derived from the distance
      // to its children.
      link->LinkOps()->AutoSetRadius(link);
      return;
    }
    if (mesh) {
      CHAR name[kIdentSize] = "";
      mesh->Ops()->GetName(mesh, name);
      ShowMessageF(auLinkNeedsObjectEditMessage, name);
      return;
    }
  }
  // Reached for a target that is no mesh and no link under a mesh, including none at all. The link
  // is not bound here, as no mesh was the goal.
  ResetTree(self);
  Base()->HandleMessage(self, kMsgDrop, 0, 0, target);
}

// Message 23: vertex `part` (kind 2) given the weight in data[0].
void SetVertexWeight(auLink* self, INT32 kind, INT32 part, const REAL* data) {
  auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self);
  Link* engine = self->GetMdLink();
  if (kind != kPartVertex || !data || !mesh || !engine || part < 0) return;
  const int64_t offset = 3 * static_cast<int64_t>(part);
  // Offsets are 32-bit, so a vertex index above 715827882 has no valid offset and is ignored.
  if (offset > INT32_MAX) return;
  for (INT32 i = 0; i < engine->FractNum(); ++i) {
    mdFracVert e;
    engine->FractGetElem(i, &e);
    if (e.connect != offset) continue;
    mdLinkVert lv{kLinkVertType, i, e.connect, data[0]};
    // The link already lists the vertex, so the new weight goes to the mesh through message 24,
    // which sets it against the other links' weights.
    self->Ops()->HandleMessage(self, kMsgSubtract, kPartFractVertex, i, &lv);
    return;
  }
  // A vertex new to this link gets an entry at the end first; the mesh then adjusts the vertex's
  // weights with that entry in place.
  mdLinkVert lv{kLinkVertType, engine->FractNum(), static_cast<INT32>(offset), data[0]};
  self->LinkOps()->UIAddLinkVert(self, &lv);
  mesh->PolyOps()->UISubtractLinkVerts(mesh, part, self, data[0]);
}

// Message 25's and 26's record.
struct LinkShareRecord {
  fxVect3 value;
  fxVect3 sum;
};

// Adds this link's weighted part of a blended point or vector. The index is a position in the
// link's fractional list, not a vertex. If two links with weights 0.75 and 0.25 place a point at X
// 4 and X 8, the sum becomes 3 + 2 = 5.
void AddShare(auLink* self, INT32 index, LinkShareRecord* rec, BOOL point) {
  Link* engine = self->GetMdLink();
  mdFracVert e{};
  if (!rec || !FracAt(engine, index, &e)) return;
  const fxMat4 w = WorldOf(self);
  fxVect3 v;
  if (point) {
    fxMat4 m;
    // A point goes from the mesh's bind space into link space and out through the link's present
    // world matrix, which is where this bone carries it.
    fxMat4Mul(engine->polyToLinkXform, w, m);
    fxVect3Transform(m, rec->value, v);
  } else {
    fxMat4 inv;
    if (!auInvertPlacement(w, &inv)) return;
    fxVect3 turned;
    // A vector takes the opposite way, from world space through the link back to the mesh's bind
    // space.
    fxVect3Orient(inv, rec->value, turned);
    fxVect3Orient(engine->linkToPolyXform, turned, v);
  }
  for (INT32 i = 0; i < 3; ++i) rec->sum[i] += e.fraction * v[i];
}

INT32 HandleMessage(frObject* object, INT32 message, INT32 type, INT32 part, void* data) {
  auto* self = static_cast<auLink*>(object);
  switch (message) {
    case kMsgDrop:
      Drop(self, static_cast<frObject*>(data));
      return 0;
    case kMsgWeight:
      SetVertexWeight(self, type, part, static_cast<const REAL*>(data));
      return 0;
    case kMsgSubtract:
      if (auPolyBase* mesh = self->LinkOps()->GetOwnerPoly(self); mesh && data) {
        const auto* lv = static_cast<const mdLinkVert*>(data);
        mesh->PolyOps()->UISubtractLinkVerts(mesh, lv->offset / 3, self, lv->fraction);
      }
      return 0;
    case kMsgAddPoint:
      AddShare(self, part, static_cast<LinkShareRecord*>(data), TRUE);
      return 0;
    case kMsgAddVector:
      AddShare(self, part, static_cast<LinkShareRecord*>(data), FALSE);
      return 0;
    case kMsgViewer:
      self->Ops()->MakeViewer(self);
      return 0;
    case kMsgChoosePoly:
      ShowMessageF("%s", auLinkChoosePolyMessage);
      return 0;
    default:
      return Base()->HandleMessage(object, message, type, part, data);
  }
}

}  // namespace link_unit

// ---------------------------------------------------------------------------
// Table, descriptor and the non-virtual calls

const auLinkMethods* auLink::Methods() {
  namespace lu = link_unit;
  static const auLinkMethods* table = [] {
    auLinkMethods t{};
    // The geometry unit's table is copied first, so an operation not replaced below keeps its
    // inherited version. The link's own operations have no such default and must each be assigned.
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = lu::Init;
    t.Dispose = lu::Dispose;
    t.Copy = lu::Copy;
    t.Read = lu::Read;
    t.HandleMessage = lu::HandleMessage;
    t.Bind = lu::Bind;
    t.Unbind = lu::Unbind;
    t.MakeViewer = lu::MakeViewer;
    t.UIClearPart = lu::UIClearPart;
    t.Find = lu::Find;
    t.RenderSelectPart = lu::RenderSelectPart;
    t.UITransformPart = lu::UITransformPart;
    t.UITransformMemoPart = lu::UITransformMemoPart;
    t.SetEditLevel = lu::SetEditLevel;
    t.HGetRenderBounds = lu::HGetRenderBounds;
    t.Mirror = lu::Mirror;
    t.HSetInitXformState = lu::HSetInitXformState;
    t.HSetInitOrientPosState = lu::HSetInitOrientPosState;
    t.HSetMorphLock = lu::HSetMorphLock;
    t.SubGeomToWorld = lu::SubGeomToWorld;
    t.SubGeomFromWorld = lu::SubGeomFromWorld;
    t.HComputeVertBounds = lu::HComputeVertBounds;
    t.ComputeVertBounds = lu::ComputeVertBounds;
    t.FindVertOffset = lu::FindVertOffset;
    t.HFindVertOffset = lu::HFindVertOffset;
    t.GetOwnerPoly = lu::GetOwnerPoly;
    t.InsertLinkVert = lu::InsertLinkVert;
    t.RemoveLinkVert = lu::RemoveLinkVert;
    t.AdjustOffset = lu::AdjustOffset;
    t.SetLinkVert = lu::SetLinkVert;
    t.GetLinkVert = lu::GetLinkVert;
    t.UpdatePolyBounds = lu::UpdatePolyBounds;
    t.HUINormalizeLinkVerts = lu::HUINormalizeLinkVerts;
    t.HBindXform = lu::HBindXform;
    t.HGetVertContributions = lu::HGetVertContributions;
    t.UISetLinkVert = lu::UISetLinkVert;
    t.UIAddLinkVert = lu::UIAddLinkVert;
    t.GetVertContributionsList = lu::GetVertContributionsList;
    t.GetPolyIndexContribution = lu::GetPolyIndexContribution;
    t.FindClosestContribution = lu::FindClosestContribution;
    t.BindXform = lu::BindXform;
    t.SetLinkToPolyXform = lu::SetLinkToPolyXform;
    t.GetBoundXform = lu::GetBoundXform;
    t.DistanceFromBone = lu::DistanceFromBone;
    t.HookUpBonesToVert = lu::HookUpBonesToVert;
    t.HClearContrib = lu::HClearContrib;
    t.AutoSetRadius = lu::AutoSetRadius;
    t.AdjustSwap = lu::AdjustSwap;
    return MakeStaticTable(t);
  }();
  return table;
}

Link* auLink::GetMdLink() const {
  spHandle* engine = itsMdObj;
  // The leading :: picks the engine's test; inside this class the plain name would mean
  // auLink::IsLink, which tests authoring units.
  return engine && ::IsLink(engine) ? static_cast<Link*>(engine) : nullptr;
}

BOOL auLink::IsLink(const frObject* object) {
  if (!object || !IsKindNamed(object->GetClass(), "auLink")) return FALSE;
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  // The class name alone is not enough: the method table must also be long enough to hold the
  // link's operations, because LinkOps calls through those slots.
  return slots >= spSlotList<auLinkMethods>::kCount;
}

spClass* auLinkClass() {
  static spClass* cls = auClass::Create(auLink::Methods(), "auLink", "auGeometry", "Link", sizeof(auLink));
  return cls;
}

// Lets the engine side read the unit's settings from its Link. On FALSE, for a null link or one
// without a link unit, the settings are left as they were.
BOOL auLinkUnitSource(Link* link, LinkUnitSettings* settings) {
  auto* unit = static_cast<frObject*>(link ? link->itsAuObj.get() : nullptr);
  if (!unit || !auLink::IsLink(unit)) return FALSE;
  auto* self = static_cast<auLink*>(unit);
  settings->insideRadius = self->insideRadius;
  settings->outsideRadius = self->outsideRadius;
  settings->notBone = self->notBone;
  settings->compress = self->compress;
  return TRUE;
}
