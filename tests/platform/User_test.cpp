// The window system: classes and creation, posting across threads, the
// message loop calls and destruction, and the client pixels.
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/win/Gdi.h"

namespace {

// What the test procedure saw: message, wParam and the thread it ran on.
struct Seen {
  uint32_t message;
  WPARAM wParam;
  std::thread::id thread;
};
std::vector<Seen> g_seen;
void* g_createParam = nullptr;

LRESULT TestProc(HWND, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    g_createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    return g_createParam == &g_seen ? -1 : 0;  // this parameter asks the creation to fail
  }
  g_seen.push_back({message, wParam, std::this_thread::get_id()});
  return static_cast<LRESULT>(wParam) + 1;
}

class UserTest : public testing::Test {
 protected:
  UserTest() {
    g_seen.clear();
    WNDCLASSA c{};
    c.lpfnWndProc = TestProc;
    c.lpszClassName = "UserTestClass";
    atom_ = RegisterClassA(&c);
  }
  ~UserTest() override {
    if (window_) DestroyWindow(window_);
    UnregisterClassA("UserTestClass", 0);
  }

  HWND Create(void* param = nullptr) {
    return CreateWindowExA(0, "usertestclass", "test", 0, 0, 0, 10, 10, 0, 0, 0, param);
  }

  // Dispatches everything queued for the calling thread.
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  ATOM atom_ = 0;
  HWND window_ = 0;
};

TEST_F(UserTest, ClassesAndCreation) {
  ASSERT_NE(atom_, 0);
  WNDCLASSA again{};
  again.lpfnWndProc = TestProc;
  again.lpszClassName = "USERTESTCLASS";
  EXPECT_EQ(RegisterClassA(&again), 0);  // names compare without case

  int param = 0;
  window_ = Create(&param);
  ASSERT_NE(window_, 0u);
  EXPECT_EQ(g_createParam, &param);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(UnregisterClassA("UserTestClass", 0), 0);  // a window of it lives

  EXPECT_EQ(Create(&g_seen), 0u);  // WM_CREATE answered -1
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0u);
}

TEST_F(UserTest, PostedFromAnotherThreadRunOnTheOwner) {
  window_ = Create();
  std::thread poster([w = window_] {
    for (WPARAM i = 0; i < 3; ++i) PostMessageA(w, WM_USER + 1, i, 0);
  });
  poster.join();
  Drain();
  ASSERT_EQ(g_seen.size(), 3u);
  for (WPARAM i = 0; i < 3; ++i) {
    EXPECT_EQ(g_seen[i].message, WM_USER + 1);
    EXPECT_EQ(g_seen[i].wParam, i);  // in order
    EXPECT_EQ(g_seen[i].thread, std::this_thread::get_id());
  }
  // Another thread cannot dispatch, or destroy, the window.
  PostMessageA(window_, WM_USER, 9, 0);
  LRESULT elsewhere = -5;
  int32_t destroyed = -5;
  std::thread([&] {
    MSG msg{window_, WM_USER, 9, 0, 0, {0, 0}};
    elsewhere = DispatchMessageA(&msg);
    destroyed = DestroyWindow(window_);
  }).join();
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(destroyed, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&msg), 10);  // the procedure's answer
}

TEST_F(UserTest, PeekFilters) {
  window_ = Create();
  HWND other = Create();
  PostMessageA(other, WM_USER + 5, 1, 0);
  PostMessageA(window_, WM_USER + 2, 2, 0);
  MSG msg;
  EXPECT_FALSE(
      PeekMessageA(&msg, window_, WM_USER + 3, WM_USER + 9, PM_REMOVE));  // in range but another window
  ASSERT_TRUE(PeekMessageA(&msg, 0, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));  // the oldest first, still queued
  EXPECT_EQ(msg.hwnd, other);
  ASSERT_TRUE(PeekMessageA(&msg, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  DestroyWindow(other);
}

TEST_F(UserTest, DestroyDropsWaitingMessages) {
  window_ = Create();
  PostMessageA(window_, WM_USER, 1, 0);
  EXPECT_TRUE(DestroyWindow(window_));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, WM_DESTROY);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(PostMessageA(window_, WM_USER, 1, 0), 0);
  EXPECT_EQ(DestroyWindow(window_), 0);
  window_ = 0;
  EXPECT_TRUE(UnregisterClassA("UserTestClass", 0));
}

// A completion posted from a worker to a window that went away, after
// another window was made in its place, fails and reaches nobody.
TEST_F(UserTest, AStaleHandleNamesNoLaterWindow) {
  HWND gone = Create();
  ASSERT_TRUE(DestroyWindow(gone));
  g_seen.clear();
  window_ = Create();
  ASSERT_NE(window_, 0u);
  EXPECT_NE(window_, gone);
  int32_t posted = -1;
  std::thread worker([&] { posted = PostMessageA(gone, WM_USER + 2, 5, 0); });
  worker.join();
  EXPECT_EQ(posted, 0);
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(DestroyWindow(gone), 0);
  EXPECT_EQ(CloseHandle(gone), 0);
  MSG stale{gone, WM_USER + 3, 6, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageA(&stale), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(IsWindow(window_));
}

TEST_F(UserTest, GetMessageWaitsAndEndsWithQuit) {
  window_ = Create();
  std::thread poster([w = window_] { PostMessageA(w, WM_USER + 7, 3, 0); });
  MSG msg;
  EXPECT_EQ(GetMessageA(&msg, 0, 0, 0), 1);  // waits for the other thread's message
  poster.join();
  EXPECT_EQ(msg.message, WM_USER + 7);
  PostMessageA(window_, WM_USER, 4, 0);
  PostQuitMessage(2);
  EXPECT_EQ(GetMessageA(&msg, 0, 0, 0), 1);  // posted before the quit
  EXPECT_EQ(GetMessageA(&msg, 0, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(GetMessageA(&msg, 0x7FFFFFF0u, 0, 0), -1);  // no such window
  EXPECT_EQ(TranslateMessage(&msg), 0);
}

}  // namespace

namespace {

// The client area: its size from the creation, zeroed 32-bit pixels that a
// context of the window draws into and a copy reaches, the rectangles
// InvalidateRect records, and the pixels outliving the window while a
// context holds them.
TEST_F(UserTest, ClientPixelsTakeTheDrawingOfTheWindowsContext) {
  window_ = CreateWindowExA(0, "UserTestClass", "", 0, 5, 6, 12, 7, 0, 0, 0, nullptr);
  ASSERT_NE(window_, 0u);
  RECT client{};
  ASSERT_TRUE(GetClientRect(window_, &client));
  EXPECT_EQ(client.right, 12);
  EXPECT_EQ(client.bottom, 7);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowPixels(window_, &v));
  ASSERT_NE(v.bits, nullptr);
  EXPECT_EQ(v.rowBytes, 48);
  EXPECT_LT(reinterpret_cast<uintptr_t>(v.bits), uintptr_t{1} << 31);
  for (int i = 0; i < 48 * 7; ++i) ASSERT_EQ(v.bits[i], 0);

  HDC dc = GetDC(window_);
  ASSERT_NE(dc, 0u);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0x10, 0x20, 0x30));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 0, 2, nullptr);
  LineTo(dc, 12, 2);
  SelectObject(dc, old);
  DeleteObject(pen);
  uint32_t pixel;
  std::memcpy(&pixel, v.bits + 2 * 48 + 4 * 11, 4);
  EXPECT_EQ(pixel, 0x102030u);  // top row first
  std::memcpy(&pixel, v.bits + 3 * 48, 4);
  EXPECT_EQ(pixel, 0u);

  const RECT part{1, 2, 3, 4};
  EXPECT_TRUE(InvalidateRect(window_, &part, 0));
  EXPECT_TRUE(InvalidateRect(window_, nullptr, 1));
  const std::vector<RECT> invalid = platform::WindowInvalidRects(window_);
  ASSERT_EQ(invalid.size(), 2u);
  EXPECT_EQ(invalid[0].right, 3);
  EXPECT_EQ(invalid[1].right, 12);
  platform::ClearWindowInvalidRects(window_);
  EXPECT_TRUE(platform::WindowInvalidRects(window_).empty());

  // The context keeps the pixels after the window has gone.
  const uint32_t before = platform::GdiLiveObjects();
  EXPECT_TRUE(DestroyWindow(window_));
  window_ = 0;
  EXPECT_FALSE(GetClientRect(window_, &client));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 3, 0);
  EXPECT_EQ(ReleaseDC(0, dc), 1);
  EXPECT_LT(platform::GdiLiveObjects(), before);
  // A window without a size has no pixels and no context.
  window_ = CreateWindowExA(0, "UserTestClass", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_TRUE(platform::WindowPixels(window_, &v));
  EXPECT_EQ(v.bits, nullptr);
  EXPECT_EQ(GetDC(window_), 0u);
}

}  // namespace
