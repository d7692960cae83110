// The window system: classes and creation, posting across threads, the
// message loop calls and destruction, and the client pixels.
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/win/Gdi.h"
#include "platform/win/LastError.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

namespace {

// What the test procedure saw: message, wParam and the thread it ran on.
struct UserSeen {
  uint32_t message;
  WPARAM wParam;
  std::thread::id thread;
};
std::vector<UserSeen> g_userSeen;
void* g_createParam = nullptr;

LRESULT TestProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    g_createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    return g_createParam == &g_userSeen ? -1 : 0;  // this parameter asks the creation to fail
  }
  // The tree's own messages (creation, places, showing, activation) are
  // another test's matter (WindowTree_test).
  if (message != WM_DESTROY && message != WM_PAINT && message != WM_TIMER && message < WM_USER)
    return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_PAINT) ValidateRect(window, nullptr);
  g_userSeen.push_back({message, wParam, std::this_thread::get_id()});
  return static_cast<LRESULT>(wParam) + 1;
}

class UserTest : public testing::Test {
 protected:
  UserTest() {
    g_userSeen.clear();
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

  EXPECT_EQ(Create(&g_userSeen), 0u);  // WM_CREATE answered -1
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0u);
}

TEST_F(UserTest, PostedFromAnotherThreadRunOnTheOwner) {
  window_ = Create();
  std::thread poster([w = window_] {
    for (WPARAM i = 0; i < 3; ++i) PostMessageA(w, WM_USER + 1, i, 0);
  });
  poster.join();
  Drain();
  ASSERT_EQ(g_userSeen.size(), 3u);
  for (WPARAM i = 0; i < 3; ++i) {
    EXPECT_EQ(g_userSeen[i].message, WM_USER + 1);
    EXPECT_EQ(g_userSeen[i].wParam, i);  // in order
    EXPECT_EQ(g_userSeen[i].thread, std::this_thread::get_id());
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
  ASSERT_EQ(g_userSeen.size(), 1u);
  EXPECT_EQ(g_userSeen[0].message, WM_DESTROY);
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
  g_userSeen.clear();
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
  EXPECT_TRUE(g_userSeen.empty());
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

// Shown windows: WS_VISIBLE at creation or ShowWindow; those without a
// parent are listed in the order they were shown, until hidden or destroyed.
// A key message whose text comes apart types nothing through TranslateMessage.
TEST_F(UserTest, ShownTopLevelWindowsTheirTextAndKeysWithTextApart) {
  window_ = CreateWindowExA(0, "UserTestClass", "Player", WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
  const HWND child =
      CreateWindowExA(0, "UserTestClass", "", WS_VISIBLE | WS_CHILD, 0, 0, 4, 4, window_, 0, 0, nullptr);
  const HWND second = Create();
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_FALSE(IsWindowVisible(second));
  EXPECT_EQ(platform::ShownTopLevelWindows(), std::vector<HWND>{window_});
  EXPECT_EQ(ShowWindow(second, SW_SHOWNORMAL), 0);
  EXPECT_EQ(ShowWindow(second, SW_SHOW), 1);
  EXPECT_EQ(platform::ShownTopLevelWindows(), (std::vector<HWND>{window_, second}));
  EXPECT_EQ(ShowWindow(window_, SW_HIDE), 1);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_EQ(platform::ShownTopLevelWindows(), std::vector<HWND>{second});
  DestroyWindow(second);
  EXPECT_TRUE(platform::ShownTopLevelWindows().empty());
  EXPECT_EQ(ShowWindow(second, SW_SHOW), 0);

  char text[8];
  EXPECT_EQ(GetWindowTextA(window_, text, sizeof(text)), 6);
  EXPECT_STREQ(text, "Player");
  EXPECT_EQ(GetWindowTextA(window_, text, 4), 3);
  EXPECT_STREQ(text, "Pla");
  EXPECT_EQ(GetWindowTextA(second, text, sizeof(text)), 0);

  MSG key{window_, WM_KEYDOWN, 'A', 1, 0, {0, 0}};
  EXPECT_EQ(TranslateMessage(&key), 1);
  key.lParam |= platform::kKeyTextApart;
  EXPECT_EQ(TranslateMessage(&key), 0);
  Drain();
  DestroyWindow(child);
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

// Class information as registered, the user data and the extra bytes, with
// their bounds.
TEST_F(UserTest, ClassInfoAndWindowWords) {
  WNDCLASSA c{};
  c.lpfnWndProc = TestProc;
  c.cbWndExtra = 12;
  c.lpszClassName = "UserTestWords";
  c.lpszMenuName = "Menu";
  ASSERT_NE(RegisterClassA(&c), 0);
  WNDCLASSA info{};
  ASSERT_TRUE(GetClassInfoA(7, "usertestwords", &info));
  EXPECT_EQ(info.lpfnWndProc, &TestProc);
  EXPECT_EQ(info.cbWndExtra, 12);
  EXPECT_STREQ(info.lpszClassName, "UserTestWords");
  EXPECT_STREQ(info.lpszMenuName, "Menu");
  EXPECT_FALSE(GetClassInfoA(0, "NoSuchClass", &info));
  c.lpszClassName = "UserTestTooMuch";
  c.cbWndExtra = 65;
  EXPECT_EQ(RegisterClassA(&c), 0);

  HWND w = CreateWindowExA(0, "UserTestWords", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR{0x123456789}), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), LONG_PTR{0x123456789});
  EXPECT_EQ(GetWindowLongPtrA(w, 4), 0);  // zeroed extra bytes
  EXPECT_EQ(SetWindowLongPtrA(w, 4, -2), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, 4), -2);
  EXPECT_EQ(GetWindowLongPtrA(w, 0) >> 32, LONG_PTR{-2});  // the word overlaps bytes 4..7
  SetLastError(0);
  EXPECT_EQ(SetWindowLongPtrA(w, 5, 1), 0);  // 5 + 8 > 12
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongPtrA(w, 4), -2);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0);
  EXPECT_TRUE(UnregisterClassA("UserTestWords", 0));
}

int g_timerProcCalls = 0;
void CountTimerProc(HWND, uint32_t message, uintptr_t id, uint32_t) {
  if (message == WM_TIMER && id == 9) ++g_timerProcCalls;
}

// Window timers on the fake clock: due after their delay, one WM_TIMER
// waiting at a time, re-armed by a second SetTimer, ended by KillTimer and
// with their window; a timer with a procedure reaches the procedure.
TEST_F(UserTest, WindowTimersPostOnTheClock) {
  platform::SetFakeClock(1000);
  window_ = Create();
  ASSERT_NE(window_, 0u);
  auto timerMessages = [&] {
    int n = 0;
    for (const UserSeen& s : g_userSeen) n += s.message == WM_TIMER && s.wParam == 5;
    g_userSeen.clear();
    return n;
  };
  EXPECT_EQ(SetTimer(window_, 5, 30, nullptr), 5u);
  platform::AdvanceFakeClock(29);
  platform::RunDueTimers();
  Drain();
  EXPECT_EQ(timerMessages(), 0);
  platform::AdvanceFakeClock(1);
  platform::RunDueTimers();
  Drain();
  EXPECT_EQ(timerMessages(), 1);
  platform::AdvanceFakeClock(95);  // three periods, but one message waits
  platform::RunDueTimers();
  Drain();
  EXPECT_EQ(timerMessages(), 1);
  EXPECT_EQ(SetTimer(window_, 5, 1, nullptr), 5u);  // re-armed, held to 10 ms
  platform::AdvanceFakeClock(10);
  platform::RunDueTimers();
  Drain();
  EXPECT_EQ(timerMessages(), 1);
  EXPECT_TRUE(KillTimer(window_, 5));
  EXPECT_FALSE(KillTimer(window_, 5));
  platform::AdvanceFakeClock(100);
  platform::RunDueTimers();
  Drain();
  EXPECT_EQ(timerMessages(), 0);

  g_timerProcCalls = 0;
  EXPECT_EQ(SetTimer(window_, 9, 20, CountTimerProc), 9u);
  platform::AdvanceFakeClock(20);
  platform::RunDueTimers();
  Drain();
  EXPECT_EQ(g_timerProcCalls, 1);
  EXPECT_TRUE(g_userSeen.empty());  // the window's procedure saw nothing
  EXPECT_EQ(SetTimer(window_, 5, 20, nullptr), 5u);
  EXPECT_TRUE(DestroyWindow(window_));
  EXPECT_FALSE(KillTimer(window_, 9));  // ended with the window
  EXPECT_FALSE(KillTimer(window_, 5));
  EXPECT_EQ(SetTimer(window_, 5, 20, nullptr), 0u);
  window_ = 0;
  platform::AdvanceFakeClock(100);
  EXPECT_EQ(platform::RunDueTimers(), 0);
  platform::ClearFakeClock();
}

}  // namespace

namespace {
WNDPROC g_previous = nullptr;
LRESULT SubclassProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) return 700;
  return CallWindowProcA(g_previous, window, message, wParam, lParam) * 10;
}
}  // namespace

// A window's procedure replaced (subclassing): the new one sees every
// message first and hands the others to the previous one; SendMessageA runs
// the procedure at once; UpdateWindow sends WM_PAINT; the focus is one
// window; BeginPaint gives a context of the window and its client area.
TEST_F(UserTest, SubclassingSendingPaintingAndFocus) {
  window_ = Create();
  ASSERT_NE(window_, 0u);
  EXPECT_EQ(GetWindowLongPtrA(window_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
  EXPECT_EQ(SetWindowLongPtrA(window_, GWLP_WNDPROC, 0), 0) << "no null procedure";
  g_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  EXPECT_EQ(g_previous, &TestProc);
  EXPECT_EQ(SendMessageA(window_, WM_USER + 7, 0, 0), 700);
  EXPECT_EQ(SendMessageA(window_, WM_USER + 8, 4, 0), 50) << "(4 + 1) from the previous procedure, times 10";
  PostMessageA(window_, WM_USER + 8, 1, 0);
  g_userSeen.clear();
  Drain();
  ASSERT_EQ(g_userSeen.size(), 1u) << "posted messages reach the new procedure, which hands them on";
  ShowWindow(window_, SW_SHOWNA);
  g_userSeen.clear();
  EXPECT_TRUE(UpdateWindow(window_));
  ASSERT_EQ(g_userSeen.size(), 1u) << "the window shown has its update region";
  EXPECT_EQ(g_userSeen[0].message, WM_PAINT);
  g_userSeen.clear();
  EXPECT_TRUE(UpdateWindow(window_));
  EXPECT_TRUE(g_userSeen.empty()) << "validated: nothing to paint";
  EXPECT_FALSE(UpdateWindow(0));
  EXPECT_EQ(SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous)),
            reinterpret_cast<LONG_PTR>(&SubclassProc));
  EXPECT_EQ(SendMessageA(window_, WM_USER + 7, 2, 0), 3);

  SetFocus(0);
  EXPECT_EQ(SetFocus(window_), 0u);
  EXPECT_EQ(GetFocus(), window_);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window_, &paint);
  EXPECT_NE(dc, 0u);
  EXPECT_EQ(paint.rcPaint.right, 10);
  EXPECT_EQ(paint.rcPaint.bottom, 10);
  EXPECT_TRUE(EndPaint(window_, &paint));
  DestroyWindow(window_);
  EXPECT_EQ(GetFocus(), 0u) << "a window that is gone has no focus";
  window_ = 0;
}
