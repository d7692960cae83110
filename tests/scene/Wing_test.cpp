// Wing: level 0 built from triangle meshes (shared edges, boundary weights,
// particle groups, the index limits), the swaps, removals and ring steps
// checked by the connectivity checker (also over random edits), the ray
// tests, and the life cycle (defaults, mark, copy, the checks of a loaded
// mesh), with the morph and link branches for a winged-edge parent.
#include "core/scene/meshes/Wing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Morph.h"
#include "core/scene/meshes/WingCheck.h"
#include "scene/PolyTestKit.h"
#include "scene/WingTestKit.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"

namespace {

// The 12-triangle cube over the unit box, every triangle turning outwards.
const std::vector<PolyVert> kWingCubeVerts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<PolyTri> kWingCubeTris = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// A strip of n triangles over n + 2 vertices, alternating so that each
// shares its edges with its neighbours in opposite directions.
void WingStrip(INT32 n, std::vector<PolyVert>* verts, std::vector<PolyTri>* tris) {
  verts->clear();
  tris->clear();
  for (INT32 i = 0; i < n + 2; ++i) verts->push_back({static_cast<REAL>(i / 2), static_cast<REAL>(i % 2), 0});
  for (INT32 i = 0; i < n; ++i)
    tris->push_back(i % 2 == 0 ? PolyTri{i, i + 1, i + 2} : PolyTri{i + 1, i, i + 2});
}

class WingTest : public PolyFixture {
 protected:
  void SetUp() override {
    PolyFixture::SetUp();
    AddTestClasses(host_, {WingClass(), MorphClass()});
  }

  Wing* NewWing() { return static_cast<Wing*>(NewObject(WingClass(), pool_)); }

  Wing* WingFrom(const std::vector<PolyVert>& verts, const std::vector<PolyTri>& tris,
                 INT32* code = nullptr) {
    Poly* p = NewMesh(verts, tris);
    Wing* w = NewWing();
    const INT32 raised = RaisedCode([&] { Wing::AddPolyToWing(w, p); });
    if (code)
      *code = raised;
    else
      EXPECT_EQ(raised, exErrNone);
    p->vtbl->Release(p);
    return w;
  }

  static std::string Check(const Wing* w) {
    CHAR where[64] = "";
    const WingCheckFault fault = WingCheckMesh(w, where, sizeof where);
    return fault == kWingCheckOk ? "ok" : std::string(WingCheckFaultName(fault)) + " at " + where;
  }

  // The start corners of a level-0 face's ring, in order.
  static std::vector<INT32> Corners(Wing* w, INT32 f) {
    std::vector<INT32> out;
    WINGDEX ref[2];
    for (mdWEdge* e = Wing::GetFirstFaceEdge(w->Edges(0), w->Faces(0) + f, ref); e;
         e = Wing::GetNextFaceEdge(w->Edges(0), ref))
      out.push_back(Wing::GetFaceEdgeVertIndex(e, ref, 0));
    return out;
  }

  // The surface independent of array order: per face its corner positions,
  // rotated to start at the smallest, all sorted.
  static std::vector<std::vector<REAL>> Surface(Wing* w) {
    std::vector<std::vector<REAL>> faces;
    for (INT32 f = 0; f < w->NumFaces(0); ++f) {
      std::vector<std::vector<REAL>> corners;
      for (INT32 v : Corners(w, f)) {
        const REAL* p = w->VertValues()[v].values;
        corners.push_back({p[0], p[1], p[2]});
      }
      std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
      std::vector<REAL> flat;
      for (const auto& c : corners) flat.insert(flat.end(), c.begin(), c.end());
      faces.push_back(flat);
    }
    std::sort(faces.begin(), faces.end());
    return faces;
  }

  static std::vector<UINT8> Bytes(uArray* a) {
    const auto* b = static_cast<const UINT8*>(uArray::GetElemPtr(a, 0));
    return std::vector<UINT8>(b, b + a->numElems * a->elemSize);
  }
};

// ---------------------------------------------------------------------------
// Building from a triangle mesh.

// The cube: 8 vertices, 18 edges (each with a face on both sides), 12
// faces whose rings give the triangles' corners in order; a closed mesh has
// no weight anywhere; two texture records per edge, all of level 0.
TEST_F(WingTest, CubeFromTriangles) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  EXPECT_EQ(Check(w), "ok");
  EXPECT_EQ(w->NumVerts(0), 8);
  EXPECT_EQ(w->NumVertValues(), 8);
  EXPECT_EQ(w->NumEdges(0), 18);
  EXPECT_EQ(w->NumFaces(0), 12);
  // Two texture records per edge belong to level 0; derived levels add theirs after them.
  EXPECT_EQ(w->stNormBase, 36);
  EXPECT_GE(w->NumSTNorms(), 36);
  for (INT32 e = 0; e < 18; ++e) {
    EXPECT_NE(w->Edges(0)[e].face0, kWingNone) << e;
    EXPECT_NE(w->Edges(0)[e].face1, kWingNone) << e;
    EXPECT_EQ(w->Edges(0)[e].weight, 0) << e;
  }
  for (INT32 v = 0; v < 8; ++v) EXPECT_EQ(w->Verts(0)[v].weight, 0) << v;
  for (INT32 f = 0; f < 12; ++f) {
    const PolyTri& t = kWingCubeTris[static_cast<size_t>(f)];
    EXPECT_EQ(Corners(w, f), (std::vector<INT32>{t[0], t[1], t[2]})) << f;
  }
  EXPECT_TRUE(w->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
}

// Shared edges: opposite directions share one record (sides 0 and 1); a
// third triangle on the same two vertices gets a second record; the same
// direction twice gets two records.
TEST_F(WingTest, SharedEdgesAndSides) {
  const std::vector<PolyVert> verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
  const struct {
    const char* name;
    std::vector<PolyTri> tris;
    INT32 edges;
    INT32 edgesOn01;  // records joining vertices 0 and 1
  } rows[] = {
      {"opposite", {{0, 1, 2}, {1, 0, 3}}, 5, 1},
      {"a third on the same edge", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, 8, 2},
      {"the same direction twice", {{0, 1, 2}, {0, 1, 3}}, 6, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Wing* w = WingFrom(verts, r.tris);
    EXPECT_EQ(Check(w), "ok");
    EXPECT_EQ(w->NumEdges(0), r.edges);
    INT32 on01 = 0;
    for (INT32 e = 0; e < w->NumEdges(0); ++e) {
      const mdWEdge& E = w->Edges(0)[e];
      if (std::min(E.vert0, E.vert1) == 0 && std::max(E.vert0, E.vert1) == 1) ++on01;
    }
    EXPECT_EQ(on01, r.edgesOn01);
    if (std::string(r.name) == "opposite") {
      const mdWEdge* e = Wing::GetEdgeByVerts(w, 0, 0, 1);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->vert0, 0);
      EXPECT_EQ(e->face0, 0);
      EXPECT_EQ(e->face1, 1);
      EXPECT_EQ(e->weight, 0);
    }
    w->vtbl->Release(w);
  }
}

// A lone triangle: three boundary edges and three vertices, all weighing
// 10000; its texture coordinates land in the records of the sides used.
TEST_F(WingTest, LoneTriangleIsAllBoundary) {
  Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const fxPair st[3] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
  for (const fxPair& s : st) p->hInterps = p->hInterps->AddElem(s, nullptr);
  Wing* w = NewWing();
  ASSERT_EQ(RaisedCode([&] { Wing::AddPolyToWing(w, p); }), exErrNone);
  ASSERT_EQ(w->NumEdges(0), 3);
  for (INT32 e = 0; e < 3; ++e) EXPECT_EQ(w->Edges(0)[e].weight, 10000) << e;
  for (INT32 v = 0; v < 3; ++v) EXPECT_EQ(w->Verts(0)[v].weight, 10000) << v;
  WINGDEX ref[2];
  INT32 k = 0;
  for (mdWEdge* e = Wing::GetFirstFaceEdge(w->Edges(0), w->Faces(0), ref); e;
       e = Wing::GetNextFaceEdge(w->Edges(0), ref), ++k) {
    const mdWSTNorm& rec = w->STNormRecs()[Wing::GetFaceEdgeSTIndex(e, ref, 0)];
    EXPECT_FLOAT_EQ(rec.st[0], st[k][0]) << k;
    EXPECT_FLOAT_EQ(rec.st[1], st[k][1]) << k;
  }
  EXPECT_EQ(k, 3);
}

// SetEdgeWeights visits the edges in array order and writes both ends: a
// vertex keeps the weight of the last edge that touches it.
TEST_F(WingTest, SetEdgeWeightsLastWriterWins) {
  std::vector<PolyVert> verts;
  std::vector<PolyTri> tris;
  for (INT32 r = 0; r < 4; ++r)
    for (INT32 c = 0; c < 4; ++c) verts.push_back({static_cast<REAL>(c), static_cast<REAL>(r), 0});
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 c = 0; c < 3; ++c) {
      const INT32 a = 4 * r + c;
      tris.push_back({a, a + 1, a + 5});
      tris.push_back({a, a + 5, a + 4});
    }
  Wing* w = WingFrom(verts, tris);
  for (INT32 v = 0; v < w->NumVerts(0); ++v) w->Verts(0)[v].weight = 7;
  Wing::SetEdgeWeights(w);
  const size_t nv = static_cast<size_t>(w->NumVerts(0));
  std::vector<INT32> want(nv, 7), kinds(nv, 0);
  for (INT32 e = 0; e < w->NumEdges(0); ++e) {
    const mdWEdge& E = w->Edges(0)[e];
    const bool boundary = E.face0 == kWingNone || E.face1 == kWingNone;
    EXPECT_EQ(E.weight, boundary ? 10000 : 0) << e;
    for (WINGDEX v : {E.vert0, E.vert1}) {
      want[v] = boundary ? 10000 : 0;
      kinds[v] |= boundary ? 1 : 2;
    }
  }
  INT32 mixed = 0;  // vertices with edges of both kinds, where the order decides
  for (size_t v = 0; v < nv; ++v) {
    EXPECT_EQ(w->Verts(0)[v].weight, want[v]) << v;
    if (kinds[v] == 3) ++mixed;
  }
  EXPECT_EQ(mixed, 10);
}

// Particle groups of at most 300 triangles, as few as fit (a ceiling
// division: 601 triangles make three groups); a face's particle index is
// its group, or the group - 1 without per-corner normals.
TEST_F(WingTest, ParticleGroups) {
  const struct {
    INT32 triangles;
    INT32 group;
  } rows[] = {{300, 1}, {301, 2}, {600, 2}, {601, 3}};
  for (const auto& r : rows)
    for (INT8 normsOnPoly : {1, 0}) {
      SCOPED_TRACE(testing::Message() << r.triangles << " triangles, normsOnPoly " << INT32{normsOnPoly});
      std::vector<PolyVert> verts;
      std::vector<PolyTri> tris;
      WingStrip(r.triangles, &verts, &tris);
      Poly* p = NewMesh(verts, tris);
      p->normsOnPoly = normsOnPoly;
      Wing* w = NewWing();
      ASSERT_EQ(RaisedCode([&] { Wing::AddPolyToWing(w, p); }), exErrNone);
      ASSERT_EQ(w->NumFaces(0), r.triangles);
      for (INT32 i = 0; i < r.triangles; ++i) {
        const auto want = static_cast<UINT16>(i / r.group - (normsOnPoly ? 0 : 1));
        ASSERT_EQ(w->Faces(0)[i].particleIndex, want) << "face " << i;
      }
      EXPECT_EQ(Check(w), "ok");
      w->vtbl->Release(w);
      p->vtbl->Release(p);
    }
}

// Counts a WINGDEX cannot index, and triangle offsets outside the vertex
// array, raise 4 and leave the mesh empty.
TEST_F(WingTest, IndexLimitsAndBadOffsets) {
  {
    SCOPED_TRACE("65536 vertices");
    std::vector<PolyVert> verts(65536, PolyVert{0, 0, 0});
    INT32 code = 0;
    Wing* w = WingFrom(verts, {}, &code);
    EXPECT_EQ(code, exErrInvalidParam);
    EXPECT_EQ(w->NumVerts(0), 0);
  }
  {
    SCOPED_TRACE("more than 32767 edges");
    std::vector<PolyVert> verts;
    std::vector<PolyTri> tris;
    WingStrip(16400, &verts, &tris);  // 2 x 16400 + 1 edges
    INT32 code = 0;
    Wing* w = WingFrom(verts, tris, &code);
    EXPECT_EQ(code, exErrInvalidParam);
    EXPECT_EQ(w->NumVerts(0), 0);
    EXPECT_EQ(w->NumEdges(0), 0);
    EXPECT_EQ(w->NumFaces(0), 0);
    EXPECT_EQ(w->NumSTNorms(), 0);
    EXPECT_EQ(Check(w), "ok");
  }
  const INT32 badOffsets[][3] = {{0, 3, 7}, {0, 3, 9}, {0, -3, 6}};
  for (const auto& t : badOffsets) {
    SCOPED_TRACE(testing::Message() << "offsets " << t[0] << " " << t[1] << " " << t[2]);
    Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    p->hPolys = p->hPolys->AddElem(t, nullptr);
    Wing* w = NewWing();
    EXPECT_EQ(RaisedCode([&] { Wing::AddPolyToWing(w, p); }), exErrInvalidParam);
    EXPECT_EQ(w->NumVerts(0), 0);
    EXPECT_EQ(w->NumEdges(0), 0);
  }
}

// ---------------------------------------------------------------------------
// Editing level 0.

// Swaps keep the surface and every ring sound; swapping an element with
// itself changes nothing; swapping two edges that follow each other on a
// face ring keeps that ring's order.
TEST_F(WingTest, SwapsKeepTheSurface) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  const auto surface = Surface(w);
  const auto edges = Bytes(w->EdgesLod(0));
  Wing::SwapEdges(w, 4, 4);
  Wing::SwapVerts(w, 2, 2);
  Wing::SwapFaces(w, 3, 3);
  EXPECT_EQ(Bytes(w->EdgesLod(0)), edges);
  // Neighbours on face 0's ring, both orders.
  WINGDEX ref[2];
  Wing::GetFirstFaceEdge(w->Edges(0), w->Faces(0), ref);
  const INT32 first = ref[1] >> 1, second = ref[0] >> 1;
  const struct {
    const char* name;
    void (*swap)(Wing*, INT32, INT32);
    INT32 a, b;
  } rows[] = {
      {"vertices", Wing::SwapVerts, 0, 6},
      {"faces", Wing::SwapFaces, 0, 11},
      {"edges", Wing::SwapEdges, 0, 17},
      {"neighbouring edges", Wing::SwapEdges, first, second},
      {"neighbours reversed", Wing::SwapEdges, second, first},
      {"vertices sharing an edge", Wing::SwapVerts, 0, 1},
      {"faces sharing an edge", Wing::SwapFaces, 0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    r.swap(w, r.a, r.b);
    EXPECT_EQ(Check(w), "ok");
    EXPECT_EQ(Surface(w), surface);
  }
}

// Detaching an edge takes it off its four rings; attaching puts it back.
TEST_F(WingTest, DetachAndAttach) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  const auto surface = Surface(w);
  for (INT32 e = 0; e < w->NumEdges(0); ++e) {
    Wing::DetachEdge(w, e);
    EXPECT_NE(Check(w), "ok") << e;
    Wing::AttachEdge(w, e);
    ASSERT_EQ(Check(w), "ok") << e;
    ASSERT_EQ(Surface(w), surface) << e;
  }
}

// An edge side whose successor is no longer on the face ring goes to the
// ring's end: every side stays on its face (the ring is not cut down to the
// one side).
TEST_F(WingTest, AttachWithoutItsSuccessorKeepsTheRing) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  WINGDEX ref[2];
  Wing::GetFirstFaceEdge(w->Edges(0), w->Faces(0), ref);
  const INT32 first = ref[1] >> 1, second = ref[0] >> 1;
  Wing::DetachEdgeFace(w, 0, first);
  Wing::DetachEdgeFace(w, 0, second);
  Wing::AttachEdgeFace(w, 0, ref[1] & 1, first);  // its successor, second, is off the ring
  Wing::AttachEdgeFace(w, 0, ref[0] & 1, second);
  std::vector<INT32> sides;
  for (mdWEdge* e = Wing::GetFirstFaceEdge(w->Edges(0), w->Faces(0), ref); e && sides.size() < 10;
       e = Wing::GetNextFaceEdge(w->Edges(0), ref))
    sides.push_back(ref[1] >> 1);
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ(sides.size(), 3u);
  EXPECT_TRUE(std::binary_search(sides.begin(), sides.end(), first));
  EXPECT_TRUE(std::binary_search(sides.begin(), sides.end(), second));
}

// Removing the last face only truncates: its edges keep their records with
// that side's face and ring link cleared. Removing the faces around a
// vertex, then its edges (now without faces), then the vertex, leaves a
// sound mesh at every step.
TEST_F(WingTest, Removals) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  const INT32 last = w->NumFaces(0) - 1;
  const auto before = Bytes(w->EdgesLod(0));
  Wing::RemoveFace(w, last);
  EXPECT_EQ(w->NumFaces(0), last);
  EXPECT_EQ(Check(w), "ok");
  const auto after = Bytes(w->EdgesLod(0));
  INT32 changed = 0;
  for (INT32 e = 0; e < w->NumEdges(0); ++e) {
    mdWEdge was, now;
    std::memcpy(&was, before.data() + 36 * e, 36);
    std::memcpy(&now, after.data() + 36 * e, 36);
    for (INT32 s = 0; s < 2; ++s) {
      const WINGDEX face = s ? was.face1 : was.face0;
      if (face != last) {
        EXPECT_EQ(s ? now.face1 : now.face0, face);
        EXPECT_EQ(now.nextFedge[s], was.nextFedge[s]);
        continue;
      }
      ++changed;
      EXPECT_EQ(s ? now.face1 : now.face0, kWingNone);
      EXPECT_EQ(now.nextFedge[s], kWingNone);
    }
  }
  EXPECT_EQ(changed, 3);

  // Vertex 6 of the cube: its remaining faces, then its edges, then itself.
  const INT32 v = 6;
  for (INT32 f = w->NumFaces(0) - 1; f >= 0; --f) {
    const auto c = Corners(w, f);
    if (std::find(c.begin(), c.end(), v) == c.end()) continue;
    Wing::RemoveFace(w, f);
    ASSERT_EQ(Check(w), "ok") << "face " << f;
  }
  for (INT32 e = w->NumEdges(0) - 1; e >= 0; --e) {
    const mdWEdge& E = w->Edges(0)[e];
    if (E.vert0 != v && E.vert1 != v) continue;
    Wing::RemoveEdge(w, e);
    ASSERT_EQ(Check(w), "ok") << "edge " << e;
  }
  EXPECT_EQ(w->Verts(0)[v].firstVedge, kWingNone);
  const mdValues moved = w->VertValues()[7];
  Wing::RemoveVert(w, v);
  EXPECT_EQ(Check(w), "ok");
  EXPECT_EQ(w->NumVerts(0), 7);
  EXPECT_EQ(w->NumVertValues(), 7);
  EXPECT_EQ(std::memcmp(&w->VertValues()[v], &moved, sizeof moved), 0);
  EXPECT_EQ(w->NumFaces(0), 6);
  EXPECT_EQ(w->NumEdges(0), 13);
}

// A thousand random edits of the cube, each checked: swaps and
// detach/attach keep the surface; removals take faces, then edges left
// without faces, then vertices left without edges.
TEST_F(WingTest, RandomEditsStaySound) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  std::mt19937 rng(42);
  auto pick = [&](INT32 n) { return static_cast<INT32>(rng() % static_cast<UINT32>(n)); };
  auto surface = Surface(w);
  for (INT32 step = 0; step < 1000; ++step) {
    const INT32 nv = w->NumVerts(0), ne = w->NumEdges(0), nf = w->NumFaces(0);
    const INT32 op = step % 200 == 199 ? 3 : pick(3);
    bool removed = false;
    switch (op) {
      case 0:
        if (nv) Wing::SwapVerts(w, pick(nv), pick(nv));
        break;
      case 1:
        if (nf) Wing::SwapFaces(w, pick(nf), pick(nf));
        break;
      case 2:
        if (ne) Wing::SwapEdges(w, pick(ne), pick(ne));
        if (ne && step % 3 == 0) {
          const INT32 e = pick(ne);
          Wing::DetachEdge(w, e);
          Wing::AttachEdge(w, e);
        }
        break;
      default:  // every 200th step: one removal
        removed = true;
        if (nf) {
          Wing::RemoveFace(w, pick(nf));
          for (INT32 e = w->NumEdges(0) - 1; e >= 0; --e)
            if (w->Edges(0)[e].face0 == kWingNone && w->Edges(0)[e].face1 == kWingNone)
              Wing::RemoveEdge(w, e);
          for (INT32 x = w->NumVerts(0) - 1; x >= 0; --x)
            if (w->Verts(0)[x].firstVedge == kWingNone) Wing::RemoveVert(w, x);
        }
        break;
    }
    ASSERT_EQ(Check(w), "ok") << "step " << step << " op " << op;
    if (removed)
      surface = Surface(w);
    else
      ASSERT_EQ(Surface(w), surface) << "step " << step << " op " << op;
  }
  EXPECT_EQ(w->NumFaces(0), 7);
}

// ---------------------------------------------------------------------------
// Rays.

// RayInPoly over a unit square in z = 0 seen along -z from z = 5: the
// plain hit, a ray parallel within 0.001, a ray through an edge, the cull
// directions (with the orient-shade style exempt), and the depth limit.
TEST_F(WingTest, RayInPolyCases) {
  const REAL square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};  // normal +z
  const struct {
    const char* name;
    REAL ray[6];
    INT16 cull;
    INT8 style;
    REAL limit;
    REAL depth;  // after the test: the hit's, or the limit kept
  } rows[] = {
      {"hit", {0.25f, 0.5f, 5, 0, 0, -1}, 0, 0, 100, 5},
      {"parallel within 0.001", {-9.5f, 0.3f, 0.009f, 0.9999996f, 0, -0.0009f}, 0, 0, 1e30f, 1e30f},
      {"just steeper than 0.001", {-9.5f, 0.3f, 0.011f, 0.9999994f, 0, -0.0011f}, 0, 0, 1e30f, 10},
      {"on an edge", {0.5f, 0.0f, 5, 0, 0, -1}, 0, 0, 100, 100},
      {"cull -1, facing the ray", {0.25f, 0.5f, 5, 0, 0, -1}, -1, 0, 100, 5},
      {"cull -1, from behind", {0.25f, 0.5f, -5, 0, 0, 1}, -1, 0, 100, 100},
      {"cull 1, facing the ray", {0.25f, 0.5f, 5, 0, 0, -1}, 1, 0, 100, 100},
      {"cull 1, from behind", {0.25f, 0.5f, -5, 0, 0, 1}, 1, 0, 100, 5},
      {"style 12 ignores cull", {0.25f, 0.5f, 5, 0, 0, -1}, 1, 12, 100, 5},
      {"style 12 with bits", {0.25f, 0.5f, 5, 0, 0, -1}, 1, 12 | 0x20, 100, 5},
      {"beyond the depth limit", {0.25f, 0.5f, 5, 0, 0, -1}, 0, 0, 4, 4},
  };
  Wing* w = NewWing();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    w->cull = r.cull;
    w->renderStyle = r.style;
    REAL depth = r.limit;
    EXPECT_EQ(Wing::RayInPoly(w, 4, square, r.ray, &depth), r.depth != r.limit);
    EXPECT_NEAR(depth, r.depth, 1e-4f * r.depth);
  }
}

// RayInFaces tests every face with the frame's positions and keeps the
// nearest hit; outside a display (no positions) nothing is hit.
TEST_F(WingTest, RayInFacesKeepsTheNearest) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  w->cull = 0;
  const REAL ray[6] = {0.3f, 0.6f, 10, 0.3f, 0.6f, -10};  // two points, along -z
  REAL depth = 1e30f;
  GeomHit hit{};
  EXPECT_FALSE(Wing::RayInFaces(w, 0, ray, &depth, &hit));
  w->vertValueBuff0 = w->VertValues();
  ASSERT_TRUE(Wing::RayInFaces(w, 0, ray, &depth, &hit));
  EXPECT_EQ(hit.hitObj.get(), w);
  EXPECT_EQ(hit.part, FACE_PART);
  EXPECT_NEAR(depth, 9.0f, 1e-5f);  // the top at z = 1
  EXPECT_NEAR(hit.hitPos[2], 1.0f, 1e-5f);
  const auto c = Corners(w, hit.index);
  for (INT32 v : c) EXPECT_FLOAT_EQ(w->VertValues()[v].values[2], 1.0f);
  w->vertValueBuff0 = nullptr;
}

// ---------------------------------------------------------------------------
// Life cycle.

TEST_F(WingTest, InitDefaultsAndClassOperations) {
  Wing* w = NewWing();
  EXPECT_EQ(w->lightMapIndex, 0);
  EXPECT_FLOAT_EQ(w->boundryWeight, 0.33333f);
  EXPECT_FLOAT_EQ(w->surfaceWeight, 1.0f);
  EXPECT_FLOAT_EQ(w->edgeSharpness, 1.0f);
  EXPECT_FLOAT_EQ(w->detail, 2.0f);
  EXPECT_EQ(w->LodDepth, 2);
  EXPECT_EQ(w->useAutoLod, FALSE);
  EXPECT_FLOAT_EQ(w->AutoLodSize, 0.1f);
  EXPECT_EQ(w->maxParticleIndex, 1);
  EXPECT_EQ(w->renderStyle, 18);
  EXPECT_EQ(w->allocLodDepth, 1);
  EXPECT_EQ(w->stNormBase, 0);
  for (uArray* a : {w->STNorms.get(), w->wingVertValues.get(), w->wingVertsLod0.get(), w->wingEdgesLod0.get(),
                    w->wingFacesLod0.get()})
    ASSERT_NE(a, nullptr);
  EXPECT_EQ(w->STNorms->elemSize, 8);
  EXPECT_EQ(w->wingVertValues->elemSize, 12);
  EXPECT_EQ(w->wingVertsLod0->elemSize, 8);
  EXPECT_EQ(w->wingEdgesLod0->elemSize, 36);
  EXPECT_EQ(w->wingFacesLod0->elemSize, 14);
  EXPECT_EQ(w->wingVertsLod1, nullptr);
  EXPECT_EQ(Check(w), "ok");

  EXPECT_EQ(w->Ops()->Clip(w, nullptr), -1);
  EXPECT_EQ(w->Ops()->GetMaterialRef(w), &w->hMaterial);
  EXPECT_TRUE(IsWing(w));
  EXPECT_FALSE(IsWing(NewPoly()));
  RenderArgs args{};
  args.size = sizeof args;
  args.viewMat = fxIdentityMat4;
  w->cull = -1;
  w->renderStyle = 0x20 | 5;
  w->Ops()->Render(w, &args);
  EXPECT_TRUE(w->GetGeomFlag(mdGEOM_SORT0));
  EXPECT_TRUE(w->GetGeomFlag(mdGEOM_SORT1));
  EXPECT_FALSE(w->GetGeomFlag(mdGEOM_SORT2));

  Wing::SetTexFilterType(w, wf_TEXFILTER_TRILINEAR | wfMorphed);
  EXPECT_EQ(Wing::GetTexFilterType(w), static_cast<UINT32>(wf_TEXFILTER_TRILINEAR));
  EXPECT_EQ(Wing::REALToWeight(1.5f), 1500);
  EXPECT_EQ(Wing::REALToWeight(-1.0f), 0);
  EXPECT_EQ(Wing::REALToWeight(1e9f), 0xFFFF);
  w->edgeSharpness = 2;
  EXPECT_FLOAT_EQ(Wing::WeightToREAL(w, 1500), 3.0f);
}

// Mark keeps only level 0: the derived levels and their texture records go
// and LodDepth is at most 5.
TEST_F(WingTest, MarkKeepsLevelZero) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  const INT32 base = w->stNormBase;
  Wing::ReleaseLod(w, 1);  // a level 1 of known arrays
  w->wingVertsLod1 = NewArray(uArrayClassDesc(), pool_, 20, 8, 0);
  w->wingEdgesLod1 = NewArray(uArrayClassDesc(), pool_, 20, 36, 0);
  w->wingFacesLod1 = NewArray(uArrayClassDesc(), pool_, 20, 14, 0);
  w->allocLodDepth = 2;
  w->Faces(0)[0].subFaceOffset = 3;
  Wing::AddSTNorm(w, nullptr);
  w->LodDepth = 9;
  MarkArgs args{0, FALSE};
  w->vtbl->Mark(w, &args);
  EXPECT_EQ(w->allocLodDepth, 1);
  EXPECT_EQ(w->wingVertsLod1, nullptr);
  EXPECT_EQ(w->wingEdgesLod1, nullptr);
  EXPECT_EQ(w->wingFacesLod1, nullptr);
  EXPECT_EQ(w->NumSTNorms(), base);
  EXPECT_EQ(w->LodDepth, 5);
  EXPECT_EQ(w->Faces(0)[0].subFaceOffset, kWingNone);
  EXPECT_EQ(Check(w), "ok");
}

// A copy owns arrays of its own with the same content.
TEST_F(WingTest, CopyOwnsItsArrays) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  spHandle* c = spHandle::CopyObject(w, pool_, spCOPYINSTANCE);
  ASSERT_NE(c, nullptr);
  auto* copy = static_cast<Wing*>(c);
  EXPECT_NE(copy->wingEdgesLod0.get(), w->wingEdgesLod0.get());
  EXPECT_NE(copy->wingVertValues.get(), w->wingVertValues.get());
  EXPECT_EQ(Bytes(copy->wingEdgesLod0), Bytes(w->wingEdgesLod0));
  EXPECT_EQ(Surface(copy), Surface(w));
  EXPECT_EQ(Check(copy), "ok");
}

// A stored mesh loads back whole; what it stores is checked: broken links,
// array sizes, counts and fields raise 12; non-finite parameters take their
// defaults and a light map number outside 0..128 becomes 0.
class WingLoadTest : public WingTest {
 protected:
  // Saves a pool holding the mesh (after edit) and loads it: the error
  // code and, without one, the loaded mesh.
  INT32 RoundTrip(void (*edit)(Wing*, Pool*), Wing** loaded) {
    mmSys* mm = host_->GetMmSys();
    Pool* pool = WingSavedPool(mm);
    std::swap(pool, pool_);
    Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
    std::swap(pool, pool_);
    pool->root4 = w;
    if (edit) edit(w, pool);
    Pool* got = nullptr;
    const INT32 code = WingWriteAndReload(mm, pool, &got);
    *loaded = got ? static_cast<Wing*>(got->root4.get()) : nullptr;
    if (got) loadedPools_.push_back(got);
    return code;
  }
  void TearDown() override {
    for (Pool* p : loadedPools_) p->vtbl->Release(p);
    WingTest::TearDown();
  }
  std::vector<Pool*> loadedPools_;
};

TEST_F(WingLoadTest, RoundTrip) {
  Wing* got = nullptr;
  ASSERT_EQ(RoundTrip(
                [](Wing* w, Pool*) {
                  w->lightMapIndex = 200;
                  w->detail = std::numeric_limits<REAL>::quiet_NaN();
                  w->edgeSharpness = std::numeric_limits<REAL>::infinity();
                  w->LodDepth = 5;
                },
                &got),
            0);
  ASSERT_NE(got, nullptr);
  ASSERT_TRUE(IsWing(got));
  EXPECT_EQ(Check(got), "ok");
  EXPECT_EQ(got->NumVerts(0), 8);
  EXPECT_EQ(got->NumEdges(0), 18);
  EXPECT_EQ(got->NumFaces(0), 12);
  EXPECT_EQ(got->NumSTNorms(), 36);
  EXPECT_EQ(got->lightMapIndex, 0);
  EXPECT_FLOAT_EQ(got->detail, 2.0f);
  EXPECT_FLOAT_EQ(got->edgeSharpness, 1.0f);
  EXPECT_EQ(got->LodDepth, 5);
  EXPECT_EQ(got->allocLodDepth, 1);
}

TEST_F(WingLoadTest, CorruptMeshesRaise12) {
  using Edit = void (*)(Wing*, Pool*);
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"vertex ring out of range", [](Wing* w, Pool*) { w->Verts(0)[3].firstVedge = 36; }},
      {"vertex ring loops",
       [](Wing* w, Pool*) {
         w->Edges(0)[0].nextVedge[0] = static_cast<WINGDEX>(w->Verts(0)[w->Edges(0)[0].vert0].firstVedge);
       }},
      {"face ring runs into another face",
       [](Wing* w, Pool*) { w->Faces(0)[0].firstFedge = w->Faces(0)[1].firstFedge; }},
      {"edge end beyond the vertices", [](Wing* w, Pool*) { w->Edges(0)[2].vert1 = 8; }},
      {"texture record beyond the records", [](Wing* w, Pool*) { w->Edges(0)[2].stNorms[0] = 36; }},
      {"corners do not chain", [](Wing* w, Pool*) { std::swap(w->Edges(0)[0].vert0, w->Edges(0)[0].vert1); }},
      {"positions fewer than vertices",
       [](Wing* w, Pool*) { w->wingVertValues->Ops()->Truncate(w->wingVertValues, 7); }},
      {"texture base beyond the records", [](Wing* w, Pool*) { w->stNormBase = 200; }},
      {"no edge array",
       [](Wing* w, Pool*) {
         uArray* a = w->wingEdgesLod0;
         w->wingEdgesLod0 = nullptr;
         a->vtbl->Release(a);
       }},
      {"faces of 16 bytes",
       [](Wing* w, Pool* pool) {
         uArray* a = w->wingFacesLod0;
         w->wingFacesLod0 = uArray::ResizeElems(a, 16);
         a->vtbl->Release(a);
         (void)pool;
       }},
      {"one array in two fields",
       [](Wing* w, Pool*) {
         uArray* a = w->STNorms;
         a->vtbl->AddRef(a);
         uArray* old = w->wingVertsLod0;
         w->wingVertsLod0 = a;
         old->vtbl->Release(old);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Wing* got = nullptr;
    EXPECT_EQ(RoundTrip(r.edit, &got), 12);
  }
}

// LodDepth in a stored image: the mark limits it to 5, so the word is
// changed in the image (its totalSize and checksum made right again); 6
// raises 12, 5 loads.
TEST_F(WingLoadTest, StoredLodDepthAboveFiveRaises12) {
  mmSys* mm = host_->GetMmSys();
  Pool* pool = WingSavedPool(mm);
  std::swap(pool, pool_);
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  std::swap(pool, pool_);
  pool->root4 = w;
  w->detail = 1234.5f;  // a marker: LodDepth is the word after it
  w->LodDepth = 4;
  ByteStream out;
  MarkArgs mark{0, FALSE};
  ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, &mark); }), exErrNone);
  pool->vtbl->Release(pool);
  std::vector<UINT8> bytes = out.bytes;
  bytes.resize(bytes.size() & ~size_t(3));
  const REAL marker = 1234.5f;
  size_t at = 0;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 4)
    if (std::memcmp(&bytes[i], &marker, 4) == 0) at = i + 4;
  ASSERT_NE(at, 0u);
  for (const auto& [depth, code] : {std::pair<UINT8, INT32>{6, 12}, {5, 0}}) {
    SCOPED_TRACE(testing::Message() << "LodDepth " << INT32{depth});
    bytes[at] = depth;
    const UINT32 total = static_cast<UINT32>(bytes.size());
    std::memcpy(bytes.data() + 4, &total, 4);
    UINT32 sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
      UINT32 word;
      std::memcpy(&word, bytes.data() + i, 4);
      if (i != 8) sum += word;
    }
    std::memcpy(bytes.data() + 8, &sum, 4);
    ByteStream in(bytes);
    Pool* got = nullptr;
    EXPECT_EQ(RaisedCode([&] { got = mm->vtbl->LoadPool(mm, &in, nullptr, total, nullptr); }), code);
    if (got) loadedPools_.push_back(got);
  }
}

// ---------------------------------------------------------------------------
// The morph and link branches for a winged-edge parent.

// A morph child blends into the level-0 positions in offset mode (the
// first morph is the base shape, others add their offsets scaled by their
// translation) only while the parent is animated, and keeps wfMorphed.
TEST_F(WingTest, MorphBlendsIntoLevelZero) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  auto* base = static_cast<Morph*>(NewChild("Morph", w));
  auto* offset = static_cast<Morph*>(NewChild("Morph", w));
  // NewChild puts each new child first: offset is first, base second.
  std::swap(base, offset);
  std::vector<REAL> shape, delta;
  for (INT32 v = 0; v < 8; ++v)
    for (INT32 i = 0; i < 3; ++i) {
      shape.push_back(static_cast<REAL>(v + i));
      delta.push_back(1.0f);
    }
  for (INT32 v = 0; v < 8; ++v) {
    base->hMorphVerts = base->hMorphVerts->AddElem(&shape[3 * static_cast<size_t>(v)], nullptr);
    offset->hMorphVerts = offset->hMorphVerts->AddElem(&delta[3 * static_cast<size_t>(v)], nullptr);
  }
  offset->relMat.mX = 2;
  offset->relMat.mY = 3;
  offset->relMat.mZ = 4;
  RenderArgs args{};
  args.size = sizeof args;
  args.viewMat = fxIdentityMat4;
  const std::vector<REAL> before(&w->VertValues()[0].values[0], &w->VertValues()[0].values[0] + 24);
  base->Ops()->Render(base, &args);
  EXPECT_EQ(std::vector<REAL>(&w->VertValues()[0].values[0], &w->VertValues()[0].values[0] + 24), before);
  w->SetGeomFlag(mdGEOM_BEHAVE_CHANGE);
  base->Ops()->Render(base, &args);
  EXPECT_TRUE(w->wingFlags & wfMorphed);
  offset->Ops()->Render(offset, &args);
  EXPECT_FALSE(w->wingFlags & wfMorphed);
  const REAL t[3] = {2, 3, 4};
  for (INT32 i = 0; i < 24; ++i)
    EXPECT_FLOAT_EQ(w->VertValues()[i / 3].values[i % 3], shape[i] + t[i % 3]) << i;
}

// A link under a winged-edge mesh counts the mesh's level-0 vertices, and
// DisplayWing given a count skips offsets beyond it.
TEST_F(WingTest, LinkUnderAWingCountsLevelZero) {
  Wing* w = WingFrom(kWingCubeVerts, kWingCubeTris);
  auto* link = static_cast<Link*>(NewChild("Link", w));
  EXPECT_EQ(Link::MeshVertexCount(link), 8);
  ASSERT_NE(link->hAbsVertsArray.get(), nullptr);
  for (INT32 offset : {0, 3, 9}) link->hAbsVertsArray = link->hAbsVertsArray->AddElem(&offset, nullptr);
  const std::vector<REAL> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<REAL> dst(12, 0.0f);
  Link::DisplayWing(link, &fxIdentityMat4, nullptr, 1, src.data(), dst.data(), 2);
  EXPECT_EQ(dst, (std::vector<REAL>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
