// A unit read from a geometry file, made the current object, shown in the
// Browser's properties pane; the user picks another class in the pane's
// chooser (one undo step, the Browser following the replacement) and
// Ctrl+Z brings the first unit back into its place; a unit disposed leaves
// the Browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "framework/frComboBox.h"
#include "framework/frPropList.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTree.h"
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
    // No project is open and no script type loaded, as in the tool before
    // the user opens one: the pane finds the type model itself.
    builder->undoHistory->Clear();
    platform::SetDriveFolder('T', (std::string(KEMRA_TEST_DATA) + "/frame").c_str());
  }
  void TearDown() override {
    platform::SetDriveFolder('T', nullptr);
    if (top) top->Ops()->HDispose(top);
    BuilderAppFixture::TearDown();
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

  BuilderHost* builder = nullptr;
  frObject* top = nullptr;
};

// The Browser's pixels as the screen shows them (its top-level window's,
// which also hold every child that lies inside it): a point on the screen
// is dark (text), white (a field or the list) or neither.
class ShownPixels {
 public:
  explicit ShownPixels(HWND window) {
    platform::WindowFramePixels(window, &view_);
    GetWindowRect(window, &frame_);
  }
  bool Has(const RECT& r) const {
    return view_.bits && r.left >= frame_.left && r.top >= frame_.top &&
           r.right <= frame_.left + view_.width && r.bottom <= frame_.top + view_.height;
  }
  UINT32 At(INT32 x, INT32 y) const {
    const UINT8* p = view_.bits + (y - frame_.top) * view_.rowBytes + (x - frame_.left) * 4;
    return static_cast<UINT32>(p[2]) << 16 | static_cast<UINT32>(p[1]) << 8 | p[0];
  }
  bool Dark(INT32 x, INT32 y) const {
    const UINT32 c = At(x, y);
    return (c >> 16 & 0xFF) < 96 && (c >> 8 & 0xFF) < 96 && (c & 0xFF) < 96;
  }
  bool White(INT32 x, INT32 y) const { return At(x, y) == 0xFFFFFF; }

 private:
  platform::WindowPixelsView view_{};
  RECT frame_{};
};

// What the user sees of a unit read from a file, shown on the Props tab
// before any project was opened: the Browser's pixels hold the chooser,
// its field showing the unit's class name, and the list's rows of the
// unit's fields, each with its name drawn.
TEST_F(BrowserClassChangeTest, TheBrowserDrawsTheChooserWithTheClassAndTheUnitsRows) {
  top = ReadGeometryFile("T:\\ClassChange.mdl");
  ASSERT_NE(top, nullptr);
  frObject* cube = top->Ops()->GetDownObj(top);
  ASSERT_NE(cube, nullptr);
  auto* browser = static_cast<ObjectBrowser*>(app->ShowInBrowser(cube, 0));
  ASSERT_NE(browser, nullptr);
  DrainMessages();
  PropertiesPane* pane = browser->pane;
  ASSERT_NE(pane, nullptr);
  const ShownPixels shown(browser->platformWindow->window);

  // The chooser lies inside the Browser; its field, left of the button, is
  // white and holds the class name: dark pixels as wide as "Geometry" in
  // the chooser's font.
  const HWND chooser = Chooser(pane)->NativeWindow();
  CHAR text[64] = {};
  GetWindowTextA(chooser, text, sizeof text);
  EXPECT_STREQ(text, "Geometry");
  RECT box{};
  GetWindowRect(chooser, &box);
  ASSERT_TRUE(shown.Has(box)) << box.left << ", " << box.top << ", " << box.right << ", " << box.bottom;
  const INT32 fieldRight = box.right - GetSystemMetrics(SM_CXVSCROLL) - 2;
  INT32 white = 0, inkLeft = box.right, inkRight = box.left;
  for (INT32 y = box.top + 2; y < box.bottom - 2; ++y)
    for (INT32 x = box.left + 2; x < fieldRight; ++x) {
      white += shown.White(x, y) ? 1 : 0;
      if (shown.Dark(x, y)) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x + 1);
      }
    }
  EXPECT_GT(white, (fieldRight - box.left - 4) * (box.bottom - box.top - 4) / 2);
  HDC dc = GetDC(chooser);
  SelectObject(dc, static_cast<HGDIOBJ>(SendMessageA(chooser, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32A(dc, "Geometry", 8, &extent);
  ReleaseDC(chooser, dc);
  EXPECT_NEAR(inkRight - inkLeft, extent.cx, 3);

  // The list holds the unit's fields, the engine object's name first with
  // the unit's name as its value; every row the list has room for shows
  // its name (dark pixels in the name column, one run per row).
  frTreeIterator it = frTreeIteratorAtRoot(pane->list, kIterAll);
  frTreeEntry* row = it.Next();
  while (row && (!row->IsKindOf(kTagFrpe) || !static_cast<frPropEntry*>(row)->GetValueType()))
    row = it.Next();
  ASSERT_NE(row, nullptr);
  CHAR name[kPropTextBytes] = {};
  static_cast<frPropEntry*>(row)->GetDisplayName(name);
  EXPECT_STREQ(name, "hName");
  EXPECT_STREQ(static_cast<frPropEntry*>(row)->FormatValue(FALSE), "Cube");
  const frRect list = pane->list->GetScreenRect();
  ASSERT_TRUE(shown.Has(RECT{list.left, list.top, list.right, list.bottom}));
  ASSERT_GT(pane->list->rowHeight, 0);
  INT32 textLines = 0;
  BOOL inText = FALSE;
  for (INT32 y = list.top; y < list.bottom; ++y) {
    BOOL ink = FALSE;
    for (INT32 x = list.left; x < (list.left + list.right) / 2 && !ink; ++x) ink = shown.Dark(x, y);
    if (ink && !inText) ++textLines;
    inText = ink;
  }
  EXPECT_GE(textLines, (list.bottom - list.top) / pane->list->rowHeight - 1);
}

TEST_F(BrowserClassChangeTest, AnotherClassFromThePaneIsOneStepAndCtrlZBringsTheUnitBack) {
  top = ReadGeometryFile("T:\\ClassChange.mdl");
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
