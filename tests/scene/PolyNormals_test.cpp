// The mesh's normal builders: vertex normals of a cube under two
// triangulations, corner normals with a crease of 30 degrees, a jittered
// sphere against an independent reference of angle-weighted normals, and
// the degenerate cases (a collapsed corner adds nothing, a zero sum gives
// (0, 0, 0.9)).
#include <cmath>

#include "scene/PolyTestKit.h"

namespace {

#include "scene/PolyNormalsReference.inc"

// The unit cube's corners; corner i has x = bit 0, y = bit 1, z = bit 2.
std::vector<PolyVert> PolyCubeVerts() {
  std::vector<PolyVert> v;
  for (INT32 i = 0; i < 8; ++i)
    v.push_back({static_cast<REAL>(i & 1) * 2 - 1, static_cast<REAL>((i >> 1) & 1) * 2 - 1,
                 static_cast<REAL>((i >> 2) & 1) * 2 - 1});
  return v;
}

// Six faces as quads (corners in one turning order), each split into two
// triangles along the diagonal from its first or its second corner.
std::vector<PolyTri> PolyCubeTris(bool otherDiagonal) {
  const INT32 quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<PolyTri> tris;
  for (const auto& q : quads) {
    if (!otherDiagonal) {
      tris.push_back({q[0], q[1], q[2]});
      tris.push_back({q[0], q[2], q[3]});
    } else {
      tris.push_back({q[1], q[2], q[3]});
      tris.push_back({q[1], q[3], q[0]});
    }
  }
  return tris;
}

class PolyNormalsTest : public PolyFixture {};

TEST_F(PolyNormalsTest, CubeVertexNormalsPointAlongTheDiagonals) {
  for (bool other : {false, true}) {
    SCOPED_TRACE(other);
    Poly* p = NewMesh(PolyCubeVerts(), PolyCubeTris(other));
    Poly::UpdateVertShadeArray(p);
    EXPECT_EQ(p->normsOnPoly, 0);
    ASSERT_EQ(p->hShadeArray->numElems, 8);
    const REAL k = 1.0f / std::sqrt(3.0f);
    for (INT32 i = 0; i < 8; ++i) {
      const REAL* n = Shade(p, i);
      // The winding makes the normals point inwards or outwards; all alike.
      const REAL sign = n[0] * (static_cast<REAL>(i & 1) * 2 - 1) > 0 ? 1.0f : -1.0f;
      EXPECT_NEAR(n[0], sign * k * ((i & 1) * 2 - 1), 1e-6) << i;
      EXPECT_NEAR(n[1], sign * k * (((i >> 1) & 1) * 2 - 1), 1e-6) << i;
      EXPECT_NEAR(n[2], sign * k * (((i >> 2) & 1) * 2 - 1), 1e-6) << i;
      EXPECT_EQ(n[3], 1.0f);
    }
    p->vtbl->Release(p);
  }
}

// With a crease of 30 degrees the cube's faces meet at 90: each corner
// takes its own face's normal, and so does a crease of 0.
TEST_F(PolyNormalsTest, CornerNormalsKeepTheFaceNormalAcrossCreases) {
  for (INT8 crease : {INT8{30}, INT8{0}}) {
    SCOPED_TRACE(crease);
    Poly* p = NewMesh(PolyCubeVerts(), PolyCubeTris(false));
    p->curveThresh = crease;
    Poly::UpdateVertShadeArray(p);
    EXPECT_EQ(p->normsOnPoly, 1);
    ASSERT_EQ(p->hShadeArray->numElems, 36);
    uArray* faces = Poly::CreatePolyNormals(p);
    for (INT32 c = 0; c < 36; ++c) {
      const REAL* want = static_cast<const REAL*>(uArray::GetElemPtr(faces, c / 3));
      const REAL* n = Shade(p, c);
      for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(n[i], want[i], 1e-6) << c;
      EXPECT_EQ(n[3], 1.0f);
    }
    faces->vtbl->Release(faces);
    p->vtbl->Release(p);
  }
}

// Two triangles bent by a few degrees smooth into one normal at the
// vertices they share when the crease is 30.
TEST_F(PolyNormalsTest, CornerNormalsSmoothNeighboursWithinTheCrease) {
  Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.1f}}, {{0, 1, 2}, {1, 3, 2}});
  p->curveThresh = 30;
  Poly::UpdateVertShadeArray(p);
  // Corner 1 of triangle 0 and corner 0 of triangle 1 share vertex 1.
  for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(Shade(p, 1)[i], Shade(p, 3)[i], 1e-6);
  EXPECT_GT(std::fabs(Shade(p, 1)[0]), 0.0f);  // tilted by the second triangle
  p->vtbl->Release(p);
}

TEST_F(PolyNormalsTest, SphereMatchesTheReference) {
  std::vector<PolyVert> verts;
  for (const auto& v : kSphereVerts) verts.push_back({v[0], v[1], v[2]});
  std::vector<PolyTri> tris;
  for (const auto& t : kSphereTris) tris.push_back({t[0] / 3, t[1] / 3, t[2] / 3});
  Poly* p = NewMesh(verts, tris);
  Poly::UpdateVertShadeArray(p);
  ASSERT_EQ(p->hShadeArray->numElems, static_cast<INT32>(verts.size()));
  for (size_t i = 0; i < verts.size(); ++i)
    for (INT32 k = 0; k < 3; ++k)
      EXPECT_NEAR(Shade(p, static_cast<INT32>(i))[k], kSphereNormals[i][k], 1e-5) << i;
  p->vtbl->Release(p);
}

// A triangle with two corners on one point adds angle 0 at each corner (a
// zero-length edge at two, two equal edges at the third). Vertex 3, used
// only by the collapsed triangle, keeps a zero sum and gets (0, 0, 0.9).
TEST_F(PolyNormalsTest, CollapsedCornersAddNothing) {
  Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {3, 3, 1}});
  Poly::UpdateVertShadeArray(p);
  const REAL want[3][4] = {{0, 0, -1, 1}, {0, 0, -1, 1}, {0, 0, -1, 1}};
  for (INT32 v = 0; v < 3; ++v)
    for (INT32 k = 0; k < 4; ++k) EXPECT_NEAR(std::fabs(Shade(p, v)[k]), std::fabs(want[v][k]), 1e-6) << v;
  const REAL fallback[4] = {0, 0, 0.9f, 1};
  for (INT32 k = 0; k < 4; ++k) EXPECT_EQ(Shade(p, 3)[k], fallback[k]);
  // An unused vertex sums nothing as well.
  p->hRelVerts = p->hRelVerts->AddElem(fallback, nullptr);
  Poly::UpdateVertShadeArray(p);
  for (INT32 k = 0; k < 4; ++k) EXPECT_EQ(Shade(p, 4)[k], fallback[k]);
  p->vtbl->Release(p);
}

// The threads list every corner of a vertex, the latest triangle first.
TEST_F(PolyNormalsTest, ThreadsListCornersPerVertex) {
  Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
  uArray* threads[2] = {nullptr, nullptr};
  Poly::CreatePolyThreads(p, threads);
  auto at = [](uArray* a, INT32 i) { return *static_cast<INT32*>(uArray::GetElemPtr(a, i)); };
  const INT32 heads[4] = {0, 3, 5, 4};
  const INT32 next[6] = {-1, -1, -1, 1, -1, 2};
  for (INT32 v = 0; v < 4; ++v) EXPECT_EQ(at(threads[0], v), heads[v]) << v;
  for (INT32 c = 0; c < 6; ++c) EXPECT_EQ(at(threads[1], c), next[c]) << c;
  EXPECT_NEAR(Poly::GetVertAngle(p, 0, 0), 1.5707963f, 1e-6);
  threads[0]->vtbl->Release(threads[0]);
  threads[1]->vtbl->Release(threads[1]);
  p->vtbl->Release(p);
}

}  // namespace
