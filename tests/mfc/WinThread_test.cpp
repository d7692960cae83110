// User-interface threads: made suspended by their run-time class, resumed,
// running their own message loop with their own main window on a low
// stack, and ending when that window goes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/mfc/AfxWin.h"

namespace {

struct ThreadRecord {
  HANDLE ready = 0;
  HANDLE gone = 0;  // set when an auto-deleting thread object is deleted
  std::thread::id ranOn;
  uintptr_t stackAddress = 0;
  HWND window = 0;
  std::atomic<int> exits{0};
};
ThreadRecord* g_record = nullptr;

class CTestThread : public CWinThread {
  DECLARE_DYNCREATE(CTestThread)
 public:
  ~CTestThread() override {
    if (g_record->gone) SetEvent(g_record->gone);
  }
  BOOL InitInstance() override {
    int local = 0;
    g_record->ranOn = std::this_thread::get_id();
    g_record->stackAddress = reinterpret_cast<uintptr_t>(&local);
    auto* frame = new CFrameWnd;
    if (!frame->Create(nullptr, "Thread frame")) return FALSE;
    m_pMainWnd = frame;
    g_record->window = frame->m_hWnd;
    SetEvent(g_record->ready);
    return TRUE;
  }
  int32_t ExitInstance() override {
    ++g_record->exits;
    return CWinThread::ExitInstance();
  }
};
IMPLEMENT_DYNCREATE(CTestThread, CWinThread)

class UiThread : public testing::Test {
 protected:
  void SetUp() override {
    record.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    record.gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_record = &record;
  }
  void TearDown() override {
    CloseHandle(record.ready);
    CloseHandle(record.gone);
    g_record = nullptr;
  }
  ThreadRecord record;
};

TEST_F(UiThread, RunsItsOwnLoopFromResumeUntilItsMainWindowGoes) {
  CWinThread* thread =
      AfxBeginThread(RUNTIME_CLASS(CTestThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  EXPECT_EQ(thread->m_hThread, 0u);  // nothing runs before the resume
  ASSERT_EQ(thread->ResumeThread(), 1u);
  EXPECT_EQ(thread->ResumeThread(), 0u);
  ASSERT_EQ(WaitForSingleObject(record.ready, 10000), WAIT_OBJECT_0);
  EXPECT_NE(record.ranOn, std::this_thread::get_id());
  EXPECT_LT(record.stackAddress, uintptr_t{1} << 31);  // the engine's core may run there
  ASSERT_TRUE(IsWindow(record.window));

  // Closing the window from this thread ends the other's loop.
  PostMessageA(record.window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(IsWindow(record.window));
  EXPECT_EQ(record.exits, 1);
  EXPECT_EQ(thread->m_pMainWnd, nullptr);
  delete thread;
}

TEST_F(UiThread, AnAutoDeletingThreadDeletesItselfAtItsEnd) {
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CTestThread));
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(record.ready, 10000), WAIT_OBJECT_0);
  PostMessageA(record.window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(record.gone, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(record.exits, 1);
  AfxCloseEndedThreads();
}

TEST_F(UiThread, OnlyThreadClassesAreStarted) {
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CFrameWnd)), nullptr);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWinThread)), nullptr);  // not creatable
}

}  // namespace
