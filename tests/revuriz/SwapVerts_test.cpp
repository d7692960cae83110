// The edge flip of "Swap Verts": which pairs of triangles flip (two of one
// mesh sharing an edge) and which leave the mesh and the undo history as
// they were; the flipped corners and texture coordinates, and Undo and
// Redo of the one step.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/kernel/spClassTable.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "revuriz/model/SwapVertsCommand.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

using Corners = std::array<INT32, 3>;
using Coords = std::array<std::array<REAL, 2>, 3>;

// A square of two triangles, 0 (0, 1, 2) and 1 (0, 2, 3), sharing the edge
// 0-2, and triangle 2 (3, 4, 5) that shares only vertex 3 with triangle 1.
// The corners' texture coordinates are their vertices' places in the
// square (vertex 4 and 5 at 0).
class SwapVertsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    mesh = NewMesh();
    ASSERT_NE(mesh, nullptr);
    undo = AsBuilderHost(host)->undoHistory;
    undo->Clear();
    selection = new frSelect();
  }
  void TearDown() override {
    frSelect::DeleteChain(selection);
    undo->Clear();
    if (mesh) mesh->Ops()->HDispose(mesh);
    for (auPoly* other : others) other->Ops()->HDispose(other);
    BuilderAppFixture::TearDown();
  }

  auPoly* NewMesh() {
    spClassTable* classes = AsBuilderHost(host)->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auPoly"));
    auto* unit = static_cast<auPoly*>(auClassOps::NewUnit(cls, nullptr, host->pool, nullptr));
    if (!unit) return nullptr;
    Poly* poly = unit->GetMdPoly();
    const REAL places[6][3] = {{0, 0, 0},   {100, 0, 0}, {100, 100, 0},
                               {0, 100, 0}, {0, 200, 0}, {100, 200, 0}};
    for (const auto& v : places) poly->hRelVerts = poly->hRelVerts->AddElem(v, nullptr);
    const INT32 triangles[3][3] = {{0, 1, 2}, {0, 2, 3}, {3, 4, 5}};
    for (const auto& t : triangles) {
      const INT32 offsets[3] = {3 * t[0], 3 * t[1], 3 * t[2]};
      poly->hPolys = poly->hPolys->AddElem(offsets, nullptr);
    }
    unit->MeshOps()->SetMapOnPolys(unit, TRUE, 2);
    const Coords square[2] = {{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {1, 1}, {0, 1}}}};
    for (INT32 p = 0; p < 2; ++p) SetCoords(unit, p, square[p]);
    return unit;
  }
  static void SetCoords(auPoly* unit, INT32 index, const Coords& c) {
    polyInfo info{};
    info.index = index;
    for (INT32 k = 0; k < 3; ++k) {
      const fxPair st = {c[k][0], c[k][1]};
      unit->PolyOps()->SetSTCoord(unit, &info, k, &st);
    }
  }
  Corners CornersOf(INT32 index) const {
    polyInfo info{};
    info.index = index;
    mesh->PolyOps()->GetPolyInfo(mesh, &info);
    return {info.vertInd[0], info.vertInd[1], info.vertInd[2]};
  }
  Coords CoordsOf(INT32 index) const {
    polyInfo info{};
    info.index = index;
    mesh->PolyOps()->GetPolyInfo(mesh, &info);
    return {{{info.interps[0][0], info.interps[0][1]},
             {info.interps[1][0], info.interps[1][1]},
             {info.interps[2][0], info.interps[2][1]}}};
  }
  void Select(frObject* unit, INT32 index) { selection->Select(unit, kPartFace, index, kSelectAdd); }

  auPoly* mesh = nullptr;
  std::vector<auPoly*> others;
  UndoHistory* undo = nullptr;
  frSelect* selection = nullptr;
};

// Pairs that flip nothing: triangles sharing one vertex, one triangle
// twice, an index below 0 or past the mesh's last polygon; and selections
// that are no pair of one mesh. None changes a corner or records a step.
TEST_F(SwapVertsTest, OnlyTwoTrianglesOfOneMeshSharingAnEdgeSwap) {
  struct Case {
    const char* what;
    INT32 a, b;
    BOOL applicable;
  };
  const Case cases[] = {
      {"share an edge", 0, 1, TRUE},      {"share one vertex", 1, 2, FALSE},
      {"the same triangle", 1, 1, FALSE}, {"below the first", -1, 0, FALSE},
      {"past the last", 0, 3, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwapVertsCommand command(mesh, c.a, c.b);
    EXPECT_EQ(command.IsApplicable(), c.applicable);
  }

  const std::vector<Corners> before = {CornersOf(0), CornersOf(1), CornersOf(2)};
  auto swapped = [&](const std::vector<std::pair<frObject*, INT32>>& entries) {
    selection->Clear();
    for (const auto& [unit, index] : entries) Select(unit, index);
    return SwapVertsCommand::SwapSelection(selection, undo);
  };
  others.push_back(NewMesh());
  EXPECT_FALSE(swapped({{mesh, 1}, {mesh, 2}}));
  EXPECT_FALSE(swapped({{mesh, 0}}));
  EXPECT_FALSE(swapped({{mesh, 0}, {others[0], 1}}));
  EXPECT_FALSE(swapped({{mesh, 0}, {mesh, 1}, {mesh, 2}}));
  EXPECT_EQ((std::vector<Corners>{CornersOf(0), CornersOf(1), CornersOf(2)}), before);
  EXPECT_EQ(UndoSteps(), 0);
}

// The shared edge 0-2 becomes 1-3, the coordinates going with their
// corners; Undo puts back both triangles exactly, Redo flips again.
TEST_F(SwapVertsTest, ASwapIsOneStepThatUndoTakesBackExactly) {
  const Corners a = CornersOf(0), b = CornersOf(1);
  const Coords sa = CoordsOf(0), sb = CoordsOf(1);
  // The newest entry comes first: the list holds triangle 0, then 1.
  Select(mesh, 1);
  Select(mesh, 0);
  ASSERT_TRUE(SwapVertsCommand::SwapSelection(selection, undo));
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(CornersOf(0), (Corners{3, 0, 1}));
  EXPECT_EQ(CornersOf(1), (Corners{3, 1, 2}));
  EXPECT_EQ(CoordsOf(0), (Coords{{{0, 1}, {0, 0}, {1, 0}}}));
  EXPECT_EQ(CoordsOf(1), (Coords{{{0, 1}, {1, 0}, {1, 1}}}));
  EXPECT_EQ(CornersOf(2), (Corners{3, 4, 5}));

  undo->Undo();
  EXPECT_EQ(CornersOf(0), a);
  EXPECT_EQ(CornersOf(1), b);
  EXPECT_EQ(CoordsOf(0), sa);
  EXPECT_EQ(CoordsOf(1), sb);
  undo->Redo();
  EXPECT_EQ(CornersOf(0), (Corners{3, 0, 1}));
  EXPECT_EQ(CornersOf(1), (Corners{3, 1, 2}));
}

// Triangles that disagree on a shared corner's coordinates flip their
// corners alone: each slot keeps its coordinates.
TEST_F(SwapVertsTest, CoordinatesStayWhereTheSharedCornersDisagree) {
  SetCoords(mesh, 1, Coords{{{0, 0}, {0.5f, 0.5f}, {0, 1}}});
  const Coords sa = CoordsOf(0), sb = CoordsOf(1);
  SwapVertsCommand command(mesh, 0, 1);
  ASSERT_TRUE(command.IsApplicable());
  EXPECT_FALSE(command.stContinuity);
  command.Apply();
  EXPECT_EQ(CornersOf(0), (Corners{3, 0, 1}));
  EXPECT_EQ(CornersOf(1), (Corners{3, 1, 2}));
  EXPECT_EQ(CoordsOf(0), sa);
  EXPECT_EQ(CoordsOf(1), sb);
}

}  // namespace
