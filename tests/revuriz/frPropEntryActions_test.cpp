// The property rows' own actions under the driver, on a test object of the
// tests' declarations and on a Camera: the reference menu (read from the open popup, each
// choice one undo step), opening a reference (the viewer, or with Alt its
// name in place), and the editors a field opens by its type (the colour
// chooser, the transform editor of a matrix, the structure editor).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/blObject.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "framework/PropEditAccess.h"
#include "framework/frStructDialog.h"
#include "framework/frTextEditors.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/PopupMenus.h"
#include "support/FileDialogDriver.h"
#include "support/PopupMenuDriver.h"
#include "tests/revuriz/PropEditFixture.h"

namespace {

class PropActionsTest : public PropEditFixture {
 protected:
  void SetUp() override {
    PropEditFixture::SetUp();
    probe = NewProbe();
  }
  INT32& Target() { return Field<INT32>(probe, OffsetOf("PropProbe", "target")); }
  // A user's click on a row's value column (secondary: the right button;
  // alt: Alt held; twice: a double click).
  void ClickRow(frPropEntry* row, bool secondary = false, bool alt = false, bool twice = false) {
    list->EnsureVisible(row);
    PaintList();
    if (alt) platform::InputSetKey(VK_MENU, true);
    if (twice)
      ListDoubleClick(ValuePoint(row));
    else
      ListClick(ValuePoint(row), secondary ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
    if (alt) platform::InputSetKey(VK_MENU, false);
    DrainMessages();
  }
  Object* probe = nullptr;
  spObjRef NewRef(const char* name, const char* cls, UINT32 flags = 0) {
    return Refs()->Ops()->NewRefEx(Refs(), unit, name, cls, flags, nullptr);
  }
  std::string RefName(spObjRef ref) {
    CHAR name[64] = {};
    if (ref) Refs()->Ops()->GetRefName(Refs(), ref, name, sizeof name);
    return name;
  }
  // Opens the reference menu of a row with the secondary button and runs
  // the step while it shows.
  void WithReferenceMenu(frPropEntry* row, std::function<void()> step) {
    platform::WhilePopupMenuOpen(std::move(step));
    ClickRow(row, true);
  }
};

// The menu's texts as the popup shows them, a separator as "-".
std::vector<std::string> Texts(const platform::MenuShown& shown) {
  std::vector<std::string> out;
  for (const auto& item : shown.items) out.push_back(item.separator ? "-" : item.text);
  return out;
}

TEST_F(PropActionsTest, AReferenceFieldWithoutAReferenceHasNoMenu) {
  Show(probe);
  const uint32_t tracks = platform::PopupMenuTracks();
  ClickRow(Row("target"), true);
  EXPECT_EQ(platform::PopupMenuTracks(), tracks);
  EXPECT_EQ(Target(), 0);
  EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(PropActionsTest, TheReferenceMenuShowsItsPositionsAndEachChoiceIsOneStep) {
  const spObjRef first = NewRef("Cube", "Geometry");
  Target() = first;
  Rec(first)->itsURL = AddText("http://example.test/cube.kep");
  Show(probe);

  // The classes the menu must offer: run-time classes derived from Object
  // and from the field's refClass ("Geometry") that are the reference's
  // class, an ancestor or a descendant of it, in registry order; the
  // reference's own is checked.
  std::vector<std::string> expected = {"Clear",
                                       "URL: http://example.test/cube.kep",
                                       "-",
                                       "Load Immediate",
                                       "Page Relative URL",
                                       "-",
                                       "Context-Relative",
                                       "Context First",
                                       "-"};
  spClass* object = ClassNamed("Object");
  spClass* geometry = ClassNamed("Geometry");
  std::vector<spClass*> classes;
  RegisteredClasses(host, &classes);
  for (spClass* c : classes)
    if ((c->flags & spfRuntime) && c->vtbl->IsAEx(c, object) && c->vtbl->IsAEx(c, geometry))
      expected.push_back(c->className.get());
  ASSERT_GT(expected.size(), 10u);

  platform::MenuShown shown;
  WithReferenceMenu(Row("target"), [&] {
    shown = ShownPopup();
    platform::CancelMenu();
  });
  EXPECT_EQ(Texts(shown), expected);
  for (size_t i = 9; i < shown.items.size(); ++i)
    EXPECT_EQ(shown.items[i].checked, shown.items[i].text == "Geometry") << shown.items[i].text;
  EXPECT_FALSE(shown.items.size() > 3 && shown.items[3].checked);
  EXPECT_EQ(Target(), first);
  EXPECT_EQ(UndoSteps(), 0);

  // "Load Immediate" stores a copy with bit 1 toggled, one step.
  WithReferenceMenu(Row("target"), [] { platform::ChooseMenuItem(4); });
  ASSERT_NE(Target(), first);
  EXPECT_EQ(Rec(Target())->itsFlags & orfLoadImmediate, static_cast<UINT32>(orfLoadImmediate));
  EXPECT_EQ(RefName(Target()), "Cube");
  EXPECT_EQ(UndoSteps(), 1);
  // Again: toggled back.
  WithReferenceMenu(Row("target"), [] { platform::ChooseMenuItem(4); });
  EXPECT_EQ(Rec(Target())->itsFlags & orfLoadImmediate, 0u);
  EXPECT_EQ(UndoSteps(), 2);

  // "Clear" stores 0; undone it is back.
  const spObjRef before = Target();
  WithReferenceMenu(Row("target"), [] { platform::ChooseMenuItem(1); });
  EXPECT_EQ(Target(), 0);
  EXPECT_EQ(UndoSteps(), 3);
  history()->Undo();
  EXPECT_EQ(Target(), before);
}

TEST_F(PropActionsTest, TheUrlItemSetsTheAddressThroughTheDialog) {
  Target() = NewRef("Cube", "Geometry");
  Show(probe);
  struct Case {
    INT32 button;
    const char* typed;
    const char* url;
    INT32 steps;
  };
  const Case cases[] = {{2, "ignored", "", 0}, {1, "  http://site.test/a.kep", "http://site.test/a.kep", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QueueFrameworkDialogAnswer({261, c.button, {}, {{3, c.typed}}});
    WithReferenceMenu(Row("target"), [] { platform::ChooseMenuItem(2); });
    EXPECT_EQ(Text(Rec(Target())->itsURL), c.url);
    EXPECT_EQ(UndoSteps(), c.steps);
  }
}

// A reference to an engine object whose unit has a builder item: opening
// the row opens that item's viewer; with Alt held the reference's name is
// edited in place instead.
TEST_F(PropActionsTest, OpeningAReferenceShowsItsViewerOrWithAltEditsItsName) {
  static std::vector<blObject*> viewed;
  static blObject* item;
  viewed.clear();
  item = static_cast<blObject*>(NewObject(blObjectClass(), pool));
  Object* target = static_cast<Object*>(NewObject(ClassNamed("Object"), pool));
  ASSERT_NE(target, nullptr);
  target->SetAuObj(unit);
  PropEditAccess access{};
  access.rootBlObj = [](auObject*) { return item; };
  access.makeViewer = [](blObject* b) { viewed.push_back(b); };
  SetPropEditAccess(&access);
  Target() = Refs()->Ops()->NewHandleRef(Refs(), unit, target);
  Show(probe);

  ClickRow(Row("target"), false, true, true);
  ASSERT_NE(list->labelEdit, nullptr);
  EXPECT_TRUE(viewed.empty());
  list->EndLabelEdit(TRUE);

  ClickRow(Row("target"), false, false, true);
  EXPECT_EQ(list->labelEdit, nullptr);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0], item);
}

TEST_F(PropActionsTest, TheColourChooserStoresTheChosenColourAsAChange) {
  spHandle* camera = NewEngine("Camera");
  UINT8* colour = &Field<UINT8>(camera, OffsetOf("Camera", "wireColor"));
  std::memcpy(colour, "\x10\x20\x30\xff", 4);
  Show(camera);
  std::vector<INT32> updates;
  static std::vector<INT32>* seen;
  seen = &updates;
  frObject::SetUpdateSink([](frObject*, INT32 reason, INT32) { seen->push_back(reason); });
  platform::QueueColorDialogAnswer({false, 0, false, {}});
  ClickRow(Row("wireColor"), false, false, true);
  EXPECT_EQ(std::memcmp(colour, "\x10\x20\x30\xff", 4), 0);
  EXPECT_EQ(UndoSteps(), 0);

  platform::QueueColorDialogAnswer({true, 0x00332211u, false, {}});
  ClickRow(Row("wireColor"), false, false, true);
  ASSERT_FALSE(platform::ColorDialogsShown().empty());
  EXPECT_EQ(platform::ColorDialogsShown().back().start, 0x00302010u);
  EXPECT_EQ(colour[0], 0x11);
  EXPECT_EQ(colour[1], 0x22);
  EXPECT_EQ(colour[2], 0x33);
  EXPECT_EQ(UndoSteps(), 1);
  // The change (3), then the property notice (15) every change sends.
  ASSERT_GE(updates.size(), 2u);
  EXPECT_EQ(updates[0], 3);
  EXPECT_EQ(updates[1], 15);
}

TEST_F(PropActionsTest, TheTransformEditorChangesAMatrixOnlyOnOk) {
  const REAL identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  spHandle* camera = NewEngine("Camera");
  REAL* matrix = &Field<REAL>(camera, OffsetOf("Camera", "relMat"));
  std::memcpy(matrix, identity, sizeof identity);
  Show(camera);
  // Cancel after an edit in the editor's list changes nothing, and leaves
  // nothing in the application's history.
  frDialogAnswer cancel{static_cast<INT32>(kStructDialogId), 2};
  cancel.whileOpen = [](frDialog* d) {
    auto* dialog = static_cast<frStructDialog*>(d);
    ASSERT_NE(dialog->list, nullptr);
    // translateX of the transform copy.
    moPropId id{};
    id.handle = dialog->workingCopy;
    id.offset = 16;
    id.size = 4;
    const REAL moved = 5;
    frObject::UISetProp(dialog->editTarget, &id, &moved, frUpdPropChanged);
  };
  QueueFrameworkDialogAnswer(cancel);
  ClickRow(Row("relMat"), false, false, true);
  EXPECT_EQ(std::memcmp(matrix, identity, sizeof identity), 0);
  EXPECT_EQ(UndoSteps(), 0);

  // OK after the same edit stores the matrix made back from the transform
  // as one step; its undo restores the field.
  frDialogAnswer ok = cancel;
  ok.button = 1;
  QueueFrameworkDialogAnswer(ok);
  ClickRow(Row("relMat"), false, false, true);
  EXPECT_FLOAT_EQ(matrix[9], 5);
  EXPECT_FLOAT_EQ(matrix[0], 1);
  EXPECT_EQ(UndoSteps(), 1);
  history()->Undo();
  EXPECT_EQ(std::memcmp(matrix, identity, sizeof identity), 0);
}

TEST_F(PropActionsTest, TheStructureEditorStoresTheWholeStructureAsOneStep) {
  spHandle* camera = NewEngine("Camera");
  INT32* point = &Field<INT32>(camera, OffsetOf("Camera", "lightModel"));
  point[0] = 3;
  point[1] = 4;
  Show(camera);
  struct Case {
    INT32 button;
    INT32 x, y;
    INT32 steps;
  };
  const Case cases[] = {{2, 3, 4, 0}, {1, 7, 9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    frDialogAnswer answer{static_cast<INT32>(kStructDialogId), c.button};
    answer.whileOpen = [](frDialog* d) {
      auto* dialog = static_cast<frStructDialog*>(d);
      for (INT32 i = 0; i < 2; ++i) {
        moPropId id{};
        id.handle = dialog->workingCopy;
        id.offset = 4 * static_cast<UINT32>(i);
        id.size = 4;
        const INT32 value = i == 0 ? 7 : 9;
        frObject::UISetProp(dialog->editTarget, &id, &value, frUpdPropChanged);
      }
    };
    QueueFrameworkDialogAnswer(answer);
    ClickRow(Row("lightModel"), false, false, true);
    EXPECT_EQ(point[0], c.x);
    EXPECT_EQ(point[1], c.y);
    EXPECT_EQ(UndoSteps(), c.steps);
  }
  history()->Undo();
  EXPECT_EQ(point[0], 3);
  EXPECT_EQ(point[1], 4);
}

// A file-name string field opens "Select a file" at its current text; the
// file chosen there is stored as one step, a cancelled dialog stores nothing.
TEST_F(PropActionsTest, AFileNameFieldIsChosenInTheFileDialog) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "propedit_files";
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "boat.mdl") << "x";
  const std::string folder = platform::EnginePath(root.string().c_str());
  strHandle& file = Field<strHandle>(probe, OffsetOf("PropProbe", "file"));
  file = AddText(folder.c_str());
  Show(probe);
  struct Case {
    bool ok;
    std::string stored;
    INT32 steps;
  };
  const Case cases[] = {{false, folder, 0},
                        {true, platform::EnginePath((root / "boat.mdl").string().c_str()), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok);
    platform::ClearFileDialogs();
    platform::QueueFileDialogAnswer({false, "", [&](HWND d) {
                                       if (c.ok) {
                                         ASSERT_TRUE(FileDialogClickEntry(d, "boat.mdl"));
                                         FileDialogClick(d, IDOK);
                                       } else {
                                         FileDialogClick(d, IDCANCEL);
                                       }
                                     }});
    // Selected by a click on its name, opened by Return.
    ListClick(NamePoint(Row("file")));
    Key(VK_RETURN);
    DrainMessages();
    ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
    EXPECT_EQ(platform::FileDialogsShown()[0].title, "Select a file");
    EXPECT_EQ(Text(file), c.stored);
    EXPECT_EQ(UndoSteps(), c.steps);
  }
  fs::remove_all(root);
}

// Opening a string field (outside a modal dialog) shows its text window;
// opening it again brings the same window back.
TEST_F(PropActionsTest, AStringFieldOpensOneTextWindow) {
  Field<strHandle>(probe, OffsetOf("PropProbe", "note")) = AddText("words");
  Show(probe);
  auto textWindows = [&] {
    std::vector<frTextWindow*> out;
    for (frLink* c = app->GetFrameWindow()->FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagFtxt)) out.push_back(static_cast<frTextWindow*>(c));
    return out;
  };
  for (int i = 0; i < 2; ++i) {
    ListClick(NamePoint(Row("note")));
    Key(VK_RETURN);
    ASSERT_EQ(textWindows().size(), 1u);
  }
  frTextWindow* window = textWindows()[0];
  window->Close();
  DrainMessages();
  // A double click on the value opens the same window, not the inline editor
  // its first click started.
  ClickRow(Row("note"), false, false, true);
  ASSERT_EQ(textWindows().size(), 1u);
  EXPECT_EQ(list->labelEdit, nullptr);
  window = textWindows()[0];
  CHAR title[64] = {};
  window->GetText(title, sizeof title);
  EXPECT_STREQ(title, ".note");  // the test unit has no name
  CHAR text[64] = {};
  window->FindChild(3)->GetText(text, sizeof text);
  EXPECT_STREQ(text, "words");
  window->Close();
}

}  // namespace
