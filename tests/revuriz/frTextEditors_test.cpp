// The text editors of the property editor under the driver: a string
// field's text window (one per field, reloaded when the field changes
// elsewhere but not by its own Apply, closed when its object goes) and the
// modal text dialog (OK one undo step, Cancel nothing).
#include "framework/frTextEditors.h"

#include <gtest/gtest.h>

#include "framework/frEdit.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/EditControl.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "tests/revuriz/PropEditFixture.h"

namespace {

class TextEditorsTest : public PropEditFixture {
 protected:
  // The text windows open inside the frame, with no floating panel over them.
  void SetUp() override {
    PropEditFixture::SetUp();
    notices->list = nullptr;
    list->Destroy(1);
    list = nullptr;
    panel->Destroy(1);
    panel = nullptr;
    probe = NewProbe();
  }
  UINT32 Offset(const char* field) { return OffsetOf("PropProbe", field); }
  strHandle& Note() { return Field<strHandle>(probe, Offset("note")); }
  UINT8* Label() { return &Field<UINT8>(probe, Offset("label")); }
  moPropId NoteId() {
    moPropId id{};
    id.handle = probe;
    id.offset = Offset("note");
    id.size = sizeof(strHandle);
    id.type = moptString;
    return id;
  }
  Object* probe = nullptr;
  std::vector<frTextWindow*> TextWindows() {
    std::vector<frTextWindow*> out;
    for (frLink* c = app->GetFrameWindow()->FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagFtxt)) out.push_back(static_cast<frTextWindow*>(c));
    return out;
  }
  static frEdit* EditOf(frWindow* w) { return static_cast<frEdit*>(w->FindChild(3)); }
  static std::string TextOf(frWindow* w) {
    CHAR text[256] = {};
    if (frWindow* edit = w ? w->FindChild(3) : nullptr) edit->GetText(text, sizeof text);
    return text;
  }
  // A user's click in the middle of the window.
  void ClickOn(frWindow* w) {
    const frRect r = w->GetScreenRect();
    const INT32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    DrainMessages();
    platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
    DrainMessages();
    platform::AdvanceFakeClock(2000);
  }
  // Types the text at the end of the window's edit.
  void TypeInto(frWindow* w, const char* text) {
    frEdit* edit = EditOf(w);
    edit->SetFocus();
    SendMessageA(NativeOf(edit), EM_SETSEL, 0x7fff, 0x7fff);
    platform::InjectText(text);
    DrainMessages();
  }
  LRESULT Selection(frWindow* w) { return SendMessageA(NativeOf(EditOf(w)), EM_GETSEL, 0, 0); }
  static HWND NativeOf(frWindow* w) {
    osPlatformWindow* record = w->platformWindow;
    return record ? record->window : 0;
  }
};

TEST_F(TextEditorsTest, AStringFieldHasOneTextWindowThatFollowsItsField) {
  Note() = AddText("first");
  const moPropId id = NoteId();
  frTextWindow* window = OpenTextWindow(unit, &id, "Unit.note");
  ASSERT_NE(window, nullptr);
  DrainMessages();
  EXPECT_EQ(TextOf(window), "first");
  CHAR caption[64] = {};
  window->GetText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Unit.note");
  // Opening the same field again shows the same window.
  EXPECT_EQ(OpenTextWindow(unit, &id, "Unit.note"), window);
  EXPECT_EQ(TextWindows().size(), 1u);

  // Its own Apply stores the text as one step and does not load it again
  // (the caret stays where the typing left it).
  TypeInto(window, " second");
  const LRESULT typedSelection = Selection(window);
  ClickOn(window->FindChild(1));
  EXPECT_EQ(Text(Note()), "first second");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Selection(window), typedSelection);
  EXPECT_TRUE(window->IsKindOf(kTagFtxt));

  // An undo from elsewhere changes the field: the window shows it.
  history()->Undo();
  DrainMessages();
  EXPECT_EQ(Text(Note()), "first");
  EXPECT_EQ(TextOf(window), "first");

  // Apply && Close stores and closes.
  TypeInto(window, "!");
  ClickOn(window->FindChild(2));
  EXPECT_EQ(Text(Note()), "first!");
  EXPECT_TRUE(TextWindows().empty());
}

TEST_F(TextEditorsTest, TheTextWindowClosesWhenItsObjectGoes) {
  const moPropId id = NoteId();
  struct Case {
    INT32 update;
    bool fromUnit;  // else from an unrelated object
    bool closes;
  };
  const Case cases[] = {{2, true, true}, {12, true, true}, {2, false, false}, {31, false, true}};
  TestFrameUnit* other = NewUnit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    OpenTextWindow(unit, &id, "Unit.note");
    DrainMessages();
    ASSERT_EQ(TextWindows().size(), 1u);
    frObject::SendUpdate(c.fromUnit ? unit : other, c.update, 0);
    DrainMessages();
    EXPECT_EQ(TextWindows().empty(), c.closes);
    for (frTextWindow* w : TextWindows()) w->Close();
  }
}

TEST_F(TextEditorsTest, TheTextDialogStoresOnOkAndNothingOnCancel) {
  Note() = AddText("old");
  const moPropId id = NoteId();
  moPropId labelId{};
  labelId.handle = probe;
  labelId.offset = Offset("label");
  labelId.size = 8;
  labelId.type = moptSimple;
  std::memcpy(Label(), "label", 6);
  struct Case {
    const moPropId* id;
    INT32 button;
    const char* typed;
    const char* note;
    const char* label;
    INT32 steps;
  };
  const Case cases[] = {
      {&id, 2, "changed", "old", "label", 0},
      {&id, 1, "changed", "changed", "label", 1},
      // A character array keeps at most its size - 1 characters.
      {&labelId, 1, "a longer label", "changed", "a longe", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    frTextDialog* dialog = new frTextDialog(unit, c.id, "Unit.field");
    QueueFrameworkDialogAnswer({kTextDialogId, c.button, {}, {{3, c.typed}}});
    EXPECT_EQ(dialog->RunModal(nullptr), c.button == 1 ? 1 : 0);
    delete dialog;
    EXPECT_EQ(Text(Note()), c.note);
    EXPECT_STREQ(reinterpret_cast<const char*>(Label()), c.label);
    EXPECT_EQ(UndoSteps(), c.steps);
  }
}

}  // namespace
