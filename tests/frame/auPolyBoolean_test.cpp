// Boolean operations of the poly unit, against CGAL's corefinement as the
// independent reference: two cubes overlapping by half keep the outside of
// the first and the inside of the second, whose areas add up to the area
// of CGAL's difference, and so do two overlapping spheres, whose trim cuts
// nothing more when run again; triangles sharing a corner are cut; two
// hits within the tolerance count once; meshes apart are left as they are
// with every mark 0, a mesh inside the other has every mark 1; corners not
// a number are never cut; near-coplanar meshes stop splitting; skipping
// pairs and rays by boxes changes nothing. This is the one test source
// that includes CGAL (kept out of the unity sources).
#include "frame/auPolyBoolean.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/objects/uArray.h"
#include "frame/MeshUnitFixture.h"

namespace poly_boolean_test {

using mesh_fixture::Tri;
using mesh_fixture::Vert;
using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// A cube of side 2 from the origin, its triangles facing out.
const std::vector<Vert> kCubeVerts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                      {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
const std::vector<Tri> kCubeTris = {{2, 1, 0}, {3, 2, 0}, {4, 5, 6}, {4, 6, 7}, {2, 6, 1}, {6, 5, 1},
                                    {5, 0, 1}, {5, 4, 0}, {4, 3, 0}, {4, 7, 3}, {7, 2, 3}, {7, 6, 2}};

class PolyBooleanTest : public mesh_fixture::MeshUnitTest {
 protected:
  // The mesh placed at the offset.
  auPoly* Placed(const std::vector<Vert>& verts, const std::vector<Tri>& tris, REAL dx, REAL dy, REAL dz) {
    auPoly* mesh = NewMesh(verts, tris);
    fxMat4 m = fxIdentityMat4;
    m.mX = dx, m.mY = dy, m.mZ = dz;
    mesh->GeoOps()->SetRelMatrix(mesh, &m);
    return mesh;
  }
  // The cube scaled and placed.
  auPoly* Cube(REAL scale, REAL dx, REAL dy, REAL dz) {
    std::vector<Vert> verts = kCubeVerts;
    for (Vert& v : verts)
      for (REAL& x : v) x *= scale;
    return Placed(verts, kCubeTris, dx, dy, dz);
  }
  // A sphere of radius r in rings x segments, placed.
  auPoly* Sphere(REAL r, INT32 rings, INT32 segments, REAL dx, REAL dy, REAL dz) {
    std::vector<Vert> verts = {{0, 0, r}};
    std::vector<Tri> tris;
    for (INT32 i = 1; i < rings; ++i)
      for (INT32 j = 0; j < segments; ++j) {
        const double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
        verts.push_back({REAL(r * std::sin(th) * std::cos(ph)), REAL(r * std::sin(th) * std::sin(ph)),
                         REAL(r * std::cos(th))});
      }
    verts.push_back({0, 0, -r});
    const INT32 south = static_cast<INT32>(verts.size()) - 1;
    const auto at = [&](INT32 i, INT32 j) { return 1 + (i - 1) * segments + (j % segments); };
    for (INT32 j = 0; j < segments; ++j) {
      tris.push_back({0, at(1, j), at(1, j + 1)});
      tris.push_back({south, at(rings - 1, j + 1), at(rings - 1, j)});
      for (INT32 i = 1; i + 1 < rings; ++i) {
        tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    return Placed(verts, tris, dx, dy, dz);
  }
  // Each triangle's corners in world space.
  static std::vector<std::array<Vert, 3>> WorldTriangles(auPoly* mesh) {
    std::vector<std::array<Vert, 3>> out;
    for (const Tri& t : Triangles(mesh)) {
      std::array<Vert, 3> w;
      for (INT32 c = 0; c < 3; ++c) {
        const Vert v = VertexOf(mesh, t[c]);
        const fxVect3 in = {v[0], v[1], v[2]};
        fxVect3 o;
        mesh->GeoOps()->XFormToWorld(mesh, &in, &o);
        w[c] = {o[0], o[1], o[2]};
      }
      out.push_back(w);
    }
    return out;
  }
  static double Area(auPoly* mesh) {
    double sum = 0;
    for (const Vert& n : Normals(mesh))
      sum += 0.5 * std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    return sum;
  }
  std::vector<UINT8> Marks(auPoly* mesh, auPoly* other) {
    uArray* a = NewArray(uArrayClassDesc(), host_->pool, 16, 1, mesh->PolyOps()->GetNumPolys(mesh));
    const INT32 n = mesh->MeshOps()->BooleanMarkPolys(mesh, other, a);
    std::vector<UINT8> out;
    for (INT32 t = 0; t < n; ++t) out.push_back(*static_cast<UINT8*>(uArray::GetElemPtr(a, t)));
    a->vtbl->Release(a);
    return out;
  }
  // The mesh in world space as a CGAL mesh.
  static CgalMesh ToCgal(auPoly* mesh) {
    CgalMesh out;
    std::vector<CgalMesh::Vertex_index> index;
    for (INT32 i = 0; i < mesh->PolyOps()->GetNumVerts(mesh); ++i) {
      const Vert v = VertexOf(mesh, i);
      const fxVect3 in = {v[0], v[1], v[2]};
      fxVect3 o;
      mesh->GeoOps()->XFormToWorld(mesh, &in, &o);
      index.push_back(out.add_vertex(Kernel::Point_3(o[0], o[1], o[2])));
    }
    for (const Tri& t : Triangles(mesh)) out.add_face(index[t[0]], index[t[1]], index[t[2]]);
    return out;
  }
};

// Inside the half-open box [lo, hi] of each axis, strictly.
BOOL Inside(const Vert& p, REAL lo, REAL hi) {
  return p[0] > lo && p[0] < hi && p[1] > lo && p[1] < hi && p[2] > lo && p[2] < hi;
}

Vert Centroid(const std::array<Vert, 3>& t) {
  return {(t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3,
          (t[0][2] + t[1][2] + t[2][2]) / 3};
}

// The cubes [0, 2] and [1, 3] (moved along the diagonal: no face plane is
// shared). The first keeps its surface outside the second, the second its
// surface inside the first: together the surface of their difference.
// Once a split has put a vertex of the one cube on the other, pairs of
// triangles sharing that corner are cut as well.
TEST_F(PolyBooleanTest, OverlappingCubesKeepTheSurfaceOfTheirDifference) {
  auPoly* first = Cube(1, 0, 0, 0);
  auPoly* second = Cube(1, 1, 1, 1);
  CgalMesh a = ToCgal(first), b = ToCgal(second), difference;
  ASSERT_TRUE(PMP::corefine_and_compute_difference(a, b, difference));
  const double reference = CGAL::to_double(PMP::area(difference));

  first->MeshOps()->BooleanOperation(first, second, 1, 0);
  for (const auto& t : WorldTriangles(first)) EXPECT_FALSE(Inside(Centroid(t), 1, 3));
  for (const auto& t : WorldTriangles(second)) EXPECT_TRUE(Inside(Centroid(t), 0, 2));
  EXPECT_NEAR(Area(first) + Area(second), reference, 1e-4);
  EXPECT_NEAR(reference, 24.0, 1e-9);
}

// Two triangles with a corner in one place, crossing each other: the
// upright one is cut at (0.5, 0.5, 0) into two, the flat one along x = y
// up to its far edge. Each keeps its surface, and its vertices stay on it.
TEST_F(PolyBooleanTest, TrianglesSharingACornerAreCutAlongTheirCrossing) {
  auPoly* flat = NewMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
  auPoly* upright = NewMesh({{0, 0, 0}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}}, {{0, 1, 2}});
  flat->MeshOps()->TrimByPolyObj(flat, upright);
  EXPECT_GE(flat->PolyOps()->GetNumPolys(flat), 2);
  EXPECT_EQ(upright->PolyOps()->GetNumPolys(upright), 2);
  EXPECT_NEAR(Area(flat), 2.0, 1e-5);
  EXPECT_NEAR(Area(upright), std::sqrt(2.0) / 2, 1e-5);
  for (const Vert& v : Vertices(flat)) EXPECT_NEAR(v[2], 0, 1e-6);
  for (const Vert& v : Vertices(upright)) {
    EXPECT_NEAR(v[0], v[1], 1e-6);
    EXPECT_LE(v[0], 0.5f + 1e-6f);
  }
}

// Two spheres overlapping by about half. Trimming the trimmed meshes again
// cuts nothing more (no piece is cut again along a cut already made).
// After the operation no kept triangle lies on the wrong side of the other
// sphere (CGAL's side test of the meshes as made), and the kept surfaces
// have the area of CGAL's difference: within 2e-3, as corners within 0.01
// of the other's plane count as on it, so that triangles along the
// crossing (about 5.5 long) may keep slivers of the other side.
TEST_F(PolyBooleanTest, OverlappingSpheresKeepTheSurfaceOfTheirDifference) {
  auPoly* first = Sphere(1, 16, 16, 0, 0, 0);
  auPoly* second = Sphere(1, 16, 16, 0.93f, 0.21f, 0.17f);
  const INT32 start = first->PolyOps()->GetNumPolys(first) + second->PolyOps()->GetNumPolys(second);
  const double before = Area(first) + Area(second);
  CgalMesh a = ToCgal(first), b = ToCgal(second), difference;
  const CGAL::Side_of_triangle_mesh<CgalMesh, Kernel> insideFirst(a), insideSecond(b);
  ASSERT_TRUE(PMP::corefine_and_compute_difference(a, b, difference));
  const double reference = CGAL::to_double(PMP::area(difference));

  first->MeshOps()->TrimByPolyObj(first, second);
  const auto trimmed = std::make_pair(Vertices(first), Vertices(second));
  const auto trimmedTris = std::make_pair(Triangles(first), Triangles(second));
  const INT32 count = static_cast<INT32>(trimmedTris.first.size() + trimmedTris.second.size());
  EXPECT_GT(count, start);
  EXPECT_LT(count, 2 * start);
  EXPECT_NEAR(Area(first) + Area(second), before, 1e-4);
  first->MeshOps()->TrimByPolyObj(first, second);
  EXPECT_EQ(std::make_pair(Vertices(first), Vertices(second)), trimmed);
  EXPECT_EQ(std::make_pair(Triangles(first), Triangles(second)), trimmedTris);

  first->MeshOps()->BooleanOperation(first, second, 1, 0);
  const auto side = [](const CGAL::Side_of_triangle_mesh<CgalMesh, Kernel>& inside, const Vert& p) {
    return inside(Kernel::Point_3(p[0], p[1], p[2]));
  };
  for (const auto& t : WorldTriangles(first))
    EXPECT_EQ(side(insideSecond, Centroid(t)), CGAL::ON_UNBOUNDED_SIDE);
  for (const auto& t : WorldTriangles(second))
    EXPECT_EQ(side(insideFirst, Centroid(t)), CGAL::ON_BOUNDED_SIDE);
  EXPECT_NEAR(Area(first) + Area(second), reference, 2e-3);
}

// Two squares 5e-6 apart in depth: a ray through both meets them at
// depths closer than a tolerance of 1e-5, which counts them once.
TEST_F(PolyBooleanTest, HitsWithinTheToleranceCountOnce) {
  auPoly* layers = NewMesh({{-1, -1, 1},
                            {1, -1, 1},
                            {1, 1, 1},
                            {-1, 1, 1},
                            {-1, -1, 1.000005f},
                            {1, -1, 1.000005f},
                            {1, 1, 1.000005f},
                            {-1, 1, 1.000005f}},
                           {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
  const auRay ray = {0.3f, 0.1f, 0, 0, 0, 1};
  struct Case {
    REAL tolerance;
    INT32 hits;
  };
  for (const Case& c : {Case{1e-5f, 1}, Case{1e-7f, 2}})
    EXPECT_EQ(layers->MeshOps()->PolyHits(layers, &ray, c.tolerance), c.hits) << c.tolerance;
}

TEST_F(PolyBooleanTest, MeshesApartStayAsTheyAreAndInsideIsMarked) {
  auPoly* one = Cube(1, 0, 0, 0);
  auPoly* apart = Cube(1, 5, 5, 5);
  one->MeshOps()->TrimByPolyObj(one, apart);
  EXPECT_EQ(Triangles(one), kCubeTris);
  EXPECT_EQ(Triangles(apart), kCubeTris);
  EXPECT_EQ(Vertices(one), kCubeVerts);
  EXPECT_EQ(Marks(one, apart), std::vector<UINT8>(12, 0));
  EXPECT_EQ(Marks(apart, one), std::vector<UINT8>(12, 0));

  auPoly* inner = Cube(0.25f, 0.7f, 0.6f, 0.8f);
  EXPECT_EQ(Marks(inner, one), std::vector<UINT8>(12, 1));
}

// A mesh may hold any point: a cube with a corner not a number, or
// infinite, against a cube that crosses its face at z = 0. The triangles
// at that corner are never cut, the others are, and the operation ends
// within its limits.
TEST_F(PolyBooleanTest, CornersNotANumberOrInfiniteAreNeverCut) {
  for (REAL bad : {std::numeric_limits<REAL>::quiet_NaN(), std::numeric_limits<REAL>::infinity()}) {
    SCOPED_TRACE(bad);
    std::vector<Vert> verts = kCubeVerts;
    verts[6] = {bad, bad, bad};
    auPoly* broken = Placed(verts, kCubeTris, 0, 0, 0);
    auPoly* cube = Cube(1, 1, 1, -1);
    broken->MeshOps()->TrimByPolyObj(broken, cube);
    EXPECT_GT(broken->PolyOps()->GetNumPolys(broken), 12);
    for (const Tri& t : Triangles(broken))
      if (t[0] == 6 || t[1] == 6 || t[2] == 6) EXPECT_TRUE(t[0] < 8 && t[1] < 8 && t[2] < 8);
    broken->MeshOps()->BooleanOperation(broken, cube, 1, 0);
    EXPECT_LE(broken->PolyOps()->GetNumPolys(broken), 64 * 12);
    EXPECT_LE(cube->PolyOps()->GetNumPolys(cube), 64 * 12);
  }
}

// Two pairs of spheres cutting each other, and two grids almost in one
// plane: with and without the boxes (the pairs of the trim, the triangles
// a ray is tried against) the trims give the same meshes and the same
// marks, and no mesh grows past 64 times its triangles.
TEST_F(PolyBooleanTest, SkippingByBoxesChangesNothingAndSplittingEnds) {
  enum Pair { kSpheres, kShiftedSpheres, kNearlyFlat };
  struct Result {
    std::vector<Vert> vertsA, vertsB;
    std::vector<Tri> trisA, trisB;
    std::vector<UINT8> marksA, marksB;
    bool operator==(const Result&) const = default;
  };
  const auto trim = [&](BOOL skip, Pair pair) {
    const BOOL was = SetBooleanBoxSkip(skip);
    auPoly *a, *b;
    if (pair == kNearlyFlat) {
      std::vector<Vert> verts;
      std::vector<Tri> tris;
      for (INT32 y = 0; y <= 6; ++y)
        for (INT32 x = 0; x <= 6; ++x) verts.push_back({REAL(x), REAL(y), 0});
      for (INT32 y = 0; y < 6; ++y)
        for (INT32 x = 0; x < 6; ++x) {
          const INT32 v = y * 7 + x;
          tris.push_back({v, v + 1, v + 8});
          tris.push_back({v, v + 8, v + 7});
        }
      a = NewMesh(verts, tris);
      for (Vert& v : verts) v[2] = 0.04f * (v[0] - 3) + 0.005f;
      b = NewMesh(verts, tris);
    } else if (pair == kSpheres) {
      a = Sphere(1, 8, 12, 0, 0, 0);
      b = Sphere(1, 8, 12, 0.9f, 0.35f, 0.2f);
    } else {
      a = Sphere(1, 12, 10, 0, 0, 0);
      b = Sphere(0.8f, 10, 14, 0.6f, -0.5f, 0.45f);
    }
    const INT32 na = a->PolyOps()->GetNumPolys(a), nb = b->PolyOps()->GetNumPolys(b);
    a->MeshOps()->TrimByPolyObj(a, b);
    Result r{Vertices(a), Vertices(b), Triangles(a), Triangles(b), Marks(a, b), Marks(b, a)};
    SetBooleanBoxSkip(was);
    EXPECT_LE(a->PolyOps()->GetNumPolys(a), 64 * na);
    EXPECT_LE(b->PolyOps()->GetNumPolys(b), 64 * nb);
    if (pair != kNearlyFlat) EXPECT_GT(a->PolyOps()->GetNumPolys(a), na);
    return r;
  };
  for (Pair pair : {kSpheres, kShiftedSpheres, kNearlyFlat}) {
    SCOPED_TRACE(pair);
    const Result culled = trim(TRUE, pair), plain = trim(FALSE, pair);
    EXPECT_EQ(culled.vertsA, plain.vertsA);
    EXPECT_EQ(culled.vertsB, plain.vertsB);
    EXPECT_EQ(culled.trisA, plain.trisA);
    EXPECT_EQ(culled.trisB, plain.trisB);
    EXPECT_EQ(culled.marksA, plain.marksA);
    EXPECT_EQ(culled.marksB, plain.marksB);
  }
}

}  // namespace poly_boolean_test
