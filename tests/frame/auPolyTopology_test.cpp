// The poly unit's topology editing and ray tests: the repairs' edge cases as
// one table (a vertex taken with its triangles as one undo step, coincident
// vertices welded, duplicate and degenerate triangles removed, vertices
// aligned), a closed cube turned outwards from any winding, messages 12 and
// 13 through HandleMessage with undo, the single-axis moves, a union that
// leaves its argument as it was, a merge as one undo step, the ray tests and
// a mesh fitted onto another.
#include "frame/auPolyTopology.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/MeshCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/HostInFolder.h"
#include "frame/TestMesh.h"
#include "frame/auClassOps.h"
#include "frame/frSelect.h"
#include "support/ArrayReals.h"

namespace poly_topology_test {

using Vert = std::array<REAL, 3>;
using Tri = std::array<INT32, 3>;

class PolyTopologyTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupolytopo-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
  }
  void TearDown() override {
    frObject::SetEditHistory(previousHistory_);
    delete history_;
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  auObject* NewUnit(const CHAR* className, frObject* parent) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
    auObject* unit = auClassOps::NewUnit(cls, parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return unit;
  }
  // A poly unit of the vertices and triangles, corner c of triangle t
  // carrying the texture coordinates (t, c), shaded per vertex.
  auPoly* NewMesh(const std::vector<Vert>& verts, const std::vector<Tri>& tris, frObject* parent = nullptr) {
    auto* mesh = static_cast<auPoly*>(NewUnit("auPoly", parent));
    test_mesh::Fill(mesh, verts, tris);
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    for (INT32 t = 0; t < static_cast<INT32>(tris.size()); ++t) {
      polyInfo p{};
      p.index = t;
      for (INT32 c = 0; c < 3; ++c) {
        const fxPair st = {static_cast<REAL>(t), static_cast<REAL>(c)};
        mesh->PolyOps()->SetSTCoord(mesh, &p, c, &st);
      }
    }
    mesh->MeshOps()->UpdateVertShadeArray(mesh);
    return mesh;
  }
  static void Place(auPoly* mesh, REAL x, REAL y, REAL z) {
    fxMat4 m = fxIdentityMat4;
    m.mX = x, m.mY = y, m.mZ = z;
    mesh->GeoOps()->SetRelMatrix(mesh, &m);
  }

  static polyInfo PolyAt(auPoly* mesh, INT32 t) {
    polyInfo p{};
    p.index = t;
    mesh->PolyOps()->GetPolyInfo(mesh, &p);
    return p;
  }
  // "a b c, ..." of the triangles' vertices.
  static std::string Tris(auPoly* mesh) {
    std::string s;
    for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
      const polyInfo p = PolyAt(mesh, t);
      s += (t ? ", " : "") + std::to_string(p.vertInd[0]) + " " + std::to_string(p.vertInd[1]) + " " +
           std::to_string(p.vertInd[2]);
    }
    return s;
  }
  // "s/t ..." of every corner, triangle by triangle.
  static std::string Sts(auPoly* mesh) {
    std::string s;
    for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
      const polyInfo p = PolyAt(mesh, t);
      for (INT32 c = 0; c < 3; ++c)
        s += (s.empty() ? "" : " ") + Num(p.interps[c][0]) + "/" + Num(p.interps[c][1]);
    }
    return s;
  }
  // "x y z, ..." of the vertices.
  static std::string Verts(auPoly* mesh) {
    std::string s;
    for (INT32 i = 0; i < mesh->PolyOps()->GetNumVerts(mesh); ++i) {
      vertInfo v{i, {}, {}};
      mesh->PolyOps()->GetVertInfo(mesh, &v);
      s += (i ? ", " : "") + Num(v.point[0]) + " " + Num(v.point[1]) + " " + Num(v.point[2]);
    }
    return s;
  }
  // A value to four places, without trailing zeros.
  static std::string Num(REAL x) {
    char out[32];
    std::snprintf(out, sizeof out, "%.4f", std::fabs(x) < 5e-5f ? 0.0 : static_cast<double>(x));
    std::string s = out;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }

  // The kinds of the commands of the newest undo group, in order.
  std::string LastGroup() const {
    frSlistNode* group = history_->undoStack.head;
    if (!group) return "none";
    std::string s;
    for (frDlistNode* n = static_cast<frDlist*>(group->item.get())->head; n; n = n->next) {
      auto* c = static_cast<UndoCommand*>(n->item.get());
      const char* kind = dynamic_cast<AddRemovePolyCommand*>(c)   ? "poly"
                         : dynamic_cast<AddRemoveVertCommand*>(c) ? "vert"
                         : dynamic_cast<PolyInfoCommand*>(c)      ? "record"
                         : dynamic_cast<VertInfoCommand*>(c)      ? "vertex"
                         : dynamic_cast<SwapPolyArrayCommand*>(c) ? "swap"
                                                                  : "other";
      s += (s.empty() ? "" : " ") + std::string(kind);
    }
    return s;
  }
  INT32 UndoSteps() const {
    INT32 n = 0;
    for (frSlistNode* g = history_->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  std::vector<frObject*> made_;
};

// A unit quad (0 1 2 3) in z = 0.
const std::vector<Vert> kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// The repairs, each on a small mesh: what the mesh holds afterwards, what
// the newest undo group holds, and the mesh after one undo.
TEST_F(PolyTopologyTest, RepairEdgeCases) {
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
  };
  // The mesh, the commands recorded, the number of undo steps, then the
  // mesh after one undo.
  const auto result = [this](auPoly* mesh) {
    std::string s = Tris(mesh) + " | " + std::to_string(mesh->PolyOps()->GetNumVerts(mesh)) + " verts | " +
                    LastGroup() + " | " + std::to_string(UndoSteps()) + " step";
    history_->Undo();
    return s + " | undone " + Tris(mesh) + " | " + Sts(mesh);
  };
  const Case cases[] = {
      {"a vertex on three triangles goes after them, restored in one step",
       [&] {
         auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {2, 2, 0}},
                                {{0, 1, 2}, {1, 5, 2}, {0, 2, 3}, {0, 3, 4}});
         mesh->Ops()->HandleMessage(mesh, 1, kPartVertex, 0, nullptr);
         return result(mesh);
       },
       "0 4 1 | 5 verts | poly poly poly vert | 1 step | undone 0 1 2, 1 5 2, 0 2 3, 0 3 4 | "
       "0/0 0/1 0/2 1/0 1/1 1/2 2/0 2/1 2/2 3/0 3/1 3/2"},
      {"two coincident vertices welded leave no degenerate triangle",
       [&] {
         auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0.0004f, 0}},
                                {{0, 1, 3}, {4, 2, 3}, {1, 4, 2}});
         mesh->MeshOps()->UIRemoveDuplicateVerts(mesh, 0.001f);
         return result(mesh);
       },
       "0 1 3, 1 2 3 | 4 verts | record record vert poly | 1 step | undone 0 1 3, 4 2 3, 1 4 2 | "
       "0/0 0/1 0/2 1/0 1/1 1/2 2/0 2/1 2/2"},
      {"a vertex farther than the error is kept",
       [&] {
         auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0.002f, 0}}, {{0, 1, 2}, {3, 2, 1}});
         mesh->MeshOps()->UIRemoveDuplicateVerts(mesh, 0.001f);
         return result(mesh);
       },
       "0 1 2, 3 2 1 | 4 verts | none | 0 step | undone 0 1 2, 3 2 1 | 0/0 0/1 0/2 1/0 1/1 1/2"},
      {"(2 0 1) and (2 1 0) after (0 1 2) are removed",
       [&] {
         auPoly* mesh = NewMesh(kQuad, {{0, 1, 2}, {2, 0, 1}, {0, 2, 3}, {2, 1, 0}});
         mesh->MeshOps()->RemoveDuplicatePolys(mesh);
         return result(mesh);
       },
       "0 1 2, 0 2 3 | 4 verts | poly poly | 1 step | undone 0 1 2, 2 0 1, 0 2 3, 2 1 0 | "
       "0/0 0/1 0/2 1/0 1/1 1/2 2/0 2/1 2/2 3/0 3/1 3/2"},
      {"a triangle with two equal corners or one past the vertices is removed",
       [&] {
         auPoly* mesh = NewMesh(kQuad, {{0, 1, 2}, {0, 0, 1}, {0, 2, 3}});
         const VertConnect past = {0, 3, 27};
         mesh->GetMdPoly()->hPolys = uArray::AddElems(mesh->GetMdPoly()->hPolys, past, 1, nullptr);
         mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
         mesh->MeshOps()->UIRemoveDegeneratePolys(mesh);
         return result(mesh);
       },
       "0 1 2, 0 2 3 | 4 verts | poly poly | 1 step | undone 0 1 2, 0 0 1, 0 2 3, 0 1 9 | "
       "0/0 0/1 0/2 1/0 1/1 1/2 2/0 2/1 2/2 0/0 0/0 0/0"},
      {"every corner on a vertex moved to another is one record command",
       [&] {
         auPoly* mesh = NewMesh(kQuad, {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}});
         mesh->MeshOps()->UIReplacePolyIndex(mesh, 2, 1);
         return result(mesh);
       },
       "0 1 1, 0 1 3, 1 3 1 | 4 verts | record record record | 1 step | undone 0 1 2, 0 2 3, 1 3 2 | "
       "0/0 0/1 0/2 1/0 1/1 1/2 2/0 2/1 2/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    history_->Clear();
    EXPECT_EQ(c.run(), c.expected);
  }
}

// Two vertices nearer than the error meet at their midpoint without an
// undo step; with per-vertex shading both take one normal.
TEST_F(PolyTopologyTest, AlignedVerticesMeetAtTheirMidpoint) {
  auPoly* mesh =
      NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.0004f, 0, 0}, {1, 1, 1}}, {{0, 1, 2}, {3, 4, 2}});
  mesh->MeshOps()->UIAlignVerts(mesh, 0.001f);
  EXPECT_EQ(Verts(mesh), "0 0 0, 1.0002 0 0, 0 1 0, 1.0002 0 0, 1 1 1");
  EXPECT_EQ(UndoSteps(), 0);
  const std::vector<REAL> shade = ArrayReals(mesh->GetMdPoly()->hShadeArray);
  ASSERT_EQ(shade.size(), 20u);
  for (INT32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(shade[4 + i], shade[12 + i]) << i;
  EXPECT_NEAR(std::hypot(shade[4], shade[5], shade[6]), 1.0f, 1e-5f);
}

// --- Orientation

// The eight corners of a unit cube (index x + 2y + 4z) and its twelve
// triangles, opposite faces split along diagonals that run the same way,
// so that no ray from a triangle's centroid across the cube meets an edge;
// and split along diagonals that cross, so that every such ray meets the
// opposite face's diagonal.
const std::vector<Vert> kCubeVerts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
const std::vector<Tri> kCubeTris = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                    {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
const std::vector<Tri> kCrossedCubeTris = {{0, 1, 3}, {0, 3, 2}, {4, 5, 6}, {5, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                           {2, 3, 6}, {3, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 5}, {3, 7, 5}};

// Whether (p1 - p0) x (p2 - p0) of the triangle points out of the cube.
BOOL FacesOut(const Tri& t) {
  fxVect3 e1, e2, n;
  fxVectSub(3, kCubeVerts[t[1]].data(), kCubeVerts[t[0]].data(), e1);
  fxVectSub(3, kCubeVerts[t[2]].data(), kCubeVerts[t[0]].data(), e2);
  fxVect3Cross(e1, e2, n);
  REAL out = 0;
  for (INT32 k = 0; k < 3; ++k)
    out += n[k] * ((kCubeVerts[t[0]][k] + kCubeVerts[t[1]][k] + kCubeVerts[t[2]][k]) / 3 - 0.5f);
  return out > 0;
}

// The cube's triangles with those whose bit is set in `inward` facing in.
std::vector<Tri> CubeTris(UINT32 inward, const std::vector<Tri>& cube = kCubeTris) {
  std::vector<Tri> tris = cube;
  for (size_t i = 0; i < tris.size(); ++i)
    if (FacesOut(tris[i]) == ((inward >> i & 1) != 0)) std::swap(tris[i][0], tris[i][2]);
  return tris;
}

// A closed cube, whatever its winding and however its faces are split,
// ends with every triangle facing out (its plane normal pointing in); a
// flipped triangle's texture coordinates go with its corners.
TEST_F(PolyTopologyTest, ACubeIsTurnedOutwardsFromAnyWinding) {
  for (const std::vector<Tri>* cube : {&kCubeTris, &kCrossedCubeTris})
    for (UINT32 inward : {0x000u, 0xFFFu, 0x555u, 0x0F3u, 0x801u}) {
      SCOPED_TRACE(std::to_string(cube == &kCubeTris ? 0 : 1) + " " + std::to_string(inward));
      auPoly* mesh = NewMesh(kCubeVerts, CubeTris(inward, *cube));
      mesh->MeshOps()->ForcePolysOutward(mesh);
      for (INT32 t = 0; t < 12; ++t) {
        const polyInfo p = PolyAt(mesh, t);
        EXPECT_TRUE(FacesOut({p.vertInd[0], p.vertInd[1], p.vertInd[2]})) << t;
        auPlaneEq plane;
        mesh->PolyOps()->GetPolyPlaneEq(mesh, &p, &plane);
        fxVect3 inside = {0.5f, 0.5f, 0.5f};
        EXPECT_GT(fxVect3Dot(plane, inside) + plane[3], 0.0f) << t;  // the centre lies on the normal's side
        const BOOL flipped = (inward >> t & 1) != 0;
        EXPECT_EQ(p.interps[0][1], flipped ? 2.0f : 0.0f) << t;
        EXPECT_EQ(p.interps[2][1], flipped ? 0.0f : 2.0f) << t;
      }
      EXPECT_EQ(UndoSteps(), 0);
    }
}

// Message 12 for the whole object turns a cube outwards as one undo step
// that brings back the triangles, their texture coordinates and their
// shading; for a single part it does nothing, as for an empty mesh.
TEST_F(PolyTopologyTest, Message12TurnsTheMeshOutwardsAsOneUndoStep) {
  auPoly* mesh = NewMesh(kCubeVerts, CubeTris(0x3A5));
  Poly* poly = mesh->GetMdPoly();
  const std::string tris = Tris(mesh), sts = Sts(mesh);
  const std::vector<REAL> shade = ArrayReals(poly->hShadeArray);
  mesh->Ops()->HandleMessage(mesh, 12, kPartFace, 0, nullptr);
  EXPECT_EQ(Tris(mesh), tris);
  EXPECT_EQ(UndoSteps(), 0);
  PoolOf(mesh)->flags &= ~static_cast<UINT32>(poolfChanged);

  mesh->Ops()->HandleMessage(mesh, 12, kPartObject, -1, nullptr);
  EXPECT_EQ(LastGroup(), "swap");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_TRUE(PoolOf(mesh)->flags & poolfChanged);
  for (INT32 t = 0; t < 12; ++t) {
    const polyInfo p = PolyAt(mesh, t);
    EXPECT_TRUE(FacesOut({p.vertInd[0], p.vertInd[1], p.vertInd[2]})) << t;
  }
  const std::string outward = Tris(mesh), outwardSts = Sts(mesh);
  const std::vector<REAL> outwardShade = ArrayReals(poly->hShadeArray);
  EXPECT_NE(outwardShade, shade);
  history_->Undo();
  EXPECT_EQ(Tris(mesh), tris);
  EXPECT_EQ(Sts(mesh), sts);
  EXPECT_EQ(ArrayReals(poly->hShadeArray), shade);
  history_->Redo();
  EXPECT_EQ(Tris(mesh), outward);
  EXPECT_EQ(Sts(mesh), outwardSts);
  EXPECT_EQ(ArrayReals(poly->hShadeArray), outwardShade);

  auPoly* empty = NewMesh({}, {});
  empty->Ops()->HandleMessage(empty, 12, kPartObject, -1, nullptr);
  EXPECT_EQ(UndoSteps(), 1);
}

// Message 13: a triangle whose plane normal, turned by the view, points
// away (z below 0) has its corners' vertices reversed, the texture
// coordinates staying in place, as one undo step; one facing the viewer
// records nothing.
TEST_F(PolyTopologyTest, Message13TurnsATriangleTowardsTheViewer) {
  fxMat4 turned = fxIdentityMat4;  // half a turn about y: z becomes -z
  turned.mXX = -1, turned.mZZ = -1;
  struct Case {
    Tri tri;
    const fxMat4* view;
    std::string expected;
  };
  const Case cases[] = {
      // (0 1 2) winds counter-clockwise seen from +z: its plane normal is -z.
      {{0, 1, 2}, &fxIdentityMat4, "2 1 0 | 0/0 0/1 0/2 | record | undone 0 1 2"},
      {{0, 2, 1}, &fxIdentityMat4, "0 2 1 | 0/0 0/1 0/2 | none | undone 0 2 1"},
      {{0, 2, 1}, &turned, "1 2 0 | 0/0 0/1 0/2 | record | undone 0 2 1"},
      {{0, 1, 2}, &turned, "0 1 2 | 0/0 0/1 0/2 | none | undone 0 1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tri[1]);
    history_->Clear();
    auPoly* mesh = NewMesh(kQuad, {{0, 2, 3}, c.tri});
    mesh->Ops()->HandleMessage(mesh, 13, kPartFace, 1, const_cast<fxMat4*>(c.view));
    const polyInfo p = PolyAt(mesh, 1);
    std::string s = std::to_string(p.vertInd[0]) + " " + std::to_string(p.vertInd[1]) + " " +
                    std::to_string(p.vertInd[2]) + " | ";
    for (INT32 k = 0; k < 3; ++k) s += (k ? " " : "") + Num(p.interps[k][0] - 1) + "/" + Num(p.interps[k][1]);
    s += " | " + LastGroup();
    history_->Undo();
    const polyInfo q = PolyAt(mesh, 1);
    s += " | undone " + std::to_string(q.vertInd[0]) + " " + std::to_string(q.vertInd[1]) + " " +
         std::to_string(q.vertInd[2]);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(Tris(mesh).substr(0, 5), "0 2 3");
  }
  // Other parts than a triangle, and triangles the mesh does not have.
  history_->Clear();
  auPoly* mesh = NewMesh(kQuad, {{0, 1, 2}});
  mesh->Ops()->HandleMessage(mesh, 13, kPartVertex, 0, const_cast<fxMat4*>(&fxIdentityMat4));
  mesh->Ops()->HandleMessage(mesh, 13, kPartFace, 1, const_cast<fxMat4*>(&fxIdentityMat4));
  mesh->Ops()->HandleMessage(mesh, 13, kPartFace, 0, nullptr);
  EXPECT_EQ(Tris(mesh), "0 1 2");
  EXPECT_EQ(UndoSteps(), 0);
}

// --- Single-axis moves

// A vertex of a mesh placed at (0, 0, 10), at (1, 2, 3) in its own space:
// scaled or set on the axes the record names, in its space or the world's,
// each one undo step; the transform step opened stays open.
TEST_F(PolyTopologyTest, APartialTransformScalesOrSetsTheNamedAxes) {
  struct Case {
    const char* what;
    PolyPartialXForm rec;
    std::string expected;
  };
  const Case cases[] = {
      {"scale mode without set-axis flags scales every axis",
       {{0, 0, 0}, 2, {1, 0, 0}, {0, 0, 0}, 1, 0, 0},
       "2 4 6"},
      {"scale mode with a set-axis flag scales the flagged axes",
       {{0, 0, 0}, 2, {0, 1, 0}, {1, 0, 0}, 1, 0, 0},
       "1 4 3"},
      {"set mode sets the flagged axes", {{7, 8, 9}, 2, {1, 1, 1}, {1, 0, 1}, 0, 0, 0}, "7 2 9"},
      {"set mode in the world", {{7, 8, 4}, 2, {0, 0, 0}, {0, 0, 1}, 0, 0, 1}, "1 2 -6"},
      {"scale mode in the world", {{0, 0, 0}, 2, {0, 0, 0}, {0, 0, 0}, 1, 0, 1}, "2 4 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    history_->Clear();
    auPoly* mesh = NewMesh({{5, 5, 5}, {1, 2, 3}, {0, 1, 0}}, {{0, 1, 2}});
    Place(mesh, 0, 0, 10);
    mesh->GeoOps()->UITransformPartialAxis(mesh, kPartVertex, 1, const_cast<PolyPartialXForm*>(&c.rec));
    vertInfo v{1, {}, {}};
    mesh->PolyOps()->GetVertInfo(mesh, &v);
    EXPECT_EQ(Num(v.point[0]) + " " + Num(v.point[1]) + " " + Num(v.point[2]), c.expected);
    EXPECT_EQ(mesh->currentTransformUse, 1);
    EXPECT_EQ(LastGroup(), "vertex");
    history_->Undo();
    EXPECT_EQ(Verts(mesh), "5 5 5, 1 2 3, 0 1 0");
  }
  // A vertex the mesh does not have.
  history_->Clear();
  auPoly* mesh = NewMesh({{1, 2, 3}}, {});
  const PolyPartialXForm rec{{0, 0, 0}, 2, {0, 0, 0}, {0, 0, 0}, 1, 0, 0};
  mesh->GeoOps()->UITransformPartialAxis(mesh, kPartVertex, 4, const_cast<PolyPartialXForm*>(&rec));
  EXPECT_EQ(UndoSteps(), 0);
}

// --- Merging

// The union is a new plain poly unit last under the mesh's parent, holding
// both meshes in the first one's space; the argument is left as it was.
TEST_F(PolyTopologyTest, AUnionLeavesItsArgumentAsItWas) {
  frObject* group = NewUnit("auGroup", nullptr);
  auPoly* first = NewMesh(kQuad, {{0, 1, 2}, {0, 2, 3}}, group);
  Place(first, 0, 1, 0);
  auPoly* merge = NewMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, group);
  Place(merge, 10, 0, 0);
  const std::string verts = Verts(merge), tris = Tris(merge), sts = Sts(merge);
  ASSERT_EQ(first->hSplayVerts, nullptr);

  auPoly* made = first->MeshOps()->UnionPoly(first, merge);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Verts(merge), verts);
  EXPECT_EQ(Tris(merge), tris);
  EXPECT_EQ(Sts(merge), sts);
  EXPECT_NE(first->hSplayVerts, nullptr);  // the first mesh's splay made from its vertices

  EXPECT_TRUE(auPoly::IsPoly(made));
  EXPECT_EQ(made->Ops()->GetUpObj(made), group);
  EXPECT_EQ(made->Ops()->GetRightObj(made), nullptr);
  EXPECT_EQ(made->editLevel, geoObjectEdit);
  CHAR madeName[256] = {}, firstName[256] = {};
  made->Ops()->GetName(made, madeName);
  first->Ops()->GetName(first, firstName);
  EXPECT_STRNE(madeName, firstName);
  EXPECT_EQ(Verts(made), "0 0 0, 1 0 0, 1 1 0, 0 1 0, 10 -1 0, 12 -1 0, 10 1 0");
  EXPECT_EQ(Tris(made), "0 1 2, 0 2 3, 4 5 6");
  EXPECT_EQ(Sts(made), "0/0 0/1 0/2 1/0 1/1 1/2 0/0 0/1 0/2");
  vertInfo v{6, {}, {}};
  made->PolyOps()->GetVertInfo(made, &v);
  EXPECT_EQ(Num(v.interp[0]) + " " + Num(v.interp[1]), "10 1");  // the splay position placed the same way
  EXPECT_EQ(made->GetMdPoly()->hShadeArray->numElems, 7);
  EXPECT_EQ(UndoSteps(), 0);
}

// A merge puts the union in the tree and takes both meshes out, one undo
// step bringing them back and taking the union out.
TEST_F(PolyTopologyTest, AMergeIsOneUndoStep) {
  frObject* group = NewUnit("auGroup", nullptr);
  auPoly* first = NewMesh(kQuad, {{0, 1, 2}}, group);
  auPoly* second = NewMesh(kQuad, {{0, 2, 3}}, group);
  const auto children = [group] {
    std::vector<frObject*> out;
    for (frObject* c = group->Ops()->GetDownObj(group); c; c = c->Ops()->GetRightObj(c)) out.push_back(c);
    return out;
  };
  auPoly* made = first->MeshOps()->UIMergePoly(first, second);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(children(), std::vector<frObject*>{made});
  EXPECT_EQ(Tris(made), "0 1 2, 4 6 7");
  EXPECT_EQ(UndoSteps(), 1);
  history_->Undo();
  EXPECT_EQ(children(), (std::vector<frObject*>{first, second}));
  history_->Redo();
  EXPECT_EQ(children(), std::vector<frObject*>{made});
}

// --- Ray tests

// The triangle (0 0 0) (1 0 0) (0 1 0) (plane normal -z): a ray along its
// plane, one through an edge or behind its origin, and one past the depth
// limit find nothing; a hit shortens the depth.
TEST_F(PolyTopologyTest, RayTests) {
  auPoly* mesh =
      NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{3, 4, 5}, {0, 1, 2}});
  const polyInfo lower = PolyAt(mesh, 1);
  auPlaneEq plane;
  mesh->PolyOps()->GetPolyPlaneEq(mesh, &lower, &plane);
  const fxVect3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* what;
    auRay ray;
    REAL limit;
    REAL depth;  // after the test; a hit when below the limit
  };
  const Case cases[] = {
      {"straight down", {0.25f, 0.25f, 5, 0, 0, -1}, 3.4028235e38f, 5},
      {"slanted", {0.25f, -3.5f, 5, 0, 0.6f, -0.8f}, 3.4028235e38f, 6.25f},
      {"away from the plane", {0.25f, 0.25f, 5, 0, 0, 1}, 3.4028235e38f, 3.4028235e38f},
      {"along the plane", {-1, 0.25f, 0, 1, 0, 0}, 3.4028235e38f, 3.4028235e38f},
      {"almost along the plane", {0.1f, 0.25f, 0.0005f, 1, 0, -0.0009f}, 3.4028235e38f, 3.4028235e38f},
      {"on the edge y = 0", {0.5f, 0, 5, 0, 0, -1}, 3.4028235e38f, 3.4028235e38f},
      {"on the long edge", {0.5f, 0.5f, 5, 0, 0, -1}, 3.4028235e38f, 3.4028235e38f},
      {"on a corner", {0, 0, 5, 0, 0, -1}, 3.4028235e38f, 3.4028235e38f},
      {"outside", {0.75f, 0.75f, 5, 0, 0, -1}, 3.4028235e38f, 3.4028235e38f},
      {"beyond the depth limit", {0.25f, 0.25f, 5, 0, 0, -1}, 4, 4},
      {"from the plane itself", {0.25f, 0.25f, 0, 0, 0, -1}, 3.4028235e38f, 3.4028235e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    REAL depth = c.limit;
    EXPECT_EQ(mesh->MeshOps()->RayInPoly(mesh, &lower, &c.ray, &depth), c.depth < c.limit);
    EXPECT_FLOAT_EQ(depth, c.depth);
    REAL triangleDepth = c.limit;
    EXPECT_EQ(mesh->MeshOps()->RayInTriangle(mesh, corners, &plane, &c.ray, &triangleDepth),
              c.depth < c.limit);
    EXPECT_FLOAT_EQ(triangleDepth, c.depth);
  }
  // FindPoly: the nearest of the two triangles under the ray, or none.
  const auRay down = {0.25f, 0.25f, 5, 0, 0, -1}, up = {0.25f, 0.25f, 1, 0, 0, 1},
              aside = {3, 3, 5, 0, 0, -1};
  REAL depth = 3.4028235e38f;
  EXPECT_EQ(mesh->MeshOps()->FindPoly(mesh, &down, &depth), 0);
  EXPECT_FLOAT_EQ(depth, 3);
  depth = 3.4028235e38f;
  EXPECT_EQ(mesh->MeshOps()->FindPoly(mesh, &up, &depth), 0);
  EXPECT_FLOAT_EQ(depth, 1);
  depth = 3.4028235e38f;
  EXPECT_EQ(mesh->MeshOps()->FindPoly(mesh, &aside, &depth), -1);
  // Triangles the other way round: the last hit reported is the nearer.
  auPoly* reversed =
      NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}, {3, 4, 5}});
  depth = 3.4028235e38f;
  EXPECT_EQ(reversed->MeshOps()->FindPoly(reversed, &down, &depth), 1);
  EXPECT_FLOAT_EQ(depth, 3);
}

// A mesh fitted onto another: each vertex moves along its normal to where
// the segment's ray first meets the form, in the world; one whose ray
// misses stays; no undo step.
TEST_F(PolyTopologyTest, AMeshIsFittedOntoAForm) {
  // Two triangles at z = 5, counter-clockwise from above: normals -z.
  auPoly* mesh = NewMesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {50, 0, 5}}, {{0, 1, 2}, {1, 3, 2}});
  Place(mesh, 0, 0, 1);
  auPoly* form = NewMesh({{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, {{0, 1, 2}});
  Place(form, 0, 0, -1);
  REAL dist[2] = {0, 1};
  mesh->MeshOps()->FitToForm(mesh, form, dist);
  EXPECT_EQ(Verts(mesh), "0 0 -2, 1 0 -2, 0 1 -2, 50 0 5");
  EXPECT_EQ(UndoSteps(), 0);
  // A segment without length leaves every vertex.
  REAL none[2] = {1, 1};
  mesh->MeshOps()->FitToForm(mesh, form, none);
  EXPECT_EQ(Verts(mesh), "0 0 -2, 1 0 -2, 0 1 -2, 50 0 5");
}

}  // namespace poly_topology_test
