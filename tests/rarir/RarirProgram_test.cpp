// The debugger program started in the test's process as its InitInstance
// runs, on the builder's preview page of the debug sample: the page opens
// as a new document named after it with ".scp", the main window is the
// session's, and the posted Go starts the session; the engine stops at the
// first line that runs and the title names the script; F5 runs on and
// Pause stops it; closing the main window while the engine is stopped
// releases it and closes the debug frame but keeps the main window, and a
// second close ends the program. The session is the process's: a repeated
// run finds the script known from the first (the Windows menu, which lists
// a script once per process, is read in the user road's fresh process).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ClickerLines.h"
#include "ax/AxCoreWorld.h"
#include "platform/mfc/AfxWin.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTree.h"
#include "rarir/DbgThread.h"
#include "rarir/DebugSession.h"
#include "rarir/MainFrm.h"
#include "rarir/RarirApp.h"
#include "rarir/RarirDoc.h"

namespace rarir_program_test {

namespace fs = std::filesystem;

class RarirProgram : public axtest::AxCoreWorld {
 protected:
  static constexpr int kWaitMs = 60000;  // a stop or an end that takes longer has failed

  void SetUp() override {
    AxCoreWorld::SetUp();
    // The page and the sample beside it, as the builder publishes them.
    site_ = root_ / "site";
    fs::create_directories(site_);
    for (const auto& e : fs::directory_iterator(KEMRA_DEBUG_SAMPLE_DIR))
      if (e.is_regular_file()) fs::copy_file(e.path(), site_ / e.path().filename());
    fs::copy_file(fs::path(KEMRA_BUILD_DIR) / "samples" / "project" / "Web" / "default.html",
                  site_ / "default.html");
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    if (app_) {
      app_->CloseAllDocuments(TRUE);
      if (app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
      Pump();
      app_->ExitInstance();
      app_.reset();
      AfxClearTempMaps();
    }
    platform::ClearMessageBoxes();
    JoinEndedDebugThread();
    AxCoreWorld::TearDown();
  }

  // The program's session is the process's.
  DebugSession& Session() { return TheDebugSession(); }
  HWND SessionDebugWindow() {
    Session().Lock();
    const HWND w = Session().GetDebugWindow();
    Session().Unlock();
    return w;
  }
  CDbgThread* SessionThread() {
    Session().Lock();
    CDbgThread* t = Session().GetThread();
    Session().Unlock();
    return t;
  }
  bool Stopped() {
    Session().Lock();
    const bool stopped = Session().GetStopped(nullptr) != 0;
    Session().Unlock();
    return stopped;
  }

  // The program's loop: accelerators first, then dispatch.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit_ = true;
        continue;
      }
      if (!app_->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  HWND Main() const { return app_->m_pMainWnd ? app_->m_pMainWnd->m_hWnd : 0; }
  CRarirDoc* Doc() const { return TheMainFrame() ? TheMainFrame()->GetRarirDoc() : nullptr; }
  std::string Title() {
    TheMainFrame()->OnUpdateFrameTitle(TRUE);
    CHAR text[256] = "";
    GetWindowTextA(Main(), text, sizeof(text));
    return text;
  }

  // The status bar's line pane after the idle time's update.
  std::string LinePane() {
    TheMainFrame()->StatusBar().SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    return TheMainFrame()->StatusBar().GetPaneText(1);
  }

  fs::path site_;
  std::unique_ptr<CRarirApp> app_;
  std::string commandLine_;
  bool quit_ = false;
};

TEST_F(RarirProgram, APageOpensAndDebugsAtOnceAndClosingEndsTheSessionFirst) {
  const std::string page = platform::EnginePath((site_ / "default.html").c_str());
  commandLine_ = "\"" + page + "\"";
  app_ = std::make_unique<CRarirApp>();
  AfxWinInit(0, commandLine_.c_str(), SW_SHOWNORMAL);
  ASSERT_TRUE(app_->InitInstance());
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->GetPage(), page);
  EXPECT_EQ(Doc()->GetPathName(), ScpPathOf(page));
  Session().Lock();
  EXPECT_EQ(Session().GetMainWindow(), Main());
  Session().Unlock();

  // The posted Go starts the session; with no breakpoints the engine stops
  // at the first line that runs.
  ASSERT_TRUE(RunUntil([&] { return Stopped(); })) << "the engine did not stop";
  ASSERT_TRUE(RunUntil([&] { return Doc()->GetBreakLine() != 0; }));
  EXPECT_EQ(Doc()->GetBreakLine(), static_cast<INT32>(clicker::kCallNowLine));
  EXPECT_NE(SessionDebugWindow(), 0u);
  EXPECT_EQ(Title(), "default.scp - Kemra Rarir - Clicker.ksc");
  EXPECT_EQ(LinePane(), "Line " + std::to_string(clicker::kCallNowLine));

  // F5 runs on: the engine is released and, with no breakpoint, runs.
  PostMessageA(Main(), WM_KEYDOWN, VK_F5, 0);
  ASSERT_TRUE(RunUntil([&] { return !Stopped(); }));
  EXPECT_EQ(Doc()->GetBreakLine(), 0);
  // Pause stops it again.
  PostMessageA(Main(), WM_COMMAND, kCommandPause, 0);
  ASSERT_TRUE(RunUntil([&] { return Stopped(); })) << "Pause did not stop the engine";

  // Closing the main window while stopped: the engine released for good,
  // the debug frame closed, the session ended; the main window stays.
  PostMessageA(Main(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return !SessionThread(); })) << "the debug thread did not end";
  EXPECT_EQ(SessionDebugWindow(), 0u);
  EXPECT_TRUE(IsWindow(Main()));
  EXPECT_FALSE(quit_);

  // A second close ends the program (the modified document not saved).
  platform::QueueMessageBoxAnswer(IDNO);
  const HWND main = Main();
  PostMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return quit_; })) << "the program did not end";
  EXPECT_FALSE(IsWindow(main));
}

// Mouse input over the debug frame while the engine waits at a stop: the
// debug thread serves nothing until it is released, so the input must not
// hold the main thread (whose handling of the stop releases it); the stop
// is shown and F5 runs on. (The window system once sent the hit test to
// the window's own thread and waited for the answer: the debugger shown on
// a display stopped answering when its first stop met a mouse move over
// the debug frame.)
TEST_F(RarirProgram, MouseOverTheStoppedDebugFrameLeavesTheMainWindowRunning) {
  const std::string page = platform::EnginePath((site_ / "default.html").c_str());
  commandLine_ = "\"" + page + "\"";
  app_ = std::make_unique<CRarirApp>();
  AfxWinInit(0, commandLine_.c_str(), SW_SHOWNORMAL);
  ASSERT_TRUE(app_->InitInstance());
  ASSERT_TRUE(RunUntil([&] { return Stopped(); })) << "the engine did not stop";
  RECT r{};
  ASSERT_TRUE(GetWindowRect(SessionDebugWindow(), &r));
  // The main window moves off the frame: the point is the frame's own.
  SetWindowPos(Main(), 0, r.right + 20, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const POINT at :
       {POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, POINT{r.left + 40, r.top + 60}})
    platform::InjectMouse(WM_MOUSEMOVE, at.x, at.y, 0);
  ASSERT_TRUE(RunUntil([&] { return Doc()->GetBreakLine() != 0; }));
  EXPECT_EQ(Title(), "default.scp - Kemra Rarir - Clicker.ksc");
  PostMessageA(Main(), WM_KEYDOWN, VK_F5, 0);
  ASSERT_TRUE(RunUntil([&] { return !Stopped(); }));
  PostMessageA(Main(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return !SessionThread(); })) << "the debug thread did not end";
}

}  // namespace rarir_program_test
