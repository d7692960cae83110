// The mesh's ray test as a table: hits inside a triangle, near a corner and
// on an edge, culling both ways, the orient-shade style that ignores
// culling, and the nearer of two triangles; and the polygon test's style
// mask as the winged-edge mesh uses it.
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/RayInPoly.h"
#include "scene/PolyTestKit.h"

namespace {

class PolyRayTest : public PolyFixture {};

// Vertices listed out of corner order so that offsets differ from corner
// numbers: triangle 0 has corners (0,0,0), (4,0,0), (0,4,0), offsets 6, 0,
// 3, normal +z; triangle 1 is the same raised to z = 5.
TEST_F(PolyRayTest, RayInPolysTable) {
  const struct {
    const char* what;
    REAL x, y;
    bool fromAbove;  // the ray runs down from z = 10, else up from z = -10
    INT8 cull;
    INT32 style;
    bool raised;  // the second triangle is in the mesh
    bool hit;
    INT32 part, index;
    REAL depth;
  } rows[] = {
      {"inside", 1, 1, true, -1, 0, false, true, FACE_PART, 0, 10},
      {"near a corner", 0.003f, 3.995f, true, -1, 0, false, true, VERTEX_PART, 3, 10},
      {"on an edge", 2, 0.005f, true, -1, 0, false, true, EDGE_PART, 0, 10},
      {"outside", 3, 3, true, -1, 0, false, false, 0, 0, 0},
      {"cull -1 drops the back", 1, 1, false, -1, 0, false, false, 0, 0, 0},
      {"cull 1 drops the front", 1, 1, true, 1, 0, false, false, 0, 0, 0},
      {"cull 1 keeps the back", 1, 1, false, 1, 0, false, true, FACE_PART, 0, 10},
      {"cull 0 keeps both", 1, 1, false, 0, 0, false, true, FACE_PART, 0, 10},
      {"style 12 ignores culling", 1, 1, false, -1, 12, false, true, FACE_PART, 0, 10},
      {"style 12 with edge bits culls", 1, 1, false, -1, 12 | 0x20, false, false, 0, 0, 0},
      {"the nearer of two", 1, 1, true, -1, 0, true, true, FACE_PART, 1, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<PolyVert> verts = {{4, 0, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 5}, {0, 4, 5}, {0, 0, 5}};
    std::vector<PolyTri> tris = {{2, 0, 1}};
    if (row.raised) tris.push_back({5, 3, 4});
    Poly* p = NewMesh(verts, tris);
    p->cull = row.cull;
    p->renderStyle = static_cast<INT8>(row.style);
    const REAL z = row.fromAbove ? 10.0f : -10.0f;
    const REAL ray[6] = {row.x, row.y, z, row.x, row.y, -z};
    REAL depth = 1000.0f;
    GeomHit hit{};
    const REAL* pVerts = static_cast<const REAL*>(uArray::GetElemPtr(p->hRelVerts, 0));
    EXPECT_EQ(Poly::RayInPolys(p, ray, &depth, &hit, pVerts) != FALSE, row.hit);
    if (row.hit) {
      EXPECT_EQ(hit.hitObj.get(), p);
      EXPECT_EQ(hit.part, row.part);
      EXPECT_EQ(hit.index, row.index);
      EXPECT_NEAR(depth, row.depth, 1e-5);
      EXPECT_NEAR(hit.hitPos[0], row.x, 1e-5);
      EXPECT_NEAR(hit.hitPos[1], row.y, 1e-5);
      EXPECT_NEAR(hit.hitPos[2], row.raised ? 5.0f : 0.0f, 1e-5);
    } else {
      EXPECT_EQ(depth, 1000.0f);
    }
    p->vtbl->Release(p);
  }
}

// The winged-edge mesh compares only the fill bits with 12; a depth beyond
// the last one found is no hit.
TEST_F(PolyRayTest, RayInPolyStyleMaskAndDepth) {
  const REAL quad[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  const REAL up[6] = {3, 1, -10, 0, 0, 1};
  REAL depth = 100.0f;
  EXPECT_FALSE(RayInPoly(4, quad, up, &depth, 12 | 0x20, kRayStyleWhole, -1));
  EXPECT_TRUE(RayInPoly(4, quad, up, &depth, 12 | 0x20, 0x1F, -1));
  EXPECT_NEAR(depth, 10.0f, 1e-5);
  depth = 9.0f;
  EXPECT_FALSE(RayInPoly(4, quad, up, &depth, 0, kRayStyleWhole, 0));
  const REAL edgeOn[6] = {3, 1, -10, 1, 0, 0};
  depth = 100.0f;
  EXPECT_FALSE(RayInPoly(4, quad, edgeOn, &depth, 0, kRayStyleWhole, 0));
}

}  // namespace
