// The message loop: accelerators and edit fields, the control procedure's
// Enter and dialog code, WM_QUIT, errors of window procedures raised once
// the queue is empty, Ctrl+Break in a nested loop, and no accelerators.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/kernel/exSys.h"
#include "platform/win/Accelerators.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "tests/revuriz/RecordingWindow.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

// A native control of our own class: it records the characters it gets.
std::vector<WPARAM> g_nativeChars;
LRESULT NativeEditProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) g_nativeChars.push_back(wParam);
  if (message == WM_GETDLGCODE) return DLGC_WANTCHARS;
  return DefWindowProcA(window, message, wParam, lParam);
}

class MessageLoop : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    // What a focused window would enable: New, Open, Select All.
    app->enabledCommands.insert(app->enabledCommands.end(), {40001, 40002, 40016});
    g_nativeChars.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = NativeEditProc;
    wc.lpszClassName = "TestNativeEdit";
    RegisterClassA(&wc);
    edit = NewRecordingWindow(kTagEdit);
    const INT32 rect[4] = {10, 10, 110, 30};
    osPlatformWindow* record =
        svc->Ops()->CreateChildControl(svc, edit, app->frameWindow, rect, "", "TestNativeEdit", 0);
    ASSERT_NE(record->window, 0u);
    editWindow = record->window;
    SetFocus(editWindow);
  }
  void TearDown() override {
    DestroyRecordingWindow(edit);
    RevurizFixture::TearDown();
    UnregisterClassA("TestNativeEdit", 0);
    for (int key : {VK_CONTROL, VK_MENU, VK_SHIFT}) platform::InputSetKey(key, false);
  }
  // Presses the key (with Ctrl held when asked) in the focus window.
  void Press(int key, bool control) {
    if (control) platform::InputSetKey(VK_CONTROL, true);
    platform::PostKeyMessage(GetFocus(), key, true);
    platform::PostKeyMessage(GetFocus(), key, false);
    EXPECT_EQ(Pump(), exErrNone);
    if (control) platform::InputSetKey(VK_CONTROL, false);
  }
  size_t Commands(UINT32 id) const {
    size_t n = 0;
    for (const RecordedEvent& e : app->events) n += e.type == frMENU && e.value == id;
    return n;
  }

  frWindow* edit = nullptr;
  HWND editWindow = 0;
};

TEST_F(MessageLoop, KeysInASingleLineEditSkipAcceleratorsUnlessCtrl) {
  ASSERT_NE(svc->accelTable, 0u);
  struct Case {
    bool frameEnabled;
    bool control;
    size_t selectAll;  // 40016 is Ctrl+A
  };
  const Case kCases[] = {{true, false, 0}, {true, true, 1}, {false, true, 0}, {false, false, 0}};
  for (const Case& c : kCases) {
    app->events.clear();
    EnableWindow(frame, c.frameEnabled);
    SetFocus(editWindow);
    Press('A', c.control);
    EXPECT_EQ(Commands(40016), c.selectAll) << c.frameEnabled << c.control;
    EXPECT_EQ(EventsOf(frKEY).size(), 1 - c.selectAll) << "the key reached the edit's owner instead";
  }
  EnableWindow(frame, TRUE);
  // Outside an edit field the key goes through the accelerators.
  app->events.clear();
  SetFocus(frame);
  Press('A', true);
  EXPECT_EQ(Commands(40016), 1u);
}

TEST_F(MessageLoop, EnterAndTabAreConsumedAndTheEditWantsAllKeys) {
  for (WPARAM c : {WPARAM{'\r'}, WPARAM{'\t'}, WPARAM{'x'}})
    EXPECT_EQ(SendMessageA(editWindow, WM_CHAR, c, 0), 0);
  EXPECT_EQ(g_nativeChars, std::vector<WPARAM>{'x'});
  EXPECT_EQ(SendMessageA(editWindow, WM_GETDLGCODE, 0, 0),
            static_cast<LRESULT>(DLGC_WANTCHARS | DLGC_WANTALLKEYS));
  // A multi-line field keeps its Enter.
  SetWindowLongA(editWindow, GWL_STYLE,
                 static_cast<INT32>(GetWindowLongA(editWindow, GWL_STYLE) | ES_MULTILINE));
  EXPECT_EQ(SendMessageA(editWindow, WM_CHAR, '\r', 0), 0);
  EXPECT_EQ(g_nativeChars, (std::vector<WPARAM>{'x', '\r'}));
  EXPECT_EQ(SendMessageA(editWindow, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTCHARS));
}

TEST_F(MessageLoop, QuitIsIgnored) {
  PostQuitMessage(0);
  PostMessageA(frame, WM_COMMAND, 40001, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(Commands(40001), 1u);
  EXPECT_TRUE(IsWindow(frame));
}

// A window object whose Close raises: the error comes out of the loop once
// every queued message has been handled.
void RaisingClose(frWindow*) { exTHROW(exErrReadFailed); }

TEST_F(MessageLoop, AProceduresErrorIsRaisedOnceTheQueueIsEmpty) {
  RecordingWindow* dialog = NewRecordingWindow(MakeTag("Dlog"));
  dialog->closeHook = RaisingClose;
  const INT32 rect[4] = {0, 0, 100, 80};
  osPlatformWindow* record =
      svc->Ops()->CreatePlatformWindow(svc, dialog, nullptr, rect, osKindModalDialog, 0, "D");
  ASSERT_NE(record->window, 0u);
  PostMessageA(record->window, WM_CLOSE, 0, 0);
  PostMessageA(frame, WM_COMMAND, 40002, 0);
  EXPECT_EQ(Pump(), exErrReadFailed);
  EXPECT_EQ(Commands(40002), 1u) << "the queue was drained first";
  EXPECT_EQ(svc->pendingCode, exErrNone);
  EXPECT_EQ(Pump(), exErrNone) << "raised once";
  dialog->closeHook = nullptr;
  DestroyRecordingWindow(dialog);
}

// Mended: a message longer than the buffer keeps 255 characters and the NUL.
void LongMessageClose(frWindow*) {
  const std::string text(400, 'm');
  exSetErrorMessage(text.c_str());
  exThrow(exErrSyntax, exNoWhere);
}

TEST_F(MessageLoop, ThePendingMessageHolds255Characters) {
  RecordingWindow* dialog = NewRecordingWindow(MakeTag("Dlog"));
  dialog->closeHook = LongMessageClose;
  const INT32 rect[4] = {0, 0, 100, 80};
  osPlatformWindow* record =
      svc->Ops()->CreatePlatformWindow(svc, dialog, nullptr, rect, osKindModalDialog, 0, "D");
  PostMessageA(record->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(Pump(), exErrSyntax);
  EXPECT_EQ(lastError, std::string(255, 'm'));
  dialog->closeHook = nullptr;
  DestroyRecordingWindow(dialog);
}

TEST_F(MessageLoop, CtrlBreakCancelsANestedLoop) {
  PostMessageA(frame, WM_KEYDOWN, VK_CANCEL, 0);
  INT32 code = 0;
  exTRY {
    svc->Ops()->RunNested(svc);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrCancelled);
  EXPECT_FALSE(svc->nestedLoop);
  // Outside a nested loop Ctrl+Break is an ordinary key.
  PostMessageA(frame, WM_KEYDOWN, VK_CANCEL, 0);
  EXPECT_EQ(Pump(), exErrNone);
}

TEST_F(MessageLoop, WithoutAcceleratorsKeysPassThrough) {
  uArray* list = svc->Ops()->LoadAcceleratorList(svc, kAcceleratorsId);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->numElems, 11);
  list->vtbl->Release(list);
  EXPECT_EQ(svc->Ops()->LoadAcceleratorList(svc, 999), nullptr);
  // A program without resource 136 runs its loop with no table.
  svc->accelTable = 0;
  SetFocus(frame);
  Press('A', true);
  EXPECT_EQ(Commands(40016), 0u);
  EXPECT_EQ(EventsOf(frKEY).size(), 1u);
}

TEST_F(MessageLoop, SetAcceleratorsMakesAnOwnedTable) {
  uArray* copy = svc->Ops()->CopyAccelerators(svc);
  ASSERT_NE(copy, nullptr);
  auto* first = static_cast<ACCEL*>(uArray::GetElemPtr(copy, 0));
  first->cmd = 40002;  // Ctrl+N now opens
  svc->Ops()->SetAccelerators(svc, copy);
  EXPECT_TRUE(svc->accelTableOwned);
  SetFocus(frame);
  Press('N', true);
  EXPECT_EQ(Commands(40002), 1u);
  EXPECT_EQ(Commands(40001), 0u);
}

}  // namespace
