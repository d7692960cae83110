// The winged-edge mesh unit: its table and descriptor, the storage
// operations on level 0 of the engine Wing, the removals that take their
// dependants first, the selection messages, the render style and texture
// filter, the edit levels, edge highlighting, the ray tests and the
// promotion of the first subdivision level.
#include "frame/auWing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/math/fxGeomTest.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/Wing.h"
#include "core/text/trStruct.h"
#include "frame/auLink.h"
#include "frame/auMaterial.h"
#include "frame/auModel.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace wing_unit {

// The update reason that HandleMessage sends once it has carried out one of this unit's own
// messages.
constexpr INT32 kUpdGeometry = 3;

// The messages HandleMessage tells apart, except kMsgClear, which ClearParts sends to the parts it
// lists.
enum : INT32 {
  kMsgClear = 1,
  kMsgRenderStyle = 10,
  kMsgGrowVerts = 53,
  kMsgShrinkVerts = 54,
  kMsgGrowFaces = 55,
  kMsgShrinkFaces = 56,
  kMsgGrowEdges = 57,
  kMsgShrinkEdges = 58,
  kMsgToVerts = 59,
  kMsgToFaces = 60,
  kMsgToEdges = 62,
  kMsgTexFilter = 63,
};

// The parent's table, called directly: going through the unit's own table from a replaced
// operation would land in that same operation again.
const auPolyBaseMethods* Base() { return auPolyBase::Methods(); }

Wing* EngineOf(auPolyBase* self) { return static_cast<auWing*>(self)->GetMdWing(); }

// The unit's proxy as a link, or null when there is no proxy or it is of another kind; AddVert and
// RemoveVert tell only a link about renumbered vertices.
auLink* ProxyLink(auPolyBase* self) {
  frObject* p = self->itsMdProxy.get();
  return auLink::IsLink(p) ? static_cast<auLink*>(p) : nullptr;
}

// The field is emptied before the release, so it never points at an array that is already going
// away.
void ReleaseField(ptr32<uArray>& field) {
  if (uArray* a = field) {
    field = nullptr;
    a->vtbl->Release(a);
  }
}

// --- Rings

// One corner of a face ring: the edge, the side of it the face lies on.
struct RingCorner {
  // Index of the edge in level 0.
  INT32 edge;
  // 0 or 1; it picks both the end the corner starts at (StartVert) and the edge's texture record
  // for that corner.
  INT32 side;
};

// The ring of level-0 face f, at most auWingMaxFaceCorners corners; FALSE
// when the ring is longer or meets an edge twice (the corners up to there
// are kept).
BOOL FaceRing(Wing* w, INT32 f, std::vector<RingCorner>* out) {
  out->clear();
  // A missing mesh or a face out of range answers TRUE with an empty ring, so callers that need
  // corners must test for emptiness and not only for FALSE.
  if (!w || f < 0 || f >= w->NumFaces(0)) return TRUE;
  mdWEdge* edges = w->Edges(0);
  const INT32 ne = w->NumEdges(0);
  WINGDEX ref[2];
  for (mdWEdge* e = Wing::GetFirstFaceEdge(edges, w->Faces(0) + f, ref); e;
       e = Wing::GetNextFaceEdge(edges, ref)) {
    // A ring reference packs the edge index above its lowest bit and the side in that bit:
    // reference 13 is edge 6, side 1.
    const INT32 index = ref[1] >> 1;
    // The walk takes its next step from the edge it stands on, so an index past the edge array has
    // to end it here.
    if (index >= ne) return FALSE;
    for (const RingCorner& c : *out)
      if (c.edge == index) return FALSE;
    if (static_cast<INT32>(out->size()) >= auWingMaxFaceCorners) return FALSE;
    out->push_back({index, ref[1] & 1});
  }
  return TRUE;
}

// The vertex at which side s of an edge starts.
INT32 StartVert(const mdWEdge& e, INT32 side) { return side ? e.vert1 : e.vert0; }

// The edges at level-0 vertex v (each once).
std::vector<INT32> VertEdges(Wing* w, INT32 v) {
  std::vector<INT32> out;
  if (!w || v < 0 || v >= w->NumVerts(0)) return out;
  mdWEdge* edges = w->Edges(0);
  const INT32 ne = w->NumEdges(0);
  WINGDEX ref[2];
  INT32 steps = 0;
  // A damaged ring might never come back to its start, so the walk gives up after two steps for
  // each edge of the mesh. The edges found up to then are still answered.
  for (mdWEdge* e = Wing::GetFirstVertEdge(edges, w->Verts(0) + v, ref); e && ++steps <= 2 * ne;
       e = Wing::GetNextVertEdge(edges, ref)) {
    const INT32 index = ref[1] >> 1;
    if (index >= ne) break;
    if (std::find(out.begin(), out.end(), index) == out.end()) out.push_back(index);
  }
  return out;
}

// Boundary edges (a face on one side only) and their vertices get the
// boundary weight; an edge or vertex that held it and is no longer on the
// boundary goes back to 0. Other crease weights stay.
void MarkBoundaryEdges(Wing* w) {
  const INT32 ne = w->NumEdges(0), nv = w->NumVerts(0);
  mdWEdge* edges = w->Edges(0);
  mdWVert* verts = w->Verts(0);
  std::vector<bool> onBoundary(nv, false);
  for (INT32 i = 0; i < ne; ++i) {
    mdWEdge& e = edges[i];
    const bool boundary = e.face0 == kWingNone || e.face1 == kWingNone;
    if (boundary) {
      e.weight = kWingBoundaryWeight;
      if (e.vert0 < nv) onBoundary[e.vert0] = true;
      if (e.vert1 < nv) onBoundary[e.vert1] = true;
    } else if (e.weight == kWingBoundaryWeight) {
      e.weight = 0;
    }
  }
  // Vertices wait until all edges have been seen, because one boundary edge is enough to put a
  // vertex on the boundary whatever its other edges are.
  for (INT32 v = 0; v < nv; ++v) {
    if (onBoundary[v])
      verts[v].weight = kWingBoundaryWeight;
    else if (verts[v].weight == kWingBoundaryWeight)
      verts[v].weight = 0;
  }
}

// --- Lifecycle

// The class runs auPolyBase's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auWing*>(handle);
  // Goes through the slot and not the field, so a table that replaces SetEditLevel sees the first
  // level too.
  self->PolyOps()->SetEditLevel(self, geoObjectEdit);
}

// A fresh copy starts at object editing whatever level the source was on. The field is set
// directly, so no subdivision levels are switched; a result that is the source itself keeps its
// level.
spHandle* Copy(spHandle* handle, CopyArgs* args) {
  spHandle* made = Base()->Copy(handle, args);
  if (made && made != handle) static_cast<auWing*>(made)->editLevel = geoObjectEdit;
  return made;
}

// The geometry record. A face whose ring is longer than a polygon record or
// meets an edge twice would be walked without end by the editing
// operations: such a file raises 12, naming the unit.
INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auWing*>(object);
  const INT32 result = Base()->Read(object, args);
  Wing* w = self->GetMdWing();
  std::vector<RingCorner> ring;
  for (INT32 f = 0; w && f < w->NumFaces(0); ++f) {
    // The first bad face ends the check: its unit's name becomes the error message and the file
    // position goes with the error.
    if (FaceRing(w, f, &ring)) continue;
    CHAR name[kIdentSize] = "";
    self->Ops()->GetName(self, name);
    exSetErrorMessage(name);
    trStruct* in = args->theFile;
    const exWhere where{in->vtbl->GetLine(in), in->fileName};
    exThrow(exErrFileCorrupt, &where);
    return result;
  }
  return result;
}

// Only level 0 is stored.
INT32 Write(frObject* object, WriteArgs* args) {
  auto* self = static_cast<auWing*>(object);
  // Dropping the built levels first also cuts the texture records made for them, so the base
  // writes the control mesh alone.
  self->WingOps()->ForceRebuild(self);
  return Base()->Write(object, args);
}

// --- Accessors

INT32 GetRenderStyle(auGeometry* g) {
  Wing* w = EngineOf(static_cast<auPolyBase*>(g));
  return w ? w->renderStyle : 0;
}
void SetRenderStyle(auGeometry* g, INT32 style) {
  if (Wing* w = EngineOf(static_cast<auPolyBase*>(g))) w->renderStyle = static_cast<INT8>(style);
}
INT32 GetTexFilterType(auGeometry* g) {
  Wing* w = EngineOf(static_cast<auPolyBase*>(g));
  return w ? w->wingFlags : 0;
}
void SetTexFilterType(auGeometry* g, INT32 type) {
  // Replaces the bits above the lowest four and keeps those four: flags 0x23 with type 0x10 become
  // 0x13. GetTexFilterType answers the whole word, the low four bits included.
  if (Wing* w = EngineOf(static_cast<auPolyBase*>(g)))
    w->wingFlags = static_cast<INT16>((w->wingFlags & 0xF) | type);
}
INT32 GetCull(auPolyBase* self) {
  Wing* w = EngineOf(self);
  return w ? w->cull : 0;
}
void SetCull(auPolyBase* self, INT32 cull) {
  if (Wing* w = EngineOf(self)) w->cull = static_cast<INT16>(cull);
}
// Counts the position values, not the level-0 vertex records; the bounds checks elsewhere that
// index the values use this same count.
INT32 GetNumVerts(auPolyBase* self) {
  Wing* w = EngineOf(self);
  return w ? w->NumVertValues() : 0;
}
uArray* GetRelVertArray(auPolyBase* self) {
  Wing* w = EngineOf(self);
  return w ? w->wingVertValues.get() : nullptr;
}
// Only stores the pointer: the array held before is not released here, so the caller has to look
// after it.
void SetRelVertArray(auPolyBase* self, uArray* verts) {
  if (Wing* w = EngineOf(self)) w->wingVertValues = verts;
}
INT32 GetNumPolys(auPolyBase* self) {
  Wing* w = EngineOf(self);
  return w ? w->NumFaces(0) : 0;
}
INT32 GetNumEdges(auWing* self) {
  Wing* w = self->GetMdWing();
  return w ? w->NumEdges(0) : 0;
}
// Moved vertices change no topology, so the built levels may stay and only the bounds are computed
// again.
void UpdateVertChange(auPolyBase* self) { self->GeoOps()->ComputeBounds(self); }

// Rebuilds the corner list from the face's ring, since a face keeps no vertex list of its own.
// Only info->index is read; the rest is reset, so a missing engine mesh or a face out of range
// leaves a record with no corners.
void GetPolyInfo(auPolyBase* self, polyInfo* info) {
  const INT32 index = info->index;
  *info = polyInfo{};
  info->index = index;
  Wing* w = EngineOf(self);
  if (!w) return;
  std::vector<RingCorner> ring;
  FaceRing(w, index, &ring);
  const mdWEdge* edges = w->Edges(0);
  const mdWSTNorm* sts = w->STNormRecs();
  const INT32 nSt = w->NumSTNorms();
  for (const RingCorner& c : ring) {
    const mdWEdge& e = edges[c.edge];
    const INT32 n = info->nVerts++;
    info->vertInd[n] = StartVert(e, c.side);
    const INT32 st = e.stNorms[c.side];
    // The engine's mark for no texture record becomes -1, which is what AddPoly takes as a request
    // to make one.
    info->stInd[n] = st == kWingNone ? -1 : st;
    // A corner without a valid record keeps the reset coordinates.
    if (st < nSt) {
      info->interps[n][0] = sts[st].st[0];
      info->interps[n][1] = sts[st].st[1];
    }
  }
}

// The corner is found through info->stInd, so info must come from GetPolyInfo with the mesh
// unchanged since. Corners that share a record all move together. A corner without a record is
// ignored.
void SetSTCoord(auPolyBase* self, const polyInfo* info, INT32 corner, const fxPair* st) {
  Wing* w = EngineOf(self);
  if (!w || corner < 0 || corner >= auMaxPolyCorners) return;
  const INT32 i = info->stInd[corner];
  if (i < 0 || i >= w->NumSTNorms()) return;
  w->STNormRecs()[i].st[0] = (*st)[0];
  w->STNormRecs()[i].st[1] = (*st)[1];
}

void GetSTCoord(auPolyBase* self, const polyInfo* info, INT32 corner, fxPair* st) {
  Wing* w = EngineOf(self);
  if (!w || corner < 0 || corner >= auMaxPolyCorners) return;
  const INT32 i = info->stInd[corner];
  if (i < 0 || i >= w->NumSTNorms()) return;
  (*st)[0] = w->STNormRecs()[i].st[0];
  (*st)[1] = w->STNormRecs()[i].st[1];
}

// An index out of range leaves info as it was, so callers should start from a cleared record.
void GetEdgeInfo(auPolyBase* self, edgeInfo* info) {
  Wing* w = EngineOf(self);
  if (!w || info->index < 0 || info->index >= w->NumEdges(0)) return;
  const mdWEdge& e = w->Edges(0)[info->index];
  // Weights are stored in thousandths: 500 reads as 0.5.
  info->weight = static_cast<REAL>(e.weight) * 0.001f;
  info->EdgeVertInds[0] = e.vert0;
  info->EdgeVertInds[1] = e.vert1;
  info->EdgeStInds[0] = e.stNorms[0] == kWingNone ? -1 : e.stNorms[0];
  info->EdgeStInds[1] = e.stNorms[1] == kWingNone ? -1 : e.stNorms[1];
}

// Only the weight is written; the ends and texture records in info are ignored, as changing them
// would mean relinking rings.
void SetEdgeInfo(auPolyBase* self, const edgeInfo* info) {
  Wing* w = EngineOf(self);
  if (!w || info->index < 0 || info->index >= w->NumEdges(0)) return;
  w->Edges(0)[info->index].weight = Wing::REALToWeight(info->weight);
}

// --- Level 0 storage

void ForceRebuild(auWing* self) {
  Wing* w = self->GetMdWing();
  if (!w || w->allocLodDepth <= 1) return;
  for (INT32 l = 1; l < w->allocLodDepth && l < kWingMaxLod; ++l) Wing::ReleaseLod(w, l);
  w->allocLodDepth = 1;
  // Records from stNormBase up belong to the built levels: with a base of 24 and 90 records, 66
  // go. Code that adds a level-0 record must therefore raise the base, or the next rebuild would
  // cut it off.
  if (uArray* sts = w->STNorms; sts && sts->GetNumElements() > w->stNormBase)
    sts->Ops()->Truncate(sts, w->stNormBase);
}

// Goes through the slot, so a replaced ForceRebuild also serves the storage operations.
void Rebuild(auPolyBase* self) {
  static_cast<auWing*>(self)->WingOps()->ForceRebuild(static_cast<auWing*>(self));
}

// Appends the face, then links it edge by edge, corner i running to corner i + 1 and the last back
// to the first. Texture indices made on the way are written back into info, and info->index ends
// as the face's final index.
void AddPoly(auPolyBase* self, polyInfo* info) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w || info->nVerts < 1 || info->nVerts > auMaxPolyCorners) return;
  const INT32 n = w->NumFaces(0);
  if (!Wing::AddFace(w, 0)) return;
  for (INT32 i = 0; i < info->nVerts; ++i) {
    if (info->stInd[i] < 0) {
      const REAL zero[2] = {0, 0};
      info->stInd[i] = Wing::AddSTNorm(w, zero);
      // Raising the base makes the new record part of level 0, so ForceRebuild keeps it.
      w->stNormBase = w->NumSTNorms();
    }
    Wing::AddFaceEdge(w, 0, w->Faces(0) + n, info->stInd[i], info->vertInd[i],
                      info->vertInd[(i + 1) % info->nVerts], 0);
  }
  if (info->index == n || info->index < 1 || info->index > n)
    info->index = n;
  else
    Wing::SwapFaces(w, n, info->index);
  MarkBoundaryEdges(w);
}

void RemovePoly(auPolyBase* self, polyInfo* info) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w) return;
  // Fills info before the ring is gone, so the caller can hand the same record to AddPoly to put
  // the face back.
  self->PolyOps()->GetPolyInfo(self, info);
  Wing::RemoveFace(w, info->index);
  MarkBoundaryEdges(w);
}

// Keeps the splay positions in step when two vertices trade indices. It does nothing without a
// splay array, for an index outside it, or when its elements are not three-component vectors.
void SwapSplay(auPolyBase* self, INT32 a, INT32 b) {
  uArray* splay = self->hSplayVerts;
  if (!splay || a == b || a < 0 || b < 0 || a >= splay->GetNumElements() || b >= splay->GetNumElements() ||
      splay->GetElemSize() != static_cast<INT16>(sizeof(fxVect3)))
    return;
  auto* pa = static_cast<REAL*>(uArray::GetElemPtr(splay, a));
  auto* pb = static_cast<REAL*>(uArray::GetElemPtr(splay, b));
  for (INT32 i = 0; i < 3; ++i) std::swap(pa[i], pb[i]);
}

// The vertex is appended and then swapped to the wanted index, with everything kept per vertex
// following: the splay position, the proxy link's entries and the engine records. If the engine
// can't add one, info and the splay array stay as they were.
void AddVert(auPolyBase* self, vertInfo* info) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w) return;
  const INT32 a = Wing::AddVert(w, 0, info->point, 0);
  if (a < 0) return;
  // AddOne answers the array to use from now on, so the field has to take its result.
  if (uArray* splay = self->hSplayVerts) self->hSplayVerts = uArray::AddOne(splay, info->interp, nullptr);
  if (info->index < -1) info->index = -1;
  if (info->index < 0 || info->index >= a) {
    info->index = a;
  } else {
    // The link counts three entries to a vertex: putting new vertex 8 at index 3 swaps the entries
    // starting at 9 and 24.
    if (auLink* proxy = ProxyLink(self)) proxy->LinkOps()->AdjustSwap(proxy, info->index * 3, a * 3);
    Wing::SwapVerts(w, a, info->index);
    SwapSplay(self, a, info->index);
  }
  // Comes after the swap, when info->index names the new vertex; earlier it would overwrite the
  // vertex that held the index.
  self->PolyOps()->SetVertInfo(self, info);
}

// The reverse of AddVert: the last vertex takes over the freed index. Info is filled first, while
// the vertex still has its values, so that it can be used to add the vertex again.
void RemoveVert(auPolyBase* self, vertInfo* info) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w || info->index < 0 || info->index >= w->NumVerts(0)) return;
  self->PolyOps()->GetVertInfo(self, info);
  const INT32 last = w->NumVerts(0) - 1;
  if (info->index < last) {
    // Of 10 vertices with index 4 removed, the last is 9, so the link's entries from 27 and from
    // 12 change places. Removing the last vertex moves nothing and needs no swap.
    if (auLink* proxy = ProxyLink(self)) proxy->LinkOps()->AdjustSwap(proxy, last * 3, info->index * 3);
    SwapSplay(self, last, info->index);
  }
  if (uArray* splay = self->hSplayVerts; splay && splay->GetNumElements() > last)
    splay->Ops()->Truncate(splay, last);
  // Each removal takes the edge off the vertex's ring.
  for (INT32 guard = w->NumEdges(0); guard >= 0; --guard) {
    // Read again on each turn, because removing an edge relinks the ring and may renumber edges.
    // The guard allows one turn more than there are edges, so a damaged ring can't hold the loop.
    const WINGDEX first = w->Verts(0)[info->index].firstVedge;
    if (first == kWingNone || (first >> 1) >= w->NumEdges(0)) break;
    Wing::RemoveEdge(w, first >> 1);
  }
  Wing::RemoveVert(w, info->index);
  self->GeoOps()->ComputeBounds(self);
}

// The edge is appended and swapped into place like a vertex; if the engine refuses it, info keeps
// its index.
void AddEdge(auPolyBase* self, edgeInfo* info) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w) return;
  const INT32 a = w->NumEdges(0);
  if (!Wing::AddEdge(w, 0, info->EdgeVertInds[0], info->EdgeVertInds[1], Wing::REALToWeight(info->weight)))
    return;
  if (info->index < 0 || info->index >= a)
    info->index = a;
  else
    Wing::SwapEdges(w, a, info->index);
  // By now info->index is the edge's final place, so the weight lands on the new edge and not on
  // the one it displaced.
  self->PolyOps()->SetEdgeInfo(self, info);
}

void RemoveEdge(auPolyBase* self, edgeInfo* info) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w) return;
  // Ends and weight are read while the edge exists, leaving info ready for AddEdge to put it back.
  self->PolyOps()->GetEdgeInfo(self, info);
  Wing::RemoveEdge(w, info->index);
}

INT32 AddSTCoord(auPolyBase* self, const fxPair* st) {
  Rebuild(self);
  Wing* w = EngineOf(self);
  if (!w) return -1;
  const INT32 index = Wing::AddSTNorm(w, *st);
  // The record now counts as level 0's and survives the next ForceRebuild. The answer is its
  // index, or -1 without an engine mesh.
  w->stNormBase = w->NumSTNorms();
  return index;
}

// --- Removals with their dependants

// Clears every listed part of the unit by the clearing message, the highest
// index first.
void ClearParts(auPolyBase* self, INT32 kind, std::vector<INT32> parts) {
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  frSelect list;
  // The list's first node is a head without an entry; each new node is linked behind the last, and
  // readers start at Next().
  frSelect* last = &list;
  for (INT32 p : parts) {
    last = new frSelect(last);
    last->SetEntry(SelectKey{self, kind, p, 0, 0});
  }
  list.SortByField(sfIndex, FALSE);
  list.SendMessage(kMsgClear, nullptr);
  list.Clear();
}

// Clears a vertex or edge together with what hangs on it: a vertex first takes its edges, an edge
// first takes its faces. The group spans the whole chain, so the nested removals belong to one
// edit. Other kinds of part go to the parent.
void UIClearPart(frObject* object, INT32 kind, INT32 part) {
  auto* self = static_cast<auWing*>(object);
  Wing* w = self->GetMdWing();
  if (!w || (kind != kPartVertex && kind != kPartEdge)) {
    Base()->UIClearPart(object, kind, part);
    return;
  }
  frEditGroup group(frObject::EditHistoryOf(self));
  if (kind == kPartVertex) {
    if (part < 0 || part >= w->NumVerts(0)) return;
    // Clearing edges leaves vertex records alone, so part still names the same vertex afterwards.
    ClearParts(self, kPartEdge, VertEdges(w, part));
    if (self->itsMdProxy) self->PolyOps()->UIClearLinkVerts(self, part);
    vertInfo info{part, {}, {}};
    self->PolyOps()->GetVertInfo(self, &info);
    if (auto record = FrameEditRecorder().AddRemoveVert) record(self, &info, FALSE);
    return;
  }
  if (part < 0 || part >= w->NumEdges(0)) return;
  // A copy, since clearing the faces below changes the edge records it would otherwise point into.
  const mdWEdge e = w->Edges(0)[part];
  std::vector<INT32> faces;
  // A boundary edge has a face on one side only, and the empty side is left out.
  for (WINGDEX f : {e.face0, e.face1})
    if (f != kWingNone) faces.push_back(f);
  ClearParts(self, kPartFace, faces);
  // Read only after the faces are gone, so the recorded edge is the bare one that is really
  // removed.
  edgeInfo info{part, {}, {}, 0};
  self->PolyOps()->GetEdgeInfo(self, &info);
  if (auto record = FrameEditRecorder().AddRemoveEdge) record(self, &info, FALSE);
}

// --- Selection messages

frSelect* ModelSelection(auWing* self) {
  auModel* model = self->GeoOps()->GetModel(self);
  return model ? auModel::GetSelectList(model) : nullptr;
}

// This unit's entries of a kind in the list.
std::vector<INT32> Entries(auWing* self, frSelect* list, INT32 kind) {
  std::vector<INT32> out;
  for (frSelect* n = list->Next(); n; n = n->Next())
    if (n->entry.object.get() == self && n->entry.kind == kind) out.push_back(n->entry.index);
  return out;
}

BOOL Listed(auWing* self, frSelect* list, INT32 kind, INT32 index) {
  for (frSelect* n = list->Next(); n; n = n->Next())
    if (n->entry.object.get() == self && n->entry.kind == kind && n->entry.index == index) return TRUE;
  return FALSE;
}

std::vector<INT32> FaceEdges(Wing* w, INT32 f) {
  std::vector<RingCorner> ring;
  FaceRing(w, f, &ring);
  std::vector<INT32> out;
  for (const RingCorner& c : ring) out.push_back(c.edge);
  return out;
}

// The engine's mark for no part is skipped, so callers can pass both sides of a boundary edge
// without testing them.
void Add(auWing* self, frSelect* list, INT32 kind, INT32 index) {
  if (index >= 0 && index != kWingNone) list->Select(self, kind, index, kSelectAdd);
}
void Remove(auWing* self, frSelect* list, INT32 kind, INT32 index) {
  if (index >= 0 && index != kWingNone) list->Select(self, kind, index, kSelectRemove);
}

// Edges reached once by the walk of the selected parts lie at the
// selection's rim: both their ends (vertices) or both their sides (faces)
// leave the list.
void ShrinkRim(auWing* self, Wing* w, frSelect* list, INT32 kind) {
  std::vector<INT32> reached;
  for (INT32 part : Entries(self, list, kind)) {
    const std::vector<INT32> edges = kind == kPartVertex ? VertEdges(w, part) : FaceEdges(w, part);
    reached.insert(reached.end(), edges.begin(), edges.end());
  }
  const INT32 ne = w->NumEdges(0);
  for (INT32 e : reached) {
    // The counts come from the list as it was at the start, so removals made in this loop don't
    // move the rim inwards.
    if (std::count(reached.begin(), reached.end(), e) != 1 || e >= ne) continue;
    const mdWEdge edge = w->Edges(0)[e];
    if (kind == kPartVertex) {
      Remove(self, list, kPartVertex, edge.vert0);
      Remove(self, list, kPartVertex, edge.vert1);
    } else {
      Remove(self, list, kPartFace, edge.face0);
      Remove(self, list, kPartFace, edge.face1);
    }
  }
}

// Answers TRUE when the message was handled.
BOOL SelectionMessage(auWing* self, INT32 message, INT32 kind, INT32 part, frSelect* list) {
  Wing* w = self->GetMdWing();
  if (!w || !list) return FALSE;
  const INT32 nv = w->NumVerts(0), ne = w->NumEdges(0), nf = w->NumFaces(0);
  // Conversions take the source part out of the model's selection, while the parts it turns into
  // go into the message's list.
  auto unselect = [&] {
    if (frSelect* model = ModelSelection(self)) model->Select(self, kind, part, kSelectRemove);
  };
  switch (message) {
    case kMsgGrowVerts:
      if (kind != kPartVertex || part < 0 || part >= nv) return FALSE;
      for (INT32 e : VertEdges(w, part)) {
        const mdWEdge& edge = w->Edges(0)[e];
        // The end that is not the part itself is its neighbour.
        Add(self, list, kPartVertex, edge.vert0 == part ? edge.vert1 : edge.vert0);
      }
      return TRUE;
    case kMsgShrinkVerts:
      ShrinkRim(self, w, list, kPartVertex);
      return TRUE;
    case kMsgGrowFaces:
      if (kind != kPartFace || part < 0 || part >= nf) return FALSE;
      for (INT32 e : FaceEdges(w, part)) {
        const mdWEdge& edge = w->Edges(0)[e];
        Add(self, list, kPartFace, edge.face0 == part ? edge.face1 : edge.face0);
      }
      return TRUE;
    case kMsgShrinkFaces:
      ShrinkRim(self, w, list, kPartFace);
      return TRUE;
    case kMsgGrowEdges:
      if (kind != kPartEdge || part < 0 || part >= ne) return FALSE;
      for (WINGDEX v : {w->Edges(0)[part].vert0, w->Edges(0)[part].vert1})
        for (INT32 e : VertEdges(w, v)) Add(self, list, kPartEdge, e);
      return TRUE;
    case kMsgShrinkEdges: {
      // Edges to drop are gathered first and removed after the test. In a selected chain of five
      // edges only the two ends touch an unselected one; removing at once would make the second
      // edge an end in turn and empty the whole chain.
      std::vector<INT32> drop;
      for (INT32 e : Entries(self, list, kPartEdge)) {
        if (e < 0 || e >= ne) continue;
        for (WINGDEX v : {w->Edges(0)[e].vert0, w->Edges(0)[e].vert1})
          for (INT32 other : VertEdges(w, v))
            if (!Listed(self, list, kPartEdge, other)) drop.push_back(e);
      }
      for (INT32 e : drop) Remove(self, list, kPartEdge, e);
      return TRUE;
    }
    case kMsgToVerts:
      if (kind == kPartEdge && part >= 0 && part < ne) {
        unselect();
        Add(self, list, kPartVertex, w->Edges(0)[part].vert0);
        Add(self, list, kPartVertex, w->Edges(0)[part].vert1);
        return TRUE;
      }
      if (kind == kPartFace && part >= 0 && part < nf) {
        unselect();
        // Neighbouring edges of a face share a vertex, so each corner is offered to the list
        // twice.
        for (INT32 e : FaceEdges(w, part)) {
          Add(self, list, kPartVertex, w->Edges(0)[e].vert0);
          Add(self, list, kPartVertex, w->Edges(0)[e].vert1);
        }
        return TRUE;
      }
      return FALSE;
    case kMsgToFaces:
      if (kind == kPartEdge && part >= 0 && part < ne) {
        unselect();
        Add(self, list, kPartFace, w->Edges(0)[part].face0);
        Add(self, list, kPartFace, w->Edges(0)[part].face1);
        return TRUE;
      }
      if (kind == kPartVertex && part >= 0 && part < nv) {
        unselect();
        for (INT32 e : VertEdges(w, part)) {
          // At a boundary edge one of the two sides is empty, which Add passes over.
          Add(self, list, kPartFace, w->Edges(0)[e].face0);
          Add(self, list, kPartFace, w->Edges(0)[e].face1);
        }
        return TRUE;
      }
      return FALSE;
    case kMsgToEdges:
      if (kind == kPartVertex && part >= 0 && part < nv) {
        unselect();
        for (INT32 e : VertEdges(w, part)) Add(self, list, kPartEdge, e);
        return TRUE;
      }
      if (kind == kPartFace && part >= 0 && part < nf) {
        unselect();
        for (INT32 e : FaceEdges(w, part)) Add(self, list, kPartEdge, e);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT32 FirstWord(const void* data) { return data ? *static_cast<const INT32*>(data) : 0; }

// Messages handled here end with a geometry update; a missing value or an unsuitable part returns
// before it, so nothing is announced when nothing was done. Unknown messages go to the parent,
// which sends whatever it needs itself.
INT32 HandleMessage(frObject* object, INT32 message, INT32 kind, INT32 part, void* data) {
  auto* self = static_cast<auWing*>(object);
  switch (message) {
    case kMsgRenderStyle:
      if (!data) return 0;
      self->WingOps()->UISetRenderStyle(self, FirstWord(data));
      break;
    case kMsgTexFilter:
      if (!data) return 0;
      self->WingOps()->UISetTexFilterType(self, FirstWord(data));
      break;
    case kMsgGrowVerts:
    case kMsgShrinkVerts:
    case kMsgGrowFaces:
    case kMsgShrinkFaces:
    case kMsgGrowEdges:
    case kMsgShrinkEdges:
    case kMsgToVerts:
    case kMsgToFaces:
    case kMsgToEdges:
      if (!SelectionMessage(self, message, kind, part, static_cast<frSelect*>(data))) return 0;
      break;
    default:
      return Base()->HandleMessage(object, message, kind, part, data);
  }
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
  return 0;
}

// --- Render style and texture filter

void UISetRenderStyle(auWing* self, INT32 style) {
  frEditGroup group(frObject::EditHistoryOf(self));
  const INT32 mode = style & mdMAT_RENDER_MASK;
  // Modes 1 to 4 need a material to draw with, so a unit without one is given a new one under its
  // own name, in the same edit group as the style.
  if (mode >= 1 && mode <= 4 && !self->GeoOps()->GetMaterial(self)) {
    CHAR name[kIdentSize] = "";
    self->Ops()->GetName(self, name);
    constexpr INT32 kNewMapShift = 6;  // 64 pixels a side
    auMaterial* material = auMaterial::UINewMaterial(PoolOf(self), name, kNewMapShift, kNewMapShift);
    if (auto change = FrameEditRecorder().MaterialChange; material && change) change(self, material);
  }
  const INT32 current = self->GeoOps()->GetRenderStyle(self);
  // With render mode 2 set, a style holding only edge bits keeps the 2. Asking for mode 3
  // afterwards keeps those edge bits and replaces the 2.
  const INT32 kept = (style & mdMAT_EDGE_MASK) ? (current & mdMAT_RENDER_MASK) : (current & mdMAT_EDGE_MASK);
  if (auto record = FrameEditRecorder().RenderStyle) record(self, style | kept);
}

void UISetTexFilterType(auWing* self, INT32 type) {
  if (auto record = FrameEditRecorder().TexFilterType) record(self, type);
}

// --- Edit levels

// The splay layout is edited on the control mesh alone: entering level 5
// keeps the wanted depth and detail and builds one level; leaving it puts
// them back and builds the levels again.
void SetEditLevel(auGeometry* geometry, INT32 level) {
  auto* self = static_cast<auWing*>(geometry);
  Wing* w = self->GetMdWing();
  const INT32 old = self->editLevel;
  // Entering the splay level twice must not save again: the depth is already 1 by then, and the
  // depth wanted after leaving would be lost.
  if (w && level != old) {
    if (old == geoSubEditSplay) {
      w->detail = self->lastDetail;
      // The saved depth has to be back before AddToLodDepth, which builds to the depth it finds: a
      // mesh at depth 3 goes to 1 on entry and to 3 again here.
      w->LodDepth = self->lastLOD;
      Wing::AddToLodDepth(w);
    } else if (level == geoSubEditSplay) {
      self->lastDetail = w->detail;
      self->lastLOD = w->LodDepth;
      w->LodDepth = 1;
      Wing::AddToLodDepth(w);
    }
  }
  Base()->SetEditLevel(geometry, level);
}

// --- Highlighting

void RenderSelectPart(auObject* unit, INT32 kind, INT32 part, XformRec* xform) {
  auto* self = static_cast<auWing*>(unit);
  if (kind != kPartEdge) {
    Base()->RenderSelectPart(unit, kind, part, xform);
    return;
  }
  Wing* w = self->GetMdWing();
  if (!w || !xform || !xform->xformWhere || part < 0 || part >= w->NumEdges(0)) return;
  const mdWEdge e = w->Edges(0)[part];
  const INT32 nv = self->PolyOps()->GetNumVerts(self);
  if (e.vert0 >= nv || e.vert1 >= nv) return;
  auto* render = static_cast<rnRender*>(xform->xformRef.get());
  if (!render) return;
  static const ctColor kPreRender = {255, 32, 32, 0}, kRollover = {32, 32, 255, 0};
  const ctColor* colour = xform->xformInfo == infoXForm_PreRender        ? &kPreRender
                          : xform->xformInfo == infoXForm_RolloverRender ? &kRollover
                                                                         : nullptr;
  ctColor old{};
  // The device's former colour is kept and put back after the line, so later drawing is not
  // tinted. For other passes the current colour is used as it is.
  if (colour) render->Ops()->SetLineColor(render, colour, &old);
  const auto* view = static_cast<const fxMat4*>(xform->xformWhere.get());
  vertInfo a{e.vert0, {}, {}}, b{e.vert1, {}, {}};
  self->PolyOps()->GetWorldVertInfo(self, &a);
  self->PolyOps()->GetWorldVertInfo(self, &b);
  rnLine line{};
  fxVect3Transform(*view, a.point, line.pt1);
  fxVect3Transform(*view, b.point, line.pt2);
  render->Ops()->RenderLine(render, &line);
  if (colour) render->Ops()->SetLineColor(render, &old, nullptr);
}

// --- Ray tests

BOOL RayInEdges(auWing* self, const auRay* ray, GeomHit* hit, REAL tolerance) {
  Wing* w = self->GetMdWing();
  const REAL* r = *ray;
  fxVect3 d;
  fxVectSub(3, r + 3, r, d);
  // Written as a negated comparison so that a length that is not a number is refused along with
  // one that is too short.
  if (!w || !(fxVect3Magnitude(d) > 0.00001f)) return FALSE;
  fxVect3Normalize(d, d);
  const REAL unitRay[6] = {r[0], r[1], r[2], d[0], d[1], d[2]};
  const mdValues* values = w->VertValues();
  const INT32 nv = w->NumVertValues();
  BOOL any = FALSE;
  for (INT32 i = 0; i < w->NumEdges(0); ++i) {
    const mdWEdge& e = w->Edges(0)[i];
    if (e.vert0 >= nv || e.vert1 >= nv) continue;
    fxVect3 at;
    if (!fxRayHitSegment(unitRay, values[e.vert0].values, values[e.vert1].values, &hit->depth, tolerance, at))
      continue;
    hit->hitObj = w;
    hit->part = EDGE_PART;
    hit->index = i;
    std::memcpy(hit->hitPos, at, sizeof(fxVect3));
    any = TRUE;
  }
  return any;
}

// Edges first; a face then counts only when it lies more than 10 units in
// front of the nearest edge hit.
BOOL FindHitPoint(auPolyBase* self, const auRay* ray, GeomHit* hit, REAL tolerance) {
  auto* wing = static_cast<auWing*>(self);
  Wing* w = wing->GetMdWing();
  if (!w) return FALSE;
  const BOOL edge = wing->WingOps()->RayInEdges(wing, ray, hit, tolerance);
  // Makes edges easier to pick than the faces around them: after an edge at depth 50 the faces are
  // tested against 40, so a face at 45 loses and one at 35 wins.
  hit->depth -= auWingEdgePreference;
  // The face test reads positions from this buffer, which is only lent the mesh's own values; it
  // is cleared afterwards so nobody takes it for a working buffer.
  w->vertValueBuff0 = w->VertValues();
  const BOOL face = Wing::RayInFaces(w, 0, *ray, &hit->depth, hit);
  w->vertValueBuff0 = nullptr;
  // No face won, so the edge's depth, or the caller's starting depth, is restored.
  if (!face) hit->depth += auWingEdgePreference;
  return edge || face;
}

// Newell's normal of the face's ring, normalised and negated.
void GetFaceNormal(auWing* self, INT32 face, fxVect3* normal) {
  (*normal)[0] = (*normal)[1] = (*normal)[2] = 0;
  Wing* w = self->GetMdWing();
  if (!w) return;
  std::vector<RingCorner> ring;
  FaceRing(w, face, &ring);
  if (ring.empty()) return;
  const mdValues* values = w->VertValues();
  const INT32 nv = w->NumVertValues();
  fxVect3 n = {0, 0, 0};
  // Summing over all sides works for any number of corners and for faces that are not quite flat.
  // The unit square (0,0), (1,0), (1,1), (0,1) at z 0 sums to (0, 0, 2), which ends as (0, 0, -1)
  // after the negation.
  for (size_t i = 0; i < ring.size(); ++i) {
    const mdWEdge& a = w->Edges(0)[ring[i].edge];
    const mdWEdge& b = w->Edges(0)[ring[(i + 1) % ring.size()].edge];
    const INT32 pi = StartVert(a, ring[i].side), qi = StartVert(b, ring[(i + 1) % ring.size()].side);
    // A side with an end outside the values is left out, and the rest still give a direction.
    if (pi >= nv || qi >= nv) continue;
    const REAL* p = values[pi].values;
    const REAL* q = values[qi].values;
    n[0] += (p[1] - q[1]) * (p[2] + q[2]);
    n[1] += (p[2] - q[2]) * (p[0] + q[0]);
    n[2] += (p[0] - q[0]) * (p[1] + q[1]);
  }
  fxVect3Normalize(n, n);
  for (INT32 i = 0; i < 3; ++i) (*normal)[i] = -n[i];
}

// Nothing in the system calls this operation and no change of the mesh is
// defined for it: it finds the level-0 edges whose two faces are flat
// against each other (normals' dot product above 1 - tolerance) and leaves
// the mesh as it is.
void RemoveFlatEdges(auWing* self, REAL tolerance) {
  Wing* w = self->GetMdWing();
  if (!w) return;
  INT32 flat = 0;
  for (INT32 i = 0; i < w->NumEdges(0); ++i) {
    const mdWEdge e = w->Edges(0)[i];
    if (e.face0 == kWingNone || e.face1 == kWingNone) continue;
    fxVect3 a, b;
    self->WingOps()->GetFaceNormal(self, e.face0, &a);
    self->WingOps()->GetFaceNormal(self, e.face1, &b);
    if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] > 1 - tolerance) ++flat;
  }
  (void)flat;
}

// --- Promotion of the first level

void PromoteLOD(auWing* self) {
  Wing* w = self->GetMdWing();
  if (!w || w->allocLodDepth <= 1) return;
  // Level 1 has a vertex for each vertex, edge and face of level 0.
  const int64_t n1 = static_cast<int64_t>(w->NumVerts(0)) + w->NumEdges(0) + w->NumFaces(0);
  // A cube gives 8 + 12 + 6 = 26 vertices. A mesh that would pass the engine's vertex limit is
  // left alone.
  if (n1 <= 0 || n1 > kWingMaxVerts) return;
  Pool* pool = PoolOf(w);
  const UINT32 bytes = static_cast<UINT32>(n1) * sizeof(mdValues);
  constexpr UINT32 kValuesTag = 0x736C6176u;  // 'vals'
  // The smoothing passes read and write these: the positions in and out,
  // the normals in and out (which they ask for too) and the face points.
  std::vector<mdValues*> buffers;
  // All five blocks are obtained before the mesh is touched, so running out of memory releases
  // those already made and leaves the mesh as it was.
  for (INT32 i = 0; i < 5; ++i) {
    auto* b = static_cast<mdValues*>(pool->vtbl->Alloc(pool, bytes, kValuesTag));
    if (!b) {
      for (mdValues* m : buffers) pool->vtbl->ReleaseBlock(pool, m);
      exTHROW(exErrOutOfMemory);
      return;
    }
    std::memset(b, 0, bytes);
    buffers.push_back(b);
  }
  w->vertValueBuff0 = buffers[0];
  w->vertValueBuff1 = buffers[1];
  w->normalValueBuff0 = buffers[2];
  w->normalValueBuff1 = buffers[3];
  w->faceValueBuff = buffers[4];
  // Drops the existing levels and their texture records so that level 1 is built from nothing.
  self->WingOps()->ForceRebuild(self);
  const INT32 n0 = std::min<INT32>(w->NumVertValues(), static_cast<INT32>(n1));
  // Block 1 holds the control positions the passes read; their results are collected from block 0
  // below.
  if (n0 > 0) std::memcpy(buffers[1], w->VertValues(), static_cast<size_t>(n0) * sizeof(mdValues));
  // The order matters: vertices and faces of level 1 must exist and be linked before the update
  // passes can give them texture coordinates and positions.
  Wing::NewLodVerts(w, 1);
  Wing::AddEdgeSubVerts(w, 0);
  Wing::AddFaceSubVerts(w, 0);
  Wing::NewLodFaces(w, 1);
  Wing::AddFaceSubFaces(w, 0);
  Wing::UpdateFaceSTs(w, 0);
  Wing::UpdateVertSubVerts(w, 0);
  Wing::UpdateFaceSubVerts(w, 0);
  Wing::UpdateEdgeSubVerts(w, 0);
  const INT32 count = w->NumVerts(1);
  // Never longer than the working blocks, which hold n1 values, so the copy below stays inside
  // them.
  uArray* values = NewArray(uArrayClassDesc(), pool, kWingGrowth, sizeof(mdValues),
                            std::min<INT32>(count, static_cast<INT32>(n1)));
  if (values)
    std::memcpy(uArray::GetElemPtr(values, 0), buffers[0],
                static_cast<size_t>(values->GetNumElements()) * sizeof(mdValues));
  // The mesh must not keep pointers to blocks that are released next.
  w->vertValueBuff0 = w->vertValueBuff1 = nullptr;
  w->normalValueBuff0 = w->normalValueBuff1 = nullptr;
  w->faceValueBuff = nullptr;
  for (mdValues* m : buffers) pool->vtbl->ReleaseBlock(pool, m);
  // Without the new array the old positions and level 0 are still in place, as neither has been
  // released yet.
  if (!values) return;
  ReleaseField(w->wingVertValues);
  w->wingVertValues = values;
  Wing::ReleaseLod(w, 0);
  // Level 1's arrays move down rather than being copied; its own fields are emptied afterwards so
  // that two levels never own the same array.
  w->wingVertsLod0 = w->wingVertsLod1;
  w->wingEdgesLod0 = w->wingEdgesLod1;
  w->wingFacesLod0 = w->wingFacesLod1;
  w->wingVertsLod1 = w->wingEdgesLod1 = w->wingFacesLod1 = nullptr;
  // The new control mesh's rings name no level above it yet.
  for (INT32 i = 0; i < w->NumEdges(0); ++i) {
    mdWEdge& e = w->Edges(0)[i];
    e.subMidVert = kWingNone;
    e.subEdges[0] = e.subEdges[1] = kWingNone;
  }
  for (INT32 i = 0; i < w->NumFaces(0); ++i) {
    mdWFace& f = w->Faces(0)[i];
    f.subMidVert = f.subMidSTNorm = f.subFaceOffset = kWingNone;
    f.nSubFaces = 0;
  }
  w->allocLodDepth = 1;
  // The texture records made for level 1 are now the control mesh's own, and the next ForceRebuild
  // must keep them.
  w->stNormBase = w->NumSTNorms();
  // One level has become the base, so one fewer is needed for the same fineness: a depth of 3
  // becomes 2.
  if (w->LodDepth > 1) w->LodDepth -= 1;
  w->uiLodDepth = static_cast<INT8>(w->LodDepth);
  // The splay positions belonged to the old vertices and fit neither the number nor the order of
  // the new ones.
  ReleaseField(self->hSplayVerts);
  self->GeoOps()->ComputeBounds(self);
}

}  // namespace wing_unit

// ---------------------------------------------------------------------------
// Table, descriptor and the non-virtual calls

const auWingMethods* auWing::Methods() {
  namespace wu = wing_unit;
  static const auWingMethods* table = [] {
    auWingMethods t{};
    // The parent's entries are copied first and then overwritten, so an operation not named below
    // keeps the parent's behaviour.
    static_cast<auPolyBaseMethods&>(t) = *auPolyBase::Methods();
    t.Init = wu::Init;
    t.Copy = wu::Copy;
    t.Read = wu::Read;
    t.Write = wu::Write;
    t.HandleMessage = wu::HandleMessage;
    t.UIClearPart = wu::UIClearPart;
    t.RenderSelectPart = wu::RenderSelectPart;
    t.SetEditLevel = wu::SetEditLevel;
    t.GetRenderStyle = wu::GetRenderStyle;
    t.SetRenderStyle = wu::SetRenderStyle;
    t.GetTexFilterType = wu::GetTexFilterType;
    t.SetTexFilterType = wu::SetTexFilterType;
    t.GetNumVerts = wu::GetNumVerts;
    t.GetRelVertArray = wu::GetRelVertArray;
    t.SetRelVertArray = wu::SetRelVertArray;
    t.FindHitPoint = wu::FindHitPoint;
    t.UpdateVertChange = wu::UpdateVertChange;
    t.GetPolyInfo = wu::GetPolyInfo;
    // A face's corners live in its edges' rings, so there is no polygon record to write back.
    t.SetPolyInfo = [](auPolyBase*, const polyInfo*) {};
    t.SetSTCoord = wu::SetSTCoord;
    t.GetSTCoord = wu::GetSTCoord;
    t.GetNumPolys = wu::GetNumPolys;
    t.SetCull = wu::SetCull;
    t.GetCull = wu::GetCull;
    t.GetEdgeInfo = wu::GetEdgeInfo;
    t.SetEdgeInfo = wu::SetEdgeInfo;
    t.AdjustPolyOffset = [](auPolyBase*, INT32, INT32) {};
    t.AddPoly = wu::AddPoly;
    t.RemovePoly = wu::RemovePoly;
    t.AddVert = wu::AddVert;
    t.RemoveVert = wu::RemoveVert;
    t.AddEdge = wu::AddEdge;
    t.RemoveEdge = wu::RemoveEdge;
    t.AddSTCoord = wu::AddSTCoord;
    t.UIPolyToWing = auWingPolyToWing;
    t.UISetRenderStyle = wu::UISetRenderStyle;
    t.UISetTexFilterType = wu::UISetTexFilterType;
    t.GetNumEdges = wu::GetNumEdges;
    t.RayInEdges = wu::RayInEdges;
    t.GetFaceNormal = wu::GetFaceNormal;
    t.RemoveFlatEdges = wu::RemoveFlatEdges;
    t.ForceRebuild = wu::ForceRebuild;
    t.PromoteLOD = wu::PromoteLOD;
    return MakeStaticTable(t);
  }();
  return table;
}

Wing* auWing::GetMdWing() const {
  // Tests the engine object's real kind before the cast. The global IsWing has to be named with
  // its scope, as the member of the same name, which tests units, would hide it.
  spHandle* engine = itsMdObj;
  return engine && ::IsWing(engine) ? static_cast<Wing*>(engine) : nullptr;
}

BOOL auWing::IsWing(const frObject* object) {
  if (!object || !IsKindNamed(object->GetClass(), "auWing")) return FALSE;
  // The class name alone doesn't prove that the table has the winged-edge slots at its end, and
  // WingOps reads them without a check. A longer table from a derived unit passes too.
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  return slots >= spSlotList<auWingMethods>::kCount;
}

spClass* auWingClass() {
  // Created at the first call and shared by all later ones; the parent and the edited engine class
  // are given by name.
  static spClass* cls = auClass::Create(auWing::Methods(), "auWing", "auPolyBase", "Wing", sizeof(auWing));
  return cls;
}
