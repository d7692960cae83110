// The application base: errors reported once per code by the loop cycle,
// the undo group of a failed cycle discarded, Exit after the cycle, the
// application-wide commands and their enable queries, broadcasts with
// windows leaving, the menu items' key texts, the allocation-failure
// handler and the captured error's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/objects/uArray.h"
#include "framework/frFrameWindow.h"
#include "framework/frMenuItem.h"
#include "tests/revuriz/RecordingWindow.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

constexpr UINT32 kTagTest = MakeTag("tWin");
constexpr UINT32 kTagOther = MakeTag("oWin");
constexpr UINT16 kKeyF4 = 0x73;  // kKeyF4

// A window under the frame that runs a handler for each event it gets
// before the window's own handling, and records the notices it is told.
class TestWindow : public RecordingWindow {
 public:
  TestWindow(frLink* parent, UINT32 tag) : RecordingWindow(parent, frRect{0, 0, 10, 10}, tag) {}
  INT32 HandleEvent(frEvent* event) override {
    // A nonzero answer from the handler ends the event here; zero lets it go on to frWindow's own
    // handling.
    if (onEvent) {
      const INT32 r = onEvent(event);
      if (r) return r;
    }
    return frWindow::HandleEvent(event);
  }
  void Notify(void* source, INT32 type, void* data) override {
    notices.push_back(type);
    if (onNotify) onNotify(source, type, data);
  }
  std::function<INT32(frEvent*)> onEvent;
  std::function<void(void*, INT32, void*)> onNotify;
  std::vector<INT32> notices;
};

// A command that counts how often it was applied.
class CountingCommand : public UndoCommand {
 public:
  explicit CountingCommand(INT32* applied) : applied_(applied) {}
  // The history calls this for an undo and for a redo alike, so the count only rises and can't
  // tell the two directions apart.
  void Apply() override { ++*applied_; }

 private:
  // Points at a counter of the test and isn't owned; the counter must live as long as the history
  // may still apply the command.
  INT32* applied_;
};

class AppBase : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    app->pumpWait = FALSE;
    // Borrowed from the host, which the base fixture's SetUp must have made first.
    undo = AsBuilderHost(host)->undoHistory;
    undo->SetLimit(-1);
    // The list of shown boxes lives outside the fixture, so it is emptied before and after each
    // test to keep one test's texts out of the next one's count.
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    platform::ClearMessageBoxes();
    RevurizFixture::TearDown();
  }
  // One recorded edit applied once.
  void Edit(INT32* applied) {
    undo->BeginGroup();
    auto command = UndoCommandPtr(new CountingCommand(applied));
    // Record only stores a command and doesn't apply it, so the edit is applied here by hand;
    // after one Edit the counter stands at 1.
    command->Apply();
    undo->Record(std::move(command));
    undo->EndGroup();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const platform::MessageBoxShown& b : platform::MessageBoxesShown()) out.push_back(b.text);
    return out;
  }
  // The Edit menu is the second entry of the menu bar, at the zero-based position 1.
  HMENU EditMenu() const { return GetSubMenu(GetMenu(frame), 1); }
  // Sends the enable query for one item and returns the application's answer. Positions count from
  // 1, as frMenuItem takes them, while the menu functions count from 0, hence the position - 1
  // here and in Grey and Text. The item is greyed first, so if it is enabled afterwards the query
  // did it.
  INT32 Query(HMENU menu, INT32 position) {
    EnableMenuItem(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION | MF_GRAYED);
    frMenuItem item(menu, position);
    frEvent e{};
    e.type = frMENUINIT;
    // The event carries no more than the item's low word, so the item has to stay alive on the
    // stack until HandleEvent returns.
    e.value = LowWord(&item);
    return app->HandleEvent(&e);
  }
  BOOL Grey(HMENU menu, INT32 position) const {
    // GetMenuState answers -1 for a position that doesn't exist, which has the grey bit set, so a
    // missing item reads as grey.
    return (GetMenuState(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION) & MF_GRAYED) != 0;
  }
  std::string Text(HMENU menu, INT32 position) const {
    // Zeroed first, so an item whose text can't be read gives an empty string.
    CHAR text[512] = {};
    GetMenuStringA(menu, static_cast<UINT32>(position - 1), text, sizeof text, MF_BYPOSITION);
    return text;
  }

  UndoHistory* undo = nullptr;
};

TEST_F(AppBase, EachErrorCodeIsReportedOnceUntilAnotherComes) {
  struct Case {
    std::vector<INT32> codes;  // the error each cycle raises, 0 for none
    size_t boxes;
  };
  // A repeated code is shown once, and a cycle without an error doesn't make the loop forget the
  // last code: not found, none, not found gives 1 box. A different code in between does: not
  // found, build failed, not found gives 3.
  const Case cases[] = {
      {{exErrFileNotFound, exErrFileNotFound}, 1},
      {{exErrFileNotFound, exErrBuildFailed, exErrFileNotFound}, 3},
      {{exErrFileNotFound, exErrNone, exErrFileNotFound}, 1},
      {{exErrNone, exErrNone}, 0},
  };
  for (const Case& c : cases) {
    platform::ClearMessageBoxes();
    // Without this the code remembered from the previous row would carry over: the second row
    // starts with the code the first one ended with and would show 2 boxes instead of 3.
    app->lastReportedError = 0;
    auto* w = new TestWindow(app->frameWindow, kTagTest);
    INT32 code = 0;
    // The code is captured by reference, so the loop below chooses what each cycle raises without
    // replacing the handler.
    w->onEvent = [&](frEvent* e) -> INT32 {
      if (e->type == frNULL && code) exTHROW(code);
      return 0;
    };
    app->AddIdleListener(w);
    for (INT32 k : c.codes) {
      code = k;
      app->PumpOnce();
    }
    EXPECT_EQ(Boxes().size(), c.boxes) << c.codes.size();
    // Taken off the idle list before it is destroyed, so that no later cycle can ask a window that
    // is gone.
    app->RemoveIdleListener(w);
    w->Destroy(1);
  }
}

TEST_F(AppBase, AFailedCycleDiscardsItsUndoGroupAndResetsTheCursor) {
  INT32 applied = 0;
  auto* w = new TestWindow(app->frameWindow, kTagTest);
  w->onEvent = [&](frEvent* e) -> INT32 {
    if (e->type != frNULL) return 0;
    // The group is opened and never ended, because the throw leaves the handler first; the cycle
    // that catches the error has to close it.
    undo->BeginGroup();
    undo->Record(UndoCommandPtr(new CountingCommand(&applied)));
    exSetErrorMessage("half.mdl");
    exTHROW(exErrFileNotFound);
    return 1;
  };
  app->AddIdleListener(w);
  osSupSvc* sup = host->GetOsSup();
  // Set above 1 so that the check below tells a full reset to 0 from a single unlock.
  sup->cursorLock = 3;
  app->PumpOnce();
  // Neither an open group nor a finished one may remain: the depth is 0, no group is open and the
  // undo stack is empty.
  EXPECT_EQ(undo->depth, 0);
  EXPECT_EQ(undo->openGroup.get(), nullptr);
  EXPECT_EQ(undo->undoStack.head.get(), nullptr);
  // The recorded command is dropped and not undone; undoing it would have raised the count to 1.
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(sup->cursorLock, 0);
  EXPECT_EQ(sup->cursorShape, kCursorArrow);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "File not found: 'half.mdl'");
  // Reporting also clears the message, so the next error doesn't show this one's text.
  EXPECT_EQ(LastError().message[0], 0);
  app->RemoveIdleListener(w);
  w->Destroy(1);
}

TEST_F(AppBase, ReportedTextsAreNeverFormats) {
  struct Case {
    INT32 code;
    const CHAR* message;
    const CHAR* shown;
  };
  // A code without a text of its own shows as its number, and a message is added in quotes only
  // when there is one. Percent signs have to reach the box as they were given.
  const Case cases[] = {
      {1, "", "Out of memory"},
      {200, "", "Error 200"},
      {200, "%s%n%d", "Error 200: '%s%n%d'"},
      {26, "100% done", "Build failed: '100% done'"},
  };
  for (const Case& c : cases) {
    platform::ClearMessageBoxes();
    LastError().code = c.code;
    // Copied through "%s" so that the percent signs of the table's messages are not read as a
    // format here either.
    std::snprintf(LastError().message, kLastErrorTextBytes, "%s", c.message);
    // Called directly, this shows a box even for the same code twice running, as the two rows with
    // code 200 need; showing each code once is the loop's doing.
    app->ReportError();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], c.shown);
    EXPECT_EQ(LastError().message[0], 0);
  }
}

TEST_F(AppBase, CaptureLastErrorKeepsAtMost255Characters) {
  const std::string longText(300, 'm');
  INT32 code = 0;
  // Every way out of the block pops its frame with exPopTry: the throw skips the call in the body,
  // so the handler makes its own.
  exTRY {
    exSetErrorMessage(longText.c_str());
    exTHROW(exErrFileMissing);
    exPopTry(FALSE);
  }
  exCATCH {
    code = CaptureLastError();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrFileMissing);
  EXPECT_EQ(LastError().code, exErrFileMissing);
  // The line and the file name are those of the place that raised the error, not of the place that
  // captured it.
  EXPECT_GT(LastError().line, 0);
  EXPECT_LE(std::strlen(LastError().message), 255u);
  // Compared with as much of the long text as was kept, so the kept part must be its beginning,
  // wherever the cut falls up to 255.
  EXPECT_EQ(std::string(LastError().message), longText.substr(0, std::strlen(LastError().message)));
  EXPECT_NE(std::strstr(LastError().file, "frApp_test.cpp"), nullptr);
}

TEST_F(AppBase, ExitEndsRunAfterTheCycle) {
  auto* first = new TestWindow(app->frameWindow, kTagTest);
  auto* second = new TestWindow(app->frameWindow, kTagTest);
  INT32 laterIdles = 0;
  // The exit command is sent from inside an idle event, in the middle of a cycle, to see whether
  // the rest of that cycle still runs.
  second->onEvent = [&](frEvent* e) -> INT32 {
    if (e->type != frNULL) return 0;
    frEvent exit{};
    exit.type = frMENU;
    exit.value = kCmdExitCommand;
    return app->HandleEvent(&exit);
  };
  first->onEvent = [&](frEvent* e) -> INT32 {
    if (e->type == frNULL) ++laterIdles;
    return e->type == frNULL;
  };
  // Listeners are prepended: `second` is asked first, `first` after it.
  app->AddIdleListener(first);
  app->AddIdleListener(second);
  // Run hands this back as its result once the loop has ended.
  app->exitCode = 7;
  EXPECT_EQ(app->Run(), 7);
  EXPECT_FALSE(app->running);
  // Exactly 1: the listener after the exiting one is still asked in that cycle, and no further
  // cycle starts.
  EXPECT_EQ(laterIdles, 1);
  app->RemoveIdleListener(first);
  app->RemoveIdleListener(second);
  first->Destroy(1);
  second->Destroy(1);
}

TEST_F(AppBase, UndoCommandsAreEnabledByTheStacksAndTheToggleFlag) {
  // Edit menu positions: 1 Toggle Undo, 2 Undo, 3 Redo; File 4 is Exit.
  struct Case {
    const char* name;
    INT32 edits, undos;
    BOOL undoNext;  // the toggle flag, set after the steps
    BOOL toggle, undoOn, redoOn;
  };
  // The toggle follows one of the two stacks: with the flag set it is enabled as Undo is, with the
  // flag clear as Redo is. After two edits and one undo both stacks hold something, so with the
  // flag clear the toggle is on because Redo is.
  const Case cases[] = {
      {"fresh", 0, 0, TRUE, FALSE, FALSE, FALSE},
      {"edited", 1, 0, TRUE, TRUE, TRUE, FALSE},
      {"edited, flag clear", 1, 0, FALSE, FALSE, TRUE, FALSE},
      {"undone", 1, 1, FALSE, TRUE, FALSE, TRUE},
      {"undone, flag set", 1, 1, TRUE, FALSE, FALSE, TRUE},
      {"two edits, one undone", 2, 1, FALSE, TRUE, TRUE, TRUE},
  };
  for (const Case& c : cases) {
    // Has to come before the new counter: commands left from the previous row point at that row's
    // counter, which no longer exists.
    undo->Clear();
    INT32 applied = 0;
    for (INT32 i = 0; i < c.edits; ++i) Edit(&applied);
    for (INT32 i = 0; i < c.undos; ++i) undo->Undo();
    // Set last and by hand, so that rows can also test a flag that disagrees with what the edits
    // and undos left behind.
    undo->undoNext = c.undoNext;
    HMENU edit = EditMenu();
    // The application answers 1 only for an item it enables; for a command of its own that isn't
    // available it answers 0 and the item stays grey.
    EXPECT_EQ(Query(edit, 1), c.toggle ? 1 : 0) << c.name;
    EXPECT_EQ(Grey(edit, 1), !c.toggle) << c.name;
    EXPECT_EQ(Query(edit, 2), c.undoOn ? 1 : 0) << c.name;
    EXPECT_EQ(Grey(edit, 2), !c.undoOn) << c.name;
    EXPECT_EQ(Query(edit, 3), c.redoOn ? 1 : 0) << c.name;
    EXPECT_EQ(Grey(edit, 3), !c.redoOn) << c.name;
  }
  HMENU file = GetSubMenu(GetMenu(frame), 0);
  // The number of items is also the last item's position, since positions count from 1.
  const INT32 exit = GetMenuItemCount(file);  // Exit ends the File menu
  EXPECT_EQ(Query(file, exit), 1);
  EXPECT_FALSE(Grey(file, exit));
  // A command the application base doesn't handle gets 0, and the item keeps the grey state that
  // Query gave it.
  EXPECT_EQ(Query(file, 1), 0);  // New belongs to others
  EXPECT_TRUE(Grey(file, 1));
}

TEST_F(AppBase, UndoRedoToggleExitAndDropDrag) {
  INT32 applied = 0;
  Edit(&applied);
  ASSERT_EQ(applied, 1);
  // Sends a menu command as an event; 1 means the application handled it, 0 that it left it alone.
  auto command = [&](UINT32 id) {
    frEvent e{};
    e.type = frMENU;
    e.value = id;
    return app->HandleEvent(&e);
  };
  EXPECT_EQ(command(kCmdUndo), 1);
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(command(kCmdRedo), 1);
  EXPECT_EQ(applied, 3);
  EXPECT_EQ(command(kCmdToggleUndo), 1);  // after a redo the toggle undoes
  EXPECT_EQ(applied, 4);
  // The counter rises for an undo and a redo alike, so the filled redo stack is what proves that
  // the toggle undid.
  EXPECT_EQ(undo->redoStack.head.get() != nullptr, true);
  EXPECT_EQ(command(kCmdToggleUndo), 1);  // after an undo it redoes
  EXPECT_EQ(applied, 5);
  EXPECT_EQ(command(40001), 0);
  // Set by hand, as Run isn't called here and the command's effect is to clear it.
  app->running = TRUE;
  EXPECT_EQ(command(kCmdExitCommand), 1);
  EXPECT_FALSE(app->running);

  osSupSvc* sup = host->GetOsSup();
  // Starts from a known shape, so that the drop cursor below can only come from the drag event.
  sup->Ops()->SetCursorShape(sup, kCursorArrow);
  frEvent drag{};
  drag.type = frDROP_DRAG;
  EXPECT_EQ(app->HandleEvent(&drag), 1);
  EXPECT_EQ(sup->cursorShape, kCursorDrop);
  frEvent key{};
  key.type = frKEY;
  EXPECT_EQ(app->HandleEvent(&key), 0);
  EXPECT_EQ(app->GetFocusTarget(), app);
  EXPECT_EQ(app->GetToolController(MakeTag("dgRV")), nullptr);
}

TEST_F(AppBase, BroadcastsOfTheLeavingKindsSkipWindowsThatLeft) {
  // The first three types are sent while a window leaves in the middle of the broadcast; 32 goes
  // out with all three windows staying and must reach them in child order.
  for (INT32 type : {2, 12, 31, 32}) {
    // Made c, b, a: the frame's children in the order a, b, c.
    auto* c = new TestWindow(app->frameWindow, kTagTest);
    auto* b = new TestWindow(app->frameWindow, kTagTest);
    auto* a = new TestWindow(app->frameWindow, kTagTest);
    std::vector<TestWindow*> order;
    // Each handler keeps its own copy of the window pointer, while the order list is shared by all
    // three.
    for (TestWindow* w : {a, b, c}) w->onNotify = [&order, w](void*, INT32, void*) { order.push_back(w); };
    const BOOL leaving = type != 32;
    if (leaving) {
      // a takes b out of the frame and deletes it while it is told.
      a->onNotify = [&order, a, &b](void*, INT32, void*) {
        order.push_back(a);
        b->Destroy(1);
        // b is captured by reference, so clearing it here also makes the clean-up at the end of
        // the loop pass over the deleted window.
        b = nullptr;
      };
    }
    INT32 data = 5;
    app->Broadcast(app, type, &data);
    if (leaving) {
      // b was next in line when a destroyed it, so the broadcast has to go from a straight on to
      // c.
      EXPECT_EQ(order, (std::vector<TestWindow*>{a, c})) << type;
    } else {
      EXPECT_EQ(order, (std::vector<TestWindow*>{a, b, c})) << type;
    }
    for (TestWindow* w : {a, b, c})
      if (w) w->Destroy(1);
  }
}

TEST_F(AppBase, FindWindowByTagAnswersTheFirstChildOfTheKind) {
  EXPECT_EQ(app->FindWindowByTag(kTagTest), nullptr);
  auto* older = new TestWindow(app->frameWindow, kTagTest);
  auto* other = new TestWindow(app->frameWindow, kTagOther);
  auto* newer = new TestWindow(app->frameWindow, kTagTest);
  // New children go in front, so the window made last is found first.
  EXPECT_EQ(app->FindWindowByTag(kTagTest), newer);
  EXPECT_EQ(app->FindWindowByTag(kTagOther), other);
  // A window also answers to a tag other than the one it was made with: this one matches the first
  // child whatever its own tag is.
  EXPECT_EQ(app->FindWindowByTag(MakeTag("fwin")), newer);
  for (TestWindow* w : {older, other, newer}) w->Destroy(1);
  frWindow* panel = app->frameWindow;
  app->SetCurrentPanel(panel);
  EXPECT_EQ(app->GetCurrentPanel(), panel);
}

// Accelerator lists for the menu text tests: {flags, key, command}.
uArray* AccelArray(osWinSvcFull* svc, std::initializer_list<ACCEL> entries) {
  // Starting from the service's own list gives an array with its kind of elements; the old entries
  // are then resized away or overwritten.
  uArray* list = svc->Ops()->CopyAccelerators(svc);
  // The result replaces the pointer, because resizing may move the array.
  list = uArray::SetNumElements(list, static_cast<INT32>(entries.size()));
  INT32 i = 0;
  for (const ACCEL& a : entries) std::memcpy(uArray::GetElemPtr(list, i++), &a, sizeof a);
  return list;
}

TEST_F(AppBase, MenuItemsShowTheFirstBindingAndLoseALostOne) {
  HMENU edit = EditMenu();
  // Undo bound twice: the first entry's key text shows.
  svc->Ops()->SetAccelerators(svc, AccelArray(svc, {{FVIRTKEY | FCONTROL, 'Q', 40010},
                                                    {FVIRTKEY | FALT, kKeyF4, 40010},
                                                    {FVIRTKEY | FCONTROL, 'R', 40011}}));
  // Making the item is what renews the menu text from the current key bindings, so the bindings
  // must be set before it.
  frMenuItem undoItem(edit, 2);
  EXPECT_EQ(undoItem.id, 40010);
  EXPECT_EQ(undoItem.enabled, FALSE);
  EXPECT_EQ(Text(edit, 2), "&Undo\tCtrl+Q");
  // Toggle Undo gains a tab text only with a binding; it has none.
  frMenuItem toggle(edit, 1);
  EXPECT_EQ(Text(edit, 1), "&Toggle Undo");
  // Redo lost its Ctrl+Y and has Ctrl+R now; Select All lost its binding.
  frMenuItem redo(edit, 3);
  EXPECT_EQ(Text(edit, 3), "&Redo\tCtrl+R");
  frMenuItem selectAll(edit, 9);
  EXPECT_EQ(selectAll.id, 40016);
  EXPECT_EQ(Text(edit, 9), "Select &All");
  // The state the enable query set stays through a new text.
  EnableMenuItem(edit, 1, MF_BYPOSITION | MF_GRAYED);
  frMenuItem again(edit, 2);
  EXPECT_TRUE(Grey(edit, 2));
  EXPECT_EQ(Text(edit, 2), "&Undo\tCtrl+Q");
}

TEST_F(AppBase, ALongItemTextIsCutSoTheWholeKeyTextFits) {
  HMENU edit = EditMenu();
  svc->Ops()->SetAccelerators(svc, AccelArray(svc, {{FVIRTKEY | FCONTROL | FALT | FSHIFT, kKeyF4, 40010}}));
  frMenuItem before(edit, 2);
  const std::string key = "Ctrl+Alt+Shift+F4";
  ASSERT_EQ(Text(edit, 2), "&Undo\t" + key);
  // Fills the item with 255 characters, so that the key text can only fit if some of them give
  // way.
  before.SetText(std::string(255, 'u').c_str());
  frMenuItem item(edit, 2);
  const std::string text = Text(edit, 2);
  // The tab and the 17 characters of the key text take 18 places, which leaves 237 of the 255 for
  // the item's own text.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(text.size() - key.size() - 1), "\t" + key);
  EXPECT_EQ(text.substr(0, text.size() - key.size() - 1), std::string(255 - key.size() - 1, 'u'));
}

TEST_F(AppBase, MenuItemTextOperations) {
  HMENU edit = EditMenu();
  frMenuItem item(edit, 2);
  item.SetText("Und&o it");
  CHAR text[64] = {};
  item.GetText(text, sizeof text);
  EXPECT_STREQ(text, "Und&o it");
  // A new text must leave the command id alone, or the item would stop sending Undo.
  EXPECT_EQ(GetMenuItemID(edit, 1), 40010u);
  item.SetTextFromResource(90);  // "Build failed"
  EXPECT_EQ(Text(edit, 2), "Build failed");
  item.SetTextFromResource(9999);  // missing: nothing happens
  EXPECT_EQ(Text(edit, 2), "Build failed");
  item.Check(TRUE);
  EXPECT_NE(GetMenuState(edit, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  // An item made from a command id alone has no menu behind it: Enable just sets its flag, and
  // GetText gives an empty text.
  frMenuItem command(40010);
  EXPECT_EQ(command.menu, 0u);
  command.Enable(TRUE);
  EXPECT_EQ(command.enabled, TRUE);
  // The buffer still holds "Und&o it" from above, so the empty result shows that GetText writes to
  // it even without a menu.
  command.GetText(text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST_F(AppBase, AllocationFailureRaisesOnlyOnTheInterfaceThreadInsideAFrame) {
  EXPECT_EQ(std::get_new_handler(), frAppOnAllocationFailure);
  INT32 code = 0;
  // The handler is called directly instead of running out of memory; with a frame armed on this
  // thread it raises the out-of-memory code through that frame.
  exTRY {
    frAppOnAllocationFailure();
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrOutOfMemory);

  // No frame armed: the language's own failure.
  bool badAlloc = false;
  try {
    frAppOnAllocationFailure();
  } catch (const std::bad_alloc&) {
    badAlloc = true;
  }
  EXPECT_TRUE(badAlloc);

  // Another thread, even while this one has a frame armed: its own failure.
  bool workerBadAlloc = false;
  exTRY {
    std::thread worker([&] {
      // The exception has to be caught inside the thread, since one that leaves a thread's
      // function ends the whole program. The flag is read only after the join, so the two threads
      // never touch it at once.
      try {
        frAppOnAllocationFailure();
      } catch (const std::bad_alloc&) {
        workerBadAlloc = true;
      }
    });
    worker.join();
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  EXPECT_TRUE(workerBadAlloc);
}

}  // namespace
