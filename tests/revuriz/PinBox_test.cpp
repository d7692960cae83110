// The floating palette's pin box, and what the window procedures tell a
// window object: a native resize, a close.
#include <gtest/gtest.h>

#include "platform/win/WindowPlace.h"
#include "tests/revuriz/RecordingWindow.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

using PlatformWindows = RevurizFixture;

TEST_F(PlatformWindows, APressInThePinBoxPinsThePalette) {
  RecordingWindow* palette = NewRecordingWindow(MakeTag("Pale"));
  const osWindowCalls saved = osWinSvcWindowCalls();
  InstallRecordingPinCalls();
  const INT32 rect[4] = {20, 20, 220, 120};
  osPlatformWindow* record =
      svc->Ops()->CreatePlatformWindow(svc, palette, nullptr, rect, osKindFloating, osFlagSysMenu, "Tools");
  ASSERT_NE(record->window, 0u);
  RECT r{};
  GetWindowRect(record->window, &r);
  struct Case {
    INT32 offset;
    INT32 pins;
  };
  const Case kCases[] = {{4, 0}, {5, 1}, {15, 2}, {16, 2}};
  for (const Case& c : kCases) {
    SendMessageA(record->window, WM_NCLBUTTONDOWN, HTCAPTION,
                 MAKELPARAM(r.left + c.offset, r.top + c.offset));
    EXPECT_EQ(palette->pins, c.pins) << c.offset;
  }
  EXPECT_FALSE(palette->pinned);  // pinned twice
  // Elsewhere on the caption the press moves the window as ever.
  SendMessageA(record->window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(r.left + 5, r.top + 16));
  EXPECT_EQ(palette->pins, 2);
  // The recording pin calls go first: the palette's native window still
  // paints its caption while the window object is being destroyed.
  osWinSvcSetWindowCalls(&saved);
  DestroyRecordingWindow(palette);
}

TEST_F(PlatformWindows, ResizesAndClosesReachTheOwner) {
  RecordingWindow* dialog = NewRecordingWindow(MakeTag("Dlog"));
  const INT32 rect[4] = {50, 40, 250, 140};
  osPlatformWindow* record = svc->Ops()->CreatePlatformWindow(svc, dialog, nullptr, rect,
                                                              osKindModelessDialog, osFlagResizable, "Find");
  ASSERT_NE(record->window, 0u);
  EXPECT_FALSE(IsWindowVisible(record->window));  // the dialog object shows it
  const INT32 moves = dialog->moves;
  SetWindowPos(record->window, 0, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(dialog->moves, moves);
  EXPECT_EQ(record->resizing, 0);
  PostMessageA(record->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(dialog->closes, 1);
  EXPECT_TRUE(IsWindow(record->window)) << "the owner decides";
  // The frame's close is the Exit command.
  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(Pump(), exErrNone);
  ASSERT_FALSE(EventsOf(frMENU).empty());
  EXPECT_EQ(EventsOf(frMENU).back().value, kCmdExit);
  EXPECT_TRUE(IsWindow(frame));
  const HWND window = record->window;
  DestroyRecordingWindow(dialog);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
