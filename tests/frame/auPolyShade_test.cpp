// The poly unit's shading on engine meshes: the crease angle and the proxy
// link choosing per-vertex or per-corner normals, a flat quad shaded alike
// at its shared corners at any crease angle, meshes against the numpy
// reference (tests/tools/shade_reference.py), the shade array kept or
// replaced by its count, empty meshes, the threads' order, and corner
// angles that rounding took past the arc cosine's range.
#include "frame/auPolyShade.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"

namespace {

struct ShadeRefCase {
  const char* name;
  INT32 curveThresh;
  BOOL vertexArray;  // BuildVertNormalArray instead of UpdateVertShadeArray
  const REAL (*verts)[3];
  INT32 numVerts;
  const INT32 (*tris)[3];
  INT32 numTris;
  const REAL (*normals)[4];
  INT32 numNormals;
  INT32 normsOnPoly;
};

#include "data/frame/ShadeReference.inc"

using ShadeVert = std::array<REAL, 3>;
using ShadeTri = std::array<INT32, 3>;

class PolyShadeTest : public testing::Test {
 protected:
  PolyShadeTest() {
    if (!pool_->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
    if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  ~PolyShadeTest() override {
    for (Poly* p : made_) p->vtbl->Release(p);
    pool_->vtbl->Release(pool_);
  }

  Poly* NewMesh(const REAL (*verts)[3], INT32 numVerts, const INT32 (*tris)[3], INT32 numTris, INT32 thresh) {
    auto* p = static_cast<Poly*>(NewObject(PolyClass(), pool_));
    made_.push_back(p);
    for (INT32 i = 0; i < numVerts; ++i) p->hRelVerts = p->hRelVerts->AddElem(verts[i], nullptr);
    for (INT32 t = 0; t < numTris; ++t) {
      const INT32 offsets[3] = {3 * tris[t][0], 3 * tris[t][1], 3 * tris[t][2]};
      p->hPolys = p->hPolys->AddElem(offsets, nullptr);
    }
    p->curveThresh = static_cast<INT8>(thresh);
    return p;
  }
  Poly* NewMesh(const std::vector<ShadeVert>& verts, const std::vector<ShadeTri>& tris, INT32 thresh) {
    return NewMesh(reinterpret_cast<const REAL(*)[3]>(verts.data()), static_cast<INT32>(verts.size()),
                   reinterpret_cast<const INT32(*)[3]>(tris.data()), static_cast<INT32>(tris.size()), thresh);
  }

  static const REAL* Entry(uArray* a, INT32 i) { return static_cast<const REAL*>(uArray::GetElemPtr(a, i)); }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  std::vector<Poly*> made_;
};

// The unit square split along its diagonal 0-2.
const std::vector<ShadeVert> kShadeQuadVerts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<ShadeTri> kShadeQuadTris = {{0, 1, 2}, {0, 2, 3}};

TEST_F(PolyShadeTest, CreaseAngleAndProxyLinkChooseTheKindOfNormals) {
  struct {
    INT32 thresh;
    BOOL proxyLink;
    INT8 normsOnPoly;
    INT32 entries;
  } const cases[] = {
      // thresh proxy  kind  entries (4 vertices, 2 triangles)
      {90, FALSE, 0, 4},  {89, FALSE, 1, 6},   {0, FALSE, 1, 6}, {-1, FALSE, 0, 4},
      {127, FALSE, 0, 4}, {-128, FALSE, 0, 4}, {30, TRUE, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.thresh << (c.proxyLink ? " with a proxy link" : ""));
    Poly* p = NewMesh(kShadeQuadVerts, kShadeQuadTris, c.thresh);
    p->normsOnPoly = static_cast<INT8>(1 - c.normsOnPoly);
    auPolyShade::UpdateVertShadeArray(p, c.proxyLink);
    EXPECT_EQ(p->normsOnPoly, c.normsOnPoly);
    ASSERT_NE(p->hShadeArray, nullptr);
    ASSERT_EQ(p->hShadeArray->numElems, c.entries);
    for (INT32 i = 0; i < c.entries; ++i) {
      const REAL* n = Entry(p->hShadeArray, i);
      EXPECT_NEAR(n[2], -1.0f, 1e-6) << i;  // the square faces -Z by its winding
      EXPECT_EQ(n[3], 1.0f) << i;
    }
  }
}

// The two triangles of a flat quad share corners 0 and 2: at every crease
// angle each shared vertex gets one normal from both triangles. Turned out
// of the axes so the sums are not exact.
TEST_F(PolyShadeTest, AFlatQuadIsShadedAlikeAtItsSharedCorners) {
  const std::vector<ShadeVert> verts = {
      {0.3f, -1.2f, 2.0f}, {2.1f, 0.4f, 1.1f}, {1.4f, 2.5f, 0.2f}, {-0.4f, 0.9f, 1.1f}};
  for (INT32 thresh = 1; thresh <= 89; ++thresh) {
    SCOPED_TRACE(thresh);
    Poly* p = NewMesh(verts, kShadeQuadTris, thresh);
    auPolyShade::UpdateVertShadeArray(p, FALSE);
    ASSERT_EQ(p->hShadeArray->numElems, 6);
    // Corner 0 of both triangles is vertex 0; corner 2 of the first and
    // corner 1 of the second are vertex 2.
    for (INT32 i = 0; i < 4; ++i) {
      EXPECT_EQ(Entry(p->hShadeArray, 0)[i], Entry(p->hShadeArray, 3)[i]);
      EXPECT_EQ(Entry(p->hShadeArray, 2)[i], Entry(p->hShadeArray, 4)[i]);
    }
  }
}

TEST_F(PolyShadeTest, MeshesMatchTheReference) {
  for (const ShadeRefCase& c : kShadeRefCases) {
    SCOPED_TRACE(c.name);
    Poly* p = NewMesh(c.verts, c.numVerts, c.tris, c.numTris, c.curveThresh);
    uArray* made = nullptr;
    if (c.vertexArray) {
      made = auPolyShade::BuildVertNormalArray(p);
    } else {
      auPolyShade::UpdateVertShadeArray(p, FALSE);
      EXPECT_EQ(p->normsOnPoly, c.normsOnPoly);
    }
    uArray* got = c.vertexArray ? made : p->hShadeArray.get();
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->numElems, c.numNormals);
    for (INT32 i = 0; i < c.numNormals; ++i)
      for (INT32 k = 0; k < 4; ++k) EXPECT_NEAR(Entry(got, i)[k], c.normals[i][k], 1e-5) << i << ", " << k;
    if (made) made->vtbl->Release(made);
  }
}

TEST_F(PolyShadeTest, PlanesAndCornerAnglesMatchTheReference) {
  const INT32 tri[1][3] = {{0, 1, 2}};
  for (const REAL* row : kShadeRefPlanes) {
    const auto* points = reinterpret_cast<const fxVect3*>(row);
    SCOPED_TRACE(testing::Message() << points[1][0] << " " << points[1][1] << " " << points[1][2]);
    REAL plane[4];
    auPolyShade::GetPolyPlaneEq(3, points, plane);
    for (INT32 k = 0; k < 4; ++k) EXPECT_NEAR(plane[k], row[9 + k], 1e-5) << k;
    Poly* p = NewMesh(reinterpret_cast<const REAL(*)[3]>(row), 3, tri, 1, 90);
    for (INT32 k = 0; k < 3; ++k) EXPECT_NEAR(auPolyShade::GetVertAngle(p, 0, k), row[13 + k], 1e-5) << k;
  }
}

// Normalised, the edges of the corners of this line point exactly the same
// or the opposite way, and their dot product rounds to 1.00000012 and
// -1.00000012: the angles are 0, pi and 0, and the shading stays a number.
TEST_F(PolyShadeTest, CornerAnglesOfALineStayInRange) {
  const std::vector<ShadeVert> verts = {{0, 0, 0}, {1, 1, 4}, {2, 2, 8}, {-1, 2, 0}};
  Poly* p = NewMesh(verts, {{0, 1, 2}, {0, 3, 1}}, 90);
  EXPECT_EQ(auPolyShade::GetVertAngle(p, 0, 0), 0.0f);
  EXPECT_NEAR(auPolyShade::GetVertAngle(p, 0, 1), 3.14159265f, 1e-6);
  EXPECT_EQ(auPolyShade::GetVertAngle(p, 0, 2), 0.0f);
  for (INT32 thresh : {90, 45}) {
    p->curveThresh = static_cast<INT8>(thresh);
    auPolyShade::UpdateVertShadeArray(p, FALSE);
    for (INT32 i = 0; i < p->hShadeArray->numElems; ++i)
      for (INT32 k = 0; k < 4; ++k)
        EXPECT_TRUE(std::isfinite(Entry(p->hShadeArray, i)[k])) << thresh << ": " << i;
  }
}

// At crease angle 0 no other triangle is near enough, and each corner has
// its own triangle's normal (the dot product of a normal with itself need
// not reach cos 0 = 1 in floats).
TEST_F(PolyShadeTest, CreaseAngleZeroGivesTheTrianglesOwnNormals) {
  const std::vector<ShadeVert> verts = {{0, 0, 0}, {3, 1, 0.5f}, {1, 2, 1}, {-1, 1, 2}};
  Poly* p = NewMesh(verts, {{0, 1, 2}, {0, 2, 3}}, 0);
  auPolyShade::UpdateVertShadeArray(p, FALSE);
  uArray* faces = auPolyShade::CreatePolyNormals(p);
  ASSERT_EQ(p->hShadeArray->numElems, 6);
  for (INT32 j = 0; j < 6; ++j)
    for (INT32 k = 0; k < 3; ++k) EXPECT_NEAR(Entry(p->hShadeArray, j)[k], Entry(faces, j / 3)[k], 1e-6) << j;
  faces->vtbl->Release(faces);
}

// A shade array of the count the kind needs (and 16-byte entries) is kept
// and rewritten; any other is replaced.
TEST_F(PolyShadeTest, TheShadeArrayIsKeptByItsCountOrReplaced) {
  struct {
    INT32 thresh;
    INT32 count;
    INT32 elemSize;
    bool kept;
  } const cases[] = {
      // thresh count size kept (4 vertices, 2 triangles)
      {90, 4, 16, true}, {90, 6, 16, false}, {90, 4, 12, false},
      {30, 6, 16, true}, {30, 4, 16, false}, {30, 7, 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.thresh << " " << c.count << " " << c.elemSize);
    Poly* p = NewMesh(kShadeQuadVerts, kShadeQuadTris, c.thresh);
    uArray* before = NewArray(uArrayClassDesc(), pool_, 1, c.elemSize, c.count);
    std::memset(uArray::GetElemPtr(before, 0), 0x7F, static_cast<size_t>(c.count * c.elemSize));
    p->hShadeArray = before;
    auPolyShade::UpdateVertShadeArray(p, FALSE);
    uArray* after = p->hShadeArray;
    EXPECT_EQ(after == before, c.kept);
    ASSERT_EQ(after->numElems, c.thresh == 90 ? 4 : 6);
    EXPECT_EQ(after->elemSize, 16);
    for (INT32 i = 0; i < after->numElems; ++i) EXPECT_NEAR(Entry(after, i)[2], -1.0f, 1e-6) << i;
  }
}

TEST_F(PolyShadeTest, EmptyMeshes) {
  // No triangles: corner normals leave the array alone, vertex normals
  // take the fallback, and the arrays of the builders are empty.
  Poly* none = NewMesh(nullptr, 0, nullptr, 0, 30);
  auPolyShade::UpdateVertShadeArray(none, FALSE);
  EXPECT_EQ(none->normsOnPoly, 1);
  EXPECT_EQ(none->hShadeArray, nullptr);
  none->curveThresh = 90;
  auPolyShade::UpdateVertShadeArray(none, FALSE);
  EXPECT_EQ(none->normsOnPoly, 0);
  ASSERT_NE(none->hShadeArray, nullptr);
  EXPECT_EQ(none->hShadeArray->numElems, 0);
  auPolyShade::UpdateShadeArrayByPoly(none);

  const std::vector<ShadeVert> loose = {{1, 2, 3}, {4, 5, 6}};
  Poly* points = NewMesh(loose, {}, 90);
  auPolyShade::UpdateVertShadeArray(points, FALSE);
  ASSERT_EQ(points->hShadeArray->numElems, 2);
  uArray* vertexNormals = auPolyShade::BuildVertNormalArray(points);
  uArray* faces = auPolyShade::CreatePolyNormals(points);
  uArray* threads[2];
  auPolyShade::CreatePolyThreads(points, threads);
  for (INT32 i = 0; i < 2; ++i) {
    const REAL shade[4] = {0.0f, 0.0f, 0.9f, 1.0f}, normal[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (INT32 k = 0; k < 4; ++k) {
      EXPECT_EQ(Entry(points->hShadeArray, i)[k], shade[k]);
      EXPECT_EQ(Entry(vertexNormals, i)[k], normal[k]);
    }
    EXPECT_EQ(static_cast<const INT32*>(uArray::GetElemPtr(threads[0], 0))[i], -1);
  }
  EXPECT_EQ(faces->numElems, 0);
  EXPECT_EQ(threads[1]->numElems, 0);
  for (uArray* a : {vertexNormals, faces, threads[0], threads[1]}) a->vtbl->Release(a);
}

// A fan of three triangles around vertex 0: its thread runs from the last
// triangle's corner back to the first's.
TEST_F(PolyShadeTest, ThreadsListTheLaterTrianglesFirst) {
  const std::vector<ShadeVert> verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}};
  Poly* p = NewMesh(verts, {{0, 1, 2}, {2, 3, 0}, {3, 4, 0}}, 30);
  uArray* threads[2];
  auPolyShade::CreatePolyThreads(p, threads);
  const auto* heads = static_cast<const INT32*>(uArray::GetElemPtr(threads[0], 0));
  const auto* next = static_cast<const INT32*>(uArray::GetElemPtr(threads[1], 0));
  ASSERT_EQ(threads[0]->numElems, 5);
  ASSERT_EQ(threads[1]->numElems, 9);
  const INT32 wantHeads[5] = {8, 1, 3, 6, 7};
  const INT32 wantNext[9] = {-1, -1, -1, 2, -1, 0, 4, -1, 5};
  for (INT32 v = 0; v < 5; ++v) EXPECT_EQ(heads[v], wantHeads[v]) << v;
  for (INT32 j = 0; j < 9; ++j) EXPECT_EQ(next[j], wantNext[j]) << j;
  for (uArray* a : threads) a->vtbl->Release(a);
}

}  // namespace
