// The geometry unit on real units of a host holding every class: a new
// unit's defaults, placement through the parents (a singular parent leaves
// the placement as it is), a move between parents keeping the world place
// and merging the groups' bounds, a copy with its own task, layers hiding
// and locking, world bounds and group spheres at their edges, and the
// geometry record: bounds, layer and material written and read back, the
// older files' transform and bounds, a material record passed over; the
// proxies refitted when a unit is placed, and a record's layer found or
// made in the package's geometry model.
#include "frame/auGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/TreeEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/files/fiSys.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/text/trText.h"
#include "frame/GeometryTestMat.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/auProxy.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"

namespace {

#include "data/frame/GeometryUnitReference.inc"

void ExpectNearUnitRef(const REAL* got, const REAL* want, INT32 n) {
  for (INT32 i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
}

std::string MatText(const fxMat4& m) {
  std::string s;
  for (INT32 i = 0; i < 12; ++i) {
    CHAR v[32];
    std::snprintf(v, sizeof v, "%s%g", i ? " " : "", static_cast<double>((&m.mXX)[i]) + 0.0);  // -0 as 0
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
  static std::string NameOf(frObject* u) {
    CHAR name[kIdentSize] = "";
    u->Ops()->GetName(u, name);
    return name;
  }

  PoolHost h_;
  Pool* pool_ = WithRefTable(h_.NewPool());

 protected:
  static Pool* WithRefTable(Pool* pool) {
    if (!ObjRefTableOfPool(pool)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    return pool;
  }
};

// A memory stream holding the text, read by a text stream of the host.
struct GeoTextIn {
  GeoTextIn(spInstance* host, const std::string& text, UINT32 version = kGeometryFileVersion) : in(host) {
    fiSys* fi = host->GetFiSys();
    ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    ms->vtbl->Write(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Seek(ms, 0);
    in.OpenStream(ms, TRUE);
    in.fileVersion = version;
  }
  ~GeoTextIn() {
    in.Close();
    ms->vtbl->Release(ms);
  }
  GeoTextIn(const GeoTextIn&) = delete;
  GeoTextIn& operator=(const GeoTextIn&) = delete;
  fiTextStream* file() { return reinterpret_cast<fiTextStream*>(&in); }
  trText in;
  fiFile* ms;
};

// Geometry records read and written by an authoring host that has loaded
// the engine's declarations (through which the "Properties" statements
// go), in a folder of its own.
class GeometryRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("georecord-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    pool_ = host_->pool;
    if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  void TearDown() override { CloseHostInFolder(host_, dir_); }

  // A unit of the class, editing an engine object of engineClass (null:
  // the class's own).
  template <typename T = auGeometry>
  T* NewUnit(const char* className, const char* engineClass = nullptr) {
    spClassTable* t = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(t->Ops()->FindClassByName(t, className));
    spClass* model = engineClass ? t->Ops()->FindClassByName(t, engineClass) : nullptr;
    return static_cast<T*>(auClassOps::NewUnit(cls, nullptr, pool_, model));
  }
  static Geometry* Engine(auGeometry* u) { return u->GetMdGeom(); }

  // The record read from the text without a parent.
  frObject* ReadRecord(const std::string& text, UINT32 flags = 0) {
    GeoTextIn t(host_, text);
    ReadArgs args{&t.in, pool_, nullptr, flags};
    frObjectClass* readers = frObjectClassDesc();
    return readers->Ops()->ReadObject(readers, &args);
  }

  // The unit's record as the writer gives it.
  std::string WrittenRecord(auGeometry* unit) {
    fiSys* fi = host_->GetFiSys();
    fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    {
      trText out(host_);
      out.OpenStream(ms, FALSE);
      WriteArgs wr{&out, 0, 0};
      unit->Ops()->HWrite(unit, &wr);
      out.Close();
    }
    std::string text(static_cast<size_t>(ms->vtbl->GetLength(ms)), '\0');
    ms->vtbl->Seek(ms, 0);
    ms->vtbl->Read(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Release(ms);
    return text;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  Pool* pool_ = nullptr;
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

// Under a turned parent, against tests/tools/geometry_unit_reference.py:
// the world matrix, the relative matrix that puts the unit at a world
// matrix, and the unit's box taken to the world.
TEST_F(GeometryUnitTest, PlacementAndBoundsUnderATurnedParentMatchTheReference) {
  auGeometry* parent = NewUnit("auGeometry");
  auGeometry* unit = NewUnit("auGeometry", parent);
  SetRel(parent, MatOf(kGeoUnitRefParent));
  SetRel(unit, MatOf(kGeoUnitRefRel));
  fxMat4 world = World(unit);
  ExpectNearUnitRef(&world.mXX, kGeoUnitRefWorld, 12);

  fxCubeBounds cube;
  CubeReset(cube);
  std::memcpy(&Engine(unit)->relCube, kGeoUnitRefBox, sizeof(fxCubeBounds));
  unit->GeoOps()->AccumulateWorldBounds(unit, &cube);
  ExpectNearUnitRef(&cube.minx, kGeoUnitRefWorldBox, 6);

  const fxMat4 target = MatOf(kGeoUnitRefTarget);
  unit->GeoOps()->SetWorldMatrix(unit, &target);
  fxMat4 rel;
  unit->GeoOps()->GetRelMatrix(unit, &rel);
  ExpectNearUnitRef(&rel.mXX, kGeoUnitRefTargetRel, 12);
  world = World(unit);
  ExpectNearUnitRef(&world.mXX, kGeoUnitRefTarget, 12);
}

// Unbinding takes the unit's entries out of its document's selection and
// tells the unit (message 30 with reason 10, then update 10); the others
// stay.
TEST_F(GeometryUnitTest, UnbindingDropsTheUnitsSelectionEntries) {
  auGeometry* unit = NewUnit("auGeometry");
  auGeometry* other = NewUnit("auGeometry");
  static frSelect* selection;
  frSelect head;
  selection = &head;
  head.Select(unit, kPartObject, kPartWhole, kSelectAdd);
  head.Select(other, kPartObject, kPartWhole, kSelectAdd);
  head.Select(unit, kPartCurve, 2, kSelectAdd);
  frBuilderAccess builder = FrameBuilderAccess();
  builder.GetBlDoc = [](auObject*) { return reinterpret_cast<blDoc*>(selection); };
  builder.GetSelection = [](blDoc* doc) { return reinterpret_cast<frSelect*>(doc); };
  builder.RemoveModel = [](blDoc*, spHandle*) -> blObject* { return nullptr; };  // no builder items
  const frBuilderAccess* saved = SetFrameBuilderAccess(&builder);
  static std::vector<INT32> heard;
  heard.clear();
  frObject::SetUpdateSink([](frObject*, INT32 reason, INT32) { heard.push_back(reason); });

  unit->Ops()->Unbind(unit);
  EXPECT_EQ(head.Count(), 1);
  EXPECT_EQ(head.Next()->entry.object.get(), other);
  EXPECT_EQ(heard, (std::vector<INT32>{10, 10}));
  heard.clear();
  unit->Ops()->Unbind(unit);  // no entries left: not told
  EXPECT_TRUE(heard.empty());

  frObject::SetUpdateSink(nullptr);
  SetFrameBuilderAccess(saved);
}

// Attached, a unit makes its inverse-kinematics partner point back at it
// and, having children, gives up non-uniform scaling; detached, the partner
// lets go. The model is the nearest model unit above, itself included.
TEST_F(GeometryUnitTest, AttachingLinksThePartnerAndTheModelIsTheNearestAbove) {
  auGeometry* model = NewUnit("auModel");
  auGeometry* unit = NewUnit("auGeometry", model);
  auGeometry* child = NewUnit("auGeometry", unit);
  auGeometry* partner = NewUnit("auGeometry");
  unit->SetIKRef(partner);
  Engine(unit)->SetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE);
  Engine(child)->SetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE);
  unit->UnitOps()->OnAttach(unit);
  EXPECT_EQ(partner->GetIKRef(), unit);
  EXPECT_EQ(Engine(unit)->GetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE), 0u);
  EXPECT_NE(Engine(child)->GetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE), 0u);  // no children
  unit->UnitOps()->OnDetach(unit);
  EXPECT_EQ(partner->GetIKRef(), nullptr);

  for (auGeometry* u : {model, unit, child})
    EXPECT_EQ(reinterpret_cast<frObject*>(u->GeoOps()->GetModel(u)), model);
  EXPECT_EQ(child->GeoOps()->GetModelRoot(child), model);
  EXPECT_EQ(partner->GeoOps()->GetModel(partner), nullptr);
  EXPECT_EQ(partner->GeoOps()->GetModelRoot(partner), partner);
}

// A locked unit keeps its geometry where it is.
TEST_F(GeometryUnitTest, ALockedUnitKeepsItsPlacement) {
  auGeometry* unit = NewUnit("auGeometry");
  SetRel(unit, GeoTestMat(1, 1, 2, 3));
  unit->editLevel = geoLocked;
  SetRel(unit, GeoTestMat(2, 0, 0, 0));
  EXPECT_EQ(MatText(Engine(unit)->relMat), MatText(GeoTestMat(1, 1, 2, 3)));
  unit->editLevel = geoObjectEdit;
  SetRel(unit, GeoTestMat(2, 0, 0, 0));
  EXPECT_EQ(MatText(Engine(unit)->relMat), MatText(GeoTestMat(2, 0, 0, 0)));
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

// A copy with spCOPYTASK holds a copy of the task, named apart; the
// original keeps its own task.
TEST_F(GeometryUnitTest, ACopyWithTheTaskOptionGetsItsOwnUniquelyNamedTask) {
  auGeometry* unit = NewUnit("auGeometry");
  auObject* task = NewUnit<auObject>("auBeTask");
  Geometry* g = Engine(unit);
  g->Ops()->SetTask(g, reinterpret_cast<BeTask*>(task->itsMdObj.get()));
  ASSERT_NE(g->task, 0);

  auto* plain = static_cast<auGeometry*>(unit->vtbl->CopyObject(unit, pool_, spCOPYOWNED));
  ASSERT_NE(plain, nullptr);
  // Without the option the copy refers to the same task.
  EXPECT_EQ(reinterpret_cast<spHandle*>(Engine(plain)->Ops()->GetTask(Engine(plain))), task->itsMdObj.get());

  auto* copy = static_cast<auGeometry*>(unit->vtbl->CopyObject(unit, pool_, spCOPYOWNED | spCOPYTASK));
  ASSERT_NE(copy, nullptr);
  auto* copiedTask = reinterpret_cast<spHandle*>(Engine(copy)->Ops()->GetTask(Engine(copy)));
  ASSERT_NE(copiedTask, nullptr);
  EXPECT_NE(copiedTask, task->itsMdObj.get());
  auto* copiedUnit = static_cast<frObject*>(static_cast<Object*>(copiedTask)->GetAuObj());
  ASSERT_NE(copiedUnit, nullptr);
  EXPECT_NE(NameOf(copiedUnit), NameOf(task));
  EXPECT_EQ(reinterpret_cast<spHandle*>(g->Ops()->GetTask(g)), task->itsMdObj.get());
  EXPECT_NE(copy->hMatrixPresets.get(), unit->hMatrixPresets.get());
}

// A hidden layer hides the engine object, telling the unit before; a
// visible one shows it again, telling it after; a locked layer locks the
// unit and an unlocked one gives it back its edit level.
TEST_F(GeometryUnitTest, TheLayerHidesShowsAndLocksTheUnit) {
  auGeometry* unit = NewUnit("auGeometry");
  auto* layer = NewUnit<auLayer>("auLayer");
  static std::vector<std::string> heard;
  static auGeometry* watched;
  heard.clear();
  watched = unit;
  frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
    if (o == watched)
      heard.push_back(std::to_string(reason) +
                      ((watched->GetObjFlags() & mdOBJ_DIGI_INVISIBLE) ? " hidden" : " shown"));
  });
  struct Step {
    BOOL visible, locked;
    std::vector<std::string> heard;
    bool hidden;
    INT32 editLevel;
  };
  const Step steps[] = {
      {FALSE, FALSE, {"3 shown"}, true, geoObjectEdit},
      {FALSE, FALSE, {}, true, geoObjectEdit},
      {TRUE, TRUE, {"3 shown"}, false, geoLocked},
      {TRUE, FALSE, {}, false, geoObjectEdit},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.visible << step.locked);
    layer->SetVisible(step.visible);
    layer->SetLocked(step.locked);
    heard.clear();
    unit->GeoOps()->SetGeomLayer(unit, layer);
    EXPECT_EQ(unit->GeoOps()->GetGeomLayer(unit), layer);
    EXPECT_EQ(heard, step.heard);
    EXPECT_EQ((unit->GetObjFlags() & mdOBJ_DIGI_INVISIBLE) != 0, step.hidden);
    EXPECT_EQ(unit->editLevel, step.editLevel);
  }
  // Without a layer the unit shows.
  layer->SetVisible(FALSE);
  unit->GeoOps()->SetGeomLayer(unit, layer);
  unit->GeoOps()->SetGeomLayer(unit, nullptr);
  EXPECT_EQ(unit->GeoOps()->GetGeomLayer(unit), nullptr);
  EXPECT_EQ(unit->GetObjFlags() & mdOBJ_DIGI_INVISIBLE, 0u);
  frObject::SetUpdateSink(nullptr);
}

// The box through the world matrix, merged; nothing for a group, an
// invalid box or one whose three extents are all below 0.00001; the walk
// passes over hidden units but not their children.
TEST_F(GeometryUnitTest, AccumulateWorldBoundsAtItsEdges) {
  auGeometry* parent = NewUnit("auGeometry");
  SetRel(parent, GeoTestMat(2, 10, 0, 0));
  struct Case {
    const char* what;
    const char* className;
    fxCubeBounds box;
    fxCubeBounds merged;  // into a box from 0 to 1
  };
  const fxCubeBounds unitBox{0, 0, 0, 1, 1, 1};
  const Case cases[] = {
      {"placed", "auGeometry", {-1, -1, -1, 1, 2, 3}, {0, -2, -2, 12, 4, 6}},
      {"tiny", "auGeometry", {0, 0, 0, 0.000009f, 0.000009f, 0.000009f}, unitBox},
      {"one extent large enough", "auGeometry", {0, 0, 0, 0.00002f, 0, 0}, {0, 0, 0, 10.00004f, 1, 1}},
      {"invalid", "auGeometry", {0, 0, 0, 1, -1, 1}, unitBox},
      {"a group", "auGroup", {-1, -1, -1, 1, 2, 3}, unitBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auGeometry* unit = NewUnit(c.className, parent);
    Engine(unit)->relCube = c.box;
    fxCubeBounds cube = unitBox;
    unit->GeoOps()->AccumulateWorldBounds(unit, &cube);
    const REAL* got = &cube.minx;
    const REAL* want = &c.merged.minx;
    for (INT32 i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
  }

  auGeometry* hidden = NewUnit("auGeometry");
  auGeometry* child = NewUnit("auGeometry", hidden);
  Engine(hidden)->relCube = {-5, -5, -5, 5, 5, 5};
  Engine(child)->relCube = {1, 1, 1, 2, 2, 2};
  hidden->SetObjFlags(hidden->GetObjFlags() | mdOBJ_DIGI_INVISIBLE);
  fxCubeBounds cube;
  CubeReset(cube);
  hidden->GeoOps()->HAccumulateWorldBounds(hidden, &cube);
  EXPECT_EQ(cube.minx, 1);
  EXPECT_EQ(cube.maxz, 2);
}

// The group's box starts emptied and its radius at 0; static members add
// nothing (no update then), a member with an all-zero box adds its sphere
// only. Spheres at x = 2 and x = -4 (radius 1 each, the second scaled by 2
// in the member's own frame) merge to the sphere from -6 to 3: radius 4.5
// around -1.5, so the group's radius is 6.
TEST_F(GeometryUnitTest, MergeBoundingSpheresAtItsEdges) {
  auGeometry* group = NewUnit("auGroup");
  SetRel(group, GeoTestMat(1, 100, 0, 0));
  auGeometry* a = NewUnit("auGeometry", group);
  auGeometry* b = NewUnit("auGeometry", group);
  SetRel(a, GeoTestMat(1, 2, 0, 0));
  SetRel(b, GeoTestMat(2, -4, 0, 0));
  Engine(a)->relRadius = 1;
  Engine(b)->relRadius = 1;
  Engine(b)->relCube = {-1, -1, -1, 1, 1, 1};
  static INT32 updates;
  static auGeometry* watched;
  watched = group;
  frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) { updates += o == watched && reason == 3; });

  for (auGeometry* member : {a, b}) member->SetObjFlags(member->GetObjFlags() | mdOBJ_STATIC);
  Engine(group)->relRadius = 9;
  updates = 0;
  group->GeoOps()->MergeBoundingSpheres(group);
  const fxCubeBounds& box = Engine(group)->relCube;
  EXPECT_EQ(box.minx, 30000);
  EXPECT_EQ(box.maxz, -30000);
  EXPECT_EQ(Engine(group)->relRadius, 0);
  EXPECT_EQ(updates, 0);

  for (auGeometry* member : {a, b}) member->SetObjFlags(member->GetObjFlags() & ~mdOBJ_STATIC);
  group->GeoOps()->MergeBoundingSpheres(group);
  EXPECT_NEAR(Engine(group)->relRadius, 6, 1e-5);
  EXPECT_EQ(updates, 1);
  EXPECT_NEAR(Engine(b)->absRadius, 2, 1e-6);
  // Only b's box, scaled by 2 around -4: a's all-zero box adds nothing.
  const REAL want[6] = {-6, -2, -2, -2, 2, 2};
  const REAL* got = &box.minx;
  for (INT32 i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;

  // A member under a behaviour is placed by its own matrix alone (its
  // parent is no geometry): at x = 110, 10 in the group's frame, it widens
  // the sphere to span -6 to 11.
  auGeometry* far = NewUnit("auGeometry", NewUnit<auObject>("auBehavior", group));
  SetRel(far, GeoTestMat(1, 110, 0, 0));
  Engine(far)->relRadius = 1;
  group->GeoOps()->MergeBoundingSpheres(group);
  EXPECT_NEAR(Engine(group)->relRadius, 11, 1e-4);
  frObject::SetUpdateSink(nullptr);
}

// Both forms of the transform statement: twelve values in files above
// version 6, four groups of four before, of which the fourth values are
// passed over; the rows keep their lengths.
TEST_F(GeometryUnitTest, ReadTransformTakesBothFileForms) {
  auGeometry* unit = NewUnit("auGeometry");
  struct Case {
    UINT32 version;
    const char* text;
  };
  const Case cases[] = {
      {7, "transform { 0, 2, 0, -2, 0, 0, 0, 0, 3, 4, 5, 6 } ;"},
      {6, "transform { { 0, 2, 0, 9 }, { -2, 0, 0, 9 }, { 0, 0, 3, 9 }, { 4, 5, 6, 1 } } ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    GeoTextIn t(h_.host(), std::string(c.text) + " next ;", c.version);
    fxMat4 m = fxIdentityMat4;
    unit->GeoOps()->ReadTransform(unit, t.file(), &m);
    EXPECT_EQ(MatText(m), "0 2 0 -2 0 0 0 0 3 4 5 6");
    CHAR next[16];
    t.in.vtbl->PeekToken(&t.in, next, sizeof next);
    EXPECT_STREQ(next, "next");
  }
}

const char kGeoRecordHead[] =
    "auGeometry G\r\n{\r\n\tClass { \"auGeometry\", \"Geometry\" } ;\r\n"
    "\tProperties { } ;\r\n\tProperties { } ;\r\n";

// An older file's bounds group: its first sphere gives the radius around
// the origin, its plane the normal, and an unknown entry ends it; a
// material record after it whose pictures cannot be found is released with
// a message and the record's children are still read.
TEST_F(GeometryRecordTest, AnOlderRecordsBoundsAndAMaterialRecordPassedOver) {
  HostOutputRecorder output;
  const std::string text = std::string(kGeoRecordHead) +
                           "\tBounds { EndLevel 2, Sphere 0, { 3, 4, 0 }, 1, Sphere 1, { 9, 9, 9 }, 9, "
                           "Plane 1, { 0, 0, 0 }, { 0, 1, 0 }, Other 5, { 7 } } ;\r\n"
                           "\tauMaterial \"Old paint\"\r\n\t{\r\n\t\tClass { \"auMaterial\", \"Material\" } ;"
                           "\r\n\t\tProperties { } ;\r\n\t\tProperties { } ;\r\n\t};\r\n"
                           "\tafter ;\r\n};\r\n";
  auto* unit = static_cast<auGeometry*>(ReadRecord(text));
  ASSERT_NE(unit, nullptr);
  EXPECT_NEAR(Engine(unit)->relRadius, 6, 1e-6);
  EXPECT_EQ(Engine(unit)->relNormal[1], 1);
  EXPECT_EQ(output.Text(), "Could not read material Old paint for geometry G\n");
  EXPECT_EQ(unit->GeoOps()->GetMaterial(unit), nullptr);
}

// Written: the empty bounds group, the layer's name and the material's
// name; read back, the material statement finds the pool's material, the
// presets come back and the engine's world matrix is the placement read.
TEST_F(GeometryRecordTest, TheRecordWrittenAndReadBack) {
  auGeometry* unit = NewUnit("auGeometry", "Poly");  // a mesh: it has a material
  auto* material = NewUnit<auMaterial>("auMaterial");
  auto* layer = NewUnit<auLayer>("auLayer");
  layer->SetVisible(TRUE);
  material->Ops()->SetName(material, "Paint");
  layer->Ops()->SetName(layer, "Back");
  unit->GeoOps()->SetMaterial(unit, material);
  unit->GeoOps()->SetGeomLayer(unit, layer);
  unit->Ops()->SetName(unit, "G");
  Engine(unit)->relMat = GeoTestMat(3, 1, 1, 1);
  *static_cast<fxMat4*>(uArray::GetElemPtr(unit->GetPresetArray(), 2)) = GeoTestMat(2, 0, 5, 0);
  const std::string text = WrittenRecord(unit);
  for (const char* statement : {"Bounds { } ;", "layer \"Back\";", "Material \"Paint\";"})
    EXPECT_NE(text.find(statement), std::string::npos) << statement << " in\n" << text;

  auto* back = static_cast<auGeometry*>(ReadRecord(text));
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, unit);
  EXPECT_EQ(back->GeoOps()->GetMaterial(back), material);
  // The engine's world matrix follows the placement read; the presets come
  // back.
  EXPECT_EQ(MatText(Engine(back)->absMat), MatText(GeoTestMat(3, 1, 1, 1)));
  uArray* presets = back->GetPresetArray();
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->GetNumElements(), 3);
  EXPECT_EQ(MatText(*static_cast<fxMat4*>(uArray::GetElemPtr(presets, 2))), MatText(GeoTestMat(2, 0, 5, 0)));
}

// A unit placed anew refits every proxy whose target is the unit or a unit
// above it; a proxy of another unit keeps its box.
TEST_F(GeometryUnitTest, PlacingAUnitRefitsTheProxiesOfItsTreeAbove) {
  auGeometry* group = NewUnit("auGroup");
  auto* box = NewUnit<auActBox>("auActBox", group);
  auto* elsewhere = NewUnit<auActBox>("auActBox");
  const fxCubeBounds unit{-1, -1, -1, 1, 1, 1};
  for (auActBox* b : {box, elsewhere}) b->BoxOps()->SetBounds(b, &unit);
  auto* ofGroup = NewUnit<auProxy>("auProxy");
  auto* ofBox = NewUnit<auProxy>("auProxy");
  auto* ofElsewhere = NewUnit<auProxy>("auProxy");
  ASSERT_TRUE(ofGroup->ProxyOps()->SetTargetRef(ofGroup, group, FALSE));
  ASSERT_TRUE(ofBox->ProxyOps()->SetTargetRef(ofBox, box, FALSE));
  ASSERT_TRUE(ofElsewhere->ProxyOps()->SetTargetRef(ofElsewhere, elsewhere, FALSE));

  // The box grows to 2 each way and moves 10 along x, the units told nothing.
  const fxCubeBounds grown{-2, -2, -2, 2, 2, 2};
  box->BoxOps()->SetBounds(box, &grown);
  SetRel(box, GeoTestMat(1, 10, 0, 0));
  box->GeoOps()->UpdateParentGroupBounds(box);
  struct Case {
    const char* what;
    auProxy* proxy;
    fxCubeBounds box;
  };
  const Case cases[] = {
      {"the group's proxy", ofGroup, {8, -2, -2, 12, 2, 2}},
      {"the box's proxy", ofBox, grown},
      {"another unit's proxy", ofElsewhere, unit},
  };
  for (const Case& c : cases) {
    const fxCubeBounds got = c.proxy->GetMdGeom()->relCube;
    EXPECT_EQ(std::vector<REAL>({got.minx, got.miny, got.minz, got.maxx, got.maxy, got.maxz}),
              std::vector<REAL>({c.box.minx, c.box.miny, c.box.minz, c.box.maxx, c.box.maxy, c.box.maxz}))
        << c.what;
  }
}

// A record's layer is found by name in the pool's model named "Geometry",
// and made there, first in its list and announced, when the model has none
// of that name; without such a model the unit gets no layer.
TEST_F(GeometryRecordTest, TheRecordsLayerIsFoundOrMadeInTheGeometryModel) {
  struct Case {
    const char* model;
    const char* layer;
    const char* unitLayer;  // null: none
    const char* layers;     // the model's list afterwards
  };
  const Case cases[] = {
      {"Geometry", "Front", "Front", "Front"},
      {"Geometry", "Back", "Back", "Back Front"},
      {"World", "Back", nullptr, "Front"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.layer);
    auto* model = NewUnit<auModel>("auModel");
    model->Ops()->SetName(model, c.model);
    auto* front = NewUnit<auObject>("auLayer");
    front->Ops()->SetName(front, "Front");
    model->ModelOps()->AddLayer(model, reinterpret_cast<auLayer*>(front));
    static std::vector<frObject*> announced;
    announced.clear();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
      if (reason == frUpdAttached && o->GetClass() == auLayerClass()) announced.push_back(o);
    });
    auto* unit = static_cast<auGeometry*>(
        ReadRecord(std::string(kGeoRecordHead) + "\tlayer \"" + c.layer + "\";\r\n};\r\n"));
    frObject::SetUpdateSink(nullptr);
    ASSERT_NE(unit, nullptr);

    std::string layers;
    for (frObject* l = model->GetLayers(); l; l = l->Ops()->GetRightObj(l)) {
      CHAR name[kIdentSize] = "";
      l->Ops()->GetName(l, name);
      layers += (layers.empty() ? "" : " ") + std::string(name);
    }
    EXPECT_EQ(layers, c.layers);
    auLayer* layer = unit->GeoOps()->GetGeomLayer(unit);
    if (!c.unitLayer) {
      EXPECT_EQ(layer, nullptr);
    } else {
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(model->ModelOps()->FindLayer(model, c.unitLayer), layer);
    }
    const bool made = layers != "Front";
    EXPECT_EQ(announced, made ? std::vector<frObject*>{model->GetLayers()} : std::vector<frObject*>{});
    unit->Ops()->HDispose(unit);
    model->Ops()->HDispose(model);
  }
}

}  // namespace
