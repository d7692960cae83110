// The winged-edge mesh's derived levels: building level L+1 from level L
// (vertex copies, edge and face mid vertices, one four-sided face per corner,
// texture coordinates) and the per-frame smoothing that moves the positions
// and normals of every used level through the display pass's areas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Wing.h"

namespace wing_levels {
namespace {

constexpr INT32 kMaxRing = kWingMaxFaceEdges;

INT32 Count(const uArray* a) { return a ? a->numElems : 0; }
INT32 LodVertCount(Wing* w, INT32 lod) { return lod >= 0 && lod < kWingMaxLod ? w->NumVerts(lod) : 0; }
INT32 LodEdgeCount(Wing* w, INT32 lod) { return lod >= 0 && lod < kWingMaxLod ? w->NumEdges(lod) : 0; }
INT32 LodFaceCount(Wing* w, INT32 lod) { return lod >= 0 && lod < kWingMaxLod ? w->NumFaces(lod) : 0; }
ptr32<uArray>& VertsField(Wing* w, INT32 lod) { return w->VertsLod(lod); }
ptr32<uArray>& EdgesField(Wing* w, INT32 lod) { return w->EdgesLod(lod); }
ptr32<uArray>& FacesField(Wing* w, INT32 lod) { return w->FacesLod(lod); }

template <typename T>
T* Elem(uArray* a, INT32 i) {
  return static_cast<T*>(uArray::GetElemPtr(a, i));
}

// One edge side of a face ring: the edge's index and the side the face uses.
struct RingSide {
  INT32 edge;
  INT32 side;
};

// The first kMaxRing sides of a face's ring; a ring that names an edge out of
// range ends there.
INT32 FaceRing(const mdWEdge* edges, INT32 nEdges, const mdWFace* face, RingSide out[kMaxRing]) {
  INT32 n = 0;
  UINT32 ref = face->firstFedge;
  while (ref != 0xFFFF && n < kMaxRing) {
    const INT32 e = static_cast<INT32>(ref >> 1);
    if (e >= nEdges) break;
    out[n++] = {e, static_cast<INT32>(ref & 1)};
    ref = edges[e].nextFedge[ref & 1];
  }
  return n;
}
INT32 FaceRing(uArray* edges, const mdWFace* face, RingSide out[kMaxRing]) {
  return FaceRing(WingElems<mdWEdge>(edges), Count(edges), face, out);
}

// The corner at which a face's side starts: vert0 for side 0, vert1 for side 1.
UINT16 StartCorner(const mdWEdge* e, INT32 side) { return side ? e->vert1 : e->vert0; }

void Clear(REAL* v) { v[0] = v[1] = v[2] = 0; }
void AddScaled(REAL* to, const REAL* v, REAL s) {
  to[0] += s * v[0];
  to[1] += s * v[1];
  to[2] += s * v[2];
}
void Set(REAL* to, const REAL* v) { std::memcpy(to, v, 12); }

REAL* At(ptr32<mdValues>& buff, INT32 i) { return buff.get()[i].values; }

// Smoothing runs only inside a display pass, which provides the five areas.
bool HasAreas(const Wing* w) {
  return w->vertValueBuff0 && w->vertValueBuff1 && w->normalValueBuff0 && w->normalValueBuff1 &&
         w->faceValueBuff;
}

// What level L+1 needs, counted before anything of it is made, so that no
// index or edge reference wraps.
struct NextLevelCounts {
  int64_t verts = 0;    // copies, edge mids, face centres
  int64_t stNorms = 0;  // texture records after the mid records are added
  int64_t faces = 0;    // corner faces of the faces that split
  int64_t edges = 0;    // edges of those faces when neighbours share their halves
};

NextLevelCounts CountNextLevel(Wing* w, INT32 lod) {
  NextLevelCounts c;
  uArray* edges = EdgesField(w, lod);
  uArray* faces = FacesField(w, lod);
  const INT32 nEdges = Count(edges), nFaces = Count(faces);
  c.verts = static_cast<int64_t>(LodVertCount(w, lod)) + nEdges + nFaces;
  c.stNorms = static_cast<int64_t>(Count(w->STNorms)) + 2 * static_cast<int64_t>(nEdges) + nFaces;
  RingSide ring[kMaxRing];
  int64_t touched = 0;
  std::vector<UINT8> seen(static_cast<size_t>(nEdges), 0);
  for (INT32 f = 0; f < nFaces; ++f) {
    const INT32 n = FaceRing(edges, Elem<mdWFace>(faces, f), ring);
    if (n < 3) continue;
    c.faces += n;
    c.edges += n;
    for (INT32 j = 0; j < n; ++j)
      if (!seen[static_cast<size_t>(ring[j].edge)]) {
        seen[static_cast<size_t>(ring[j].edge)] = 1;
        ++touched;
      }
  }
  c.edges += 2 * touched;
  return c;
}

// Level lod's links into level lod+1 as a new element has them: used when
// level lod+1 is dropped, so nothing names the dropped elements.
void ForgetSubLevel(Wing* w, INT32 lod) {
  if (uArray* edges = EdgesField(w, lod))
    for (INT32 i = 0; i < edges->numElems; ++i) {
      mdWEdge* e = Elem<mdWEdge>(edges, i);
      e->subMidVert = 0xFFFF;
      e->subMidSTNorms[0] = e->subMidSTNorms[1] = 0;
      e->subEdges[0] = e->subEdges[1] = 0xFFFF;
    }
  if (uArray* faces = FacesField(w, lod))
    for (INT32 i = 0; i < faces->numElems; ++i) {
      mdWFace* f = Elem<mdWFace>(faces, i);
      f->nSubFaces = 0;
      f->subMidVert = f->subMidSTNorm = f->subFaceOffset = 0xFFFF;
    }
}

// Level lod+1's faces and edges go (the level keeps its vertices): it becomes
// the vertex-only top level.
void DropSubFaces(Wing* w, INT32 lod) {
  if (uArray* f = FacesField(w, lod + 1)) uArray::Truncate(f, 0);
  if (uArray* e = EdgesField(w, lod + 1)) uArray::Truncate(e, 0);
  if (uArray* faces = FacesField(w, lod))
    for (INT32 i = 0; i < faces->numElems; ++i) {
      mdWFace* f = Elem<mdWFace>(faces, i);
      f->nSubFaces = 0;
      f->subFaceOffset = 0xFFFF;
    }
  if (uArray* edges = EdgesField(w, lod))
    for (INT32 i = 0; i < edges->numElems; ++i)
      Elem<mdWEdge>(edges, i)->subEdges[0] = Elem<mdWEdge>(edges, i)->subEdges[1] = 0xFFFF;
}

uArray* NewLevelArray(Wing* w, INT32 elemSize, int64_t room) {
  uArray* a = NewArray(uArrayClassDesc(), PoolOf(w), kWingGrowth, elemSize, 0);
  if (a && room > 0) a = uArray::Resize(a, static_cast<INT32>(std::min<int64_t>(room, 0x7FFFFFFF)));
  return a;
}

void ReplaceArray(ptr32<uArray>& field, uArray* made) {
  if (!made) return;
  if (uArray* old = field) old->vtbl->Release(old);
  field = made;
}

}  // namespace
}  // namespace wing_levels

// ---------------------------------------------------------------- building

void Wing::ReleaseLod(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (Lod < 0 || Lod >= kWingMaxLod) return;
  for (ptr32<uArray>* field : {&VertsField(self, Lod), &EdgesField(self, Lod), &FacesField(self, Lod)}) {
    if (uArray* a = *field) a->vtbl->Release(a);
    *field = nullptr;
  }
}

void Wing::NewLodVerts(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (Lod < 0 || Lod >= kWingMaxLod) return;
  uArray* below = Lod > 0 ? VertsField(self, Lod - 1).get() : nullptr;
  if (!below) {
    ReplaceArray(VertsField(self, Lod), NewLevelArray(self, sizeof(mdWVert), 0));
    return;
  }
  // Room for the copies, the edge mids and the face centres that follow.
  const INT32 n = below->numElems;
  uArray* made =
      NewLevelArray(self, sizeof(mdWVert),
                    static_cast<int64_t>(n) + LodEdgeCount(self, Lod - 1) + LodFaceCount(self, Lod - 1));
  if (!made) return;
  made = uArray::SetNumElements(made, n);
  for (INT32 i = 0; i < made->numElems; ++i) {
    mdWVert* v = Elem<mdWVert>(made, i);
    *v = {Elem<mdWVert>(below, i)->weight, 0, 0xFFFF, 0};
  }
  ReplaceArray(VertsField(self, Lod), made);
}

void Wing::NewLodFaces(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (Lod < 0 || Lod >= kWingMaxLod) return;
  if (Lod == 0 || !FacesField(self, Lod - 1)) {
    for (auto [field, size] : {std::pair{&FacesField(self, Lod), INT32{sizeof(mdWFace)}},
                               std::pair{&EdgesField(self, Lod), INT32{sizeof(mdWEdge)}}}) {
      if (uArray* a = *field)
        uArray::Truncate(a, 0);
      else
        *field = NewLevelArray(self, size, 0);
    }
    return;
  }
  const NextLevelCounts c = CountNextLevel(self, Lod - 1);
  const int64_t faces = LodFaceCount(self, Lod - 1), edges = LodEdgeCount(self, Lod - 1);
  ReplaceArray(FacesField(self, Lod), NewLevelArray(self, sizeof(mdWFace), std::max(4 * faces, c.faces)));
  ReplaceArray(EdgesField(self, Lod),
               NewLevelArray(self, sizeof(mdWEdge), std::max(3 * faces + 2 * edges, c.edges)));
}

void Wing::NewLod(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  Wing::NewLodVerts(self, Lod);
  Wing::NewLodFaces(self, Lod);
}

void Wing::AddEdgeSubVerts(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  uArray* edges = EdgesField(self, Lod);
  for (INT32 i = 0; i < Count(edges); ++i) {
    const UINT16 weight = Elem<mdWEdge>(edges, i)->weight;
    REAL zero[3] = {0, 0, 0};
    const INT32 mid = Wing::AddVert(self, Lod + 1, zero, weight);
    const INT32 st0 = Wing::AddSTNorm(self, nullptr);
    const INT32 st1 = Wing::AddSTNorm(self, nullptr);
    mdWEdge* e = Elem<mdWEdge>(edges, i);
    e->subMidVert = static_cast<UINT16>(mid);
    e->subMidSTNorms[0] = static_cast<UINT16>(st0);
    e->subMidSTNorms[1] = static_cast<UINT16>(st1);
  }
}

void Wing::AddFaceSubVerts(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  uArray* faces = FacesField(self, Lod);
  for (INT32 i = 0; i < Count(faces); ++i) {
    REAL zero[3] = {0, 0, 0};
    const INT32 mid = Wing::AddVert(self, Lod + 1, zero, 0);
    const INT32 st = Wing::AddSTNorm(self, nullptr);
    mdWFace* f = Elem<mdWFace>(faces, i);
    f->subMidVert = static_cast<UINT16>(mid);
    f->subMidSTNorm = static_cast<UINT16>(st);
  }
}

void Wing::AddFaceSubFaces(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  uArray* edges = EdgesField(self, Lod);
  uArray* faces = FacesField(self, Lod);
  RingSide ring[kMaxRing];
  for (INT32 fi = 0; fi < Count(faces); ++fi) {
    mdWFace* F = Elem<mdWFace>(faces, fi);
    F->nSubFaces = 0;
    F->subFaceOffset = 0xFFFF;
    const INT32 n = FaceRing(edges, F, ring);
    if (F->subMidVert == 0xFFFF || n < 3) continue;
    struct Corner {
      mdWEdge* e;
      INT32 s;
      INT32 V, T, MT, M;
      UINT16 W;
    } c[kMaxRing];
    for (INT32 j = 0; j < n; ++j) {
      mdWEdge* e = Elem<mdWEdge>(edges, ring[j].edge);
      const INT32 s = ring[j].side;
      c[j] = {e, s, StartCorner(e, s), e->stNorms[s], e->subMidSTNorms[s], e->subMidVert, e->weight};
    }
    const INT32 C = F->subMidVert, CT = F->subMidSTNorm;
    mdWFace* G = Wing::AddFace(self, Lod + 1);
    if (!G) return;
    F->nSubFaces = 1;
    F->subFaceOffset = static_cast<UINT16>(Count(FacesField(self, Lod + 1)) - 1);
    for (INT32 j = 0; j < n; ++j) {
      const INT32 k = (j + 1) % n;
      // A corner adds at most four edges: stop short of a wrapped edge reference.
      if (Count(EdgesField(self, Lod + 1)) + 4 > kWingMaxEdges) {
        DropSubFaces(self, Lod);
        return;
      }
      Wing::AddFaceEdge(self, Lod + 1, G, CT, C, c[j].M, 0);
      const INT32 a = Wing::AddFaceEdge(self, Lod + 1, G, c[j].MT, c[j].M, c[k].V, c[j].W);
      const INT32 b = Wing::AddFaceEdge(self, Lod + 1, G, c[k].T, c[k].V, c[k].M, c[k].W);
      Wing::AddFaceEdge(self, Lod + 1, G, c[k].MT, c[k].M, C, 0);
      c[j].e->subEdges[1 - c[j].s] = static_cast<UINT16>(a);
      c[k].e->subEdges[c[k].s] = static_cast<UINT16>(b);
      if (j + 1 < n) {
        G = Wing::AddFace(self, Lod + 1);
        if (!G) return;
        F->nSubFaces += 1;
      }
    }
  }
}

void Wing::UpdateFaceSTs(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  uArray* edges = EdgesField(self, Lod);
  uArray* faces = FacesField(self, Lod);
  uArray* sts = self->STNorms;
  const INT32 nSt = Count(sts);
  auto st = [&](INT32 i) -> REAL* { return i >= 0 && i < nSt ? Elem<mdWSTNorm>(sts, i)->st : nullptr; };
  RingSide ring[kMaxRing];
  for (INT32 fi = 0; fi < Count(faces); ++fi) {
    mdWFace* F = Elem<mdWFace>(faces, fi);
    const INT32 n = FaceRing(edges, F, ring);
    if (n == 0) continue;
    REAL sum[2] = {0, 0};
    INT32 count = 0;
    for (INT32 j = 0; j < n; ++j) {
      const mdWEdge* ej = Elem<mdWEdge>(edges, ring[j].edge);
      const mdWEdge* ek = Elem<mdWEdge>(edges, ring[(j + 1) % n].edge);
      REAL* mid = ej->subMidSTNorms[ring[j].side] == 0xFFFF ? nullptr : st(ej->subMidSTNorms[ring[j].side]);
      const REAL* a = st(ej->stNorms[ring[j].side]);
      const REAL* b = st(ek->stNorms[ring[(j + 1) % n].side]);
      if (!mid || !a || !b) continue;
      mid[0] = (a[0] + b[0]) * 0.5f;
      mid[1] = (a[1] + b[1]) * 0.5f;
      sum[0] += mid[0];
      sum[1] += mid[1];
      ++count;
    }
    if (REAL* centre = F->subMidSTNorm == 0xFFFF ? nullptr : st(F->subMidSTNorm); centre && count) {
      centre[0] = sum[0] / static_cast<REAL>(count);
      centre[1] = sum[1] / static_cast<REAL>(count);
    }
  }
  // Where the texture is continuous across an edge, its mid point moves
  // half way towards the two faces' centres.
  const INT32 nFaces = Count(faces);
  for (INT32 i = 0; i < Count(edges); ++i) {
    const mdWEdge* e = Elem<mdWEdge>(edges, i);
    if (e->face0 >= nFaces || e->face1 >= nFaces) continue;
    REAL* m0 = st(e->subMidSTNorms[0]);
    REAL* m1 = st(e->subMidSTNorms[1]);
    const REAL* c0 = st(Elem<mdWFace>(faces, e->face0)->subMidSTNorm);
    const REAL* c1 = st(Elem<mdWFace>(faces, e->face1)->subMidSTNorm);
    if (!m0 || !m1 || !c0 || !c1 || m0 == m1) continue;
    if (std::fabs(m0[0] - m1[0]) < 0.001f && std::fabs(m0[1] - m1[1]) < 0.001f) {
      for (INT32 k = 0; k < 2; ++k) {
        m0[k] = (c0[k] + c1[k]) * 0.5f;
        m1[k] = 0.5f * m1[k] + 0.5f * m0[k];
        m0[k] = m1[k];
      }
    }
  }
}

void Wing::AddToLodDepth(Wing* self) {
  using namespace wing_levels;
  if (self->LodDepth > kWingMaxLod) self->LodDepth = kWingMaxLod;
  if (self->LodDepth != self->uiLodDepth) {
    for (INT32 l = 1; l < self->allocLodDepth && l < kWingMaxLod; ++l) Wing::ReleaseLod(self, l);
    self->allocLodDepth = 1;
    if (uArray* sts = self->STNorms) uArray::Truncate(sts, self->stNormBase);
  }
  self->uiLodDepth = static_cast<INT8>(self->LodDepth);
  if (self->allocLodDepth == self->LodDepth) return;
  for (INT32 b = self->allocLodDepth - 1; b >= 0 && b < self->LodDepth - 1; ++b) {
    if (b + 1 >= kWingMaxLod || LodVertCount(self, b) >= kWingMaxBuildVerts) break;
    // A vertex-only level is the top: it has nothing to split.
    if (b > 0 && LodFaceCount(self, b) == 0) break;
    const NextLevelCounts next = CountNextLevel(self, b);
    if (next.verts > kWingMaxVerts || next.stNorms > kWingMaxSTNorms) break;
    const bool faces = b < self->LodDepth - 2;
    const bool facesFit = next.faces <= kWingMaxFaces && next.edges <= kWingMaxEdges;
    const INT8 allocBefore = self->allocLodDepth;
    const INT32 stBefore = Count(self->STNorms);
    exTRY {
      if (uArray* sts = self->STNorms) self->STNorms = uArray::Resize(sts, static_cast<INT32>(next.stNorms));
      Wing::NewLodVerts(self, b + 1);
      Wing::AddEdgeSubVerts(self, b);
      Wing::AddFaceSubVerts(self, b);
      if (self->allocLodDepth <= b + 1) self->allocLodDepth = static_cast<INT8>(b + 2);
      if (faces && facesFit) {
        Wing::NewLodFaces(self, b + 1);
        Wing::AddFaceSubFaces(self, b);
      }
      Wing::UpdateFaceSTs(self, b);
      exPopTry(FALSE);
    }
    exCATCH {
      // The half-made level goes, and nothing below names it.
      Wing::ReleaseLod(self, b + 1);
      ForgetSubLevel(self, b);
      if (uArray* sts = self->STNorms) uArray::Truncate(sts, stBefore);
      self->allocLodDepth = allocBefore;
      exRethrow();
      return;
    }
    exEND
    if (faces && (!facesFit || LodFaceCount(self, b + 1) == 0)) break;  // level b+1 is the top
  }
}

void Wing::AddLod(Wing* self, INT32 baseLod) {
  using namespace wing_levels;
  if (baseLod < 0 || baseLod + 1 >= kWingMaxLod) return;
  Wing::NewLod(self, baseLod + 1);
  Wing::UpdateVertSubVerts(self, baseLod);
  Wing::UpdateFaceSubVerts(self, baseLod);
  Wing::AddEdgeSubVerts(self, baseLod);
  Wing::AddFaceSubVerts(self, baseLod);
  Wing::AddFaceSubFaces(self, baseLod);
  Wing::UpdateFaceSTs(self, baseLod);
  if (self->allocLodDepth <= baseLod + 1) self->allocLodDepth = static_cast<INT8>(baseLod + 2);
}

// --------------------------------------------------------------- smoothing

void Wing::UpdateToLodDepth(Wing* self, RenderArgs* /*args: the frame's areas are already cut*/,
                            INT32 rFlags) {
  using namespace wing_levels;
  if (!HasAreas(self)) return;
  // The display cuts the areas for the top level's vertices and the most
  // faces of any smoothed level (faces of fewer than three edges are not
  // split, so a level can have more faces than the one above it). A level
  // that would not fit is not smoothed, nor any above it.
  const INT32 top = self->allocLodDepth - 1;
  const INT32 areaVerts = LodVertCount(self, top);
  INT32 areaFaces = top >= 1 ? 0 : self->NumVertValues();
  for (INT32 l = 0; l < top; ++l) areaFaces = std::max(areaFaces, LodFaceCount(self, l));
  if (LodVertCount(self, 0) > areaVerts) return;
  if (rFlags & 1) Wing::UpdateVertNormals(self, 0);
  for (INT32 i = 0; i < self->updateLodDepth - 1 && i + 1 < self->allocLodDepth; ++i) {
    if (LodFaceCount(self, i) > areaFaces || LodVertCount(self, i + 1) > areaVerts) break;
    std::swap(self->vertValueBuff0, self->vertValueBuff1);
    std::swap(self->normalValueBuff0, self->normalValueBuff1);
    Wing::UpdateLod(self, i, rFlags);
  }
}

void Wing::UpdateLod(Wing* self, INT32 baseLod, INT32 rFlags) {
  using namespace wing_levels;
  Wing::UpdateVertSubVerts(self, baseLod);
  if (rFlags & 1) Wing::UpdateVertNormals(self, baseLod);
  Wing::UpdateFaceSubVerts(self, baseLod);
  Wing::UpdateEdgeSubVerts(self, baseLod);
}

void Wing::UpdateVertSubVerts(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (!HasAreas(self)) return;
  uArray* verts = VertsField(self, Lod);
  uArray* edges = EdgesField(self, Lod);
  uArray* next = VertsField(self, Lod + 1);
  const INT32 n = Count(verts), nEdges = Count(edges), nNext = Count(next);
  const mdWVert* V = WingElems<mdWVert>(verts);
  const mdWEdge* E = WingElems<mdWEdge>(edges);
  mdWVert* Q = WingElems<mdWVert>(next);
  const mdValues* in = self->vertValueBuff1.get();
  mdValues* outs = self->vertValueBuff0.get();
  const REAL level = static_cast<REAL>(Lod);
  for (INT32 i = 0; i < n && i < nNext; ++i) {
    mdWVert* q = Q + i;
    q->weight = 0;
    const REAL* P = in[i].values;
    REAL nsum[3] = {0, 0, 0}, csum[3] = {0, 0, 0};
    INT32 nCount = 0, mCount = 0;
    UINT32 ref = V[i].firstVedge;
    // A ring of a checked level ends within its edges; the bound keeps an
    // edited one from turning forever.
    for (INT32 steps = 0; ref != 0xFFFF && (ref >> 1) < static_cast<UINT32>(nEdges) && steps <= 2 * nEdges;
         ++steps) {
      const mdWEdge* e = E + (ref >> 1);
      const INT32 s = static_cast<INT32>(ref & 1);
      const UINT16 f = s ? e->vert0 : e->vert1;
      if (f != 0xFFFF && f < n) {
        q->weight = std::max(q->weight, e->weight);
        if (Wing::WeightToREAL(self, e->weight) > level) {
          AddScaled(csum, in[f].values, 1);
          ++mCount;
          q->weight = e->weight;
        }
        AddScaled(nsum, in[f].values, 1);
        ++nCount;
      }
      ref = e->nextVedge[s];
    }
    REAL* O = outs[i].values;
    REAL out[3];
    Set(out, P);
    // A vertex without neighbours keeps its place (its entry is written all
    // the same, so no stale value of an earlier frame is drawn).
    if (nCount > 0) {
      const REAL t = std::clamp(Wing::WeightToREAL(self, q->weight) - level, 0.0f, 1.0f);
      if (t < 1) {
        const REAL k = (static_cast<REAL>(nCount) - 1.666f) / static_cast<REAL>(nCount) * self->surfaceWeight;
        for (INT32 c = 0; c < 3; ++c) out[c] = k * P[c] + (1 - k) / static_cast<REAL>(nCount) * nsum[c];
      }
      if (t > 0 && mCount > 0) {
        const REAL bw = self->boundryWeight;
        for (INT32 c = 0; c < 3; ++c) {
          const REAL S = (P[c] + bw / static_cast<REAL>(mCount) * csum[c]) / (1 + bw);
          out[c] = (1 - t) * out[c] + t * S;
        }
      }
    }
    Set(O, out);
  }
}

void Wing::UpdateFaceSubVerts(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (!HasAreas(self)) return;
  uArray* verts = VertsField(self, Lod);
  uArray* edges = EdgesField(self, Lod);
  uArray* faces = FacesField(self, Lod);
  const INT32 n = Count(verts), nNext = LodVertCount(self, Lod + 1);
  const INT32 nEdges = Count(edges), nFaces = Count(faces);
  const mdWVert* V = WingElems<mdWVert>(verts);
  const mdWEdge* E = WingElems<mdWEdge>(edges);
  const mdWFace* Fs = WingElems<mdWFace>(faces);
  mdValues* in = self->vertValueBuff1.get();
  mdValues* outs = self->vertValueBuff0.get();
  mdValues* faceValues = self->faceValueBuff.get();
  const REAL level = static_cast<REAL>(Lod);
  RingSide ring[kMaxRing];
  for (INT32 fi = 0; fi < nFaces; ++fi) {
    const mdWFace* F = Fs + fi;
    const INT32 nRing = FaceRing(E, nEdges, F, ring);
    REAL A[3] = {0, 0, 0};
    REAL weights = 0;
    for (INT32 j = 0; j < nRing; ++j) {
      const UINT16 g = StartCorner(E + ring[j].edge, ring[j].side);
      if (g == 0xFFFF || g >= n) continue;
      const REAL h = std::min(Wing::WeightToREAL(self, V[g].weight) - level, 1.0f);
      const REAL c = h <= 0 ? 1.0f : 1.0f + h;
      AddScaled(A, in[g].values, c);
      weights += c;
    }
    if (weights > 0)
      for (REAL& a : A) a /= weights;
    if (F->subMidVert != 0xFFFF && F->subMidVert < nNext) {
      Set(outs[F->subMidVert].values, A);
      Set(in[F->subMidVert].values, A);
    }
    REAL* fv = faceValues[fi].values;
    for (INT32 c = 0; c < 3; ++c) fv[c] = 0.375f * A[c];
  }
}

namespace wing_levels {
namespace {

// GetEdgeSubVertValue on a level of n vertices and nFaces faces, the areas
// found once for all the level's edges.
void EdgeSubVertValue(const Wing* self, INT32 Lod, INT32 n, INT32 nFaces, const mdWEdge* edge, mdValues* in,
                      mdValues* outs, const mdValues* faceValues, INT32 subIndex) {
  REAL M[3] = {0, 0, 0};
  if (edge->vert0 < n && edge->vert1 < n) {
    const REAL* a = in[edge->vert0].values;
    const REAL* b = in[edge->vert1].values;
    for (INT32 c = 0; c < 3; ++c) M[c] = (a[c] + b[c]) * 0.5f;
  }
  const REAL level = static_cast<REAL>(Lod);
  const REAL d = Wing::WeightToREAL(self, edge->weight);
  REAL O[3];
  if (d >= level + 1) {
    Set(O, M);
  } else {
    // Smooth: M/4 + 3/8 of each face point. An edge with fewer than two
    // faces would get weights summing to 5/8 and drift towards the origin:
    // it takes its mid point.
    REAL smooth[3];
    if (edge->face0 < nFaces && edge->face1 < nFaces) {
      const REAL* f0 = faceValues[edge->face0].values;
      const REAL* f1 = faceValues[edge->face1].values;
      for (INT32 c = 0; c < 3; ++c) smooth[c] = 0.25f * M[c] + f0[c] + f1[c];
    } else {
      Set(smooth, M);
    }
    if (d > level) {
      const REAL t = d - level;
      for (INT32 c = 0; c < 3; ++c) O[c] = t * M[c] + (1 - t) * smooth[c];
    } else {
      Set(O, smooth);
    }
  }
  Set(outs[subIndex].values, O);
  Set(in[subIndex].values, M);
}

}  // namespace
}  // namespace wing_levels

// face and vert name the level's first records; the level's counts, which
// bound every index read here, come from Lod.
void Wing::GetEdgeSubVertValue(Wing* self, INT32 Lod, mdWFace* /*face*/, mdWEdge* edge, mdWVert* /*vert*/,
                               INT32 subIndex) {
  using namespace wing_levels;
  EdgeSubVertValue(self, Lod, LodVertCount(self, Lod), LodFaceCount(self, Lod), edge,
                   self->vertValueBuff1.get(), self->vertValueBuff0.get(), self->faceValueBuff.get(),
                   subIndex);
}

void Wing::UpdateEdgeSubVerts(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (!HasAreas(self)) return;
  uArray* edges = EdgesField(self, Lod);
  const INT32 nEdges = Count(edges);
  mdWEdge* E = WingElems<mdWEdge>(edges);
  const INT32 nNext = LodVertCount(self, Lod + 1);
  const INT32 n = LodVertCount(self, Lod), nFaces = LodFaceCount(self, Lod);
  mdValues* in = self->vertValueBuff1.get();
  mdValues* outs = self->vertValueBuff0.get();
  const mdValues* faceValues = self->faceValueBuff.get();
  for (INT32 i = 0; i < nEdges; ++i) {
    const mdWEdge* e = E + i;
    if (e->subMidVert == 0xFFFF || e->subMidVert >= nNext) continue;
    EdgeSubVertValue(self, Lod, n, nFaces, e, in, outs, faceValues, e->subMidVert);
  }
  // The halves of an edge carry its weight to the next level.
  uArray* nextEdges = EdgesField(self, Lod + 1);
  const INT32 nNextEdges = Count(nextEdges);
  if (nNextEdges == 0) return;
  mdWEdge* nextE = WingElems<mdWEdge>(nextEdges);
  for (INT32 i = 0; i < nEdges; ++i) {
    mdWEdge* e = E + i;
    for (UINT16& sub : e->subEdges) {
      if (sub == 0xFFFF) continue;
      if (sub < nNextEdges)
        nextE[sub].weight = e->weight;
      else
        sub = 0xFFFF;
    }
  }
}

namespace wing_levels {
namespace {

// Averages normals in x and y and gives the result unit length, keeping the
// side of the summed z. A rounding that leaves 1 - x² - y² below 0 gives 0.
void AverageNormal(const REAL* const* normals, INT32 count, REAL* out) {
  REAL sum[3] = {0, 0, 0};
  for (INT32 i = 0; i < count; ++i) AddScaled(sum, normals[i], 1);
  const REAL x = sum[0] / static_cast<REAL>(count), y = sum[1] / static_cast<REAL>(count);
  const REAL z = std::sqrt(std::max(0.0f, 1 - x * x - y * y));
  out[0] = x;
  out[1] = y;
  out[2] = sum[2] >= 0 ? z : -z;
}

// The negated, normalised Newell normal of a face of level lod from the
// positions in vertValueBuff0, added into the normals of its corners.
void AddFaceNormal(Wing* w, INT32 lod, const mdWFace* face, REAL* normal) {
  Clear(normal);
  uArray* edges = EdgesField(w, lod);
  const INT32 n = LodVertCount(w, lod);
  RingSide ring[kMaxRing];
  const INT32 nRing = FaceRing(edges, face, ring);
  for (INT32 j = 0; j < nRing; ++j) {
    const mdWEdge* e = Elem<mdWEdge>(edges, ring[j].edge);
    const UINT16 ia = StartCorner(e, ring[j].side), ib = StartCorner(e, 1 - ring[j].side);
    if (ia >= n || ib >= n) continue;
    const REAL* a = At(w->vertValueBuff0, ia);
    const REAL* b = At(w->vertValueBuff0, ib);
    normal[0] += (a[2] + b[2]) * (a[1] - b[1]);
    normal[1] += (a[2] - b[2]) * (b[0] + a[0]);
    normal[2] += (a[0] - b[0]) * (b[1] + a[1]);
  }
  fxVect3Normalize(normal, normal);
  for (INT32 c = 0; c < 3; ++c) normal[c] = -normal[c];
  for (INT32 j = 0; j < nRing; ++j) {
    const UINT16 g = StartCorner(Elem<mdWEdge>(edges, ring[j].edge), ring[j].side);
    if (g < n) AddScaled(At(w->normalValueBuff0, g), normal, 1);
  }
}

}  // namespace
}  // namespace wing_levels

void Wing::UpdateVertNormals(Wing* self, INT32 Lod) {
  using namespace wing_levels;
  if (!HasAreas(self)) return;
  uArray* edges = EdgesField(self, Lod);
  uArray* faces = FacesField(self, Lod);
  const INT32 n = LodVertCount(self, Lod), nNext = LodVertCount(self, Lod + 1);
  for (INT32 i = 0; i < n; ++i) Clear(At(self->normalValueBuff0, i));
  for (INT32 fi = 0; fi < Count(faces); ++fi) {
    REAL normal[3];
    AddFaceNormal(self, Lod, Elem<mdWFace>(faces, fi), normal);
  }
  for (INT32 i = 0; i < n; ++i) {
    REAL* v = At(self->normalValueBuff0, i);
    fxVect3Normalize(v, v);
  }
  if (Lod >= self->allocLodDepth - 1) return;
  RingSide ring[kMaxRing];
  for (ptr32<mdValues>* buff : {&self->normalValueBuff0, &self->normalValueBuff1}) {
    for (INT32 fi = 0; fi < Count(faces); ++fi) {
      const mdWFace* F = Elem<mdWFace>(faces, fi);
      if (F->subMidVert == 0xFFFF || F->subMidVert >= nNext) continue;
      const INT32 nRing = FaceRing(edges, F, ring);
      const REAL* corners[kMaxRing];
      INT32 count = 0;
      for (INT32 j = 0; j < nRing; ++j) {
        const UINT16 g = StartCorner(Elem<mdWEdge>(edges, ring[j].edge), ring[j].side);
        if (g != 0xFFFF && g < n) corners[count++] = At(*buff, g);
      }
      if (count) AverageNormal(corners, count, At(*buff, F->subMidVert));
    }
    for (INT32 i = 0; i < Count(edges); ++i) {
      const mdWEdge* e = Elem<mdWEdge>(edges, i);
      if (e->subMidVert == 0xFFFF || e->subMidVert >= nNext || e->vert0 >= n || e->vert1 >= n) continue;
      const REAL* ends[2] = {At(*buff, e->vert0), At(*buff, e->vert1)};
      AverageNormal(ends, 2, At(*buff, e->subMidVert));
    }
  }
}

void Wing::UpdateFaceNormal(Wing* self, mdWFace* face, mdWEdge* edges, REAL* normal) {
  using namespace wing_levels;
  // The level is the one whose edge array edges points into.
  for (INT32 l = 0; l < kWingMaxLod; ++l)
    if (edges && self->Edges(l) == edges) {
      AddFaceNormal(self, l, face, normal);
      return;
    }
  Clear(normal);
}
