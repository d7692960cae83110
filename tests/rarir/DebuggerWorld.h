// The debugger's world for tests that start real debug threads: the
// control's library registered over the build's installed layout, the
// debug copy of the sample served on the loopback host with the builder's
// preview page (default.html) beside it, a session of the test's own and a
// document on it, and a main window on the test's thread (the debugger's
// user-interface thread) that takes the debug thread's two messages as the
// main frame does: a stop runs the document's OnBreak, a new script its
// LoadScriptSource.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ax/AxCoreWorld.h"
#include "platform/Paths.h"
#include "platform/mfc/View.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "rarir/DbgThread.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayFrames.h"

// A view that keeps the update hints its document sends.
class HintView : public CView {
 public:
  void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(static_cast<INT32>(hint)); }
  void OnDraw(CDC*) override {}
  std::vector<INT32> hints;
};

class DebuggerWorld : public axtest::AxCoreWorld {
 protected:
  static constexpr int kWaitMs = 60000;  // a stop or an end that takes longer has failed

  void SetUp() override {
    AxCoreWorld::SetUp();
    auto routes = playframes::SampleRoutes(KEMRA_DEBUG_SAMPLE_DIR, "/site/");
    const std::filesystem::path page =
        std::filesystem::path(KEMRA_BUILD_DIR) / "samples" / "project" / "Web" / "default.html";
    std::ifstream in(page, std::ios::binary);
    ASSERT_TRUE(in) << page;
    routes["/site/default.html"] =
        LoopbackHttpServer::Response::Ok(std::string(std::istreambuf_iterator<char>(in), {}));
    server_ = std::make_unique<LoopbackHttpServer>(routes, 256, 600000);
    pageUrl_ = server_->Url("/site/default.html");

    WNDCLASSA c{};
    c.lpfnWndProc = MainProc;
    c.lpszClassName = "DebuggerWorldMain";
    RegisterClassA(&c);
    main_ = CreateWindowExA(0, "DebuggerWorldMain", "", 0, 0, 0, 64, 32, 0, 0, 0, nullptr);
    SetWindowLongPtrA(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    session_.SetMainWindow(main_);
    doc_ = std::make_unique<CRarirDoc>(&session_);
    doc_->m_bAutoDelete = FALSE;  // the test's own
    doc_->OnNewDocument();
    doc_->AddView(&view_);
    // The sample's sources, where the debugger looks for a script it cannot
    // find at its recorded path.
    doc_->SetScriptFolder(platform::EnginePath(KEMRA_SAMPLE_SOURCES));
  }
  void TearDown() override {
    // A session still running is ended as Kill ends it.
    if (doc_ && DebugWindow()) {
      doc_->OnDebugKill();
      EXPECT_TRUE(PumpUntil([&] { return !Thread(); })) << "the debug thread did not end";
    }
    JoinEndedDebugThread();
    if (doc_) doc_->RemoveView(&view_);
    doc_.reset();
    DestroyWindow(main_);
    AxCoreWorld::TearDown();
  }

  // Takes the test thread's messages until `done` holds; false when that
  // takes longer than kWaitMs.
  bool PumpUntil(const std::function<bool()>& done, int ms = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      MSG m;
      while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Waits for the next stop the document heard; false when none came.
  bool NextStop(int ms = kWaitMs) {
    const size_t from = stops_;
    return PumpUntil([&] { return stops_ > from; }, ms);
  }

  CDbgThread* Thread() {
    session_.Lock();
    CDbgThread* t = session_.GetThread();
    session_.Unlock();
    return t;
  }
  HWND DebugWindow() {
    session_.Lock();
    const HWND w = session_.GetDebugWindow();
    session_.Unlock();
    return w;
  }
  CDebugControl* StoppedControl() {
    CDebugControl* control = nullptr;
    session_.Lock();
    session_.GetStopped(&control);
    session_.Unlock();
    return control;
  }
  RECT SessionRect() {
    RECT r;
    session_.Lock();
    session_.GetWindowRect(&r);
    session_.Unlock();
    return r;
  }

  static LRESULT MainProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<DebuggerWorld*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == kRarirStoppedMessage) {
      ++self->stops_;
      self->doc_->OnBreak();
      return 0;
    }
    if (self && message == kRarirNewScriptMessage) {
      self->doc_->LoadScriptSource(static_cast<INT32>(lParam), 0);
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  std::string pageUrl_;
  DebugSession session_;
  HWND main_ = 0;
  std::unique_ptr<CRarirDoc> doc_;
  HintView view_;
  std::vector<INT32>& hints_ = view_.hints;
  size_t stops_ = 0;
};
