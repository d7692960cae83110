// Load Constraints on a small rig (Body with the children LeftArm and
// RightLeg): the name match of a loaded tree; a model file that is absent,
// of another kind, cut short or missing leaves only the "From Target"
// settings at work and nothing read behind; "From File" takes the loaded records' channels;
// the dialog through the driver (its caption, its radio columns, Browse...
// and OK) as one undo step that Undo takes back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "framework/frRadioButton.h"
#include "platform/win/CommonDialogs.h"
#include "revuriz/model/LoadConstraintsDialog.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"

namespace {

// A geometry record of the name holding the children's records.
std::string UnitRecord(const std::string& name, const std::string& children = "") {
  return "auGeometry " + name +
         "\r\n{\r\n\tClass { \"auGeometry\", \"Geometry\" } ;\r\n\tProperties { } ;\r\n\tProperties { } ;\r\n"
         "\tBounds { } ;\r\n" +
         children + "};\r\n";
}

std::string Header(const std::string& kind) {
  return "File " + kind +
         "\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n\tcopyright "
         "\"\";\r\n};\r\n";
}

// The loaded rig: Rig with LeftArmBone, Arm and RightLeg below it.
const std::string kRigFile =
    Header("Geometry") +
    UnitRecord("Rig", UnitRecord("LeftArmBone") + UnitRecord("Arm") + UnitRecord("RightLeg"));

class LoadConstraintsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    BuilderHost* builder = AsBuilderHost(host);
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    body = NewUnit(nullptr, "Body", 10, 20, 30);
    arm = NewUnit(body, "LeftArm", 1, 2, 3);
    leg = NewUnit(body, "RightLeg", 4, 5, 6);
    std::ofstream(dir_ / "rig.mdl", std::ios::binary) << kRigFile;
    std::ofstream(dir_ / "other.mdl", std::ios::binary) << Header("Material") + UnitRecord("Rig");
    std::ofstream(dir_ / "cut.mdl", std::ios::binary) << kRigFile.substr(0, kRigFile.find("Arm\r\n") + 12);
  }
  void TearDown() override {
    AsBuilderHost(host)->undoHistory->Clear();
    platform::ClearFileDialogs();
    if (body) body->Ops()->HDispose(body);
    BuilderAppFixture::TearDown();
  }
  auGeometry* NewUnit(frObject* parent, const CHAR* name, REAL x, REAL y, REAL z) {
    spClassTable* classes = AsBuilderHost(host)->GetSpClassTable();
    auto* c = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGeometry"));
    auto* unit = static_cast<auGeometry*>(auClassOps::NewUnit(c, parent, host->pool, nullptr));
    unit->Ops()->SetName(unit, name);
    fxMat4 m = fxIdentityMat4;
    m.mX = x;
    m.mY = y;
    m.mZ = z;
    unit->GeoOps()->SetRelMatrix(unit, &m);
    // Rotation and position locked within wide ranges, in Euler angles.
    geoConstraint c0{};
    c0.dofType = 70;
    c0.lockFlags = 0x3F;
    c0.gridFlags = 0x08;
    for (INT32 k = 0; k < geoComponents; ++k) {
      c0.minRange[k] = -1000.0f;
      c0.maxRange[k] = 1000.0f;
      c0.grids[k] = 1.0f;
    }
    unit->SetConstraints(&c0);
    return unit;
  }
  static geoConstraint ConstraintOf(auGeometry* unit) {
    geoConstraint c{};
    unit->GetConstraints(&c);
    return c;
  }
  static bool Same(const geoConstraint& a, const geoConstraint& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  UINT32 Footprint() const { return host->pool->vtbl->GetFootprint(host->pool); }
  // A dialog that is never shown: Apply alone.
  void ApplyWith(const CHAR* path, const INT32 (&top)[3], const INT32 (&children)[3]) {
    auto* dialog = new LoadConstraintsDialog(kLoadConstraintsDialogId, body);
    std::memcpy(dialog->topSettings, top, sizeof top);
    std::memcpy(dialog->childSettings, children, sizeof children);
    std::snprintf(dialog->path, sizeof dialog->path, "%s", path);
    dialog->Apply();
    delete dialog;
  }

  auGeometry* body = nullptr;
  auGeometry* arm = nullptr;
  auGeometry* leg = nullptr;
};

// The loaded object of the longest common beginning, or of the longest
// common ending (one character short of the shorter name at most),
// the first visited of equal counts; a tie between the two, or neither,
// matches nothing.
TEST_F(LoadConstraintsTest, ANameMatchesTheLoadedNameOfTheLongestCommonPart) {
  frObject* rig = ReadGeometryFile("K:\\rig.mdl");
  ASSERT_NE(rig, nullptr);
  struct Case {
    const char* name;
    const char* match;  // null: none
  };
  const Case cases[] = {
      {"LeftArm", "LeftArmBone"},  // a beginning of 7 over an ending of 2
      {"UpperArm", "Arm"},         // an ending of 2 ("Arm" is 3 long)
      {"Arm", "Arm"},              // a beginning of 3 over an ending of 2
      {"RightLegs", "RightLeg"},   //
      {"Ri", "Rig"},               // the first of equal beginnings
      {"Rm", nullptr},             // a beginning of 1 and an ending of 1
      {"Zed", nullptr},            // nothing in common
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frObject* found = BestNameMatch(rig, c.name);
    CHAR name[kIdentSize] = "";
    if (found) found->Ops()->GetName(found, name);
    EXPECT_STREQ(found ? name : nullptr, c.match);
  }
  rig->Ops()->HDispose(rig);
}

// An empty file field, a file of another kind, one cut short and a missing
// one give no loaded tree: "From File" sets nothing, "From Target" locks
// position and scale of the children at their current values, and nothing
// read stays behind. The changes are one undo step.
TEST_F(LoadConstraintsTest, WithoutAModelFileOnlyFromTargetActs) {
  // The reader's first failure keeps a lasting record of its own; reads
  // after it leave the pool as they found it.
  ApplyWith("K:\\cut.mdl", {0, 0, 0}, {0, 0, 0});
  for (const char* path : {"", "K:\\other.mdl", "K:\\cut.mdl", "K:\\missing.mdl"}) {
    SCOPED_TRACE(path);
    const geoConstraint before[3] = {ConstraintOf(body), ConstraintOf(arm), ConstraintOf(leg)};
    const UINT32 footprint = Footprint();
    ApplyWith(path, {1, 1, 1}, {kConstraintFromTarget, kConstraintFromFile, kConstraintFromTarget});
    EXPECT_EQ(Footprint(), footprint);
    EXPECT_TRUE(Same(ConstraintOf(body), before[0]));
    const geoConstraint a = ConstraintOf(arm);
    EXPECT_EQ(a.dofType, 70);
    EXPECT_EQ(a.lockFlags, 0x7F);
    EXPECT_EQ(a.gridFlags, 0x08);
    const REAL expected[7] = {0, 0, 0, 1, 2, 3, 1};
    for (INT32 k = 3; k < 7; ++k) {
      EXPECT_FLOAT_EQ(a.minRange[k], expected[k]) << k;
      EXPECT_FLOAT_EQ(a.maxRange[k], expected[k]) << k;
    }
    EXPECT_EQ(a.maxRange[0], 1000.0f);  // rotation untouched
    EXPECT_FLOAT_EQ(ConstraintOf(leg).minRange[5], 6.0f);
    EXPECT_EQ(UndoSteps(), 1);
    AsBuilderHost(host)->undoHistory->Undo();
    EXPECT_TRUE(Same(ConstraintOf(arm), before[1]));
    EXPECT_TRUE(Same(ConstraintOf(leg), before[2]));
    AsBuilderHost(host)->undoHistory->Clear();
  }
}

// "From File" with a loaded tree takes a channel's flag bits (and the
// rotation's form) from the source's record, here a record with nothing
// locked: the target's position and the children's rotation come free,
// their scale bits stay; "No change" everywhere records nothing.
TEST_F(LoadConstraintsTest, FromFileTakesTheSourcesChannels) {
  const UINT32 footprint = Footprint();
  ApplyWith("K:\\rig.mdl", {kConstraintFromFile, 0, 0}, {0, kConstraintFromFile, 0});
  EXPECT_EQ(Footprint(), footprint);
  EXPECT_EQ(ConstraintOf(body).lockFlags, 0x07);
  EXPECT_EQ(ConstraintOf(body).gridFlags, 0x00);
  EXPECT_EQ(ConstraintOf(body).dofType, 70);
  for (auGeometry* child : {arm, leg}) {
    EXPECT_EQ(ConstraintOf(child).lockFlags, 0x38);
    EXPECT_EQ(ConstraintOf(child).dofType, 134);
  }
  EXPECT_EQ(UndoSteps(), 1);

  AsBuilderHost(host)->undoHistory->Clear();
  const geoConstraint before = ConstraintOf(arm);
  ApplyWith("K:\\rig.mdl", {0, 0, 0}, {0, 0, 0});
  EXPECT_TRUE(Same(ConstraintOf(arm), before));
  EXPECT_EQ(UndoSteps(), 0);
}

// The dialog as a user works it: captioned with the target's name, each
// radio column showing its setting and a click's choice; Browse...
// answered with the model file, OK: the file field holds the chosen path,
// and the target's position is locked where it is.
TEST_F(LoadConstraintsTest, TheDialogAppliesWhatItsColumnsSayOnOk) {
  auto* dialog = new LoadConstraintsDialog(kLoadConstraintsDialogId, body);
  CHAR caption[128] = {};
  dialog->GetText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Load Constraints for Body");
  auto radio = [&](INT32 item) { return static_cast<frRadioButton*>(dialog->FindChild(item))->GetValue(); };
  // Top level: all "No change"; children: Pos "From Target", Rot "From
  // File", Scale "From Target".
  const INT32 shown[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0};
  for (INT32 i = 0; i < 18; ++i) EXPECT_EQ(radio(kConstraintsFirstRadioItem + i), shown[i]) << i;

  // "From Target" of the top level's Pos clicked: the column shows it.
  auto* fromTarget = static_cast<frRadioButton*>(dialog->FindChild(kConstraintsFirstRadioItem + 1));
  fromTarget->SetValue(1);
  frEvent click{};
  click.type = frNOTIFY;
  click.value = LowWord(fromTarget);
  dialog->OnItem(&click);
  EXPECT_EQ(dialog->topSettings[kConstraintPos], kConstraintFromTarget);
  for (INT32 row = 0; row < 3; ++row) EXPECT_EQ(radio(kConstraintsFirstRadioItem + row), row == 1 ? 1 : 0);

  platform::QueueFileDialogAnswer({true, "K:\\rig.mdl"});
  frDialogAnswer answer{kLoadConstraintsDialogId, 1};
  answer.clicks = {kConstraintsBrowseItem};
  answer.whileOpen = [](frDialog* d) {
    EXPECT_TRUE(SaveDialogPicture(d->platformWindow->window, "revuriz", "load-constraints-dialog"));
  };
  QueueFrameworkDialogAnswer(answer);
  EXPECT_EQ(dialog->RunModal(nullptr), 1);
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Choose a model file");
  EXPECT_STREQ(dialog->path, "K:\\rig.mdl");
  delete dialog;
  const geoConstraint b = ConstraintOf(body);
  EXPECT_EQ(b.lockFlags, 0x3F);
  EXPECT_FLOAT_EQ(b.minRange[3], 10.0f);
  EXPECT_FLOAT_EQ(b.maxRange[5], 30.0f);
  EXPECT_EQ(UndoSteps(), 1);
}

}  // namespace
