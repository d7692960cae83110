// The largest size a window takes: the screen and a sizing frame on each
// side (SM_CXMAXTRACK, SM_CYMAXTRACK). Creating, moving and sizing a window
// cut larger sizes to it, so that a saved size of millions does not ask for
// gigabytes of pixels.
#include <gtest/gtest.h>

#include "platform/win/Input.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace {

LRESULT MaxTrackProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

class WindowMaxTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA c{};
    c.lpfnWndProc = MaxTrackProc;
    c.lpszClassName = "WindowMaxTrackTest";
    RegisterClassA(&c);
    int32_t w = 0, h = 0;
    platform::GetScreenSize(&w, &h);
    maxWidth_ = w + 2 * GetSystemMetrics(SM_CXFRAME);
    maxHeight_ = h + 2 * GetSystemMetrics(SM_CYFRAME);
  }
  void TearDown() override { UnregisterClassA("WindowMaxTrackTest", 0); }
  static SIZE SizeOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  int32_t maxWidth_ = 0;
  int32_t maxHeight_ = 0;
};

TEST_F(WindowMaxTrackTest, SizesAreCutToTheScreenAndItsFrame) {
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXTRACK), maxWidth_);
  EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK), maxHeight_);
  HWND top = CreateWindowExA(0, "WindowMaxTrackTest", "top", 0, 0, 0, 5000000, 4000000, 0, 0, 0, nullptr);
  ASSERT_NE(top, 0u);
  EXPECT_EQ(SizeOf(top).cx, maxWidth_);
  EXPECT_EQ(SizeOf(top).cy, maxHeight_);
  HWND child =
      CreateWindowExA(0, "WindowMaxTrackTest", "child", WS_CHILD, 0, 0, 300, 200, top, 0, 0, nullptr);
  EXPECT_EQ(SizeOf(child).cx, 300) << "smaller sizes stay";
  EXPECT_NE(SetWindowPos(child, 0, 10, 10, 3000000, 150, SWP_NOZORDER), 0);
  EXPECT_EQ(SizeOf(child).cx, maxWidth_);
  EXPECT_EQ(SizeOf(child).cy, 150);
  EXPECT_NE(MoveWindow(child, 0, 0, 20, 2000000000, 0), 0);
  EXPECT_EQ(SizeOf(child).cx, 20);
  EXPECT_EQ(SizeOf(child).cy, maxHeight_);
  DestroyWindow(child);
  DestroyWindow(top);
}

}  // namespace
