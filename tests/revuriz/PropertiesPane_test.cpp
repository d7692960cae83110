// The properties pane under the driver: made by its palette factory in the
// test panel, shown for a unit on the "Props" and "Package" tabs, its class
// chooser (locked classes, the current class, another class as one undo
// step that puts a copy of the unit in its place; classes of the wrong
// kinds refused with 4) and Copy of the selected top-level rows as a
// "Properties" text.
#include "revuriz/PropertiesPane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/undo/ChangeClassCommand.h"
#include "builder/blObject.h"
#include "core/files/fiFile.h"
#include "core/objects/Object.h"
#include "frame/auClassOps.h"
#include "framework/frClipboard.h"
#include "framework/frComboBox.h"
#include "framework/frMenuItem.h"
#include "platform/win/Clipboard.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Input.h"
#include "support/TestHost.h"
#include "tests/revuriz/PropEditFixture.h"

namespace {

blObject* g_paneItem = nullptr;

// A window under the frame that hands the application's notices to the
// pane, as the Browser does for its panels.
class PaneNotices : public frWindow {
 public:
  explicit PaneNotices(frLink* parent) : frWindow(parent) {}
  void Notify(void* source, INT32 type, void* data) override {
    if (pane) pane->Notify(source, type, data);
  }
  frView* pane = nullptr;
};

class PropertiesPaneTest : public PropEditFixture {
 protected:
  void SetUp() override {
    PropEditFixture::SetUp();
    // The pane takes the list's place in the panel.
    notices->list = nullptr;
    list->Destroy(1);
    list = nullptr;
    PropertiesPane::Register();
    PaletteWindow* made = CreatePaletteWindow(kTagPrvw, panel, frRect{0, 0, 300, 200}, 0, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(kTagPrvw));
    pane = static_cast<PropertiesPane*>(made);
    list = pane->list;
    forward = new PaneNotices(app->GetFrameWindow());
    forward->pane = pane;
    g_paneItem = nullptr;
    PropEditAccess access{};
    access.builderObjectOf = [](auObject*) { return g_paneItem; };
    SetPropEditAccess(&access);
  }
  void TearDown() override {
    list = nullptr;  // the pane's
    if (forward) forward->Destroy(1);
    forward = nullptr;
    if (pane) pane->Destroy(1);
    pane = nullptr;
    PropEditFixture::TearDown();
  }
  frComboBox* Chooser() { return static_cast<frComboBox*>(pane->FindChild(2)); }
  static HWND NativeOf(frWindow* w) { return w && w->platformWindow ? w->platformWindow->window : 0; }
  bool ChooserShown() { return IsWindowVisible(NativeOf(Chooser())) != 0; }
  std::vector<std::string> ChooserTexts() {
    std::vector<std::string> out;
    for (INT32 i = 0; i < Chooser()->GetCount(); ++i) {
      CHAR text[128] = {};
      Chooser()->GetString(i, text, sizeof text);
      out.push_back(text);
    }
    return out;
  }
  // A click on a row's name in the pane's list (Ctrl held or not).
  void PaneClick(frPropEntry* row, bool control = false) {
    list->EnsureVisible(row);
    PaintList();
    const frPoint content = NamePoint(row);
    const frPoint o = list->GetOrigin();
    const frRect b = list->GetBounds();
    POINT p{b.left + content.x - o.x, b.top + content.y - o.y};
    ClientToScreen(NativeOf(pane), &p);
    if (control) platform::InputSetKey(VK_CONTROL, true);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | (control ? MK_CONTROL : 0));
    DrainMessages();
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, control ? MK_CONTROL : 0);
    DrainMessages();
    if (control) platform::InputSetKey(VK_CONTROL, false);
    platform::AdvanceFakeClock(2000);
  }
  // The user opens the chooser with Alt+Down, moves to the item and closes
  // it with Return.
  void Choose(INT32 index) {
    Chooser()->SetFocus();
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
  // A unit whose engine object is a new object of the class.
  TestFrameUnit* UnitOf(const char* className) {
    TestFrameUnit* u = NewUnit();
    spHandle* engine = NewEngine(className);
    u->itsMdObj = engine;
    if (engine) engine->vtbl->AddRef(engine);  // the unit's own reference, which it releases
    return u;
  }
  INT32 Enabled(INT32 command) {
    frMenuItem item(command);
    frEvent query{0, frMENUINIT, LowWord(&item), 0, 0, 0, {}};
    pane->HandleEvent(&query);
    return item.enabled;
  }
  void Command(INT32 command) {
    frEvent e{0, frMENU, static_cast<UINT32>(command), 0, 0, 0, {}};
    pane->HandleEvent(&e);
  }
  std::string ClipboardProperties() {
    frClipboard* clipboard = app->clipboard;
    fiFile* stream = clipboard->OpenRead(kClipProperties);
    if (!stream) return "(none)";
    std::string text(static_cast<size_t>(stream->vtbl->GetLength(stream)), '\0');
    INT32 done = 0;
    stream->vtbl->Read(stream, text.data(), static_cast<INT32>(text.size()), &done);
    text.resize(static_cast<size_t>(done));
    clipboard->CloseRead(stream);
    return text.c_str();
  }

  PropertiesPane* pane = nullptr;
  PaneNotices* forward = nullptr;
};

TEST_F(PropertiesPaneTest, PackageHidesTheChooserAndListsTheBuilderObject) {
  TestFrameUnit* u = UnitOf("Geometry");
  g_paneItem = static_cast<blObject*>(NewObject(blObjectClass(), pool));
  made.push_back(g_paneItem);
  const frRect chooserRect = Chooser()->GetBounds();

  pane->ShowPanel(u, "Props");
  DrainMessages();
  EXPECT_TRUE(ChooserShown());
  EXPECT_TRUE(Chooser()->IsEnabled());
  EXPECT_EQ(list->shownObject, u->itsMdObj.get());
  EXPECT_EQ(list->GetBounds().top, pane->labelRect.bottom + 5);

  pane->ShowPanel(u, "Package");
  DrainMessages();
  EXPECT_FALSE(ChooserShown());
  EXPECT_EQ(Chooser()->GetBounds().right - Chooser()->GetBounds().left, 0);
  EXPECT_EQ(list->shownObject, g_paneItem);
  EXPECT_EQ(list->GetBounds().top, pane->labelRect.top);
  // "Project" is the same mode; a name the pane does not know keeps it.
  pane->ShowPanel(u, "Project");
  pane->ShowPanel(u, "Other");
  EXPECT_EQ(pane->mode, kPaneModePackage);

  pane->ShowPanel(u, "Props");
  DrainMessages();
  EXPECT_TRUE(ChooserShown());
  EXPECT_EQ(Chooser()->GetBounds().left, chooserRect.left);
  EXPECT_EQ(Chooser()->GetBounds().right, chooserRect.right);
  EXPECT_EQ(list->shownObject, u->itsMdObj.get());
}

TEST_F(PropertiesPaneTest, ALockedClassShowsOnlyItselfDisabled) {
  pane->ShowPanel(UnitOf("Behavior"), "Props");
  EXPECT_EQ(ChooserTexts(), (std::vector<std::string>{"Behavior"}));
  EXPECT_EQ(Chooser()->GetCurSel(), 0);
  EXPECT_FALSE(Chooser()->IsEnabled());
  // Without a unit the chooser is empty and disabled.
  pane->ShowPanel(nullptr, "Props");
  EXPECT_TRUE(ChooserTexts().empty());
  EXPECT_FALSE(Chooser()->IsEnabled());
}

TEST_F(PropertiesPaneTest, ChoosingAnotherClassIsOneStepAndTheCurrentOneNone) {
  // A unit of the unit class with its engine object, under a parent: the
  // class change replaces it by a copy, which only a unit's own table makes
  // with an engine object of its own.
  spClass* geometry = ClassNamed("Geometry");
  auto* unitClass = static_cast<auClass*>(ClassNamed("auObject"));
  auObject* parent = auClassOps::NewUnit(unitClass, nullptr, pool, nullptr);
  ASSERT_NE(parent, nullptr);
  auObject* u = auClassOps::NewUnit(unitClass, parent, pool, geometry);
  ASSERT_NE(u, nullptr);
  spHandle* const engine = u->itsMdObj.get();
  pane->ShowPanel(u, "Props");
  // The built-in base first, then the registered classes derived from it.
  const std::vector<std::string> texts = ChooserTexts();
  ASSERT_GT(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Geometry");
  std::vector<std::string> expected{"Geometry"};
  std::vector<spClass*> classes;
  RegisteredClasses(host, &classes);
  for (size_t i = 1; i < classes.size(); ++i)
    if (classes[i] != geometry && classes[i]->vtbl->IsAEx(classes[i], geometry))
      expected.push_back(classes[i]->className.get());
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(Chooser()->GetCurSel(), 0);

  Choose(0);
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(parent->Ops()->GetDownObj(parent), u);

  INT32 box = -1;
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == "Box") box = static_cast<INT32>(i);
  ASSERT_GT(box, 0);
  Choose(box);
  EXPECT_EQ(UndoSteps(), 1);
  // A copy made for the chosen class stands in the unit's place, with an
  // engine object of its own; the unit out of the tree is as it was.
  auto* copy = static_cast<auObject*>(parent->Ops()->GetDownObj(parent));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, u);
  EXPECT_EQ(copy->GetClass(), u->GetClass());
  ASSERT_NE(copy->itsMdObj.get(), nullptr);
  EXPECT_NE(copy->itsMdObj.get(), engine);
  EXPECT_EQ(copy->itsMdObj->GetClass(), ClassNamed("Box"));
  EXPECT_EQ(u->itsMdObj.get(), engine);
  EXPECT_EQ(engine->GetClass(), geometry);

  history()->Undo();
  DrainMessages();
  EXPECT_EQ(parent->Ops()->GetDownObj(parent), u);
  EXPECT_EQ(u->itsMdObj.get(), engine);
  EXPECT_EQ(engine->GetClass(), geometry);
  pane->ShowPanel(nullptr, "Props");
  history()->Clear();  // the command disposes the copy out of the tree
  parent->Ops()->HDispose(parent);
}

TEST_F(PropertiesPaneTest, AClassChangeOfTheWrongKindsIsRefusedWithError4) {
  auto* unitClass = static_cast<auClass*>(ClassNamed("auObject"));
  auObject* u = auClassOps::NewUnit(unitClass, nullptr, pool, ClassNamed("Geometry"));
  ASSERT_NE(u, nullptr);
  TestFrameUnit* bare = NewUnit();  // a unit without an engine object
  struct Case {
    const char* what;
    auObject* unit;
    spClass* authoringClass;
    spClass* engineClass;
  };
  const Case kCases[] = {
      {"an engine class as the authoring class", u, ClassNamed("Geometry"), ClassNamed("Box")},
      {"a unit class as the engine class", u, unitClass, unitClass},
      {"no authoring class", u, nullptr, ClassNamed("Box")},
      {"no engine class", u, unitClass, nullptr},
      {"no engine object", bare, unitClass, ClassNamed("Box")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedCode([&] { ChangeClassCommand command(c.unit, c.authoringClass, c.engineClass); }),
              exErrInvalidParam);
  }
  EXPECT_EQ(u->itsMdObj->GetClass(), ClassNamed("Geometry"));
  u->Ops()->HDispose(u);
}

TEST_F(PropertiesPaneTest, CopyPutsTheSelectedTopLevelRowsOnTheClipboard) {
  Object* probe = NewProbe();
  Field<INT32>(probe, OffsetOf("PropProbe", "count")) = 42;
  Field<REAL>(probe, OffsetOf("PropProbe", "ratio")) = 0.5f;
  TestFrameUnit* u = NewUnit();
  u->itsMdObj = probe;
  probe->vtbl->AddRef(probe);  // the unit's own reference, which it releases
  pane->ShowPanel(u, "Props");
  PaintList();
  platform::ClipboardReset();
  ASSERT_TRUE(platform::ClipboardPutText(0, "before"));

  // Nothing selected: Copy is disabled and leaves the clipboard; without
  // property values there Paste is not the pane's.
  EXPECT_FALSE(Enabled(kCmdCopy));
  EXPECT_FALSE(Enabled(kCmdPaste));
  Command(kCmdCopy);
  EXPECT_FALSE(app->clipboard->HasFormat(kClipProperties));
  std::string text;
  EXPECT_TRUE(platform::ClipboardGetText(0, &text));
  EXPECT_EQ(text, "before");

  // Two top-level rows selected (a click, then a Ctrl click).
  PaneClick(Row("count"));
  PaneClick(Row("ratio"), true);
  EXPECT_EQ(list->CountSelected(), 2);
  EXPECT_TRUE(Enabled(kCmdCopy));
  EXPECT_FALSE(Enabled(kCmdCut));
  EXPECT_FALSE(Enabled(kCmdClear));
  Command(kCmdCopy);
  // The writer's layout: the statement's name (a new line before it, none
  // at the start of the text) and a blank, "{ ", each row's name on a new
  // line with its value, "} " and ";".
  EXPECT_EQ(ClipboardProperties(), "Properties { \r\ncount 42\r\nratio 0.5} ;");
  EXPECT_TRUE(Enabled(kCmdPaste));
}

}  // namespace
