// The mesh side of bone weights: link vertices of a vertex, skinned
// positions, weights moved and normalised with undo, automatic weights, the
// proxy link's life and the contribution-space tool.
#include "frame/auPolyBones.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Link.h"
#include "frame/auClassOps.h"
#include "frame/auLink.h"
#include "frame/auPoly.h"
#include "frame/auWaitCursor.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace poly_bones {

// Messages this code sends to links: 1 carries the index of the entry to remove, 17 carries the
// mesh that bones are attached to, and 25 carries a point and a running sum for the link to add
// its share to.
constexpr INT32 kMsgClear = 1;
constexpr INT32 kMsgDrop = 17;
constexpr INT32 kMsgAddPoint = 25;
constexpr INT32 kLinkVertType = kPartFractVertex;

// The base versions the link paths fall back to.
struct BaseOps {
  void (*GetWorldVertInfo)(auPolyBase*, vertInfo*);
  void (*GetRelVertInfo)(auPolyBase*, vertInfo*);
  uArray* (*BuildAbsVertArray)(auPolyBase*, const fxMat4*);
  void (*ComputeBounds)(auGeometry*);
};
// Filled by auPolyBaseBoneSlots from the table it is about to change, and empty until then. The
// four overrides below call through it whenever the link path does not apply, so it must hold the
// earlier functions and not the overrides, which would otherwise call themselves without end.
BaseOps g_base{};

auLink* AsLink(frObject* o) { return auLink::IsLink(o) ? static_cast<auLink*>(o) : nullptr; }
// Null both when the mesh has no proxy and when the proxy unit is not a link, so callers need one
// test for the two cases.
auLink* Proxy(auPolyBase* self) { return AsLink(self->itsMdProxy.get()); }

fxMat4 WorldOf(auGeometry* g) {
  fxMat4 m;
  g->GeoOps()->GetWorldMatrix(g, &m);
  return m;
}

// The link vertices of vertex v, largest entry index first.
std::vector<auVertLink> VertLinks(auPolyBase* self, INT32 v) {
  // The list needs a node to be filled in, so one empty node is hung on the head first. When
  // nothing is found its object is no link, and the loop below drops it. The results are copied
  // into the vector before the list is cleared.
  frSelect head;
  auto* first = new frSelect(&head);
  self->PolyOps()->HFindLinkVertOffset(self, v, first);
  std::vector<auVertLink> links;
  for (frSelect* n = head.Next(); n; n = n->Next()) {
    if (auLink* l = AsLink(n->entry.object.get())) links.push_back({l, n->entry.index, n->entry.flags});
  }
  head.Clear();
  // Indices of different links are compared with each other too, which does no harm: what matters
  // is that the entries of one link come out in falling order, such as 7, 4, 2, because
  // UIClearLinkVerts removes them in this order.
  std::stable_sort(links.begin(), links.end(),
                   [](const auVertLink& a, const auVertLink& b) { return a.index > b.index; });
  return links;
}

mdLinkVert ReadEntry(const auVertLink& e) {
  mdLinkVert lv{kLinkVertType, e.index, 0, 0};
  e.link->LinkOps()->GetLinkVert(e.link, &lv);
  return lv;
}

void WriteUndoable(const auVertLink& e, REAL fraction) {
  // The entry is read first so that its vertex offset goes back unchanged and only the fraction
  // differs.
  mdLinkVert lv = ReadEntry(e);
  lv.fraction = fraction;
  e.link->LinkOps()->UISetLinkVert(e.link, &lv);
}

// --- Finding and positions

void HFindLinkVertOffset(auPolyBase* self, INT32 index, frSelect* list) {
  // Links name a vertex by the position of its first coordinate in a flat array of REALs, so
  // vertex 5 is offset 15. The product is formed in 64 bits because a large index would overflow
  // INT32: 715827883 gives 2147483649 and is turned away, as is a negative index.
  const int64_t offset = 3 * static_cast<int64_t>(index);
  if (offset < 0 || offset > INT32_MAX) return;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    if (auLink* l = AsLink(c)) l->LinkOps()->HFindVertOffset(l, static_cast<INT32>(offset), list);
}

// At the two vertex editing levels the mesh's own points are shown and edited, so the bones are
// left out there even when a proxy exists.
BOOL Skinned(auPolyBase* self) {
  return Proxy(self) && self->editLevel != geoSubEdit && self->editLevel != geoSubEditSplay;
}

// The point the bones give the vertex, in world space.
void SkinnedPoint(auPolyBase* self, vertInfo* info) {
  // The receiving links see this record as raw data, so the order matters: the unskinned point
  // first, then the sum. The point stays as it was for every link while the sum grows; overwriting
  // it in the loop would feed one link's result to the next. A vertex without entries ends at 0,
  // 0, 0.
  struct {
    fxVect3 point;
    fxVect3 sum;
  } rec{{info->point[0], info->point[1], info->point[2]}, {0, 0, 0}};
  for (const auVertLink& e : VertLinks(self, info->index))
    e.link->Ops()->HandleMessage(e.link, kMsgAddPoint, kLinkVertType, e.index, &rec);
  for (INT32 i = 0; i < 3; ++i) info->point[i] = rec.sum[i];
}

void GetWorldVertInfo(auPolyBase* self, vertInfo* info) {
  if (!Skinned(self)) {
    g_base.GetWorldVertInfo(self, info);
    return;
  }
  self->PolyOps()->GetVertInfo(self, info);
  SkinnedPoint(self, info);
}

void GetRelVertInfo(auPolyBase* self, vertInfo* info) {
  if (!Skinned(self)) {
    g_base.GetRelVertInfo(self, info);
    return;
  }
  self->PolyOps()->GetVertInfo(self, info);
  SkinnedPoint(self, info);
  // The skinned point is in world space and has to go back into the mesh's space. The copy keeps
  // the source of the conversion apart from its destination.
  const fxVect3 world = {info->point[0], info->point[1], info->point[2]};
  self->GeoOps()->XFormFromWorld(self, &world, &info->point);
}

// Every link of the proxy's subtree adds its weighted share of each vertex;
// the walk does not go below poly units nor past units that are no
// geometry.
void AddLinkShares(frObject* unit, const fxMat4* vMat, const REAL* src, REAL* dst) {
  // Walks depth first and adds into dst, so the caller must clear dst once before the outermost
  // call. A poly unit may still add its own share if it is a link, but its children are not
  // visited.
  if (!auGeometry::IsGeometry(unit)) return;
  if (auLink* l = AsLink(unit)) {
    if (Link* engine = l->GetMdLink()) {
      fxMat4 m;
      // The link's world matrix comes first and the caller's matrix second, so points go from the
      // link through the world into the target space of vMat.
      fxMat4Mul(WorldOf(l), *vMat, m);
      engine->Ops()->TransformVerts(engine, &m, src, dst);
    }
  }
  if (IsKindNamed(unit->GetClass(), "auPoly")) return;
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c)) {
    if (!auGeometry::IsGeometry(c)) break;
    AddLinkShares(c, vMat, src, dst);
  }
}

uArray* BuildAbsVertArray(auPolyBase* self, const fxMat4* vMat) {
  auLink* proxy = Proxy(self);
  // Only geoSubEdit turns the link path off here; at the splay level the array is still built from
  // the links, unlike the single vertex queries that go through Skinned.
  if (!proxy || self->editLevel == geoSubEdit) return g_base.BuildAbsVertArray(self, vMat);
  const auPolyBaseMethods* ops = self->PolyOps();
  uArray* verts = ops->GetRelVertArray(self);
  const INT32 n = ops->GetNumVerts(self);
  // The links read the source as a flat run of three REALs per vertex, so an array that is too
  // short or has another element size goes to the base version instead.
  if (!verts || n <= 0 || verts->GetNumElements() < n ||
      verts->GetElemSize() != static_cast<INT16>(sizeof(fxVect3)))
    return g_base.BuildAbsVertArray(self, vMat);
  uArray* out = NewArray(uArrayClassDesc(), PoolOf(self), 1, sizeof(fxVect3), n);
  if (!out || out->GetNumElements() != n) {
    if (out) out->vtbl->Release(out);
    return nullptr;
  }
  auto* dst = static_cast<REAL*>(uArray::GetElemPtr(out, 0));
  // Each link adds its share to what is already there, so the sums have to start from zero.
  std::fill(dst, dst + 3 * n, 0.0f);
  AddLinkShares(proxy, vMat, static_cast<const REAL*>(uArray::GetElemPtr(verts, 0)), dst);
  return out;
}

// The mesh's own bounds, then its links': each link's vertex bounds, and
// the mesh's radius widened to hold every link's reach.
void ComputeBounds(auGeometry* geometry) {
  // The base version runs first because its radius is the one that stays when the mesh has no link
  // child, or when one of the early returns is taken.
  g_base.ComputeBounds(geometry);
  auto* self = static_cast<auPolyBase*>(geometry);
  Geometry* g = self->GetMdGeom();
  if (!g || self->editLevel == geoSubEditSplay) return;
  const auPolyBaseMethods* ops = self->PolyOps();
  uArray* verts = ops->GetRelVertArray(self);
  const INT32 n = verts ? std::min(ops->GetNumVerts(self), verts->GetNumElements()) : 0;
  if (n <= 0 || verts->GetElemSize() != static_cast<INT16>(sizeof(fxVect3))) return;
  const auto* points = static_cast<const REAL*>(uArray::GetElemPtr(verts, 0));
  BOOL any = FALSE;
  REAL radius = 0;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c)) {
    auLink* l = AsLink(c);
    if (!l) continue;
    any = TRUE;
    l->LinkOps()->HComputeVertBounds(l, n, points);
    Link* engine = l->GetMdLink();
    if (!engine) continue;
    fxMat4 rel;
    l->GeoOps()->GetRelMatrix(l, &rel);
    // A link's reach is the distance of its origin from the mesh's origin plus its own bounding
    // radius: an offset of 3, 4, 0 and a radius of 2 reach 7.
    radius = std::max(radius, fxVect3Magnitude(rel.Row(3)) + engine->Ops()->GetBoundingRadius(engine));
  }
  // With at least one link child the radius from the base version is replaced by the largest reach
  // found, not compared with it.
  if (any) g->relRadius = radius;
}

// --- Moving weight between links

void UISubtractProxyLinkVerts(auPolyBase* self, INT32 v, auGeometry* subLink, REAL fraction) {
  // Gives subLink the fraction asked for and shares the remainder among the other links in their
  // present proportions. With others at 0.6 and 0.2 and a fraction of 0.5, the sum is 0.8 and they
  // become 0.375 and 0.125. If the others are all 0 there is no proportion to keep, and each gets
  // an equal part. Every write can be undone.
  const std::vector<auVertLink> links = VertLinks(self, v);
  INT32 n = 0;
  REAL sum = 0;
  for (const auVertLink& e : links) {
    if (e.link == subLink) continue;
    ++n;
    sum += ReadEntry(e).fraction;
  }
  for (const auVertLink& e : links) {
    if (e.link == subLink) {
      WriteUndoable(e, fraction);
      continue;
    }
    const REAL f = ReadEntry(e).fraction;
    REAL to;
    if (sum != 0)
      to = f == 0 ? 0 : (1 - fraction) * f / sum;
    else
      to = (1 - fraction) / static_cast<REAL>(n);
    WriteUndoable(e, to);
  }
}

// The bone takes weight from the proxy alone: exactly what the proxy gives
// up, the proxy staying within 0 ... 1.
void UISubtractLinkVerts(auPolyBase* self, INT32 v, auGeometry* subLink, REAL fraction) {
  auLink* proxy = Proxy(self);
  if (!proxy) return;
  // These two cases cannot be met by a trade between one bone and the proxy: a bone that takes
  // everything must empty all other links, and the proxy cannot take from itself. Both spread the
  // change over all the links of the vertex.
  if (fraction == 1.0f || subLink == proxy) {
    self->PolyOps()->UISubtractProxyLinkVerts(self, v, subLink, fraction);
    return;
  }
  auLink* bone = AsLink(subLink);
  if (!bone) return;
  const INT32 offset = v * 3;
  // Finds the link's first entry for the vertex. The node still names the link only if the search
  // filled it, and its index is copied out before the list is cleared.
  auto first = [offset](auLink* l, mdLinkVert* lv) {
    frSelect head;
    auto* node = new frSelect(&head);
    l->LinkOps()->FindVertOffset(l, offset, node);
    const BOOL found = node->entry.object.get() == l;
    const INT32 index = node->entry.index;
    head.Clear();
    if (!found) return FALSE;
    *lv = mdLinkVert{kLinkVertType, index, 0, 0};
    l->LinkOps()->GetLinkVert(l, lv);
    return TRUE;
  };
  mdLinkVert s{}, p{};
  // Without an entry on both sides there is nothing to trade, and no weight changes.
  if (!first(bone, &s) || !first(proxy, &p)) return;
  // The proxy's change decides the bone's, so their sum stays the same. With the proxy at 0.3, the
  // bone at 0.2 and 0.6 asked for, the proxy would fall to -0.1, is held at 0, and the bone gets
  // 0.5 rather than 0.6.
  const REAL pNew = std::clamp(p.fraction - (fraction - s.fraction), 0.0f, 1.0f);
  const REAL sNew = p.fraction - pNew + s.fraction;
  p.fraction = pNew;
  s.fraction = sNew;
  proxy->LinkOps()->UISetLinkVert(proxy, &p);
  bone->LinkOps()->UISetLinkVert(bone, &s);
}

// The fractions of vertex v made to sum to 1 (each 1 / n when they sum to
// 0): FALSE when they need no change.
BOOL Normalized(const std::vector<auVertLink>& links, std::vector<REAL>* out) {
  // Fractions are appended, so out must come in empty and then matches links entry by entry. The
  // test against 1 is exact, so a sum that is off by rounding is divided again. Fractions of 0.5
  // and 0.25 become about 0.667 and 0.333; four zeros become 0.25 each.
  const INT32 n = static_cast<INT32>(links.size());
  REAL sum = 0;
  for (const auVertLink& e : links) {
    out->push_back(ReadEntry(e).fraction);
    sum += out->back();
  }
  if (n == 0 || sum == 1.0f) return FALSE;
  for (REAL& f : *out) f = sum == 0 ? 1.0f / static_cast<REAL>(n) : f / sum;
  return TRUE;
}

void UINormalizeLinkVerts(auPolyBase* self, INT32 v) {
  const std::vector<auVertLink> links = VertLinks(self, v);
  std::vector<REAL> fractions;
  if (!Normalized(links, &fractions)) return;
  // Entries that already hold their new fraction are skipped, so they add no undoable change.
  for (size_t i = 0; i < links.size(); ++i)
    if (ReadEntry(links[i]).fraction != fractions[i]) WriteUndoable(links[i], fractions[i]);
}

// The same result as UINormalizeLinkVerts, but written with SetLinkVert instead of the undoable
// UISetLinkVert.
void NormalizeLinkVerts(auPolyBase* self, INT32 v) {
  const std::vector<auVertLink> links = VertLinks(self, v);
  std::vector<REAL> fractions;
  if (!Normalized(links, &fractions)) return;
  for (size_t i = 0; i < links.size(); ++i) {
    mdLinkVert lv = ReadEntry(links[i]);
    lv.fraction = fractions[i];
    links[i].link->LinkOps()->SetLinkVert(links[i].link, &lv);
  }
}

// Each link vertex of v is removed by its own link, with undo; the largest
// index of a link goes first, so the others keep theirs.
void UIClearLinkVerts(auPolyBase* self, INT32 v) {
  // The loop runs over a copied list, so the removals do not disturb it.
  for (const auVertLink& e : VertLinks(self, v))
    e.link->Ops()->HandleMessage(e.link, kMsgClear, kLinkVertType, e.index, nullptr);
}

// --- The proxy link

void UICreateMdProxy(auPolyBase* self) {
  if (self->itsMdProxy) return;
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auLinkClass()), self, PoolOf(self), nullptr);
  auLink* link = AsLink(unit);
  if (!link) return;
  self->itsMdProxy = link;
  if (Link* engine = link->GetMdLink()) {
    // Every vertex starts whole on the proxy with weight 1, so the weights already sum to 1 before
    // any bone takes a part. The entries go straight into the engine link before the unit is
    // attached.
    const INT32 n = self->PolyOps()->GetNumVerts(self);
    for (INT32 i = 0; i < n; ++i) engine->FractAddElem(mdFracVert{1.0f, 3 * i});
  }
  const attachInfo place{self, nullptr};
  FrameEditRecorder().Attach(link, &place);
}

void AttachBones(auPolyBase* self, auGeometry* root) {
  auWaitCursor busy(self);
  auLink* link = AsLink(root);
  // A mesh has one proxy at a time: an existing one has to be disposed of before other bones can
  // be attached, and the root must be a link.
  if (self->itsMdProxy || !link) return;
  self->itsMdProxy = link;
  auGeometry::Methods()->HandleMessage(link, kMsgDrop, 0, 0, self);
  // Contributions the bones already hold are cleared before the loop below hooks up each vertex
  // anew.
  link->LinkOps()->HClearContrib(link);
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumVerts(self);
  // One scratch array serves all vertices and is emptied at the start of each round. It is passed
  // by address and may be null, hence the tests before it is used and released.
  uArray* contribs = NewArray(uArrayClassDesc(), PoolOf(self), 8, sizeof(boneContrib), 0);
  for (INT32 i = 0; i < n; ++i) {
    if (contribs) contribs->Ops()->Truncate(contribs, 0);
    vertInfo v{i, {}, {}};
    ops->GetVertInfo(self, &v);
    fxVect3 world;
    self->GeoOps()->XFormToWorld(self, &v.point, &world);
    link->LinkOps()->HookUpBonesToVert(link, 3 * i, &world, 0, &contribs);
  }
  if (contribs) contribs->vtbl->Release(contribs);
}

void DisposeMdProxy(auPolyBase* self) {
  frObject* proxy = self->itsMdProxy.get();
  if (!proxy) return;
  // The mesh lets go of the proxy before the proxy is taken apart, so anything that asks the mesh
  // during the next three calls already finds it unskinned. The local pointer keeps the unit
  // reachable for them.
  self->itsMdProxy = nullptr;
  proxy->Ops()->Unbind(proxy);
  proxy->Ops()->Detach(proxy, nullptr);
  proxy->Ops()->HDispose(proxy);
}

// A weight sum at or below this counts as no weight (the proxy then takes
// the vertex whole) rather than be divided by.
constexpr REAL kMinWeightSum = 0.00001f;

void SetVertContributions(auPolyBase* self, INT32 v, REAL range) {
  auLink* proxy = Proxy(self);
  if (!proxy) return;
  vertInfo info{v, {}, {}};
  self->PolyOps()->GetVertInfo(self, &info);
  fxVect3 world;
  self->GeoOps()->XFormToWorld(self, &info.point, &world);
  uArray* list = nullptr;
  proxy->LinkOps()->HGetVertContributions(proxy, &list, &world, range);
  const INT32 n = list ? list->GetNumElements() : 0;
  REAL sum = 0;
  // The raw contributions are summed first so that each can be divided by the total: 2 and 6
  // become 0.25 and 0.75.
  for (INT32 i = 0; i < n; ++i) sum += static_cast<vertContrib*>(uArray::GetElemPtr(list, i))->contrib;
  const INT32 offset = 3 * v;
  BOOL proxyListed = FALSE;
  if (n > 0 && sum > kMinWeightSum) {
    for (INT32 i = 0; i < n; ++i) {
      const vertContrib c = *static_cast<vertContrib*>(uArray::GetElemPtr(list, i));
      auLink* l = c.link;
      if (l == proxy) proxyListed = TRUE;
      if (Link* engine = l ? l->GetMdLink() : nullptr)
        engine->FractAddElem(mdFracVert{c.contrib / sum, offset});
    }
    // The proxy gets an entry even when it contributes nothing, because UISubtractLinkVerts can
    // only trade weight if the proxy has an entry for the vertex.
    if (!proxyListed)
      if (Link* engine = proxy->GetMdLink()) engine->FractAddElem(mdFracVert{0.0f, offset});
  } else if (Link* engine = proxy->GetMdLink()) {
    engine->FractAddElem(mdFracVert{1.0f, offset});
  }
  if (list) list->vtbl->Release(list);
}

void CalcLinkContributions(auPolyBase* self, REAL range) {
  if (!Proxy(self)) return;
  const INT32 n = self->PolyOps()->GetNumVerts(self);
  // Called through the table, so a replaced SetVertContributions is used here as well.
  for (INT32 i = 0; i < n; ++i) self->PolyOps()->SetVertContributions(self, i, range);
}

// --- The contribution-space tool

REAL Clamp25(REAL v) { return std::clamp(v, -auContribSpaceSize, auContribSpaceSize); }

// The unit vector from a to b in the screen's plane; FALSE when a and b lie
// on one screen point.
BOOL ScreenDirection(const fxVect3 a, const fxVect3 b, fxVect3 d) {
  // The depth difference is dropped. When the points coincide d is set to zero, so a caller that
  // ignores the result places all its handles on one spot, and SetVertContribSpace recognises that
  // and changes nothing.
  d[0] = b[0] - a[0];
  d[1] = b[1] - a[1];
  d[2] = 0;
  const REAL len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  if (!(len > 1e-6f)) {
    d[0] = d[1] = 0;
    return FALSE;
  }
  d[0] /= len;
  d[1] /= len;
  return TRUE;
}

void Turn120(const fxVect3 in, fxVect3 out) {
  // Cosine and sine of 120 degrees: 1, 0 turns into -0.5, 0.866. Applying it twice gives the third
  // corner of an equal-sided triangle.
  const REAL c = -0.5f, s = 0.8660254f;
  const REAL x = in[0] * c - in[1] * s, y = in[0] * s + in[1] * c;
  out[0] = x;
  out[1] = y;
  out[2] = in[2];
}

// The plain distance, not its square, measured in x and y only.
REAL Dist2(const fxVect3 a, const fxVect3 b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
}

// Lays out the tool for one vertex: each link gets a handle position around the vertex, and pos is
// the point among the handles that stands for the present weights. SetVertContribSpace does the
// reverse. Positions are relative to origin, and only two or three links get a layout.
void GetVertContribSpace(auPoly* self, INT32 v, contribSpace* space, const fxMat4* vMat) {
  *space = contribSpace{};
  space->index = v;
  vertInfo info{v, {}, {}};
  self->PolyOps()->GetWorldVertInfo(self, &info);
  fxVect3Transform(*vMat, info.point, space->origin);
  auLink* proxy = Proxy(self);
  const std::vector<auVertLink> links = VertLinks(self, v);
  for (const auVertLink& e : links) {
    if (space->spaces >= MAX_CONTRIB_SPACES) break;
    // With three or more entries a proxy without weight is left out, so its place goes to a link
    // that matters. With two it stays, since the tool needs a second end.
    if (e.link == proxy && e.flags == 0 && links.size() >= 3) continue;
    contribVect& c = space->links[space->spaces++];
    c.obj = e.link;
    c.part = e.index;
    // The weight sits in the entry's flags as a fixed-point number in which 0x01000000 is 1, so
    // 0x00800000 reads as 0.5. The mask removes the top and bottom four bits, which are not part
    // of it.
    c.contrib = static_cast<REAL>(e.flags & 0x0FFFFFF0) / 16777216.0f;
    const fxMat4 w = WorldOf(e.link);
    fxVect3Transform(*vMat, w.Row(3), c.origin);
  }
  contribVect* L = space->links;
  if (space->spaces == 2) {
    fxVect3 d;
    ScreenDirection(L[0].origin, L[1].origin, d);
    for (INT32 i = 0; i < 3; ++i) {
      L[0].pos[i] = -auContribSpaceSize * d[i];
      L[1].pos[i] = auContribSpaceSize * d[i];
      // The midpoint stands for equal weights: a second weight of 0.75 puts the point 12.5 towards
      // L[1]. The factor 50 here and the 0.02 in SetVertContribSpace undo each other only if
      // auContribSpaceSize is 25, so the three must change together.
      space->pos[i] = d[i] * Clamp25((L[1].contrib - 0.5f) * 50.0f);
    }
  } else if (space->spaces == 3) {
    fxVect3 mid, d;
    for (INT32 i = 0; i < 3; ++i) mid[i] = (L[1].origin[i] + L[2].origin[i]) * 0.5f;
    ScreenDirection(L[0].origin, mid, d);
    fxVect3 a, b;
    for (INT32 i = 0; i < 3; ++i) L[0].pos[i] = auContribSpaceSize * d[i];
    Turn120(L[0].pos, a);
    Turn120(a, b);
    fxVect3 x;
    for (INT32 i = 0; i < 3; ++i) x[i] = space->origin[i] + a[i];
    const BOOL nearer1 = Dist2(x, L[1].origin) <= Dist2(x, L[2].origin);
    for (INT32 i = 0; i < 3; ++i) {
      L[1].pos[i] = nearer1 ? b[i] : a[i];
      L[2].pos[i] = nearer1 ? a[i] : b[i];
    }
    // The point is found in two steps: along the side from L[0] to L[1] by their shares, then from
    // there towards L[2] by its weight. Weights 0.2, 0.3 and 0.5 give a ratio of 0.6 and then a
    // move half way. If the first two have next to no weight the ratio is taken as 0 to avoid the
    // division.
    const REAL s01 = L[0].contrib + L[1].contrib;
    const REAL ratio = s01 > 0.00001f ? L[1].contrib / s01 : 0;
    for (INT32 i = 0; i < 3; ++i) {
      const REAL side = L[0].pos[i] + ratio * (L[1].pos[i] - L[0].pos[i]);
      space->pos[i] = side + L[2].contrib * (L[2].pos[i] - side);
    }
  }
}

void WriteSpace(INT32 v, const contribSpace* space) {
  for (INT32 k = 0; k < space->spaces; ++k) {
    auLink* l = space->links[k].obj;
    Link* engine = l ? l->GetMdLink() : nullptr;
    // The entry index was taken when the space was read, so it is checked against the link's
    // present count; an entry out of range is passed over.
    if (!engine || space->links[k].part < 0 || space->links[k].part >= engine->FractNum()) continue;
    engine->FractSetElem(space->links[k].part, mdFracVert{space->links[k].contrib, 3 * v});
    l->Ops()->SendUpdate(l, auUpdLinkWeight, 0);
  }
}

// Weights from the tool's point. Two links lying on one screen point give
// the tool no side to measure along: the weights are left as they are.
void SetVertContribSpace(auPoly* self, INT32 v, const contribSpace* in) {
  contribSpace space = *in;
  contribVect* L = space.links;
  if (space.spaces == 2) {
    if (Dist2(L[0].pos, L[1].pos) <= 1e-6f) return;
    fxVect3 d;
    fxVectSub(3, space.pos, L[0].pos, d);
    // Distance from the first handle over the full length: with handles at -25 and 25 and the
    // point at 12.5, 37.5 x 0.02 gives 0.75, leaving 0.25 for L[0].
    L[1].contrib = fxVect3Magnitude(d) * 0.02f;
    L[0].contrib = 1 - L[1].contrib;
  } else if (space.spaces == 3) {
    // A point on the third handle gives no line to follow to the opposite side, so the weights
    // stay as they are in that case too.
    if (Dist2(L[0].pos, L[1].pos) <= 1e-6f || Dist2(L[2].pos, space.pos) <= 1e-6f) return;
    // The line from L2.pos through pos against the side L0.pos - L1.pos.
    const REAL px = L[2].pos[0], py = L[2].pos[1];
    const REAL rx = space.pos[0] - px, ry = space.pos[1] - py;
    const REAL qx = L[0].pos[0], qy = L[0].pos[1];
    const REAL sx = L[1].pos[0] - qx, sy = L[1].pos[1] - qy;
    const REAL denom = rx * sy - ry * sx;
    if (std::fabs(denom) <= 1e-9f) return;
    // t is counted in lengths of the step from L[2] to the point. A denominator near 0 means that
    // line runs parallel to the side and never meets it, which is why it is turned away first.
    const REAL t = ((qx - px) * sy - (qy - py) * sx) / denom;
    const fxVect3 I = {px + t * rx, py + t * ry, 0};
    const REAL toTip = Dist2(I, L[2].pos);
    if (!(toTip > 1e-6f)) return;
    L[2].contrib = std::min(1.0f, Dist2(I, space.pos) / toTip);
    const REAL g = 1 - L[2].contrib;
    L[1].contrib = std::min(g, g * Dist2(I, L[0].pos) / Dist2(L[1].pos, L[0].pos));
    L[0].contrib = g - L[1].contrib;
  } else {
    return;
  }
  (void)self;  // the weights live in the links
  WriteSpace(v, &space);
}

void DeltaMoveVertContrib(auPoly* self, INT32 v, const fxVect3* delta) {
  contribSpace space;
  self->MeshOps()->GetVertContribSpace(self, v, &space, &fxIdentityMat4);
  for (INT32 i = 0; i < 3; ++i) space.pos[i] += (*delta)[i];
  // The point is held within a circle through the handles, so with two links it can be at most a
  // full length from the first one and the weight stays at or below 1. With a size of 25, a point
  // at 30, 40 is drawn back to 15, 20.
  const REAL len = fxVect3Magnitude(space.pos);
  if (len > auContribSpaceSize)
    for (REAL& c : space.pos) c *= auContribSpaceSize / len;
  self->MeshOps()->SetVertContribSpace(self, v, &space);
}

void Line(rnRender* render, const fxVect3 o, const REAL* a, const REAL* b) {
  rnLine line{{o[0] + a[0], o[1] + a[1], o[2] + a[2]}, {o[0] + b[0], o[1] + b[1], o[2] + b[2]}};
  render->Ops()->RenderLine(render, &line);
}

void DisplayVertContrib(auPoly* self, INT32 v, const fxMat4* vMat, rnRender* render) {
  if (!render) return;
  static const ctColor kToolColor = {32, 32, 255, 0};
  ctColor old{};
  // The colour in use is saved here and put back by the last call, so any new way out of this
  // function has to restore it too.
  render->Ops()->SetLineColor(render, &kToolColor, &old);
  contribSpace space;
  self->MeshOps()->GetVertContribSpace(self, v, &space, vMat);
  const contribVect* L = space.links;
  auto mark = [&](const REAL* at, REAL size) {
    const fxVect3 a = {at[0] - size, at[1], at[2]}, b = {at[0] + size, at[1], at[2]};
    const fxVect3 c = {at[0], at[1] - size, at[2]}, d = {at[0], at[1] + size, at[2]};
    Line(render, space.origin, a, b);
    Line(render, space.origin, c, d);
  };
  if (space.spaces == 2) {
    Line(render, space.origin, L[0].pos, L[1].pos);
    for (INT32 k = 0; k < 2; ++k) {
      Geometry* g = L[k].obj ? L[k].obj->GetMdGeom() : nullptr;
      ctColor wire = g ? g->wireColor : kToolColor;
      ctColor ignored{};
      render->Ops()->SetLineColor(render, &wire, &ignored);
      mark(L[k].pos, 10.0f);
    }
    // The handles were drawn in their links' wire colours; the mark for the weights is drawn in
    // the tool's colour again.
    render->Ops()->SetLineColor(render, &kToolColor, nullptr);
    mark(space.pos, 2.0f);
  } else if (space.spaces == 3) {
    Line(render, space.origin, L[0].pos, L[1].pos);
    Line(render, space.origin, L[1].pos, L[2].pos);
    Line(render, space.origin, L[2].pos, L[0].pos);
    mark(space.pos, 2.0f);
  }
  render->Ops()->SetLineColor(render, &old, nullptr);
}

}  // namespace poly_bones

// Hands out at most capacity entries, largest index first. The count is the number written, not
// the number found, so a count equal to capacity may mean that more exist.
void auPolyVertLinks(auPolyBase* self, INT32 v, auVertLink* out, INT32* count, INT32 capacity) {
  const std::vector<auVertLink> links = poly_bones::VertLinks(self, v);
  INT32 n = 0;
  for (const auVertLink& e : links)
    if (n < capacity) out[n++] = e;
  *count = n;
}

void auPolyBaseBoneSlots(auPolyBaseMethods& t) {
  namespace pb = poly_bones;
  // The earlier functions must be saved before the lines below overwrite their slots. Run this
  // once, on a table whose base functions are already in place.
  pb::g_base = pb::BaseOps{t.GetWorldVertInfo, t.GetRelVertInfo, t.BuildAbsVertArray, t.ComputeBounds};
  t.GetWorldVertInfo = pb::GetWorldVertInfo;
  t.GetRelVertInfo = pb::GetRelVertInfo;
  t.BuildAbsVertArray = pb::BuildAbsVertArray;
  t.ComputeBounds = pb::ComputeBounds;
  t.UISubtractLinkVerts = pb::UISubtractLinkVerts;
  t.UISubtractProxyLinkVerts = pb::UISubtractProxyLinkVerts;
  t.HFindLinkVertOffset = pb::HFindLinkVertOffset;
  t.UINormalizeLinkVerts = pb::UINormalizeLinkVerts;
  t.AttachBones = pb::AttachBones;
  t.DisposeMdProxy = pb::DisposeMdProxy;
  t.CalcLinkContributions = pb::CalcLinkContributions;
  t.SetVertContributions = pb::SetVertContributions;
  t.UIClearLinkVerts = pb::UIClearLinkVerts;
  t.NormalizeLinkVerts = pb::NormalizeLinkVerts;
  t.UICreateMdProxy = pb::UICreateMdProxy;
}

void auPolyContribSlots(auPolyMethods& t) {
  namespace pb = poly_bones;
  t.DeltaMoveVertContrib = pb::DeltaMoveVertContrib;
  t.SetVertContribSpace = pb::SetVertContribSpace;
  t.GetVertContribSpace = pb::GetVertContribSpace;
  t.DisplayVertContrib = pb::DisplayVertContrib;
}
