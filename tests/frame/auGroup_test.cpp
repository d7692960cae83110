// The group unit: ungrouping puts the members in the group's place, each
// where it was in the world, and one undo brings the group back with its
// members in their order; a locked, empty or top-level group is left
// alone; a group attached keeps its non-uniform-scale flag; a model record
// whose engine class is no World reads as a group and passes over the
// model's statements.
#include "frame/auGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "support/FileTestHost.h"

namespace {

// Each test gets its own host in a fresh folder and builds small trees of units in that host's
// pool. Edits sent to a unit are recorded in the host's undo history, so a test can count the
// steps and take them back. The roots collected on the way are disposed of at the end.
class GroupUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("augroup-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
  }
  void TearDown() override {
    // The history goes first, while the units its commands refer to still exist, then the roots,
    // then the host whose pool they live in. TearDown also runs after a failed SetUp, when
    // history_ is still null.
    if (history_) history_->Clear();
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  auClass* UnitClass(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return static_cast<auClass*>(classes->Ops()->FindClassByName(classes, name));
  }
  // A unit of the class named cls, under parent (null: a new root, disposed
  // at the end), named and placed at rel.
  auGeometry* NewUnit(const CHAR* cls, frObject* parent, const CHAR* name,
                      const fxMat4& rel = fxIdentityMat4) {
    auObject* unit = auClassOps::NewUnit(UnitClass(cls), parent, host_->pool, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, hence the check and the early
    // return.
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    unit->Ops()->SetName(unit, name);
    // The cast is unchecked, so cls must name a geometry class.
    auto* geometry = static_cast<auGeometry*>(unit);
    geometry->GeoOps()->SetRelMatrix(geometry, &rel);
    if (!parent) made_.push_back(unit);
    return geometry;
  }
  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  // "A B(B1 B2) C": the children of parent, with theirs.
  static std::string Shape(frObject* parent) {
    std::string s;
    // Walks the children from first to last and descends into each that has its own. The parent's
    // own name is left out, and a group without members reads like a plain unit.
    for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c)) {
      s += (s.empty() ? "" : " ") + NameOf(c);
      if (c->Ops()->GetDownObj(c)) s += "(" + Shape(c) + ")";
    }
    return s;
  }
  static fxMat4 World(auGeometry* unit) {
    fxMat4 m;
    unit->GeoOps()->GetWorldMatrix(unit, &m);
    return m;
  }
  static void ExpectNear(const fxMat4& a, const fxMat4& b) {
    // Reads twelve elements as one array starting at mXX, so they must lie next to each other in
    // fxMat4.
    const REAL* x = &a.mXX;
    const REAL* y = &b.mXX;
    for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], 1e-4f) << "element " << i;
  }
  // Message 28 as a window sends it, inside its undo group.
  void SendUngroup(auGeometry* group) {
    // Whatever the message records becomes one step; when it records nothing, the tests expect the
    // stack to stay empty.
    history_->BeginGroup();
    group->Ops()->HandleMessage(group, auMsgUngroup, 0, 0, nullptr);
    history_->EndGroup();
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  std::vector<frObject*> made_;
};

fxMat4 Placement(REAL degreesZ, REAL scale, REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  // The scale is the same on all axes, so it could change places with the turn.
  fxMat4Scale(m, scale);
  fxMat4RotateZ(m, degreesZ);
  const fxVect3 t = {x, y, z};
  fxMat4PostTranslate(m, t);
  return m;
}

TEST_F(GroupUnitTest, UngroupingKeepsEveryMembersPlaceInTheWorldAndUndoRestoresTheOrder) {
  // Top is moved off the origin so that a member's place under Top differs from its place in the
  // world.
  auGeometry* top = NewUnit("auGeometry", nullptr, "Top", Placement(0, 1, 10, 0, 0));
  NewUnit("auGeometry", top, "X");
  // The group turns and scales its members: M1, 1 unit from the group's origin in the group's
  // space, is 2 units from it in the world.
  auGeometry* group = NewUnit("auGroup", top, "G", Placement(90, 2, 0, 5, 0));
  NewUnit("auGeometry", top, "Y");
  // A braced list is evaluated from left to right, so the members are created in the order M1, M2,
  // M3.
  std::vector<auGeometry*> members = {NewUnit("auGeometry", group, "M1", Placement(0, 1, 1, 0, 0)),
                                      NewUnit("auGeometry", group, "M2", Placement(30, 0.5f, 0, 1, 2)),
                                      NewUnit("auGeometry", group, "M3")};
  ASSERT_EQ(Shape(top), "X G(M1 M2 M3) Y");
  std::vector<fxMat4> worlds;
  for (auGeometry* m : members) worlds.push_back(World(m));

  SendUngroup(group);
  EXPECT_EQ(Shape(top), "X M1 M2 M3 Y");
  // The group is out of the tree but can still be used here, and the undo below puts it back.
  EXPECT_EQ(group->Ops()->GetUpObj(group), nullptr);
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(NameOf(members[i]));
    ExpectNear(World(members[i]), worlds[i]);
  }
  EXPECT_EQ(history_->undoStack.Count(), 1);

  history_->Undo();
  EXPECT_EQ(Shape(top), "X G(M1 M2 M3) Y");
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(NameOf(members[i]));
    ExpectNear(World(members[i]), worlds[i]);
  }
}

TEST_F(GroupUnitTest, ALockedEmptyOrTopLevelGroupIsLeftAlone) {
  // One tree serves all three cases. Locked has a member and a parent, and Top has children, so
  // neither could be refused for being empty.
  auGeometry* top = NewUnit("auGroup", nullptr, "Top");
  auGeometry* locked = NewUnit("auGroup", top, "Locked");
  NewUnit("auGeometry", locked, "L1");
  locked->GeoOps()->SetEditLevel(locked, geoLocked);
  NewUnit("auGroup", top, "Empty");
  // Empty is reached as Locked's right neighbour. The cast gives the list's elements one type,
  // which the loop needs.
  for (auGeometry* group : {locked, static_cast<auGeometry*>(locked->Ops()->GetRightObj(locked)), top}) {
    SCOPED_TRACE(NameOf(group));
    SendUngroup(group);
    EXPECT_EQ(Shape(top), "Locked(L1) Empty");
    EXPECT_EQ(top->Ops()->GetUpObj(top), nullptr);
    EXPECT_EQ(history_->undoStack.Count(), 0);
  }
}

TEST_F(GroupUnitTest, ANewGroupShowsItsVerticesAndACopyIsEditedAsAWhole) {
  auGeometry* group = NewUnit("auGroup", nullptr, "G");
  EXPECT_EQ(group->GetEditLevel(), geoObjectEdit);
  EXPECT_NE(group->GetObjFlags() & mdOBJ_SHOWVERTS, 0u);
  // Written straight to the field so that the source differs from what the copy must show: the
  // copy starts at geoObjectEdit instead of taking over geoSubEdit.
  group->editLevel = geoSubEdit;
  auto* copy = static_cast<auGeometry*>(group->Ops()->HCopy(group, host_->pool, nullptr, 0));
  ASSERT_NE(copy, nullptr);
  // The copy has no parent and did not come from NewUnit, so it is recorded by hand.
  made_.push_back(copy);
  EXPECT_EQ(copy->GetClass(), group->GetClass());
  EXPECT_EQ(copy->GetEditLevel(), geoObjectEdit);
}

TEST_F(GroupUnitTest, AGroupKeepsItsNonUniformScaleFlagWhenAttachedWhereAGeometryLosesIt) {
  auGeometry* top = NewUnit("auGeometry", nullptr, "Top");
  for (const CHAR* cls : {"auGroup", "auGeometry"}) {
    SCOPED_TRACE(cls);
    auGeometry* unit = NewUnit(cls, top, "Parent");
    auGeometry* partner = NewUnit("auGeometry", top, "Partner");
    NewUnit("auGeometry", unit, "Member");
    unit->SetIKRef(partner);
    Geometry* engine = unit->GetMdGeom();
    engine->SetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE);
    unit->UnitOps()->OnAttach(unit);
    // The flag is expected to survive for auGroup and to be cleared for auGeometry, after the same
    // steps.
    EXPECT_EQ(engine->GetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE) != 0, std::string(cls) == "auGroup");
    EXPECT_EQ(partner->GetIKRef(), unit);
  }
}

TEST_F(GroupUnitTest, AModelRecordOfAGeometryReadsAsAGroupPassingOverTheModelStatements) {
  // The layer name "x;y" holds a semicolon inside quotes and nested braces, so a skip that stopped
  // at the first semicolon would end in mid-statement. Child comes after the skipped statements
  // and is found only if the skip ends in the right place.
  const std::string text =
      "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
      "\tcopyright \"\";\r\n};\r\n"
      "auModel Scene\r\n{\r\n\tClass { \"auModel\", \"Geometry\" } ;\r\n\tProperties { } ;\r\n"
      "\tProperties { } ;\r\n\tBounds { } ;\r\n"
      "\tEditScale 72.0 ;\r\n\tPosNudge 0.5 ;\r\n\tAttNudge 15 ;\r\n"
      "\tLayers { { \"Default\", 1, { 0, \"x;y\" } }, { \"Back\", 0 } } ;\r\n\tCurLayer \"Back\" ;\r\n"
      "auGeometry Child\r\n{\r\n\tClass { \"auGeometry\", \"Geometry\" } ;\r\n\tProperties { } ;\r\n"
      "\tProperties { } ;\r\n};\r\n"
      "};\r\n";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // opened for reading.
  std::ofstream(dir_ / "scene.mdl", std::ios::binary) << text;
  frObjectClass* readers = frObjectClassDesc();
  trText in(host_);
  frObject* read = nullptr;
  INT32 code = 0;
  // Both the normal path and the catch pop the error frame once.
  exTRY {
    in.OpenRead("K:\\scene.mdl");
    if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                      kGeometryFileVersion)) {
      ReadArgs args{&in, host_->pool, nullptr, 0};
      read = readers->Ops()->ReadObjectList(readers, &args);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  ASSERT_EQ(code, 0);
  // A refused file header raises nothing here and leaves read null, so the code alone would not
  // show it.
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  EXPECT_STREQ(read->GetClass()->className.get(), "auGroup");
  // Only the unit's class changes, from auModel to auGroup; the engine object keeps the class
  // named in the record.
  EXPECT_STREQ(static_cast<auObject*>(read)->itsMdObj->GetClass()->className.get(), "Geometry");
  EXPECT_EQ(NameOf(read), "Scene");
  EXPECT_EQ(Shape(read), "Child");
}

}  // namespace
