// The winged-edge mesh's levels: what each LodDepth builds on a six-quad cube
// (counts, corner faces, halves, texture records), rebuilding after a change,
// the 15-corner split, the limits that keep indices from wrapping and the
// error path of a failed build; smoothing against the plain reference of
// wing_subdiv_ref.py (vertices matched by what they split), its invariance
// under translation, lone vertices, sub-edge weights and normals.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/scene/meshes/WingCheck.h"
#include "scene/WingTestKit.h"

namespace {

struct WingRefMesh {
  const char* name;
  const REAL (*verts)[3];
  INT32 nVerts;
  const INT32 (*faces)[4];
  INT32 nFaces;
  INT32 creaseV0, creaseV1, creaseWeight;
  bool boundaryCreased;
  INT32 levels;
};
struct WingRefPoint {
  const char* mesh;
  INT32 level;
  const char* vertex;
  REAL x, y, z;
};

#include "data/scene/WingSubdivReference.inc"

template <typename T>
T* LvElem(uArray* a, INT32 i) {
  return static_cast<T*>(uArray::GetElemPtr(a, i));
}

// The start corners of a face's ring.
std::vector<INT32> LvCorners(uArray* edges, const mdWFace* f) {
  std::vector<INT32> corners;
  UINT32 ref = f->firstFedge;
  while (ref != 0xFFFF && corners.size() < 64) {
    const mdWEdge* e = LvElem<mdWEdge>(edges, static_cast<INT32>(ref >> 1));
    corners.push_back((ref & 1) ? e->vert1 : e->vert0);
    ref = e->nextFedge[ref & 1];
  }
  return corners;
}

std::string LvJoin(const char* kind, std::vector<std::string> parts) {
  std::sort(parts.begin(), parts.end());
  std::string s = std::string(kind) + "(";
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "," : "") + parts[i];
  return s + ")";
}

// The names of every level's vertices by what they split, as the reference
// names them: "v<i>" on level 0, copies keep their name, "e(a,b)" for an
// edge mid, "f(a,b,...)" for a face centre.
std::vector<std::vector<std::string>> LvVertexNames(Wing* w) {
  std::vector<std::vector<std::string>> names(1);
  for (INT32 i = 0; i < WingCount(w->wingVertsLod0); ++i)
    names[0].push_back(std::string("v").append(std::to_string(i)));
  for (INT32 l = 0; l + 1 < w->allocLodDepth; ++l) {
    std::vector<std::string> next(static_cast<size_t>(WingCount(w->VertsLod(l + 1))));
    const auto& cur = names[static_cast<size_t>(l)];
    for (size_t i = 0; i < cur.size(); ++i) next[i] = cur[i];
    uArray* edges = w->EdgesLod(l);
    for (INT32 i = 0; i < WingCount(edges); ++i) {
      const mdWEdge* e = LvElem<mdWEdge>(edges, i);
      next[e->subMidVert] = LvJoin("e", {cur[e->vert0], cur[e->vert1]});
    }
    uArray* faces = w->FacesLod(l);
    for (INT32 i = 0; i < WingCount(faces); ++i) {
      const mdWFace* f = LvElem<mdWFace>(faces, i);
      std::vector<std::string> corners;
      for (INT32 c : LvCorners(edges, f)) corners.push_back(cur[static_cast<size_t>(c)]);
      next[f->subMidVert] = LvJoin("f", corners);
    }
    names.push_back(next);
  }
  return names;
}

class WingLevelsTest : public WingFixture {
 protected:
  Wing* Cube(INT32 lodDepth) {
    Wing* w = NewWing();
    BuildLevel0(w, CubeVerts(), CubeQuads(), false);
    w->LodDepth = lodDepth;
    Wing::AddToLodDepth(w);
    return w;
  }
  Wing* RefMesh(const WingRefMesh& m, const REAL shift[3]) {
    Wing* w = NewWing();
    std::vector<PolyVert> verts;
    for (INT32 i = 0; i < m.nVerts; ++i)
      verts.push_back({m.verts[i][0] + shift[0], m.verts[i][1] + shift[1], m.verts[i][2] + shift[2]});
    std::vector<WingFace> faces;
    for (INT32 i = 0; i < m.nFaces; ++i)
      faces.push_back({m.faces[i][0], m.faces[i][1], m.faces[i][2], m.faces[i][3]});
    BuildLevel0(w, verts, faces, m.boundaryCreased);
    if (m.creaseWeight) {
      mdWEdge* e = Wing::GetEdgeByVerts(w, 0, m.creaseV0, m.creaseV1);
      EXPECT_NE(e, nullptr);
      if (e) e->weight = static_cast<UINT16>(m.creaseWeight);
    }
    w->LodDepth = m.levels + 1;
    Wing::AddToLodDepth(w);
    return w;
  }
  // Positions of level `levels` after smoothing that many levels, with areas
  // filled as a display pass fills them.
  static std::vector<std::array<REAL, 3>> Smooth(Wing* w, INT32 levels, INT32 rFlags = 0) {
    WingFrameAreas areas(w);
    w->updateLodDepth = static_cast<INT8>(levels + 1);
    Wing::UpdateToLodDepth(w, nullptr, rFlags);
    EXPECT_TRUE(areas.Intact());
    std::vector<std::array<REAL, 3>> out;
    for (INT32 i = 0; i < WingCount(w->VertsLod(levels)); ++i) {
      const REAL* p = w->vertValueBuff0.get()[i].values;
      out.push_back({p[0], p[1], p[2]});
    }
    return out;
  }
};

// Counts of every level of the cube for LodDepth 1 to 4: the top level holds
// vertices only; texture records: 24 of level 0, then two per edge and one
// per face of each split level.
TEST_F(WingLevelsTest, LodDepthBuildsLevelsOfTheCube) {
  struct Row {
    INT32 lodDepth, alloc;
    INT32 verts[4], faces[4], edges[4];
    INT32 stNorms;
  };
  const Row rows[] = {
      // depth alloc  vertices per level   faces per level   edges per level   records
      {1, 1, {8, 0, 0, 0}, {6, 0, 0, 0}, {12, 0, 0, 0}, 24},
      {2, 2, {8, 26, 0, 0}, {6, 0, 0, 0}, {12, 0, 0, 0}, 24 + 30},
      {3, 3, {8, 26, 98, 0}, {6, 24, 0, 0}, {12, 48, 0, 0}, 24 + 30 + 120},
      {4, 4, {8, 26, 98, 386}, {6, 24, 96, 0}, {12, 48, 192, 0}, 24 + 30 + 120 + 480},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lodDepth);
    Wing* w = Cube(r.lodDepth);
    EXPECT_EQ(w->allocLodDepth, r.alloc);
    EXPECT_EQ(w->uiLodDepth, r.lodDepth);
    for (INT32 l = 0; l < 4; ++l) {
      EXPECT_EQ(WingCount(w->VertsLod(l)), r.verts[l]) << "level " << l;
      EXPECT_EQ(WingCount(w->FacesLod(l)), r.faces[l]) << "level " << l;
      EXPECT_EQ(WingCount(w->EdgesLod(l)), r.edges[l]) << "level " << l;
    }
    EXPECT_EQ(WingCount(w->STNorms), r.stNorms);
    EXPECT_EQ(w->stNormBase, 24);
    EXPECT_EQ(WingCheckMesh(w), kWingCheckOk);
    w->vtbl->Release(w);
  }
}

// LodDepth 3: each cube face gives four consecutive corner faces (centre, mid,
// corner, mid) on level 1, every level-1 edge has two faces, each level-0
// edge's halves run from its ends to its mid vertex, and the copies keep
// their weights.
TEST_F(WingLevelsTest, CornerFacesAndHalvesOfLevelOne) {
  Wing* w = NewWing();
  BuildLevel0(w, CubeVerts(), CubeQuads(), false);
  LvElem<mdWVert>(w->wingVertsLod0, 5)->weight = 700;
  w->LodDepth = 3;
  Wing::AddToLodDepth(w);
  uArray* faces0 = w->wingFacesLod0;
  uArray* edges0 = w->wingEdgesLod0;
  uArray* faces1 = w->wingFacesLod1;
  uArray* edges1 = w->wingEdgesLod1;
  EXPECT_EQ(LvElem<mdWVert>(w->wingVertsLod1, 5)->weight, 700);
  for (INT32 f = 0; f < 6; ++f) {
    const mdWFace* F = LvElem<mdWFace>(faces0, f);
    ASSERT_EQ(F->nSubFaces, 4);
    ASSERT_EQ(F->subFaceOffset, 4 * f);
    const std::vector<INT32> corners = LvCorners(edges0, F);
    for (INT32 j = 0; j < 4; ++j) {
      const std::vector<INT32> sub = LvCorners(edges1, LvElem<mdWFace>(faces1, 4 * f + j));
      ASSERT_EQ(sub.size(), 4u);
      EXPECT_EQ(sub[0], F->subMidVert);
      EXPECT_EQ(sub[2], corners[static_cast<size_t>((j + 1) % 4)]);
      const mdWEdge* mid0 = Wing::GetEdgeByVerts(w, 0, corners[static_cast<size_t>(j)],
                                                 corners[static_cast<size_t>((j + 1) % 4)]);
      ASSERT_NE(mid0, nullptr);
      EXPECT_EQ(sub[1], mid0->subMidVert);
    }
  }
  for (INT32 i = 0; i < WingCount(edges1); ++i) {
    const mdWEdge* e = LvElem<mdWEdge>(edges1, i);
    EXPECT_TRUE(e->face0 != 0xFFFF && e->face1 != 0xFFFF) << "edge " << i;
  }
  for (INT32 i = 0; i < WingCount(edges0); ++i) {
    const mdWEdge* e = LvElem<mdWEdge>(edges0, i);
    for (INT32 s = 0; s < 2; ++s) {
      ASSERT_LT(e->subEdges[s], WingCount(edges1));
      const mdWEdge* half = LvElem<mdWEdge>(edges1, e->subEdges[s]);
      const INT32 end = s ? e->vert1 : e->vert0;
      EXPECT_TRUE((half->vert0 == end && half->vert1 == e->subMidVert) ||
                  (half->vert1 == end && half->vert0 == e->subMidVert))
          << "edge " << i << " half " << s;
    }
  }
  w->vtbl->Release(w);
}

// Going from LodDepth 3 to 2 releases levels 1 and 2 and cuts the texture
// records back to level 0's before level 1 is made again; LodDepth 1 leaves
// level 0 alone; a depth above 5 is taken as 5.
TEST_F(WingLevelsTest, ChangingLodDepthRebuilds) {
  Wing* w = Cube(3);
  ASSERT_EQ(w->allocLodDepth, 3);
  w->LodDepth = 2;
  Wing::AddToLodDepth(w);
  EXPECT_EQ(w->allocLodDepth, 2);
  EXPECT_EQ(w->wingVertsLod2.get(), nullptr);
  EXPECT_EQ(w->wingFacesLod2.get(), nullptr);
  EXPECT_EQ(WingCount(w->wingVertsLod1), 26);
  EXPECT_EQ(WingCount(w->wingFacesLod1), 0);
  EXPECT_EQ(WingCount(w->STNorms), 24 + 30);
  w->LodDepth = 1;
  Wing::AddToLodDepth(w);
  EXPECT_EQ(w->allocLodDepth, 1);
  EXPECT_EQ(w->wingVertsLod1.get(), nullptr);
  EXPECT_EQ(WingCount(w->STNorms), 24);
  w->LodDepth = 9;
  Wing::AddToLodDepth(w);
  EXPECT_EQ(w->LodDepth, 5);
  EXPECT_EQ(w->allocLodDepth, 5);
  EXPECT_EQ(WingCount(w->wingVertsLod4), 386 + 768 + 384);
  w->vtbl->Release(w);
}

// A face of 16 edges is split along its first 15 only; every edge still
// gets its mid vertex. AddLod builds one full level without a frame.
TEST_F(WingLevelsTest, SixteenEdgeFaceSplitsOnFifteen) {
  Wing* w = NewWing();
  std::vector<PolyVert> verts;
  WingFace face;
  for (INT32 i = 0; i < 16; ++i) {
    verts.push_back({std::cos(0.3927f * i), std::sin(0.3927f * i), 0});
    face.push_back(i);
  }
  BuildLevel0(w, verts, {face}, true);
  w->LodDepth = 3;
  Wing::AddToLodDepth(w);
  EXPECT_EQ(LvElem<mdWFace>(w->wingFacesLod0, 0)->nSubFaces, 15);
  EXPECT_EQ(WingCount(w->wingFacesLod1), 15);
  EXPECT_EQ(WingCount(w->wingVertsLod1), 16 + 16 + 1);
  for (INT32 f = 0; f < 15; ++f)
    EXPECT_EQ(LvCorners(w->wingEdgesLod1, LvElem<mdWFace>(w->wingFacesLod1, f)).size(), 4u);

  Wing* cube = NewWing();
  BuildLevel0(cube, CubeVerts(), CubeQuads(), false);
  cube->LodDepth = 1;
  Wing::AddToLodDepth(cube);
  Wing::AddLod(cube, 0);
  EXPECT_EQ(cube->allocLodDepth, 2);
  EXPECT_EQ(WingCount(cube->wingVertsLod1), 26);
  EXPECT_EQ(WingCount(cube->wingFacesLod1), 24);
  EXPECT_EQ(WingCount(cube->wingEdgesLod1), 48);
  cube->vtbl->Release(cube);
  w->vtbl->Release(w);
}

// Texture coordinates of the mid vertices on two quads sharing an edge, each
// corner's (s, t) its (x, y), the shared edge from (1, 0) to (1.5, 1): an edge
// mid is the mean of its corners as each face sees them, a face centre the
// mean of its edge mids. Where the two sides agree (within 0.001) both move
// to half their value plus half the mean of the two centres; across a seam
// (face 1's corner at (1, 0) has (5, 5)) each side keeps its own.
TEST_F(WingLevelsTest, MidTextureCoordinates) {
  struct Row {
    bool seam;
    REAL side0[2], side1[2], centre1[2];
  };
  const Row rows[] = {
      // seam   face 0's side     face 1's side    face 1's centre
      {false, {1.1875f, 0.5f}, {1.1875f, 0.5f}, {1.625f, 0.5f}},
      {true, {1.25f, 0.5f}, {3.25f, 3.0f}, {2.625f, 1.75f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seam);
    Wing* w = NewWing();
    std::vector<PolyVert> verts = GridVerts(2, 1);
    verts[4] = {1.5f, 1.0f, 0.0f};
    BuildLevel0(w, verts, GridQuads(2, 1), true);
    if (r.seam) {
      mdWEdge* e12 = Wing::GetEdgeByVerts(w, 0, 1, 2);
      ASSERT_NE(e12, nullptr);
      mdWSTNorm* corner = w->STNormRecs() + e12->stNorms[e12->face0 == 1 ? 0 : 1];
      corner->st[0] = corner->st[1] = 5.0f;
    }
    w->LodDepth = 2;
    Wing::AddToLodDepth(w);
    const mdWEdge* shared = Wing::GetEdgeByVerts(w, 0, 1, 4);
    ASSERT_NE(shared, nullptr);
    const INT32 face0Side = shared->face0 == 0 ? 0 : 1;
    const REAL* m0 = w->STNormRecs()[shared->subMidSTNorms[face0Side]].st;
    const REAL* m1 = w->STNormRecs()[shared->subMidSTNorms[1 - face0Side]].st;
    const REAL* c1 = w->STNormRecs()[w->Faces(0)[1].subMidSTNorm].st;
    for (INT32 k = 0; k < 2; ++k) {
      EXPECT_NEAR(m0[k], r.side0[k], 1e-6);
      EXPECT_NEAR(m1[k], r.side1[k], 1e-6);
      EXPECT_NEAR(c1[k], r.centre1[k], 1e-6);
    }
    w->vtbl->Release(w);
  }
}

// The next level is counted before it is made. A 69 x 69 quad grid (4,900
// vertices) would give level 1 38,364 edges, more than edge references can
// name: level 1 is made as the vertex-only top. A 70 x 70 quad grid has 5,041
// vertices: nothing is split. Faces without edges that would push level 1
// past 65,535 vertices: level 1 is not made.
TEST_F(WingLevelsTest, LevelsThatWouldOverflowIndices) {
  Wing* grid = NewWing();
  BuildLevel0(grid, GridVerts(69, 69), GridQuads(69, 69), true);
  grid->LodDepth = 3;
  Wing::AddToLodDepth(grid);
  EXPECT_EQ(grid->allocLodDepth, 2);
  EXPECT_EQ(WingCount(grid->wingVertsLod1), 4900 + 9660 + 4761);
  EXPECT_EQ(WingCount(grid->wingFacesLod1), 0);
  EXPECT_EQ(WingCount(grid->wingEdgesLod1), 0);
  EXPECT_EQ(LvElem<mdWFace>(grid->wingFacesLod0, 0)->nSubFaces, 0);
  EXPECT_EQ(WingCheckMesh(grid), kWingCheckOk);
  grid->vtbl->Release(grid);

  Wing* big = NewWing();
  BuildLevel0(big, GridVerts(70, 70), GridQuads(70, 70), true);
  big->LodDepth = 3;
  Wing::AddToLodDepth(big);
  EXPECT_EQ(big->allocLodDepth, 1);
  big->vtbl->Release(big);

  Wing* empty = NewWing();
  BuildLevel0(empty, CubeVerts(), CubeQuads(), false);
  while (WingCount(empty->wingFacesLod0) < 65535) Wing::AddFace(empty, 0);
  empty->LodDepth = 2;
  Wing::AddToLodDepth(empty);
  EXPECT_EQ(empty->allocLodDepth, 1);
  EXPECT_EQ(empty->wingVertsLod1.get(), nullptr);
  EXPECT_EQ(WingCount(empty->STNorms), 24);
  empty->vtbl->Release(empty);
}

// The pool's Alloc raises 1 ("out of memory") on its nth call once armed.
struct LvFailingAlloc {
  static inline INT32 left = -1;
  static inline const PoolMethods* real = nullptr;
  static void* Alloc(Pool* self, UINT32 size, UINT32 tag) {
    if (left >= 0 && left-- == 0) {
      exTHROW(exErrOutOfMemory);
      return nullptr;
    }
    return real->Alloc(self, size, tag);
  }
};

// A build that runs out of memory at any of its allocations raises 1 and
// keeps the levels made before it whole: the half-made level goes with its
// texture records, allocLodDepth is what it was, and a later build with the
// memory back completes the same levels as a build that never failed.
TEST_F(WingLevelsTest, FailedBuildDropsTheHalfMadeLevel) {
  auto* table = platform::LowNew<PoolMethods>(*pool_->vtbl.get());
  table->Alloc = LvFailingAlloc::Alloc;
  LvFailingAlloc::real = pool_->vtbl.get();
  INT32 failures = 0;
  for (INT32 n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    Wing* w = Cube(1);
    w->LodDepth = 3;
    pool_->vtbl = table;
    LvFailingAlloc::left = n;
    INT32 code = 0;
    exTRY {
      Wing::AddToLodDepth(w);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    LvFailingAlloc::left = -1;
    pool_->vtbl = LvFailingAlloc::real;
    if (code == exErrNone) {
      w->vtbl->Release(w);
      break;
    }
    ++failures;
    EXPECT_EQ(code, exErrOutOfMemory);
    ASSERT_TRUE(w->allocLodDepth == 1 || w->allocLodDepth == 2);
    EXPECT_EQ(WingCount(w->STNorms), w->allocLodDepth == 1 ? 24 : 54);
    EXPECT_EQ(w->VertsLod(w->allocLodDepth).get(), nullptr);
    EXPECT_EQ(w->FacesLod(w->allocLodDepth).get(), nullptr);
    EXPECT_EQ(WingCheckMesh(w), kWingCheckOk);
    Wing::AddToLodDepth(w);
    EXPECT_EQ(w->allocLodDepth, 3);
    EXPECT_EQ(WingCount(w->wingFacesLod1), 24);
    EXPECT_EQ(WingCount(w->wingEdgesLod1), 48);
    EXPECT_EQ(WingCount(w->wingVertsLod2), 98);
    EXPECT_EQ(WingCount(w->STNorms), 24 + 30 + 120);
    w->vtbl->Release(w);
  }
  EXPECT_GE(failures, 3);
  platform::LowDelete(table);
}

// Smoothing equals the reference on every vertex, named by what it splits:
// the box on one and two levels, the open grid with its creased boundary, and
// a crease of weight 1500 (sharp on level 0, half sharp on 1, smooth on 2).
TEST_F(WingLevelsTest, SmoothingMatchesTheReference) {
  const REAL none[3] = {0, 0, 0};
  for (const WingRefMesh& m : kWingRefMeshes) {
    for (INT32 levels = 1; levels <= m.levels; ++levels) {
      SCOPED_TRACE(std::string(m.name) + " level " + std::to_string(levels));
      Wing* w = RefMesh(m, none);
      const auto names = LvVertexNames(w);
      const auto pos = Smooth(w, levels);
      std::map<std::string, std::array<REAL, 3>> byName;
      for (size_t i = 0; i < pos.size(); ++i) byName[names[static_cast<size_t>(levels)][i]] = pos[i];
      INT32 rows = 0;
      for (const WingRefPoint& p : kWingRefPoints) {
        if (std::string(p.mesh) != m.name || p.level != levels) continue;
        ++rows;
        auto it = byName.find(p.vertex);
        ASSERT_NE(it, byName.end()) << p.vertex;
        EXPECT_NEAR(it->second[0], p.x, 1e-5) << p.vertex;
        EXPECT_NEAR(it->second[1], p.y, 1e-5) << p.vertex;
        EXPECT_NEAR(it->second[2], p.z, 1e-5) << p.vertex;
      }
      EXPECT_EQ(rows, static_cast<INT32>(pos.size()));
      w->vtbl->Release(w);
    }
  }
}

// On the grid's creased boundary a vertex moves to 0.75 P + 0.125 (a + b)
// of its two boundary neighbours (boundryWeight 0.33333).
TEST_F(WingLevelsTest, CreasedBoundaryVertexRule) {
  Wing* w = NewWing();
  std::vector<PolyVert> verts = GridVerts(3, 3);
  verts[1][2] = 0.5f;
  verts[2][2] = -0.25f;
  verts[5][2] = 2.0f;  // an inner neighbour: no part in the crease rule
  BuildLevel0(w, verts, GridQuads(3, 3), true);
  w->LodDepth = 2;
  Wing::AddToLodDepth(w);
  const auto pos = Smooth(w, 1);
  EXPECT_NEAR(pos[1][0], 1.0f, 1e-5);
  EXPECT_NEAR(pos[1][2], 0.75f * 0.5f + 0.125f * (0.0f - 0.25f), 1e-4);
  w->vtbl->Release(w);
}

// Translating level 0 moves every smoothed point by the same vector: the
// rules' weights sum to 1, also on an open grid whose boundary is not
// creased (an edge with one face takes its mid point).
TEST_F(WingLevelsTest, SmoothingFollowsATranslation) {
  const REAL none[3] = {0, 0, 0}, shift[3] = {1000, -50, 7};
  for (INT32 m = 0; m < 2; ++m) {
    WingRefMesh mesh = kWingRefMeshes[m];
    mesh.boundaryCreased = false;
    Wing* a = RefMesh(mesh, none);
    Wing* b = RefMesh(mesh, shift);
    const auto pa = Smooth(a, 2), pb = Smooth(b, 2);
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i)
      for (INT32 c = 0; c < 3; ++c) EXPECT_NEAR(pb[i][c] - pa[i][c], shift[c], 2e-3) << mesh.name << " " << i;
    a->vtbl->Release(a);
    b->vtbl->Release(b);
  }
}

// A vertex without edges keeps its position (its output entry is written, so
// nothing stale of an earlier frame shows); a changed crease weight reaches
// the halves of the edge on the next level.
TEST_F(WingLevelsTest, LoneVertexAndSubEdgeWeights) {
  Wing* w = NewWing();
  std::vector<PolyVert> verts = CubeVerts();
  verts.push_back({5, 6, 7});
  BuildLevel0(w, verts, CubeQuads(), false);
  w->LodDepth = 3;
  Wing::AddToLodDepth(w);
  mdWEdge* e = LvElem<mdWEdge>(w->wingEdgesLod0, 0);
  e->weight = 2500;
  {
    WingFrameAreas areas(w);
    for (INT32 i = 0; i < 9 + 12 + 6; ++i) w->vertValueBuff1.get()[i] = {{NAN, NAN, NAN}};
    w->updateLodDepth = 2;
    Wing::UpdateToLodDepth(w, nullptr, 0);
    const REAL* p = w->vertValueBuff0.get()[8].values;
    EXPECT_EQ(p[0], 5.0f);
    EXPECT_EQ(p[1], 6.0f);
    EXPECT_EQ(p[2], 7.0f);
  }
  for (INT32 s = 0; s < 2; ++s) EXPECT_EQ(LvElem<mdWEdge>(w->wingEdgesLod1, e->subEdges[s])->weight, 2500);
  w->vtbl->Release(w);
}

// Faces without edges are not split: with a thousand of them besides the
// cube's six, level 0 has more faces than level 1. The face-point area is cut
// for the most faces of a smoothed level: both levels are smoothed and
// nothing is written past an area.
TEST_F(WingLevelsTest, LevelWithMoreFacesThanTheNext) {
  Wing* plain = Cube(3);
  Wing* w = NewWing();
  BuildLevel0(w, CubeVerts(), CubeQuads(), false);
  for (INT32 i = 0; i < 1000; ++i) Wing::AddFace(w, 0);
  w->LodDepth = 3;
  Wing::AddToLodDepth(w);
  ASSERT_EQ(w->allocLodDepth, 3);
  ASSERT_EQ(w->NumFaces(1), 24);
  std::map<std::string, std::array<REAL, 3>> smoothed;
  const auto names = LvVertexNames(w)[2];
  const auto pos = Smooth(w, 2, 1);
  for (size_t i = 0; i < pos.size(); ++i) smoothed[names[i]] = pos[i];
  const auto plainNames = LvVertexNames(plain)[2];
  const auto plainPos = Smooth(plain, 2, 1);
  for (size_t i = 0; i < plainPos.size(); ++i)
    for (INT32 c = 0; c < 3; ++c) EXPECT_EQ(smoothed[plainNames[i]][c], plainPos[i][c]) << plainNames[i];
  plain->vtbl->Release(plain);
  w->vtbl->Release(w);
}

// Normals of the cube (faces turning counter-clockwise seen from outside):
// a corner's is -corner / sqrt 3 (the face normals are negated); on the next
// level a face centre gets the corners' average in x and y with z making it
// unit length on the side of the summed z, here (0, 0, -1) for the top face.
TEST_F(WingLevelsTest, VertexNormals) {
  Wing* w = Cube(2);
  auto areas = std::make_unique<WingFrameAreas>(w);
  w->updateLodDepth = 2;
  Wing::UpdateToLodDepth(w, nullptr, 1);
  const auto verts = CubeVerts();
  const REAL r = 1 / std::sqrt(3.0f);
  for (INT32 i = 0; i < 8; ++i)
    for (INT32 c = 0; c < 3; ++c)
      EXPECT_NEAR(w->normalValueBuff0.get()[i].values[c], -verts[static_cast<size_t>(i)][c] * r, 1e-5) << i;
  const INT32 top = LvElem<mdWFace>(w->wingFacesLod0, 1)->subMidVert;
  const REAL* n = w->normalValueBuff0.get()[top].values;
  EXPECT_NEAR(n[0], 0, 1e-6);
  EXPECT_NEAR(n[1], 0, 1e-6);
  EXPECT_NEAR(n[2], -1, 1e-6);
  areas.reset();  // the areas are cleared from the mesh while it lives
  w->vtbl->Release(w);
}

}  // namespace
