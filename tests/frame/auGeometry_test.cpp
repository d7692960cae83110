// The geometry unit on real units of a host holding every class: a new
// unit's defaults, placement through the parents (a singular parent leaves
// the placement as it is), a move between parents keeping the world place
// and merging the groups' bounds.
#include "frame/auGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "authoring/undo/TreeEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/auClassOps.h"

namespace {

fxMat4 GeoTestMat(REAL scale, REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = m.mYY = m.mZZ = scale;
  m.mX = x;
  m.mY = y;
  m.mZ = z;
  return m;
}

std::string MatText(const fxMat4& m) {
  std::string s;
  for (INT32 i = 0; i < 12; ++i) {
    CHAR v[32];
    std::snprintf(v, sizeof v, "%s%g", i ? " " : "", static_cast<double>((&m.mXX)[i]));
    s += v;
  }
  return s;
}

class GeometryUnitTest : public testing::Test {
 protected:
  ~GeometryUnitTest() override { pool_->vtbl->Release(pool_); }

  template <typename T = auGeometry>
  T* NewUnit(const char* className, frObject* parent = nullptr) {
    auto* cls = static_cast<auClass*>(h_.Find(className));
    return static_cast<T*>(auClassOps::NewUnit(cls, parent, pool_, nullptr));
  }
  static Geometry* Engine(auGeometry* u) { return u->GetMdGeom(); }
  static fxMat4 World(auGeometry* u) {
    fxMat4 m;
    u->GeoOps()->GetWorldMatrix(u, &m);
    return m;
  }
  static void SetRel(auGeometry* u, const fxMat4& m) { u->GeoOps()->SetRelMatrix(u, &m); }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(GeometryUnitTest, ANewUnitHasThreeIdenticalPresetsEditLevelOneAndIdentityMatrices) {
  auGeometry* unit = NewUnit("auGeometry");
  EXPECT_EQ(unit->GetEditLevel(), geoObjectEdit);
  for (const fxMat4* m : {&unit->startMat, &unit->absStartMat, &unit->applyMat})
    EXPECT_EQ(MatText(*m), MatText(fxIdentityMat4));
  uArray* presets = unit->GetPresetArray();
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->GetNumElements(), 3);
  for (INT32 i = 0; i < 3; ++i) {
    const auto* preset = static_cast<const fxMat4*>(uArray::GetElemPtr(presets, i));
    EXPECT_EQ(MatText(*preset), MatText(unit->startMat)) << i;
  }
  geoConstraint c;
  unit->GetConstraints(&c);
  EXPECT_EQ(c.dofType, geoDofAxisAngle);
  EXPECT_EQ(c.lockFlags, 0);
  EXPECT_EQ(c.gridFlags, 0);
  const REAL grids[geoComponents] = {1, 1, 1, 7.2f, 7.2f, 7.2f, 5};
  for (INT32 i = 0; i < geoComponents; ++i) {
    const REAL range = i == geoComponents - 1 ? 1.0f : 0.0f;
    EXPECT_EQ(c.minRange[i], range) << i;
    EXPECT_EQ(c.maxRange[i], range) << i;
    EXPECT_EQ(c.grids[i], grids[i]) << i;
  }
  EXPECT_EQ(unit->GetIKRef(), nullptr);
  // Bound under a parent without a model: no id.
  EXPECT_EQ(NewUnit("auGeometry", unit)->GetObjId(), -1);
}

// Classes below auGeometry that have no module of their own yet share its
// operations; other units are no geometry units.
TEST_F(GeometryUnitTest, UnitClassesBelowTheGeometryUnitShareItsTable) {
  for (const char* name :
       {"auGeometry", "auActBox", "auPoly", "auGroup", "auModel", "DigiModel", "dgRnCamera"}) {
    auObject* unit = NewUnit<auObject>(name);
    EXPECT_TRUE(auGeometry::IsGeometry(unit)) << name;
  }
  for (const char* name : {"auObject", "auBehavior", "auMaterial"})
    EXPECT_FALSE(auGeometry::IsGeometry(NewUnit<auObject>(name))) << name;
}

// The world matrix is the relative one times the parent geometry's world
// matrix; a parent that is no geometry unit adds nothing.
TEST_F(GeometryUnitTest, WorldMatrixGoesThroughGeometryParentsOnly) {
  auGeometry* parent = NewUnit("auGeometry");
  auGeometry* child = NewUnit("auGeometry", parent);
  SetRel(parent, GeoTestMat(2, 10, 0, 0));
  SetRel(child, GeoTestMat(1, 1, 2, 3));
  EXPECT_EQ(MatText(World(child)), MatText(GeoTestMat(2, 12, 4, 6)));

  auObject* behavior = NewUnit<auObject>("auBehavior", parent);
  auGeometry* under = NewUnit("auGeometry", behavior);
  SetRel(under, GeoTestMat(1, 1, 2, 3));
  EXPECT_EQ(MatText(World(under)), MatText(GeoTestMat(1, 1, 2, 3)));

  // Setting the world matrix back gives the relative matrix it came from.
  const fxMat4 world = GeoTestMat(4, 2, 2, 2);
  child->GeoOps()->SetWorldMatrix(child, &world);
  fxMat4 rel;
  child->GeoOps()->GetRelMatrix(child, &rel);
  EXPECT_EQ(MatText(rel), MatText(GeoTestMat(2, -4, 1, 1)));
}

// Under a parent scaled to 0 no relative matrix gives the world matrix
// asked for: the placement stays as it was instead of taking NaN values.
TEST_F(GeometryUnitTest, ASingularParentLeavesThePlacementUnchanged) {
  auGeometry* parent = NewUnit("auGeometry");
  auGeometry* child = NewUnit("auGeometry", parent);
  SetRel(parent, GeoTestMat(0, 5, 0, 0));
  SetRel(child, GeoTestMat(1, 1, 2, 3));
  const fxMat4 world = GeoTestMat(1, 7, 7, 7);
  child->GeoOps()->SetWorldMatrix(child, &world);
  fxMat4 rel;
  child->GeoOps()->GetRelMatrix(child, &rel);
  EXPECT_EQ(MatText(rel), MatText(GeoTestMat(1, 1, 2, 3)));

  fxMat4 inverse = GeoTestMat(3, 3, 3, 3);
  parent->GeoOps()->GetInvWorldMatrix(parent, &inverse);
  EXPECT_EQ(MatText(inverse), MatText(fxIdentityMat4));
}

// A move keeps the unit's place in the world under its new parent, and the
// groups above the old and the new place merge their bounds; undo puts it
// back.
TEST_F(GeometryUnitTest, AMoveKeepsTheWorldPlaceAndMergesTheGroupsBounds) {
  auGeometry* from = NewUnit("auGroup");
  auGeometry* to = NewUnit("auGroup");
  auGeometry* unit = NewUnit("auGeometry", from);
  SetRel(from, GeoTestMat(1, 10, 0, 0));
  SetRel(to, GeoTestMat(2, 0, 10, 0));
  SetRel(unit, GeoTestMat(1, 2, 0, 0));
  Engine(unit)->relRadius = 1;
  from->GeoOps()->MergeBoundingSpheres(from);
  const fxMat4 world = World(unit);

  UndoHistory history;
  history.SetLimit(-1);
  history.BeginGroup();
  auto* move = new ObjectMoveCommand(unit, attachInfo{to, nullptr});
  move->Apply();
  history.Record(UndoCommandPtr(move));
  history.EndGroup();

  EXPECT_EQ(unit->Ops()->GetUpObj(unit), to);
  EXPECT_EQ(MatText(World(unit)), MatText(world));
  // In the new group's frame (scaled by 2) the unit is a sphere of radius
  // 0.5 around (6, -5, 0), so the group's radius is 0.5 + |(6, -5, 0)|;
  // the old group has no member left: radius 0.
  EXPECT_NEAR(Engine(to)->relRadius, 0.5f + std::sqrt(61.0f), 1e-4);
  EXPECT_EQ(Engine(from)->relRadius, 0);

  history.Undo();
  EXPECT_EQ(unit->Ops()->GetUpObj(unit), from);
  EXPECT_EQ(MatText(World(unit)), MatText(world));
  EXPECT_NEAR(Engine(from)->relRadius, 3, 1e-5);
}

}  // namespace
