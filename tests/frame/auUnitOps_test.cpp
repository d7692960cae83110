// What the application's model document asks of the units, on real units
// of a host holding every class: the units of the world's object list, a
// unit moved under the model, a new camera view or ground plane made under
// it, and a unit's transform set.
#include "frame/auUnitOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"

namespace {

class UnitOpsTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("auunitops-", &dir_);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    frObject::SetUpdateSink(nullptr);
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  // A unit of the class under parent (null: top-level, disposed at the
  // end), its engine object of the engine class given or the class's own.
  template <typename T = auGeometry>
  T* NewUnit(const CHAR* cls, frObject* parent = nullptr, const CHAR* engineClass = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find(cls)), parent, host_->pool,
                                         engineClass ? Find(engineClass) : nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  static Object* Engine(frObject* unit) { return static_cast<auObject*>(unit)->GetMdObj(); }
  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  bool TopLevel(frObject* unit) {
    ModelArray* models = host_->pool->root2;
    return models && models->Ops()->FindModel(models, Engine(unit));
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::vector<frObject*> made_;
};

// The world's object list is the list its engine object heads: each of its
// objects with a unit is answered in order, the model's own included, at
// most as many as asked for while the count is of all; units below the
// world are not in it. A camera moved under
// the model leaves that list and the pool's top-level objects and becomes
// the model's last child, its engine object the world's.
TEST_F(UnitOpsTest, TheWorldsUnitsAreListedAndMovedUnderTheModel) {
  const auUnitOps& ops = GetAuUnitOps();
  auto* model = NewUnit<auModel>("auModel", nullptr, "World");
  auGeometry* inside = NewUnit("auGeometry", model);
  auto* camera = NewUnit<auRnView>("dgRnView");
  auto* ground = NewUnit("auGround");
  auGeometry* plain = NewUnit("auGeometry");
  Object* world = Engine(model);
  // The list: world, camera, a bare engine object, ground, plain.
  spClass* objectClass = Find("Geometry");
  auto* bare = static_cast<Object*>(objectClass->vtbl->New(objectClass, host_->pool));
  ASSERT_NE(bare, nullptr);
  Object* const order[] = {Engine(camera), bare, Engine(ground), Engine(plain)};
  Object* last = world;
  for (Object* o : order) {
    o->Ops()->Append(o, last);
    last = o;
  }

  frObject* units[3] = {};
  EXPECT_EQ(ops.GetWorldUnits(model, nullptr, 0), 4);
  ASSERT_EQ(ops.GetWorldUnits(model, units, 3), 4);
  EXPECT_EQ((std::vector<frObject*>(units, units + 3)), (std::vector<frObject*>{model, camera, ground}));

  ASSERT_TRUE(TopLevel(camera));
  ops.MoveUnder(camera, model);
  EXPECT_EQ(camera->Ops()->GetUpObj(camera), model);
  EXPECT_EQ(inside->Ops()->GetRightObj(inside), camera);
  EXPECT_EQ(Engine(camera)->hParent.get(), world);
  EXPECT_EQ(world->hNext.get(), bare);
  EXPECT_FALSE(TopLevel(camera));
  EXPECT_TRUE(ops.IsBelow(camera, model));
  EXPECT_EQ(ops.GetWorldUnits(model, nullptr, 0), 3);

  ops.MoveUnder(ground, nullptr);  // nowhere to go: left where it is
  EXPECT_EQ(Engine(ground)->hPrev.get(), bare);
  Engine(ground)->Ops()->Detach(Engine(ground));
  Engine(plain)->Ops()->Detach(Engine(plain));
  bare->Ops()->Detach(bare);
  bare->vtbl->Release(bare);
}

// A new camera is a camera view (dgRnView) and a ground a ground unit, each
// with its engine object, made last under the model, named, initialised and
// told it is attached; another kind, or no unit to go under, makes none.
TEST_F(UnitOpsTest, NewUnitMakesACameraViewOrAGroundLastUnderTheModel) {
  const auUnitOps& ops = GetAuUnitOps();
  auto* model = NewUnit<auModel>("auModel", nullptr, "World");
  NewUnit("auGeometry", model);
  struct Case {
    INT32 kind;
    const char* unitClass;
    const char* engineClass;
    INT32 editLevel;
  };
  const Case cases[] = {
      // kind         unit        engine    level
      {auKindCamera, "dgRnView", "Camera", geoObjectEdit},
      {auKindGround, "auGround", "Ground", geoLocked},
  };
  static std::vector<std::pair<frObject*, INT32>> heard;
  frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) { heard.emplace_back(o, reason); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitClass);
    heard.clear();
    frObject* unit = ops.NewUnit(model, c.kind);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->GetClass()->className.get(), c.unitClass);
    EXPECT_STREQ(Engine(unit)->GetClass()->className.get(), c.engineClass);
    EXPECT_EQ(Engine(unit)->itsAuObj.get(), unit);
    EXPECT_EQ(unit->Ops()->GetUpObj(unit), model);
    EXPECT_EQ(unit->Ops()->GetRightObj(unit), nullptr);
    EXPECT_EQ(Engine(unit)->hParent.get(), Engine(model));
    EXPECT_EQ(static_cast<auGeometry*>(unit)->GetEditLevel(), c.editLevel);
    EXPECT_TRUE(ops.IsUnitKind(unit, c.kind));
    EXPECT_EQ(ops.FindUnitBelow(model, c.kind), unit);
    EXPECT_FALSE(NameOf(unit).empty());
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(unit, INT32{frUpdAttached})), heard.end());
  }
  frObject::SetUpdateSink(nullptr);
  EXPECT_EQ(ops.NewUnit(model, 3), nullptr);
  EXPECT_EQ(ops.NewUnit(nullptr, auKindCamera), nullptr);
}

// The transform set is the unit's relative matrix, the rows' fourth column
// left out: under a moved parent its world matrix carries the parent's
// move. A unit without a placement is left alone.
TEST_F(UnitOpsTest, SetTransformSetsTheUnitsRelativeMatrix) {
  const auUnitOps& ops = GetAuUnitOps();
  auGeometry* parent = NewUnit("auGeometry");
  const fxMat4 moved{1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
  parent->GeoOps()->SetRelMatrix(parent, &moved);
  auGeometry* unit = NewUnit("auGeometry", parent);
  const REAL m[16] = {25, 0, 0, 9, 0, 25, 0, 9, 0, 0, 25, 9, 1, 2, 3, 1};
  ops.SetTransform(unit, m);
  fxMat4 rel{}, world{};
  unit->GeoOps()->GetRelMatrix(unit, &rel);
  unit->GeoOps()->GetWorldMatrix(unit, &world);
  const REAL* r = &rel.mXX;
  EXPECT_EQ((std::vector<REAL>(r, r + 12)), (std::vector<REAL>{25, 0, 0, 0, 25, 0, 0, 0, 25, 1, 2, 3}));
  EXPECT_EQ(world.mX, 101);
  EXPECT_EQ(world.mXX, 25);

  auto* layer = NewUnit<auObject>("auLayer");
  ops.SetTransform(layer, m);
  ops.SetTransform(nullptr, m);
}

}  // namespace
