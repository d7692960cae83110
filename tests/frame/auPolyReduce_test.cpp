// Vertex reduction of the poly unit: the grades of a selection (flat 0,
// rim and unused 1000), the flattest vertex removed first with its hole
// filled flat and facing as before, the later entries still naming their
// vertices, the fills of rings of four and six, an unused vertex deleted
// unfilled, and a reduction undone in one step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/objects/uArray.h"
#include "frame/MeshUnitFixture.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace poly_reduce_test {

using mesh_fixture::Tri;
using mesh_fixture::Vert;

class PolyReduceTest : public mesh_fixture::MeshUnitTest {
 protected:
  // A 2 x 2 grid in z = 0 (vertex y x 3 + x at (x, y)), its eight
  // triangles around the centre 4, and an unused vertex 9; the centre
  // raised by `bump`.
  auPoly* Grid(REAL bump = 0) {
    std::vector<Vert> verts;
    for (INT32 y = 0; y < 3; ++y)
      for (INT32 x = 0; x < 3; ++x) verts.push_back({REAL(x), REAL(y), 0});
    verts[4][2] = bump;
    verts.push_back({5, 5, 0});
    return NewMesh(verts,
                   {{4, 0, 1}, {4, 1, 2}, {4, 2, 5}, {4, 5, 8}, {4, 8, 7}, {4, 7, 6}, {4, 6, 3}, {4, 3, 0}});
  }
  // A fan of n triangles around vertex 0 at the origin, in z = 0.
  auPoly* Fan(INT32 n) {
    std::vector<Vert> verts = {{0, 0, 0}};
    std::vector<Tri> tris;
    for (INT32 k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      verts.push_back({REAL(std::cos(a)), REAL(std::sin(a)), 0});
      tris.push_back({0, 1 + k, 1 + (k + 1) % n});
    }
    return NewMesh(verts, tris);
  }
  // The selection of the vertices, with an entry of a triangle mixed in.
  std::unique_ptr<frSelect> Select(auPoly* mesh, const std::vector<INT32>& vertices) {
    auto list = std::make_unique<frSelect>();
    list->Select(mesh, kPartFace, 0, kSelectAdd);
    for (INT32 v : vertices) list->Select(mesh, kPartVertex, v, kSelectAdd);
    return list;
  }
  // index -> grade of the list's entries, in list order.
  static std::vector<std::pair<INT32, INT32>> Grades(frSelect* list) {
    std::vector<std::pair<INT32, INT32>> out;
    for (frSelect* n = list->Next(); n; n = n->Next()) out.push_back({n->entry.index, n->entry.flags});
    return out;
  }
  // Summed area and whether every triangle faces +z.
  static REAL Area(auPoly* mesh, BOOL* facingUp) {
    REAL area = 0;
    *facingUp = TRUE;
    for (const Vert& n : Normals(mesh)) {
      area += 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(n[2] > 0)) *facingUp = FALSE;
    }
    return area;
  }
};

// Grades: the flat centre 0, a rim vertex and an unused one 1000, the tip
// of a bump between; entries that are not vertices leave the list.
TEST_F(PolyReduceTest, GradesOfASelection) {
  auPoly* flat = Grid();
  auto list = Select(flat, {4, 1, 9});
  flat->MeshOps()->GradeSelectList(flat, list.get());
  EXPECT_EQ(Grades(list.get()), (std::vector<std::pair<INT32, INT32>>{{9, 1000}, {1, 1000}, {4, 0}}));

  auPoly* bumped = Grid(0.5f);
  auto tip = Select(bumped, {4});
  bumped->MeshOps()->GradeSelectList(bumped, tip.get());
  const INT32 grade = tip->Next()->entry.flags;
  EXPECT_GT(grade, 0);
  EXPECT_LT(grade, 1000);
}

// The flat centre goes first: its hole is filled with six triangles in the
// grid's plane, facing as the grid did and covering it; the entry of the
// later vertex 9 now names index 8, the same point. Then only fixed grades
// are left and nothing more goes.
TEST_F(PolyReduceTest, TheFlattestVertexGoesFirstAndItsHoleStaysFlat) {
  auPoly* mesh = Grid();
  auto list = Select(mesh, {9, 1, 4});
  const auPolyMethods* ops = mesh->MeshOps();
  ops->GradeSelectList(mesh, list.get());
  REAL least = -1;
  EXPECT_TRUE(ops->ReduceVertSelectList(mesh, list.get(), TRUE, &least, FALSE));
  EXPECT_EQ(least, 0);
  EXPECT_EQ(ops->GetNumVerts(mesh), 9);
  EXPECT_EQ(ops->GetNumPolys(mesh), 6);
  BOOL up = FALSE;
  EXPECT_NEAR(Area(mesh, &up), 4.0f, 1e-5f);
  EXPECT_TRUE(up);
  for (const Vert& v : Vertices(mesh)) EXPECT_EQ(v[2], 0);
  ASSERT_EQ(Grades(list.get()).size(), 2u);
  for (frSelect* n = list->Next(); n; n = n->Next()) {
    if (n->entry.flags != 1000) ADD_FAILURE() << "vertex " << n->entry.index << " grade " << n->entry.flags;
    if (n->entry.index == 8) EXPECT_EQ(VertexOf(mesh, 8), (Vert{5, 5, 0}));
  }
  EXPECT_FALSE(ops->ReduceVertSelectList(mesh, list.get(), TRUE, &least, FALSE));
  EXPECT_EQ(least, 1000);
  EXPECT_EQ(ops->GetNumVerts(mesh), 9);
}

// A ring of n neighbours is filled with n - 2 triangles, all facing as the
// fan did and covering it; the ring keeps the neighbours.
TEST_F(PolyReduceTest, AHoleOfNNeighboursTakesNMinusTwoTriangles) {
  for (INT32 n : {4, 6}) {
    SCOPED_TRACE(n);
    auPoly* mesh = Fan(n);
    BOOL up = FALSE;
    const REAL before = Area(mesh, &up);
    uArray* ring = nullptr;
    mesh->MeshOps()->UIRemoveAndFillVert(mesh, 0, &ring, FALSE, FALSE);
    EXPECT_EQ(mesh->MeshOps()->GetNumPolys(mesh), n - 2);
    EXPECT_EQ(mesh->MeshOps()->GetNumVerts(mesh), n);
    EXPECT_NEAR(Area(mesh, &up), before, 1e-5f);
    EXPECT_TRUE(up);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetNumElements(), n);
    ring->vtbl->Release(ring);
  }
}

TEST_F(PolyReduceTest, AnUnusedVertexIsDeletedUnfilled) {
  auPoly* mesh = Grid();
  uArray* ring = nullptr;
  mesh->MeshOps()->UIRemoveAndFillVert(mesh, 9, &ring, FALSE, TRUE);
  EXPECT_EQ(mesh->MeshOps()->GetNumVerts(mesh), 9);
  EXPECT_EQ(mesh->MeshOps()->GetNumPolys(mesh), 8);
  if (ring) ring->vtbl->Release(ring);
}

// Reduced with undo inside one group, the mesh comes back whole with one
// undo.
TEST_F(PolyReduceTest, AReductionUndoesInOneStep) {
  auPoly* mesh = Grid();
  const std::vector<Vert> verts = Vertices(mesh);
  const std::vector<Tri> tris = Triangles(mesh);
  auto list = Select(mesh, {4});
  {
    frEditGroup group(history_);
    mesh->MeshOps()->GradeSelectList(mesh, list.get());
    REAL least = 0;
    EXPECT_TRUE(mesh->MeshOps()->ReduceVertSelectList(mesh, list.get(), TRUE, &least, TRUE));
  }
  EXPECT_EQ(mesh->MeshOps()->GetNumPolys(mesh), 6);
  EXPECT_EQ(UndoSteps(), 1);
  history_->Undo();
  EXPECT_EQ(Vertices(mesh), verts);
  EXPECT_EQ(Triangles(mesh), tris);
}

}  // namespace poly_reduce_test
