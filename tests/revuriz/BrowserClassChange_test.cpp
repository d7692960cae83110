// A unit read from a geometry file, made the current object, shown in the
// Browser's properties pane; the user picks another class in the pane's
// chooser (one undo step, the Browser following the replacement) and
// Ctrl+Z brings the first unit back into its place; a unit disposed leaves
// the Browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "framework/frComboBox.h"
#include "framework/frPropList.h"
#include "platform/win/Input.h"
#include "revuriz/PropertiesPane.h"
#include "revuriz/project/ObjectBrowser.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

class BrowserClassChangeTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    if (!builder->typeModel) builder->Ops()->LoadScriptTypes(builder, host->pool);
    builder->undoHistory->Clear();
    platform::SetDriveFolder('T', (std::string(KEMRA_TEST_DATA) + "/frame").c_str());
  }
  void TearDown() override {
    platform::SetDriveFolder('T', nullptr);
    if (top) top->Ops()->HDispose(top);
    BuilderAppFixture::TearDown();
  }

  // The records of the geometry file under no parent; the first one read.
  frObject* ReadModel(const CHAR* path) {
    frObjectClass* readers = frObjectClassDesc();
    frObject* first = nullptr;
    trText in(host);
    exTRY {
      in.OpenRead(path);
      if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                        kGeometryFileVersion)) {
        ReadArgs args{&in, host->pool, nullptr, 0};
        first = readers->Ops()->ReadObjectList(readers, &args);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      ADD_FAILURE() << "reading " << path << " raised " << exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    return first;
  }

  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  static const CHAR* EngineClassOf(frObject* unit) {
    spHandle* engine = static_cast<auObject*>(unit)->itsMdObj;
    return engine ? engine->GetClass()->className.get() : "-";
  }
  frComboBox* Chooser(PropertiesPane* pane) { return static_cast<frComboBox*>(pane->FindChild(2)); }
  INT32 ChooserIndex(PropertiesPane* pane, const std::string& text) {
    for (INT32 i = 0; i < Chooser(pane)->GetCount(); ++i) {
      CHAR item[128] = {};
      Chooser(pane)->GetString(i, item, sizeof item);
      if (text == item) return i;
    }
    return -1;
  }
  // The user opens the chooser with Alt+Down, moves to the item and closes
  // it with Return.
  void Choose(PropertiesPane* pane, INT32 index) {
    Chooser(pane)->SetFocus();
    platform::InjectKey(VK_DOWN, true, true);
    platform::InjectKey(VK_DOWN, false, true);
    DrainMessages();
    platform::InjectKey(VK_HOME, true);
    platform::InjectKey(VK_HOME, false);
    for (INT32 i = 0; i < index; ++i) {
      platform::InjectKey(VK_DOWN, true);
      platform::InjectKey(VK_DOWN, false);
    }
    platform::InjectKey(VK_RETURN, true);
    platform::InjectKey(VK_RETURN, false);
    DrainMessages();
  }
  // Ctrl+Z through the application's loop (its accelerator's Undo), the
  // Control key held while the loop takes the key.
  void CtrlZ() {
    platform::InjectKey(VK_CONTROL, true);
    platform::InjectKey('Z', true);
    app->PumpOnce();
    platform::InjectKey('Z', false);
    platform::InjectKey(VK_CONTROL, false);
    app->PumpOnce();
  }

  INT32 UndoSteps() const {
    INT32 n = 0;
    for (frSlistNode* g = builder->undoHistory->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  BuilderHost* builder = nullptr;
  frObject* top = nullptr;
};

TEST_F(BrowserClassChangeTest, AnotherClassFromThePaneIsOneStepAndCtrlZBringsTheUnitBack) {
  top = ReadModel("T:\\ClassChange.mdl");
  ASSERT_NE(top, nullptr);
  frObject* cube = top->Ops()->GetDownObj(top);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(NameOf(cube), "Cube");
  ASSERT_STREQ(EngineClassOf(cube), "Geometry");
  spHandle* const cubeEngine = static_cast<auObject*>(cube)->itsMdObj;

  // The current object, shown on the Browser's "Props" tab.
  auto* browser = static_cast<ObjectBrowser*>(app->ShowInBrowser(cube, 0));
  ASSERT_NE(browser, nullptr);
  DrainMessages();
  PropertiesPane* pane = browser->pane;
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->unit, cube);
  EXPECT_EQ(pane->list->shownObject, cubeEngine);
  ASSERT_TRUE(Chooser(pane)->IsEnabled());
  EXPECT_EQ(Chooser(pane)->GetCurSel(), ChooserIndex(pane, "Geometry"));

  const INT32 box = ChooserIndex(pane, "Box");
  ASSERT_GT(box, 0);
  Choose(pane, box);
  EXPECT_EQ(UndoSteps(), 1);
  // A copy of other classes stands in the unit's place; the Browser and its
  // pane show it.
  frObject* copy = top->Ops()->GetDownObj(top);
  ASSERT_NE(copy, cube);
  EXPECT_STREQ(EngineClassOf(copy), "Box");
  EXPECT_EQ(NameOf(copy), "Cube");
  EXPECT_EQ(copy->Ops()->GetUpObj(copy), top);
  EXPECT_EQ(browser->target, copy);
  EXPECT_EQ(pane->unit, copy);
  EXPECT_EQ(pane->list->shownObject, static_cast<auObject*>(copy)->itsMdObj.get());
  EXPECT_EQ(Chooser(pane)->GetCurSel(), ChooserIndex(pane, "Box"));
  // The unit out of the tree is as it was.
  EXPECT_STREQ(EngineClassOf(cube), "Geometry");
  EXPECT_EQ(static_cast<auObject*>(cube)->itsMdObj.get(), cubeEngine);

  CtrlZ();
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(top->Ops()->GetDownObj(top), cube);
  EXPECT_EQ(cube->Ops()->GetUpObj(cube), top);
  EXPECT_STREQ(EngineClassOf(cube), "Geometry");
  EXPECT_EQ(NameOf(cube), "Cube");
  EXPECT_EQ(browser->target, cube);
  EXPECT_EQ(pane->unit, cube);
  EXPECT_EQ(pane->list->shownObject, cubeEngine);
  EXPECT_EQ(Chooser(pane)->GetCurSel(), ChooserIndex(pane, "Geometry"));

  // A unit disposed is shown no longer.
  top->Ops()->HDispose(top);
  top = nullptr;
  EXPECT_EQ(browser->target, nullptr);
  EXPECT_EQ(pane->unit, nullptr);
  EXPECT_FALSE(Chooser(pane)->IsEnabled());
}

}  // namespace
