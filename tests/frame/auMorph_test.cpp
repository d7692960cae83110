// The sub-map, morph and cube units: a sub-map takes the size of its
// material's first map (32 x 32 without one) and refuses to cut a map of
// no size or beyond the largest map with 4; the morph weight keys with
// their caps and floors and the base morph pulling the others towards 0;
// the shapes a morph stores; the cube's four triangles.
#include "frame/auMorph.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/kernel/exSys.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Morph.h"
#include "core/scene/meshes/SubMap.h"
#include "frame/MeshUnitFixture.h"
#include "frame/auSubMap.h"

namespace morph_test {

using mesh_fixture::Tri;
using mesh_fixture::Vert;

class SubMapMorphTest : public mesh_fixture::MeshUnitTest {
 protected:
  auPoly* Mesh() { return NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }
  static void SetWeight(auMorph* m, REAL w) {
    fxMat4 mat = fxIdentityMat4;
    mat.mX = mat.mY = mat.mZ = w;
    m->GeoOps()->SetRelMatrix(m, &mat);
  }
  static void Key(auMorph* m, INT32 key) { m->Ops()->HandleMessage(m, auMsgMorphKey, 0, 0, &key); }
  static std::vector<Vert> Stored(auMorph* m) {
    std::vector<Vert> out;
    uArray* a = m->GetMdMorph()->hMorphVerts;
    for (INT32 i = 0; a && i < a->GetNumElements(); ++i) {
      const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(a, i));
      out.push_back({p[0], p[1], p[2]});
    }
    return out;
  }
};

TEST_F(SubMapMorphTest, ASubMapTakesItsMaterialsSize) {
  auPoly* mesh = Mesh();
  auto* sub = static_cast<auSubMap*>(NewUnit("auSubMap", mesh));
  auObject* material = NewUnit("auMaterial");
  sub->Ops()->HandleMessage(sub, 9, 0, 0, material);
  EXPECT_EQ(sub->GeoOps()->GetMaterial(sub), material);
  const fxCubeBounds cube = sub->GetMdSubMap()->relCube;
  EXPECT_EQ((std::vector<REAL>{cube.minx, cube.maxx, cube.miny, cube.maxy}),
            (std::vector<REAL>{0, 32, -32, 0}));
}

// A map is cut only for a box of at least one texel a side and at most the
// largest map's: otherwise 4, with no material made.
TEST_F(SubMapMorphTest, AParentMapOfNoSizeOrTooLargeRaises4) {
  auPoly* mesh = Mesh();
  for (REAL side : {0.5f, -8.0f, 1.0e6f}) {
    SCOPED_TRACE(side);
    auto* sub = static_cast<auSubMap*>(NewUnit("auSubMap", mesh));
    const fxCubeBounds cube{0, -side, 0, side, 0, 0};
    sub->GetMdSubMap()->Ops()->SetRelCube(sub->GetMdSubMap(), &cube);
    INT32 code = 0;
    exTRY {
      sub->SubMapOps()->GetParentMap(sub);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(code, 4);
    EXPECT_EQ(sub->GeoOps()->GetMaterial(sub), nullptr);
  }
}

TEST_F(SubMapMorphTest, WeightKeys) {
  auPoly* mesh = Mesh();
  NewUnit("auMorph", mesh);  // the base
  auto* target = static_cast<auMorph*>(NewUnit("auMorph", mesh));
  struct Case {
    REAL from;
    std::vector<INT32> keys;
    REAL to;
  };
  const Case cases[] = {
      {0.98f, {'2'}, 1.0f}, {0.98f, {'2', '2'}, 1.0f}, {0.98f, {'2', '4'}, 1.05f},
      {0.03f, {'1'}, 0.0f}, {0.03f, {'3'}, -0.02f},    {0.5f, {'9'}, 0.5f},
  };
  for (const Case& c : cases) {
    SetWeight(target, c.from);
    for (INT32 k : c.keys) Key(target, k);
    EXPECT_NEAR(target->GetWeight(), c.to, 1e-6f) << c.from << " " << c.keys.size();
    fxMat4 m;
    target->GeoOps()->GetRelMatrix(target, &m);
    EXPECT_EQ(m.mY, m.mX);
    EXPECT_EQ(m.mZ, m.mX);
  }
}

// '2' on the base pulls each other morph 0.05 towards 0, never past it.
TEST_F(SubMapMorphTest, TheBasePullsTheOthersTowardsZero) {
  auPoly* mesh = Mesh();
  auto* base = static_cast<auMorph*>(NewUnit("auMorph", mesh));
  std::vector<auMorph*> others;
  for (REAL w : {0.5f, -0.5f, 0.03f, -0.03f}) {
    others.push_back(static_cast<auMorph*>(NewUnit("auMorph", mesh)));
    SetWeight(others.back(), w);
  }
  mesh->GetMdGeom()->geomFlags &= ~mdGEOM_BEHAVE_CHANGE;
  Key(base, '2');
  const std::vector<REAL> expected = {0.45f, -0.45f, 0, 0};
  for (size_t i = 0; i < others.size(); ++i) EXPECT_NEAR(others[i]->GetWeight(), expected[i], 1e-6f) << i;
  EXPECT_EQ(base->GetWeight(), 0);
  EXPECT_TRUE(mesh->GetMdGeom()->geomFlags & mdGEOM_BEHAVE_CHANGE);
}

// The base stores the mesh's positions, another morph the offsets of the
// mesh's positions from the base's.
TEST_F(SubMapMorphTest, UpdateStoresPositionsOnTheBaseAndOffsetsOnTheOthers) {
  auPoly* mesh = Mesh();
  auto* base = static_cast<auMorph*>(NewUnit("auMorph", mesh));
  auto* target = static_cast<auMorph*>(NewUnit("auMorph", mesh));
  base->MorphOps()->UIUpdateMorph(base);
  EXPECT_EQ(Stored(base), (std::vector<Vert>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  const vertInfo moved{2, {0, 3, 1}, {0, 0, 0}};
  mesh->PolyOps()->SetVertInfo(mesh, &moved);
  target->MorphOps()->UIUpdateMorph(target);
  EXPECT_EQ(Stored(target), (std::vector<Vert>{{0, 0, 0}, {0, 0, 0}, {0, 2, 1}}));
}

TEST_F(SubMapMorphTest, TheCubeHasItsTwoZFaces) {
  auPoly* cube = static_cast<auPoly*>(NewUnit("auCube"));
  EXPECT_EQ(Vertices(cube), (std::vector<Vert>{{20, 20, 20},
                                               {20, -20, 20},
                                               {-20, -20, 20},
                                               {-20, 20, 20},
                                               {20, 20, -20},
                                               {20, -20, -20},
                                               {-20, -20, -20},
                                               {-20, 20, -20}}));
  EXPECT_EQ(Triangles(cube), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {6, 5, 4}, {7, 6, 4}}));
}

}  // namespace morph_test
