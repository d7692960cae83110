// What the core libraries take from the platform: thread-local slots
// (values per thread, freed indices reading null under their next owner),
// thread attach and detach notices on engine threads, a window's parent,
// and popup menus the test driver answers.
#include "platform/win/ThreadStorage.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/LowThread.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/User.h"

namespace {

TEST(ThreadStorageTest, SlotsHoldOneValuePerThread) {
  uint32_t index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 0, theirs = 0;
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_NE(TlsSetValue(index, &mine), 0);
  void* seenThere = &mine;
  platform::RunOnLowStack([&] {
    seenThere = TlsGetValue(index);
    TlsSetValue(index, &theirs);
    return 0;
  });
  EXPECT_EQ(seenThere, nullptr);
  EXPECT_EQ(TlsGetValue(index), &mine);
  EXPECT_NE(TlsFree(index), 0);
  EXPECT_EQ(TlsFree(index), 0);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(TlsSetValue(index, &mine), 0);
  // The next owner of the index reads null where the old one left a value.
  uint32_t again = TlsAlloc();
  EXPECT_EQ(again, index);
  EXPECT_EQ(TlsGetValue(again), nullptr);
  TlsFree(again);
}

std::atomic<int> g_attached{0}, g_detached{0};
void Notice(platform::ThreadNotice n) { ++(n == platform::kThreadAttach ? g_attached : g_detached); }

TEST(ThreadStorageTest, EngineThreadsNotifyOnStartAndEnd) {
  g_attached = g_detached = 0;
  platform::AddThreadNotice(Notice);
  platform::AddThreadNotice(Notice);  // once only
  platform::RunOnLowStack([] { return g_attached.load() == 1 && g_detached.load() == 0 ? 0 : 1; });
  EXPECT_EQ(g_attached, 1);
  EXPECT_EQ(g_detached, 1);
  platform::RemoveThreadNotice(Notice);
  platform::RunOnLowStack([] { return 0; });
  EXPECT_EQ(g_attached, 1);
}

LRESULT PlainProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

TEST(ThreadStorageTest, WindowsKnowTheirParent) {
  WNDCLASSA c{};
  c.lpfnWndProc = PlainProc;
  c.lpszClassName = "ParentTestClass";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND top = CreateWindowExA(0, "ParentTestClass", "top", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND child = CreateWindowExA(0, "ParentTestClass", "child", 0, 0, 0, 5, 5, top, 0, 0, nullptr);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(top), 0u);
  DestroyWindow(child);
  EXPECT_EQ(GetParent(child), 0u);
  DestroyWindow(top);
  UnregisterClassA("ParentTestClass", 0);
}

TEST(ThreadStorageTest, PopupMenusAnswerFromTheDriver) {
  HMENU menu = CreatePopupMenu();
  ASSERT_NE(menu, 0u);
  AppendMenuA(menu, MF_STRING, 1, "One");
  AppendMenuA(menu, MF_STRING, 2, "Two");
  const struct {
    uint32_t queued;
    int32_t answer;
  } kCases[] = {{2, 2}, {0, 0}, {9, 0}};  // an item, Escape, no such item
  for (const auto& c : kCases) {
    platform::QueuePopupMenuAnswer(c.queued);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 4, 5, 0, 0, nullptr), c.answer) << c.queued;
  }
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 4, 5, 0, 0, nullptr), 0) << "nothing queued: Escape";
  platform::PopupMenuShown shown = platform::LastPopupMenu();
  EXPECT_EQ(shown.x, 4);
  EXPECT_EQ(shown.items, (std::vector<std::string>{"One", "Two"}));
  EXPECT_NE(DestroyMenu(menu), 0);
  EXPECT_EQ(AppendMenuA(menu, MF_STRING, 3, "Three"), 0);
}

}  // namespace
