// Dialogs through the driver: the dialog keys by item number, the modal
// loop (nesting, disabling, tasks running on), the edit field's commands,
// notifications and focus rules, a dialog made by the template parser, and
// the window to reactivate ending while a dialog runs.
#include "framework/frDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/taskSvc.h"
#include "framework/frDialogScript.h"
#include "framework/frEdit.h"
#include "framework/frFrameWindow.h"
#include "framework/frMenuItem.h"
#include "framework/frOsButton.h"
#include "framework/frText.h"
#include "framework/frWindowText.h"
#include "platform/win/Clipboard.h"
#include "platform/win/EditControl.h"
#include "platform/win/Input.h"
#include "tests/revuriz/DialogScriptFixture.h"

namespace {

constexpr UINT32 kNameDialog = 4101;  // frDialog_test.krc
// Grey and MenuText take positions counted from 1 and subtract one, because MF_BYPOSITION counts
// from 0: Paste, 7 here, is looked up as item 6.
constexpr INT32 kEditMenuPaste = 7;   // 1-based position of Paste in the Edit menu

// A dialog that records each notification's item number (and what the
// test reads at that moment) before the dialog's own handling.
class TestDialog : public frDialog {
 public:
  using frDialog::frDialog;
  // The event's value holds only a low word, from which FromLowWord finds the sender. The tag is
  // checked before the cast, so a sender that is missing or is no widget is recorded as 0. The
  // hook runs before frDialog::OnItem, which may end the dialog, so it sees the controls as they
  // were when the notice arrived.
  void OnItem(frEvent* event) override {
    frTag* sender = FromLowWord<frTag>(event->value);
    auto* control = sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender) : nullptr;
    items.push_back(control ? control->controlId : 0);
    if (onItem) onItem(control);
    frDialog::OnItem(event);
  }
  // Tests clear this list once the dialog is up, so that notices caused by activating it do not
  // count.
  std::vector<INT32> items;
  // May be empty. It is called with null when the sender is not a widget, so a hook must compare
  // the pointer or check it before using it.
  std::function<void(frWidget*)> onItem;
};

// A command that counts how often it was applied.
class DialogCountingCommand : public UndoCommand {
 public:
  // The counter is borrowed, while the command itself is handed to the undo history. The counter
  // must therefore still exist whenever the history can apply the command.
  explicit DialogCountingCommand(INT32* applied) : applied_(applied) {}
  void Apply() override { ++*applied_; }

 private:
  INT32* applied_;
};

// Asks the native window instead of the framework object. The result is empty when there is no
// platform window and is cut at 255 characters, as the buffer also holds the ending zero.
std::string NativeText(frWindow* w) {
  CHAR text[256] = {};
  if (w && w->platformWindow) GetWindowTextA(w->platformWindow->window, text, sizeof text);
  return text;
}

// EM_GETSEL returns the start in the low word and the end in the high word: all of "hello"
// selected gives 5 << 16, a caret after its first letter 0x10001. The platform window must exist.
UINT32 Selection(frWindow* w) {
  return static_cast<UINT32>(SendMessageA(w->platformWindow->window, EM_GETSEL, 0, 0));
}

// Sends the press and the release. Tests without a modal loop follow it with Pump() before they
// check the outcome.
void PressKey(INT32 key) {
  platform::InjectKey(key, true);
  platform::InjectKey(key, false);
}

// Globals, because the task callback is a plain function. They outlive a test, so the test that
// registers CountTask sets both to 0 first.
INT32 g_taskRuns = 0;
INT32 g_taskRunsInDialog = 0;
BOOL CountTask(void*) {
  ++g_taskRuns;
  if (frDialog::CurrentModal()) ++g_taskRunsInDialog;
  return TRUE;
}

class DialogTest : public DialogScriptFixture {
 protected:
  // Leaves the clipboard empty, since the state of Paste in the Edit menu depends on what an
  // earlier test left there. EmptyClipboard works only between opening and closing.
  void SetUp() override {
    DialogScriptFixture::SetUp();
    OpenClipboard(0);
    EmptyClipboard();
    CloseClipboard();
  }
  // A dialog of the rectangle with controls numbered as given: an edit
  // (with the options), the OK button (enabled or not) and, when asked,
  // a Cancel button.
  struct Built {
    // How the dialog goes away depends on how it was built: modal tests delete it after RunModal,
    // while tests of modeless dialogs call Close() and do not delete it.
    TestDialog* dialog;
    frEdit* edit;
    frOsButton* ok;
    // Null unless Build was asked for a Cancel button.
    frOsButton* cancel;
  };
  // Item numbers are fixed: 1 the edit, 2 OK, 3 Cancel. The scripted answers and the expected
  // notices refer to them. Pressing 2 makes RunModal return 1, and pressing 3 makes it return 0.
  Built Build(BOOL modal, INT32 editOptions, BOOL okEnabled, BOOL withCancel, const CHAR* text = "ab") {
    Built b{};
    b.dialog = new TestDialog(frRect{40, 40, 260, 160}, modal, 0);
    b.edit = new frEdit(b.dialog, frRect{5, 5, 200, 60}, editOptions, text);
    b.edit->controlId = 1;
    b.ok = new frOsButton(b.dialog, frRect{5, 70, 60, 90}, "OK", TRUE);
    b.ok->controlId = 2;
    b.ok->Enable(okEnabled);
    if (withCancel) {
      b.cancel = new frOsButton(b.dialog, frRect{70, 70, 130, 90}, "Cancel", FALSE);
      b.cancel->controlId = 3;
      b.cancel->controlFlags |= kWidgetCancel;
    }
    return b;
  }
  // The history belongs to the host and not to a dialog, so tests that record into it call Clear()
  // first.
  UndoHistory* Undo() const { return AsBuilderHost(host)->undoHistory; }
  // The Edit menu is the second entry of the frame's menu bar, index 1 counted from 0.
  HMENU EditMenu() const { return GetSubMenu(GetMenu(frame), 1); }
  // For a position without an item GetMenuState returns -1, which has every bit set, so such a
  // position also reads as grey.
  BOOL Grey(INT32 position) const {
    return (GetMenuState(EditMenu(), static_cast<UINT32>(position - 1), MF_BYPOSITION) & MF_GRAYED) != 0;
  }
  std::string MenuText(INT32 position) const {
    CHAR text[256] = {};
    GetMenuStringA(EditMenu(), static_cast<UINT32>(position - 1), text, sizeof text, MF_BYPOSITION);
    return text;
  }
};

TEST_F(DialogTest, ReturnAndEscapePressTheFirstOkOrCancelControlWhenEnabled) {
  struct Case {
    const char* what;
    INT32 key;
    BOOL okEnabled, withCancel;
    INT32 button;  // the script's button after the key
    INT32 result;  // the dialog's result
    // Items that told the dialog once it was active: the button, then the
    // focused edit (1) twice, as the dialog ends and as the frame takes
    // the focus from it.
    std::vector<INT32> notices;
  };
  // Where the key should work the script's button is 0, so only the key can end the dialog. Where
  // it should do nothing, the script presses the button with the opposite result. In the last row
  // Escape is ignored and button 2 then gives 1; an Escape taken as Cancel would have given 0.
  const Case cases[] = {
      {"Return with OK enabled ends as OK", VK_RETURN, TRUE, TRUE, 0, 1, {2, 1, 1}},
      {"Return with OK disabled does nothing", VK_RETURN, FALSE, TRUE, 3, 0, {3, 1, 1}},
      {"Escape with a Cancel control ends as Cancel", VK_ESCAPE, TRUE, TRUE, 0, 0, {3, 1, 1}},
      {"Escape without Cancel does nothing", VK_ESCAPE, TRUE, FALSE, 2, 1, {2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the record of the previous case, so that exactly one answered dialog is expected
    // below.
    ClearFrameworkDialogScript();
    Built b = Build(TRUE, 0, c.okEnabled, c.withCancel);
    frDialogAnswer answer{0, c.button};
    answer.whileOpen = [&](frDialog*) {
      b.dialog->items.clear();
      PressKey(c.key);
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(b.dialog->RunModal(nullptr), c.result);
    EXPECT_EQ(b.dialog->items, c.notices);
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    // Holds for the cases with button 0 too, where the key and not the script ended the dialog.
    EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
    delete b.dialog;
    EXPECT_EQ(frDialog::CurrentModal(), nullptr);
  }
}

TEST_F(DialogTest, TabMovesTheFocusByItemNumber) {
  struct Case {
    BOOL shift;
    INT32 focused;  // the item that has the focus after the key
  };
  // The focus starts on item 1. Tab goes on to 2, and Shift+Tab wraps round backwards to the last
  // item, 3.
  const Case cases[] = {{FALSE, 2}, {TRUE, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    Built b = Build(FALSE, 0, TRUE, TRUE);
    b.dialog->Show(TRUE);
    b.dialog->Activate();
    ASSERT_EQ(app->GetFrameWindow()->GetFocusWindow(), b.edit);
    // Shift goes down before Tab and comes up after it, so that both the press and the release of
    // Tab fall within it.
    if (c.shift) platform::InjectKey(VK_SHIFT, true);
    PressKey(VK_TAB);
    if (c.shift) platform::InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(app->GetFrameWindow()->GetFocusWindow(), b.dialog->FindChild(c.focused));
    b.dialog->Close();
  }
}

TEST_F(DialogTest, ReturnInAMultiLineEditInsertsALineBreak) {
  Built b = Build(TRUE, kEditMultiLine, TRUE, TRUE);
  std::string text;
  // The text is read at each notice, while the native edit still exists; the last reading is the
  // one compared after RunModal.
  b.dialog->onItem = [&](frWidget*) { text = NativeText(b.edit); };
  frDialogAnswer answer{0, 3};
  answer.whileOpen = [&](frDialog*) {
    b.dialog->items.clear();
    // Taking the focus selects the whole text, and Return would replace it. The caret is set after
    // "ab" so that the line break is added at the end. OK is enabled here, so a Return that
    // reached the dialog would show as item 2 and result 1.
    SendMessageA(b.edit->platformWindow->window, EM_SETSEL, 2, 2);
    PressKey(VK_RETURN);
  };
  QueueFrameworkDialogAnswer(answer);
  EXPECT_EQ(b.dialog->RunModal(nullptr), 0);
  EXPECT_EQ(b.dialog->items, (std::vector<INT32>{3, 1, 1}));
  EXPECT_EQ(text, "ab\r\n");
  delete b.dialog;
}

TEST_F(DialogTest, ADialogFromADialogDisablesOnlyThatOneAndReactivatesIt) {
  Built outer = Build(TRUE, 0, TRUE, TRUE);
  // These flags start as the opposite of what is expected, so a hook that never ran fails the
  // checks.
  BOOL outerEnabledInside = TRUE, frameEnabledInside = TRUE, innerEnabledInside = FALSE;
  frDialog* currentInside = nullptr;
  BOOL outerEnabledAfter = FALSE, outerActiveAfter = FALSE;
  frDialog* currentAfter = nullptr;
  INT32 innerResult = -1;

  // The outer dialog's hook runs the whole inner dialog, from Build to delete. Only afterwards
  // does button 3 end the outer one.
  frDialogAnswer first{0, 3};
  first.whileOpen = [&](frDialog*) {
    Built inner = Build(TRUE, 0, TRUE, TRUE);
    frDialogAnswer second{0, 3};
    second.whileOpen = [&](frDialog* d) {
      // The framework's own flag and the native window's state are both required, so the two
      // cannot drift apart unnoticed.
      outerEnabledInside = outer.dialog->IsEnabled() && IsWindowEnabled(outer.dialog->platformWindow->window);
      frameEnabledInside = IsWindowEnabled(frame);
      innerEnabledInside = d->IsEnabled() && IsWindowEnabled(d->platformWindow->window);
      currentInside = frDialog::CurrentModal();
    };
    // Both dialogs have id 0, so the second answer is queued only while the first is being carried
    // out, just before the inner dialog runs.
    QueueFrameworkDialogAnswer(second);
    innerResult = inner.dialog->RunModal(nullptr);
    delete inner.dialog;
    // Read once the inner dialog is deleted and before the outer one ends, the only time when the
    // reactivation of the outer dialog can be seen.
    outerEnabledAfter = outer.dialog->IsEnabled() && IsWindowEnabled(outer.dialog->platformWindow->window);
    outerActiveAfter = app->GetFrameWindow()->GetActiveWindow() == outer.dialog;
    currentAfter = frDialog::CurrentModal();
  };
  QueueFrameworkDialogAnswer(first);
  EXPECT_EQ(outer.dialog->RunModal(nullptr), 0);
  EXPECT_EQ(innerResult, 0);
  EXPECT_FALSE(outerEnabledInside);
  EXPECT_FALSE(frameEnabledInside);  // the outer dialog's doing
  EXPECT_TRUE(innerEnabledInside);
  EXPECT_NE(currentInside, outer.dialog);
  EXPECT_TRUE(outerEnabledAfter);
  EXPECT_TRUE(outerActiveAfter);
  EXPECT_EQ(currentAfter, outer.dialog);
  delete outer.dialog;
  EXPECT_TRUE(IsWindowEnabled(frame));
  EXPECT_EQ(frDialog::CurrentModal(), nullptr);
}

TEST_F(DialogTest, TasksKeepRunningDuringRunModal) {
  taskSvc* tasks = host->GetTask();
  ASSERT_NE(tasks, nullptr);
  g_taskRuns = g_taskRunsInDialog = 0;
  const taskHandle task =
      tasks->Ops()->AddUpdateTask(tasks, spCallbackRegistry::Register(&CountTask), 1, 100, 0);
  Built b = Build(TRUE, 0, TRUE, TRUE);
  QueueFrameworkDialogAnswer({0, 3});
  EXPECT_EQ(b.dialog->RunModal(nullptr), 0);
  delete b.dialog;
  tasks->Ops()->RemoveTask(tasks, task);
  // A lower bound, as the exact number depends on how often the modal loop turns. Runs outside a
  // dialog are left out, so they cannot make this pass.
  EXPECT_GE(g_taskRunsInDialog, 2);
}

TEST_F(DialogTest, EditMenuQueriesFollowTheClipboardTheSelectionAndTheHistory) {
  // Edit menu positions: 2 Undo, 5 Cut, 6 Copy, 7 Paste, 8 Clear.
  constexpr INT32 kUndo = 2, kCut = 5, kCopy = 6, kClear = 8;
  // Puts one step into the history, so that Undo can be available although the edit has nothing of
  // its own to undo.
  Undo()->Clear();
  Undo()->SetLimit(-1);
  INT32 applied = 0;
  Undo()->BeginGroup();
  Undo()->Record(UndoCommandPtr(new DialogCountingCommand(&applied)));
  Undo()->EndGroup();
  Built b = Build(FALSE, 0, TRUE, TRUE);
  b.dialog->Show(TRUE);
  b.dialog->Activate();
  ASSERT_EQ(app->GetFrameWindow()->GetFocusWindow(), b.edit);
  // A document window had renamed the item.
  ModifyMenuA(EditMenu(), kEditMenuPaste - 1, MF_BYPOSITION | MF_STRING, 40014, "Paste Keys");
  // The items change only when they are queried. Each change of clipboard, selection or passOn
  // below is therefore followed by another query before Grey is read.
  osWinSvcQueryMenuItems(svc, EditMenu(), FALSE);
  EXPECT_TRUE(Grey(kEditMenuPaste));
  // The field cannot undo: the document's history answers.
  EXPECT_FALSE(Grey(kUndo));
  // Taking the focus selected the text.
  for (INT32 position : {kCut, kCopy, kClear}) EXPECT_FALSE(Grey(position)) << position;
  ASSERT_TRUE(platform::ClipboardPutText(0, "words"));
  // An empty selection after the first letter: nothing to cut, copy or clear, while Paste depends
  // on the clipboard alone.
  SendMessageA(b.edit->platformWindow->window, EM_SETSEL, 1, 1);
  osWinSvcQueryMenuItems(svc, EditMenu(), FALSE);
  EXPECT_FALSE(Grey(kEditMenuPaste));
  // The query also put back the item's own label in place of "Paste Keys".
  EXPECT_EQ(MenuText(kEditMenuPaste), "&Paste\tCtrl+V");
  for (INT32 position : {kCut, kCopy, kClear}) EXPECT_TRUE(Grey(position)) << position;
  // Without pass-on the history is not asked.
  b.edit->passOn = 0;
  osWinSvcQueryMenuItems(svc, EditMenu(), FALSE);
  EXPECT_TRUE(Grey(kUndo));
  b.dialog->Close();
}

TEST_F(DialogTest, StaticTextsTellTheirOwnerOfDoubleClicksAndOfClicksWhenAsked) {
  struct Case {
    INT32 notifyOnClick;
    INT32 type;
    size_t notices;
  };
  // A click is told only when notifyOnClick is set, a double click even without it, and a release
  // not even with it.
  const Case cases[] = {
      {0, frCLICK, 0},
      {1, frCLICK, 1},
      {0, frDOUBLE, 1},
      {1, frUNCLICK, 0},
  };
  Built b = Build(FALSE, 0, TRUE, TRUE);
  auto* text = new frText(b.dialog, frRect{5, 100, 100, 116}, "Label");
  text->controlId = 4;
  EXPECT_EQ(NativeText(text), "Label");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    b.dialog->items.clear();
    text->notifyOnClick = c.notifyOnClick;
    frEvent e{};
    e.type = c.type;
    // The text answers 1 in all four cases, so the return value says nothing about whether the
    // owner was told.
    EXPECT_EQ(svc->Ops()->DeliverEvent(svc, text, &e), 1);
    EXPECT_EQ(b.dialog->items.size(), c.notices);
  }
  // The native text of any window, past the control's own operations.
  frWindowSetWindowText(text, "Other");
  CHAR read[4] = {};
  // The size counts the ending zero: four bytes hold "Oth" and the zero.
  frWindowGetWindowText(text, read, sizeof read);
  EXPECT_STREQ(read, "Oth");
  b.dialog->Close();
}

TEST_F(DialogTest, UndoThatTheEditCannotTakeReachesTheHistoryWithPassOn) {
  struct Case {
    const char* what;
    INT32 passOn;
    BOOL typed;        // the field has a step of its own to undo
    INT32 applied;     // how often the document's command was applied
    std::string text;  // the field's text afterwards
  };
  // The command is applied once before it is recorded, so the count starts at 1. An undo that
  // reaches the history applies it again, giving 2; a count still at 1 means that the history was
  // not asked.
  const Case cases[] = {
      {"pass-on: the document's undo runs", 1, FALSE, 2, "ab"},
      {"no pass-on: swallowed", 0, FALSE, 1, "ab"},
      {"the field undoes its own typing", 1, TRUE, 1, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's command, whose counter was local to that pass of the loop and no
    // longer exists.
    Undo()->Clear();
    Undo()->SetLimit(-1);
    INT32 applied = 0;
    Undo()->BeginGroup();
    auto command = UndoCommandPtr(new DialogCountingCommand(&applied));
    command->Apply();
    Undo()->Record(std::move(command));
    Undo()->EndGroup();

    Built b = Build(FALSE, 0, TRUE, TRUE);
    b.edit->passOn = c.passOn;
    b.dialog->Show(TRUE);
    b.dialog->Activate();
    if (c.typed) {
      // Without this the "c" would replace the selected "ab" instead of making "abc".
      SendMessageA(b.edit->platformWindow->window, EM_SETSEL, 2, 2);
      platform::InjectText("c");
      Pump();
      ASSERT_EQ(NativeText(b.edit), "abc");
    }
    // No Pump() follows, so the checks below rely on the command being carried out within this
    // call.
    osWinSvcPostEvent(svc, frMENU, kCmdUndo, nullptr);
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(NativeText(b.edit), c.text);
    b.dialog->Close();
  }
}

TEST_F(DialogTest, SetTextIsQuietAndTypingTellsTheOwner) {
  Built b = Build(FALSE, 0, TRUE, TRUE);
  // Needed for the quiet half of the test as well: with change notices off, silence after SetText
  // would prove nothing.
  b.edit->notifyOnChange = 1;
  b.dialog->Show(TRUE);
  b.dialog->Activate();
  // Activating again passes the focus through the dialog window, so the
  // edit has reported that editing finished: only what follows counts.
  b.dialog->items.clear();
  b.edit->SetText("quiet");
  EXPECT_EQ(NativeText(b.edit), "quiet");
  EXPECT_TRUE(b.dialog->items.empty());
  PressKey('X');
  Pump();
  EXPECT_EQ(b.dialog->items, std::vector<INT32>{1});
  EXPECT_EQ(b.edit->changeKind, kEditChangeTyped);
  b.dialog->Close();
}

TEST_F(DialogTest, TakingTheFocusSelectsAllButInAReadOnlyEdit) {
  struct Case {
    INT32 options;
    UINT32 selection;  // start | end << 16
  };
  // Five letters selected from 0 give 5 << 16. The read-only edit ends with its caret at 0, which
  // differs from the 0x10001 set beforehand, so no row can pass on a selection left untouched.
  const Case cases[] = {{0, 5u << 16}, {kEditReadOnly, 0}, {kEditMultiLine, 5u << 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Built b = Build(FALSE, c.options, TRUE, TRUE, "hello");
    b.dialog->Show(TRUE);
    SendMessageA(b.edit->platformWindow->window, EM_SETSEL, 1, 1);
    // Moves the focus away first, so that the edit really takes it anew on the next line.
    b.ok->SetFocus();
    b.edit->SetFocus();
    EXPECT_EQ(app->GetFrameWindow()->GetFocusWindow(), b.edit);
    EXPECT_EQ(Selection(b.edit), c.selection);
    b.dialog->Close();
  }
}

TEST_F(DialogTest, EndingTheDialogTellsTheFocusedEditThatEditingFinished) {
  Built b = Build(TRUE, 0, TRUE, TRUE);
  INT32 kindAtNotice = 0;
  // changeKind is copied at the moment of the notice, because it describes the latest change and
  // the dialog is about to end. A later notice from the edit overwrites the copy.
  b.dialog->onItem = [&](frWidget* w) {
    if (w == b.edit) kindAtNotice = b.edit->changeKind;
  };
  frDialogAnswer answer{0, 2};
  answer.whileOpen = [&](frDialog*) { b.dialog->items.clear(); };
  QueueFrameworkDialogAnswer(answer);
  EXPECT_EQ(b.dialog->RunModal(nullptr), 1);
  // OK, then the edit as the dialog ends and again as the frame takes the
  // focus.
  EXPECT_EQ(b.dialog->items, (std::vector<INT32>{2, 1, 1}));
  EXPECT_EQ(kindAtNotice, kEditChangeFinished);
  delete b.dialog;
}

TEST_F(DialogTest, AParsedDefaultButtonWithIdOneEndsTheDialogAsOk) {
  auto* dialog = new frDialog(kNameDialog, TRUE, 0);
  frWindow* edit = dialog->FindChild(2);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsKindOf(kTagEdit));
  // Button 0 makes the script press nothing, so the result 1 can come only from the Return key.
  frDialogAnswer answer{static_cast<INT32>(kNameDialog), 0};
  answer.whileOpen = [](frDialog*) { PressKey(VK_RETURN); };
  QueueFrameworkDialogAnswer(answer);
  EXPECT_EQ(dialog->RunModal(nullptr), 1);
  delete dialog;
}

TEST_F(DialogTest, ADialogWithoutAnAnswerIsCancelledAndReported) {
  auto* dialog = new frDialog(kNameDialog, TRUE, 0);
  // With no answer queued RunModal still returns. Its 0 is the same as for Cancel, so only the
  // record's answered flag tells the two apart.
  EXPECT_EQ(dialog->RunModal(nullptr), 0);
  delete dialog;
  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_EQ(FrameworkDialogsAnswered()[0].dialogId, static_cast<INT32>(kNameDialog));
  EXPECT_FALSE(FrameworkDialogsAnswered()[0].answered);
}

TEST_F(DialogTest, AWindowToReactivateThatEndsDuringTheDialogLeavesTheFrameActive) {
  Built before = Build(FALSE, 0, TRUE, TRUE);
  before.dialog->Show(TRUE);
  before.dialog->Activate();
  ASSERT_EQ(app->GetFrameWindow()->GetActiveWindow(), before.dialog);
  Built modal = Build(TRUE, 0, TRUE, TRUE);
  // Still null after construction although another dialog is active. The hook below finds it set,
  // so it is filled in as RunModal starts.
  ASSERT_EQ(modal.dialog->windowToReactivate, nullptr);
  frDialogAnswer answer{0, 3};
  answer.whileOpen = [&](frDialog* d) {
    EXPECT_EQ(d->windowToReactivate, before.dialog);
    // Ends the very window that the modal dialog would have gone back to, while the dialog still
    // refers to it.
    before.dialog->Close();
  };
  QueueFrameworkDialogAnswer(answer);
  EXPECT_EQ(modal.dialog->RunModal(nullptr), 0);
  // With that window gone the frame window itself becomes the active one.
  EXPECT_EQ(app->GetFrameWindow()->GetActiveWindow(), app->GetFrameWindow());
  delete modal.dialog;
}

}  // namespace
