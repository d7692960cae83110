// The connectivity checker of the winged-edge mesh (WingCheck.h). It walks
// every ring with a bound and marks each edge side it meets, so a ring that
// loops, crosses into another ring or skips a side is caught without ever
// reading outside the arrays.
#include "core/scene/meshes/WingCheck.h"

#include <cstdio>
#include <vector>

#include "core/scene/meshes/Wing.h"

namespace {

// Three checks nest here: WingCheckMesh tests the mesh-wide arrays and runs WingCheckLevel on each
// level, which tests the raw arrays and hands them as plain views to WingCheckLevelView, where the
// records are read. The order of the stages matters: counts come before index ranges, and index
// ranges before rings, because each stage subscripts with what the one before has proved. The
// first fault ends the whole check and travels back as the return value, its text written by Fail.
// The mesh itself is only read.
struct WingCheckRun {
  INT32 Lod;
  CHAR* where;
  INT32 whereSize;

  // Hands back the fault it was given, so a caller can write the text and leave in one return.
  // Without a buffer only the text is skipped; snprintf cuts a long text to whereSize and still
  // terminates it.
  WingCheckFault Fail(WingCheckFault fault, const char* kind, INT32 index) const {
    if (where && whereSize > 0)
      std::snprintf(where, static_cast<size_t>(whereSize), "level %d %s %d", Lod, kind, index);
    return fault;
  }
};

// kWingNone passes for every count, even 0, so code that subscripts must still test for it first.
bool WingIndexIn(WINGDEX index, INT32 count) { return index == kWingNone || index < count; }

// A null array passes; a caller that needs the array has to test for null itself.
bool WingArrayOf(const uArray* a, INT32 elemSize, INT32 limit) {
  return !a || (a->elemSize == elemSize && a->numElems >= 0 && a->numElems <= limit);
}

}  // namespace

WingCheckFault WingCheckLevelView(const WingLevelView& level, INT32 nst, const WingLevelView* next, INT32 Lod,
                                  CHAR* where, INT32 whereSize) {
  const WingCheckRun run{Lod, where, whereSize};
  // An edge reference is twice the edge index plus the side, so 4 edges give references 0 to 7,
  // and reference 7 means edge 3, side 1.
  const INT32 nv = level.nv, ne = level.ne, nf = level.nf, nref = 2 * ne;
  const mdWVert* verts = level.verts;
  const mdWEdge* edges = level.edges;
  const mdWFace* faces = level.faces;
  if (nv < 0 || nv > kWingMaxVerts || ne < 0 || ne > kWingMaxEdges || nf < 0 || nf > kWingMaxFaces ||
      nst < 0 || nst > kWingMaxSTNorms || (nv && !verts) || (ne && !edges) || (nf && !faces))
    return run.Fail(kWingCheckArrays, "counts", 0);

  // Every index in range.
  for (INT32 v = 0; v < nv; ++v)
    if (!WingIndexIn(verts[v].firstVedge, nref)) return run.Fail(kWingCheckIndex, "vertex", v);
  for (INT32 e = 0; e < ne; ++e) {
    const mdWEdge& E = edges[e];
    // The nextFedge and nextVedge links are edge references, so their limit is nref and not ne.
    for (INT32 s = 0; s < 2; ++s)
      if (!WingIndexIn(s ? E.vert1 : E.vert0, nv) || !WingIndexIn(s ? E.face1 : E.face0, nf) ||
          !WingIndexIn(E.nextFedge[s], nref) || !WingIndexIn(E.nextVedge[s], nref) ||
          !WingIndexIn(E.stNorms[s], nst))
        return run.Fail(kWingCheckIndex, "edge", e);
  }
  for (INT32 f = 0; f < nf; ++f)
    if (!WingIndexIn(faces[f].firstFedge, nref)) return run.Fail(kWingCheckIndex, "face", f);

  // Vertex rings: each edge end exactly once, on the ring of its vertex.
  std::vector<UINT8> seen(static_cast<size_t>(nref), 0);
  for (INT32 v = 0; v < nv; ++v) {
    INT32 steps = 0;
    for (WINGDEX r = verts[v].firstVedge; r != kWingNone;) {
      const mdWEdge& E = edges[r >> 1];
      const INT32 s = r & 1;
      // A sound ring ends in kWingNone and never returns to its start: links running 4, 7, 4 fail
      // on the third step because seen[4] is already set.
      if (++steps > nref || (s ? E.vert1 : E.vert0) != v || seen[r])
        return run.Fail(kWingCheckVertRing, "vertex", v);
      seen[r] = 1;
      r = E.nextVedge[s];
    }
  }
  // The walks prove that what a ring holds belongs there; this pass finds the reverse, an end that
  // names a vertex whose ring never reached it. Ends without a vertex are passed over.
  for (INT32 r = 0; r < nref; ++r) {
    const mdWEdge& E = edges[r >> 1];
    if ((r & 1 ? E.vert1 : E.vert0) != kWingNone && !seen[r])
      return run.Fail(kWingCheckVertMissed, "edge", r >> 1);
  }

  // Face rings: each side with a face exactly once, on that face's ring,
  // its corners chaining into a closed loop.
  seen.assign(static_cast<size_t>(nref), 0);
  for (INT32 f = 0; f < nf; ++f) {
    INT32 steps = 0, first = kWingNone, last = kWingNone;
    for (WINGDEX r = faces[f].firstFedge; r != kWingNone;) {
      const mdWEdge& E = edges[r >> 1];
      const INT32 s = r & 1;
      if (++steps > nref || (s ? E.face1 : E.face0) != f || seen[r])
        return run.Fail(kWingCheckFaceRing, "face", f);
      seen[r] = 1;
      // Side 0 runs from vert0 to vert1 and side 1 runs back, so the two sides of an edge go
      // opposite ways. Sides 1-2, 2-5, 5-1 chain, as each start equals the last end, and they
      // close because the final end 1 equals first.
      const INT32 start = s ? E.vert1 : E.vert0, end = s ? E.vert0 : E.vert1;
      if (start == kWingNone || end == kWingNone || (steps > 1 && start != last))
        return run.Fail(kWingCheckCorners, "face", f);
      if (steps == 1) first = start;
      last = end;
      r = E.nextFedge[s];
    }
    // A face with an empty ring has taken no step and passes.
    if (steps > 0 && last != first) return run.Fail(kWingCheckCorners, "face", f);
  }
  // A side whose face is kWingNone lies on an open border and needs no ring.
  for (INT32 r = 0; r < nref; ++r) {
    const mdWEdge& E = edges[r >> 1];
    if ((r & 1 ? E.face1 : E.face0) != kWingNone && !seen[r])
      return run.Fail(kWingCheckFaceMissed, "edge", r >> 1);
  }

  // References into the next level, when it exists.
  if (next) {
    // The text of this fault carries the next level's vertex count in place of a record index.
    if (next->nv < nv) return run.Fail(kWingCheckSubLevel, "vertex count", next->nv);
    const INT32 nv1 = next->nv, nf1 = next->nf;
    for (INT32 f = 0; f < nf; ++f) {
      // Offset 8 with 4 sub-faces fits 12 faces exactly, the last being 11; offset 9 would fail.
      const mdWFace& F = faces[f];
      // Sub-faces are followed only into a level that has faces: over a
      // level of vertices alone the links are left from an earlier build.
      if (!WingIndexIn(F.subMidVert, nv1) || !WingIndexIn(F.subMidSTNorm, nst) ||
          (nf1 > 0 && F.subFaceOffset != kWingNone && F.subFaceOffset + F.nSubFaces > nf1))
        return run.Fail(kWingCheckSubLevel, "face", f);
    }
    for (INT32 e = 0; e < ne; ++e) {
      const mdWEdge& E = edges[e];
      if (!WingIndexIn(E.subMidVert, nv1) || !WingIndexIn(E.subMidSTNorms[0], nst) ||
          !WingIndexIn(E.subMidSTNorms[1], nst))
        return run.Fail(kWingCheckSubLevel, "edge", e);
    }
  }
  return kWingCheckOk;
}

WingCheckFault WingCheckLevel(const Wing* self, INT32 Lod, CHAR* where, INT32 whereSize) {
  const WingCheckRun run{Lod, where, whereSize};
  if (Lod < 0 || Lod >= kWingMaxLod) return run.Fail(kWingCheckArrays, "level", Lod);
  // The vertex array must exist, while the edge, face and texture arrays may be null here.
  const uArray* vertArray = self->VertsLod(Lod);
  if (!vertArray || !WingArrayOf(vertArray, kWingVertSize, kWingMaxVerts))
    return run.Fail(kWingCheckArrays, "vertex array", 0);
  if (!WingArrayOf(self->EdgesLod(Lod), kWingEdgeSize, kWingMaxEdges))
    return run.Fail(kWingCheckArrays, "edge array", 0);
  if (!WingArrayOf(self->FacesLod(Lod), kWingFaceSize, kWingMaxFaces))
    return run.Fail(kWingCheckArrays, "face array", 0);
  if (!WingArrayOf(self->STNorms, kWingSTNormSize, kWingMaxSTNorms))
    return run.Fail(kWingCheckArrays, "texture array", 0);
  const WingLevelView level{self->Verts(Lod),    self->NumVerts(Lod), self->Edges(Lod),
                            self->NumEdges(Lod), self->Faces(Lod),    self->NumFaces(Lod)};
  WingLevelView next{};
  // The top level has no next one: with allocLodDepth 3, level 2 is checked without sub-level
  // references.
  const bool hasNext = Lod + 1 < self->allocLodDepth && Lod + 1 < kWingMaxLod;
  if (hasNext) {
    const uArray* nextVerts = self->VertsLod(Lod + 1);
    if (!nextVerts || !WingArrayOf(nextVerts, kWingVertSize, kWingMaxVerts) ||
        !WingArrayOf(self->FacesLod(Lod + 1), kWingFaceSize, kWingMaxFaces))
      return run.Fail(kWingCheckSubLevel, "arrays", 0);
    // The edges stay empty because only the vertex and face counts of this view are read.
    next = {self->Verts(Lod + 1), self->NumVerts(Lod + 1), nullptr, 0,
            self->Faces(Lod + 1), self->NumFaces(Lod + 1)};
  }
  return WingCheckLevelView(level, self->NumSTNorms(), hasNext ? &next : nullptr, Lod, where, whereSize);
}

WingCheckFault WingCheckMesh(const Wing* self, CHAR* where, INT32 whereSize) {
  const WingCheckRun run{0, where, whereSize};
  if (self->allocLodDepth < 1 || self->allocLodDepth > kWingMaxLod)
    return run.Fail(kWingCheckArrays, "levels", 0);
  // Stricter than WingCheckLevel: the texture array must exist, and there must be one position for
  // each level-0 vertex.
  if (!self->STNorms || !self->wingVertValues || self->wingVertValues->elemSize != kWingValuesSize ||
      self->NumVertValues() != self->NumVerts(0))
    return run.Fail(kWingCheckArrays, "position array", 0);
  // The base may equal the record count: with 10 records 10 passes and 11 fails.
  if (self->stNormBase < 0 || self->stNormBase > self->NumSTNorms())
    return run.Fail(kWingCheckArrays, "texture base", self->stNormBase);
  // kWingCheckOk is 0, so any other result stops the loop, and `where` keeps the text of that
  // level.
  for (INT32 L = 0; L < self->allocLodDepth; ++L)
    if (const WingCheckFault fault = WingCheckLevel(self, L, where, whereSize)) return fault;
  return kWingCheckOk;
}

// The table is indexed by the enum's value, so its order must follow WingCheckFault: 2 gives
// "index" and 8 "next level". A new fault needs its name at the same position; values outside the
// table give "unknown".
const CHAR* WingCheckFaultName(WingCheckFault fault) {
  static const CHAR* const kNames[] = {
      "ok",        "arrays",           "index",   "vertex ring", "vertex end missed",
      "face ring", "face side missed", "corners", "next level"};
  return fault >= 0 && fault < static_cast<INT32>(sizeof kNames / sizeof kNames[0]) ? kNames[fault]
                                                                                    : "unknown";
}
