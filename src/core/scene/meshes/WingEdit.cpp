// Building and editing a winged-edge mesh: appending vertices, edges, faces
// and texture records, putting edges on face rings, the ring walks and their
// accessors, swaps, removals, the ring steps, weights, and level 0 from a
// triangle mesh.
//
// Indices are WINGDEX (16 bits, 0xFFFF none), so every append refuses a
// count the type cannot index (error 4) rather than wrap: a wrapped edge
// reference would send a ring walk into another ring and never end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/meshes/WingLocal.h"

namespace {

// Appends one element to the array field; the element's index, or -1 when
// the array is missing (error 4), full (error 4) or cannot grow (error 1).
template <class T>
INT32 WingAppend(ptr32<uArray>& field, const T& elem, INT32 limit) {
  uArray* a = field;
  if (!a || a->numElems >= limit) {
    exTHROW(exErrInvalidParam);
    return -1;
  }
  INT32 index = -1;
  uArray* grown = uArray::AddOne(a, elem, &index);
  if (!grown) return -1;
  field = grown;
  return index;
}

bool WingLodValid(INT32 Lod) { return Lod >= 0 && Lod < kWingMaxLod; }

// The end vertex (side s: vert0 for 0, vert1 for 1) and the face of side s.
WINGDEX& WingEnd(mdWEdge& e, INT32 s) { return s ? e.vert1 : e.vert0; }
WINGDEX& WingSideFace(mdWEdge& e, INT32 s) { return s ? e.face1 : e.face0; }

// The reference r renamed when it names edge a or b: a's side becomes b's
// and b's a's; anything else is kept.
WINGDEX WingSwapRef(WINGDEX r, INT32 a, INT32 b) {
  if (r == kWingNone) return r;
  if (r >> 1 == a) return static_cast<WINGDEX>(b * 2 + (r & 1));
  if (r >> 1 == b) return static_cast<WINGDEX>(a * 2 + (r & 1));
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Appending.

INT32 Wing::AddVert(Wing* self, INT32 Lod, const REAL* values, UINT16 weight) {
  if (!WingLodValid(Lod)) {
    exTHROW(exErrInvalidParam);
    return -1;
  }
  if (Lod == 0 && (!self->wingVertValues || self->NumVertValues() != self->NumVerts(0))) {
    exTHROW(exErrInvalidParam);
    return -1;
  }
  const mdWVert rec = {weight, 0, kWingNone, 0};
  const INT32 index = WingAppend(self->VertsLod(Lod), rec, kWingMaxVerts);
  if (index < 0 || Lod != 0) return index;
  mdValues position = {{0, 0, 0}};
  if (values) std::memcpy(position.values, values, sizeof position.values);
  if (WingAppend(self->wingVertValues, position, kWingMaxVerts) < 0) {
    // Keep the positions parallel to the vertices.
    uArray* verts = self->VertsLod(0);
    verts->Ops()->Truncate(verts, index);
    return -1;
  }
  return index;
}

INT32 Wing::AddSTNorm(Wing* self, const REAL* st) {
  mdWSTNorm rec = {{0, 0}};
  if (st) std::memcpy(rec.st, st, sizeof rec.st);
  return WingAppend(self->STNorms, rec, kWingMaxSTNorms);
}

mdWEdge* Wing::AddEdge(Wing* self, INT32 Lod, INT32 vert0, INT32 vert1, UINT16 weight) {
  if (!WingLodValid(Lod)) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  const mdWEdge rec = {weight,
                       kWingNone,
                       kWingNone,
                       kWingNone,
                       {kWingNone, kWingNone},
                       static_cast<WINGDEX>(vert0),
                       static_cast<WINGDEX>(vert1),
                       {kWingNone, kWingNone},
                       {kWingNone, kWingNone},
                       kWingNone,
                       {0, 0},
                       {kWingNone, kWingNone},
                       {0, 0}};
  const INT32 n = WingAppend(self->EdgesLod(Lod), rec, kWingMaxEdges);
  if (n < 0) return nullptr;
  mdWEdge* edge = self->Edges(Lod) + n;
  const INT32 nv = self->NumVerts(Lod);
  if (vert0 >= 0 && vert0 < nv && vert1 >= 0 && vert1 < nv) {
    mdWVert* verts = self->Verts(Lod);
    edge->nextVedge[0] = verts[vert0].firstVedge;
    verts[vert0].firstVedge = static_cast<WINGDEX>(2 * n);
    edge->nextVedge[1] = verts[vert1].firstVedge;
    verts[vert1].firstVedge = static_cast<WINGDEX>(2 * n + 1);
  }
  return edge;
}

mdWFace* Wing::AddFace(Wing* self, INT32 Lod) {
  if (!WingLodValid(Lod)) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  const mdWFace rec = {
      static_cast<UINT16>(self->maxParticleIndex - 1), 0, kWingNone, kWingNone, kWingNone, kWingNone, 0};
  const INT32 n = WingAppend(self->FacesLod(Lod), rec, kWingMaxFaces);
  return n < 0 ? nullptr : self->Faces(Lod) + n;
}

// ---------------------------------------------------------------------------
// Face rings.

namespace {

// A level's vertices and edges with their counts, found once for a run of
// ring look-ups (an added edge can move the edges: found again then).
struct WingLevelArrays {
  mdWVert* verts;
  mdWEdge* edges;
  INT32 nv, ne;
  WingLevelArrays(Wing* w, INT32 Lod)
      : verts(w->Verts(Lod)), edges(w->Edges(Lod)), nv(w->NumVerts(Lod)), ne(w->NumEdges(Lod)) {}
};

// GetEdgeByVerts on a valid level's arrays.
mdWEdge* WingFindEdge(const WingLevelArrays& l, INT32 index0, INT32 index1) {
  if (index0 < 0 || index0 >= l.nv || index1 < 0 || index1 >= l.nv) return nullptr;
  if (l.verts[index1].firstVedge == kWingNone) return nullptr;
  WINGDEX ref[2];
  INT32 steps = 0;
  for (mdWEdge* e = Wing::GetFirstVertEdge(l.edges, &l.verts[index0], ref); e && ++steps <= 2 * l.ne;
       e = Wing::GetNextVertEdge(l.edges, ref))
    if ((e->vert0 == index0 && e->vert1 == index1) || (e->vert0 == index1 && e->vert1 == index0)) return e;
  return nullptr;
}

// GetLastEdgeRef on a level's edges.
WINGDEX* WingLastEdgeRef(mdWEdge* edges, INT32 ne, mdWFace* face) {
  if (face->firstFedge == kWingNone) return &face->firstFedge;
  WINGDEX r = face->firstFedge;
  for (INT32 steps = 0; edges[r >> 1].nextFedge[r & 1] != kWingNone && ++steps <= 2 * ne;)
    r = edges[r >> 1].nextFedge[r & 1];
  return &edges[r >> 1].nextFedge[r & 1];
}

}  // namespace

mdWEdge* Wing::GetEdgeByVerts(Wing* self, INT32 Lod, INT32 index0, INT32 index1) {
  if (!WingLodValid(Lod)) return nullptr;
  return WingFindEdge(WingLevelArrays(self, Lod), index0, index1);
}

WINGDEX* Wing::GetLastEdgeRef(Wing* self, INT32 Lod, mdWFace* face) {
  if (face->firstFedge == kWingNone) return &face->firstFedge;
  return WingLastEdgeRef(self->Edges(Lod), self->NumEdges(Lod), face);
}

INT32 Wing::AddFaceEdge(Wing* self, INT32 Lod, mdWFace* face, INT32 stNorm0, INT32 vert0, INT32 vert1,
                        UINT16 weight) {
  if (!WingLodValid(Lod)) {
    exTHROW(exErrInvalidParam);  // as AddEdge raises it
    return -1;
  }
  const auto faceIndex = static_cast<WINGDEX>(face - self->Faces(Lod));
  WingLevelArrays l(self, Lod);
  mdWEdge* e = WingFindEdge(l, vert0, vert1);
  if (!e && !(e = AddEdge(self, Lod, vert0, vert1, weight))) return -1;
  l = WingLevelArrays(self, Lod);
  INT32 index = static_cast<INT32>(e - l.edges);
  INT32 side = -1;
  if (e->face0 == kWingNone && e->vert0 == vert0)
    side = 0;
  else if (e->face1 == kWingNone && e->vert0 == vert1)
    side = 1;
  if (side < 0) {
    // The side is taken or runs the wrong way: a second edge.
    if (!(e = AddEdge(self, Lod, vert0, vert1, weight))) return -1;
    l = WingLevelArrays(self, Lod);
    index = static_cast<INT32>(e - l.edges);
    side = 0;
  }
  WINGDEX* last = WingLastEdgeRef(l.edges, l.ne, face);
  e = l.edges + index;
  WingSideFace(*e, side) = faceIndex;
  e->stNorms[side] = static_cast<WINGDEX>(stNorm0);
  *last = static_cast<WINGDEX>(2 * index + side);
  return index;
}

INT32 Wing::AddBaseFaceEdge(Wing* self, INT32 Lod, mdWFace* face, const REAL* st, INT32 vert0, INT32 vert1,
                            UINT16 weight) {
  const auto faceIndex = static_cast<WINGDEX>(face - self->Faces(Lod));
  // A new edge with its two texture records.
  auto addEdge = [&]() -> INT32 {
    mdWEdge* made = AddEdge(self, Lod, vert0, vert1, weight);
    if (!made) return -1;
    const INT32 index = static_cast<INT32>(made - self->Edges(Lod));
    const INT32 st0 = AddSTNorm(self, nullptr);
    if (st0 < 0) return -1;
    const INT32 st1 = AddSTNorm(self, nullptr);
    if (st1 < 0) return -1;
    self->Edges(Lod)[index].stNorms[0] = static_cast<WINGDEX>(st0);
    self->Edges(Lod)[index].stNorms[1] = static_cast<WINGDEX>(st1);
    return index;
  };
  mdWEdge* found = GetEdgeByVerts(self, Lod, vert0, vert1);
  INT32 index = found ? static_cast<INT32>(found - self->Edges(Lod)) : addEdge();
  if (index < 0) return -1;
  mdWEdge* e = self->Edges(Lod) + index;
  INT32 side = -1;
  if (e->face0 == kWingNone && e->vert0 == vert0)
    side = 0;
  else if (e->face0 != kWingNone && e->face1 == kWingNone && e->vert0 == vert1)
    side = 1;
  if (side < 0) {
    if ((index = addEdge()) < 0) return -1;
    side = 0;
  }
  // An edge made by the plain AddEdge has no texture record for the side yet.
  if (self->Edges(Lod)[index].stNorms[side] == kWingNone) {
    const INT32 rec = AddSTNorm(self, nullptr);
    if (rec < 0) return -1;
    self->Edges(Lod)[index].stNorms[side] = static_cast<WINGDEX>(rec);
  }
  WINGDEX* last = GetLastEdgeRef(self, Lod, face);
  e = self->Edges(Lod) + index;
  WingSideFace(*e, side) = faceIndex;
  if (st) std::memcpy(self->STNormRecs()[e->stNorms[side]].st, st, sizeof(mdWSTNorm));
  *last = static_cast<WINGDEX>(2 * index + side);
  return index;
}

// ---------------------------------------------------------------------------
// Walks and accessors. ref[0] is the next edge reference, ref[1] the current.

INT32 Wing::GetFaceEdgeVertIndex(const mdWEdge* edge, const WINGDEX* ref, INT32 vertIndex) {
  return (vertIndex ^ ref[1]) & 1 ? edge->vert1 : edge->vert0;
}

mdWVert* Wing::GetFaceEdgeVert(const mdWEdge* edge, mdWVert* baseVert, const WINGDEX* ref, INT32 vertIndex) {
  const INT32 index = GetFaceEdgeVertIndex(edge, ref, vertIndex);
  return index == kWingNone || !baseVert ? nullptr : baseVert + index;
}

INT32 Wing::GetFaceEdgeSTIndex(const mdWEdge* edge, const WINGDEX* ref, INT32 vertIndex) {
  return edge->stNorms[(vertIndex ^ ref[1]) & 1];
}

INT32 Wing::GetEdgeMidSTIndex(const mdWEdge* edge, const WINGDEX* ref, INT32 vertIndex) {
  return edge->subMidSTNorms[(vertIndex ^ ref[1]) & 1];
}

mdWVert* Wing::GetEdgeMidVert(Wing* self, INT32 Lod, const mdWEdge* edge) {
  if (Lod < 0 || Lod + 1 >= kWingMaxLod || edge->subMidVert == kWingNone ||
      edge->subMidVert >= self->NumVerts(Lod + 1))
    return nullptr;
  return self->Verts(Lod + 1) + edge->subMidVert;
}

mdWVert* Wing::GetFaceMidVert(Wing*, INT32, const mdWFace*) { return nullptr; }

// ---------------------------------------------------------------------------
// Level 0: references, swaps, ring steps and removals.

void Wing::SetVertRef(Wing* self, INT32 vIndex0, INT32 vIndex1) {
  if (vIndex0 < 0 || vIndex0 >= self->NumVerts(0)) return;
  mdWEdge* edges = self->Edges(0);
  const INT32 ne = self->NumEdges(0);
  INT32 steps = 0;
  for (WINGDEX r = self->Verts(0)[vIndex0].firstVedge; r != kWingNone && ++steps <= 2 * ne;) {
    mdWEdge& e = edges[r >> 1];
    const INT32 s = r & 1;
    r = e.nextVedge[s];
    WingEnd(e, s) = static_cast<WINGDEX>(vIndex1);
    if (vIndex1 == kWingNone) e.nextVedge[s] = kWingNone;
  }
}

void Wing::SetFaceRef(Wing* self, INT32 fIndex0, INT32 fIndex1) {
  if (fIndex0 < 0 || fIndex0 >= self->NumFaces(0)) return;
  mdWEdge* edges = self->Edges(0);
  const INT32 ne = self->NumEdges(0);
  INT32 steps = 0;
  for (WINGDEX r = self->Faces(0)[fIndex0].firstFedge; r != kWingNone && ++steps <= 2 * ne;) {
    mdWEdge& e = edges[r >> 1];
    const INT32 s = r & 1;
    r = e.nextFedge[s];
    WingSideFace(e, s) = static_cast<WINGDEX>(fIndex1);
    if (fIndex1 == kWingNone) e.nextFedge[s] = kWingNone;
  }
}

void Wing::SwapVerts(Wing* self, INT32 vIndex0, INT32 vIndex1) {
  const INT32 nv = self->NumVerts(0);
  if (vIndex0 == vIndex1 || vIndex0 < 0 || vIndex0 >= nv || vIndex1 < 0 || vIndex1 >= nv ||
      self->NumVertValues() != nv)
    return;
  SetVertRef(self, vIndex0, vIndex1);
  SetVertRef(self, vIndex1, vIndex0);
  std::swap(self->VertValues()[vIndex0], self->VertValues()[vIndex1]);
  std::swap(self->Verts(0)[vIndex0], self->Verts(0)[vIndex1]);
}

void Wing::SwapFaces(Wing* self, INT32 fIndex0, INT32 fIndex1) {
  const INT32 nf = self->NumFaces(0);
  if (fIndex0 == fIndex1 || fIndex0 < 0 || fIndex0 >= nf || fIndex1 < 0 || fIndex1 >= nf) return;
  SetFaceRef(self, fIndex0, fIndex1);
  SetFaceRef(self, fIndex1, fIndex0);
  std::swap(self->Faces(0)[fIndex0], self->Faces(0)[fIndex1]);
}

// Every ring slot that names one of the two edges is renamed to the other,
// then the records are exchanged: the rings keep their members and their
// order exactly. (Taking both edges off their rings and putting them back
// would lose the order of two edges that follow each other on a face: once
// both are off, both name the same successor.)
void Wing::SwapEdges(Wing* self, INT32 eIndex0, INT32 eIndex1) {
  const INT32 ne = self->NumEdges(0), nv = self->NumVerts(0), nf = self->NumFaces(0);
  if (eIndex0 == eIndex1 || eIndex0 < 0 || eIndex0 >= ne || eIndex1 < 0 || eIndex1 >= ne) return;
  mdWEdge* edges = self->Edges(0);
  std::vector<WINGDEX*> slots;
  auto walk = [&](WINGDEX* slot, bool faceRing) {
    for (INT32 steps = 0; *slot != kWingNone && ++steps <= 2 * ne;) {
      slots.push_back(slot);
      mdWEdge& e = edges[*slot >> 1];
      slot = faceRing ? &e.nextFedge[*slot & 1] : &e.nextVedge[*slot & 1];
    }
  };
  for (INT32 index : {eIndex0, eIndex1})
    for (INT32 s = 0; s < 2; ++s) {
      const WINGDEX v = WingEnd(edges[index], s), f = WingSideFace(edges[index], s);
      if (v < nv) walk(&self->Verts(0)[v].firstVedge, false);
      if (f < nf) walk(&self->Faces(0)[f].firstFedge, true);
    }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (WINGDEX* slot : slots) *slot = WingSwapRef(*slot, eIndex0, eIndex1);
  std::swap(edges[eIndex0], edges[eIndex1]);
}

void Wing::AttachEdgeVert(Wing* self, INT32 vertIndex, INT32 winding, INT32 edgeIndex) {
  if (vertIndex < 0 || vertIndex >= self->NumVerts(0) || edgeIndex < 0 || edgeIndex >= self->NumEdges(0))
    return;
  mdWVert& v = self->Verts(0)[vertIndex];
  mdWEdge& e = self->Edges(0)[edgeIndex];
  e.nextVedge[winding & 1] = v.firstVedge;
  v.firstVedge = static_cast<WINGDEX>(2 * edgeIndex + (winding & 1));
}

void Wing::DetachEdgeVert(Wing* self, INT32 vertIndex, INT32 edgeIndex) {
  if (vertIndex < 0 || vertIndex >= self->NumVerts(0)) return;
  mdWEdge* edges = self->Edges(0);
  const INT32 ne = self->NumEdges(0);
  WINGDEX* slot = &self->Verts(0)[vertIndex].firstVedge;
  for (INT32 steps = 0; *slot != kWingNone && ++steps <= 2 * ne;
       slot = &edges[*slot >> 1].nextVedge[*slot & 1])
    if (*slot >> 1 == edgeIndex) {
      *slot = edges[edgeIndex].nextVedge[*slot & 1];
      return;
    }
}

void Wing::DetachEdgeFace(Wing* self, INT32 faceIndex, INT32 edgeIndex) {
  if (faceIndex < 0 || faceIndex >= self->NumFaces(0)) return;
  mdWEdge* edges = self->Edges(0);
  const INT32 ne = self->NumEdges(0);
  WINGDEX* slot = &self->Faces(0)[faceIndex].firstFedge;
  for (INT32 steps = 0; *slot != kWingNone && ++steps <= 2 * ne;
       slot = &edges[*slot >> 1].nextFedge[*slot & 1])
    if (*slot >> 1 == edgeIndex) {
      *slot = edges[edgeIndex].nextFedge[*slot & 1];
      return;
    }
}

// The side goes back before the successor it had. When that successor is no
// longer on the ring the side is appended at the ring's end: the ring keeps
// every side it holds (making the side the whole ring would cut the others
// off their face).
void Wing::AttachEdgeFace(Wing* self, INT32 faceIndex, INT32 winding, INT32 edgeIndex) {
  if (faceIndex < 0 || faceIndex >= self->NumFaces(0) || edgeIndex < 0 || edgeIndex >= self->NumEdges(0))
    return;
  mdWFace& face = self->Faces(0)[faceIndex];
  mdWEdge* edges = self->Edges(0);
  const INT32 ne = self->NumEdges(0), w = winding & 1;
  const WINGDEX r = edges[edgeIndex].nextFedge[w];
  const auto c = static_cast<WINGDEX>(2 * edgeIndex + w);
  if (face.firstFedge == r) {
    face.firstFedge = c;
    return;
  }
  INT32 steps = 0;
  for (WINGDEX x = face.firstFedge; x != kWingNone && ++steps <= 2 * ne; x = edges[x >> 1].nextFedge[x & 1])
    if (edges[x >> 1].nextFedge[x & 1] == r) {
      edges[x >> 1].nextFedge[x & 1] = c;
      return;
    }
  edges[edgeIndex].nextFedge[w] = kWingNone;
  *GetLastEdgeRef(self, 0, &face) = c;
}

void Wing::AttachEdge(Wing* self, INT32 index) {
  if (index < 0 || index >= self->NumEdges(0)) return;
  const mdWEdge e = self->Edges(0)[index];
  if (e.vert0 != kWingNone) AttachEdgeVert(self, e.vert0, 0, index);
  if (e.vert1 != kWingNone) AttachEdgeVert(self, e.vert1, 1, index);
  if (e.face0 != kWingNone) AttachEdgeFace(self, e.face0, 0, index);
  if (e.face1 != kWingNone) AttachEdgeFace(self, e.face1, 1, index);
}

void Wing::DetachEdge(Wing* self, INT32 index) {
  if (index < 0 || index >= self->NumEdges(0)) return;
  const mdWEdge e = self->Edges(0)[index];
  if (e.vert0 != kWingNone) DetachEdgeVert(self, e.vert0, index);
  if (e.vert1 != kWingNone) DetachEdgeVert(self, e.vert1, index);
  if (e.face0 != kWingNone) DetachEdgeFace(self, e.face0, index);
  if (e.face1 != kWingNone) DetachEdgeFace(self, e.face1, index);
}

void Wing::RemoveFace(Wing* self, INT32 fIndex0) {
  const INT32 last = self->NumFaces(0) - 1;
  if (fIndex0 < 0 || fIndex0 > last) return;
  SwapFaces(self, fIndex0, last);
  SetFaceRef(self, last, kWingNone);
  uArray* faces = self->FacesLod(0);
  faces->Ops()->Truncate(faces, last);
}

void Wing::RemoveVert(Wing* self, INT32 vIndex0) {
  const INT32 last = self->NumVerts(0) - 1;
  if (vIndex0 < 0 || vIndex0 > last || self->NumVertValues() != last + 1) return;
  SwapVerts(self, vIndex0, last);
  SetVertRef(self, last, kWingNone);
  uArray* verts = self->VertsLod(0);
  verts->Ops()->Truncate(verts, last);
  uArray* values = self->wingVertValues;
  values->Ops()->Truncate(values, last);
}

void Wing::RemoveEdge(Wing* self, INT32 vEdgeIndex) {
  const INT32 last = self->NumEdges(0) - 1;
  if (vEdgeIndex < 0 || vEdgeIndex > last) return;
  SwapEdges(self, vEdgeIndex, last);
  DetachEdge(self, last);
  uArray* edges = self->EdgesLod(0);
  edges->Ops()->Truncate(edges, last);
}

// ---------------------------------------------------------------------------
// Weights and texture filter.

void Wing::SetEdgeWeights(Wing* self) {
  const INT32 ne = self->NumEdges(0), nv = self->NumVerts(0);
  mdWEdge* edges = self->Edges(0);
  mdWVert* verts = self->Verts(0);
  for (INT32 i = 0; i < ne; ++i) {
    mdWEdge& e = edges[i];
    const UINT16 w = e.face0 == kWingNone || e.face1 == kWingNone ? kWingBoundaryWeight : 0;
    e.weight = w;
    if (e.vert0 < nv) verts[e.vert0].weight = w;
    if (e.vert1 < nv) verts[e.vert1].weight = w;
  }
}

// Truncated towards zero; values the 16 bits cannot hold saturate (and a
// non-number is 0) instead of converting out of range.
UINT16 Wing::REALToWeight(REAL value) {
  const REAL w = value * 1000.0f;
  if (!(w > 0)) return 0;
  if (w >= 65535.0f) return 0xFFFF;
  return static_cast<UINT16>(w);
}

UINT32 Wing::GetTexFilterType(const Wing* self) {
  return static_cast<UINT16>(self->wingFlags) & kWingTexFilterMask;
}

void Wing::SetTexFilterType(Wing* self, UINT32 type) {
  self->wingFlags = static_cast<INT16>((static_cast<UINT16>(self->wingFlags) & ~kWingTexFilterMask) |
                                       (type & kWingTexFilterMask));
}

// ---------------------------------------------------------------------------
// Level 0 from a triangle mesh.

namespace {

// Triangles per particle group: groups of at most 300 triangles, as few as
// that allows (a ceiling division).
INT32 WingGroupSize(INT32 triangles) {
  return triangles <= kWingParticleGroup ? 1 : (triangles + kWingParticleGroup - 1) / kWingParticleGroup;
}

// A triangle corner's vertex offset (index x 3) as an index below count, or -1.
INT32 WingCornerVertex(INT32 offset, INT32 count) {
  if (offset < 0 || offset % 3 != 0 || offset / 3 >= count) return -1;
  return offset / 3;
}

void WingBuildFromPoly(Wing* self, Poly* thePoly) {
  const INT32 nt = thePoly->NumPolys(), nv = thePoly->NumVerts();
  const INT32 base = self->NumVerts(0);
  if (nv > kWingMaxVerts - base || nt > kWingMaxFaces - self->NumFaces(0)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const REAL* points = static_cast<const REAL*>(nv > 0 ? uArray::GetElemPtr(thePoly->hRelVerts, 0) : nullptr);
  for (INT32 i = 0; i < nv; ++i)
    if (Wing::AddVert(self, 0, points + 3 * i, 0) < 0) return;
  const INT32(*tris)[3] =
      nt > 0 ? static_cast<const INT32(*)[3]>(uArray::GetElemPtr(thePoly->hPolys, 0)) : nullptr;
  uArray* interps = thePoly->hInterps;
  const fxPair* st =
      interps && interps->elemSize == static_cast<INT16>(sizeof(fxPair)) && interps->numElems >= 3 * nt
          ? static_cast<const fxPair*>(uArray::GetElemPtr(interps, 0))
          : nullptr;
  const INT32 g = WingGroupSize(nt);
  for (INT32 i = 0; i < nt; ++i) {
    INT32 v[3];
    for (INT32 k = 0; k < 3; ++k)
      if ((v[k] = WingCornerVertex(tris[i][k], nv)) < 0) {
        exTHROW(exErrInvalidParam);
        return;
      }
    self->maxParticleIndex = thePoly->normsOnPoly ? i / g + 1 : i / g;
    mdWFace* f = Wing::AddFace(self, 0);
    if (!f) return;
    for (INT32 k = 0; k < 3; ++k)
      if (Wing::AddBaseFaceEdge(self, 0, f, st ? st[3 * i + k] : nullptr, base + v[k], base + v[(k + 1) % 3],
                                0) < 0)
        return;
  }
}

}  // namespace

void Wing::AddPolyToWing(Wing* self, Poly* thePoly) {
  if (!thePoly || !IsPoly(thePoly) || !self->VertsLod(0) || !self->EdgesLod(0) || !self->FacesLod(0)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  // Level 0 grows: the levels made from it so far no longer fit it.
  WingDropUpperLevels(self);
  self->uiLodDepth = 0;
  exTRY {
    WingBuildFromPoly(self, thePoly);
    exPopTry(FALSE);
  }
  exCATCH {
    WingEmpty(self);
    exRethrow();
    return;
  }
  exEND
  const INT32 nv = self->NumVerts(0), ne = self->NumEdges(0);
  mdWEdge* edges = self->Edges(0);
  mdWVert* verts = self->Verts(0);
  for (INT32 i = 0; i < ne; ++i) {
    mdWEdge& e = edges[i];
    if (e.face0 != kWingNone && e.face1 != kWingNone) continue;
    e.weight = kWingBoundaryWeight;
    if (e.vert0 < nv) verts[e.vert0].weight = kWingBoundaryWeight;
    if (e.vert1 < nv) verts[e.vert1].weight = kWingBoundaryWeight;
  }
  self->geomFlags = thePoly->geomFlags;
  std::memcpy(self->relCenter, thePoly->relCenter, sizeof(fxVect3));
  self->relCube = thePoly->relCube;
  self->relRadius = thePoly->relRadius;
  self->absRadius = thePoly->absRadius;
  std::memcpy(self->planeCenter, thePoly->planeCenter, sizeof(fxVect3));
  std::memcpy(self->relNormal, thePoly->relNormal, sizeof(fxVect3));
  self->relMat = thePoly->relMat;
  self->textureIndex = thePoly->textureIndex;
  self->wireColor = thePoly->wireColor;
  self->renderStyle = thePoly->renderStyle;
  self->cull = thePoly->cull;
  if (self->Ops()->GetMaterialRef(self))
    self->hMaterial = static_cast<spObjRef>(
        CopyObjRef(static_cast<UINT32>(thePoly->hMaterial), PoolOf(thePoly), PoolOf(self), self));
  self->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  self->stNormBase = self->NumSTNorms();
  AddToLodDepth(self);
}
