// The window system: classes and creation, posting across threads, the
// message loop calls and destruction.
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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
