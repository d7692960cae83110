// The debugger's road over the real core: the debug copy of the sample
// (its classes' debugging records and its symbol table kept) plays through
// "AxKemra5.dll" and the installed layout's core in the browser host
// harness, on a low-stack debug thread that owns the page and pumps its
// frames, as the debugger's debug thread runs its browser. The page's
// external object is the debugger's, so the control connects to the
// session's debug-control object; the test's thread is the user-interface
// thread: its main window hears the engine stop, and it looks, arms,
// steps and resumes through the session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ClickerLines.h"
#include "ax/AxCoreWorld.h"
#include "core/kernel/Bytecode.h"
#include "core/objects/Object.h"
#include "platform/Clock.h"
#include "platform/LowThread.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "rarir/ConditionEvaluator.h"
#include "rarir/DbgThread.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/ExternalDispatch.h"
#include "rarir/FrameRarir.h"
#include "shell/ax/AxKemraInterfaces.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayFrames.h"
#include "support/ProbeScript.h"

namespace {

constexpr uint32_t kPeriod = 1000 / 15;  // the control's default 15 frames a second
using clicker::kCallNowLine;
using clicker::kNowFirstLine;
using clicker::kStoppedLine;
constexpr int kWaitMs = 60000;  // a stop that takes longer has failed

LRESULT RoadMainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class DebugRoad : public axtest::AxCoreWorld {
 protected:
  void SetUp() override {
    AxCoreWorld::SetUp();
    WNDCLASSA c{};
    c.lpfnWndProc = RoadMainProc;
    c.lpszClassName = "DebugRoadMain";
    RegisterClassA(&c);
    main_ = CreateWindowExA(0, "DebugRoadMain", "", 0, 0, 0, 64, 32, 0, 0, 0, nullptr);
    session_.SetMainWindow(main_);
    control_ = new CDebugControl(&session_);
    external_ = new CExternalDispatch(&session_);
    thread_.control = control_;
    thread_.external = external_;
    session_.Lock();
    session_.SetThread(&thread_);
    session_.Unlock();
  }
  void TearDown() override {
    Quit();
    session_.Lock();
    session_.SetThread(nullptr);
    session_.SetStopped(0, nullptr);
    session_.Unlock();
    delete external_;
    delete control_;
    thread_.external = nullptr;
    thread_.control = nullptr;
    DestroyWindow(main_);
    platform::ClearFakeClock();
    AxCoreWorld::TearDown();
  }

  // The debug thread: the page with the control, activated, then one frame
  // a round until the test asks it to close the page.
  void StartPage() {
    server_ = std::make_unique<LoopbackHttpServer>(playframes::SampleRoutes(KEMRA_DEBUG_SAMPLE_DIR, "/site/"),
                                                   64, 600000);
    BrowserPage page;
    page.classId = CLSID_AxKemra;
    page.eventInterface = DIID_IAxKemraEvent;
    page.pageUrl = server_->Url("/site/page.html");
    page.params = {{"URL", "sample.kwc"}, {"BGColor", "#FFFFFF"}, {"Hardware", "0"}};
    page.externalObject = external_;
    ASSERT_TRUE(debugThread_.Start([this, page] {
      BrowserHost host(page);
      platform::SetFakeClock(playframes::StartClock(kPeriod));
      started_ = host.Create() == S_OK && host.Activate() == S_OK;
      uint32_t sleepers = 0;
      while (started_ && !quit_) {
        if (click_.exchange(false)) {
          const LPARAM at = (120 << 16) | 160;
          host.SendMessageToControl(WM_LBUTTONDOWN, 1, at);
          host.SendMessageToControl(WM_LBUTTONUP, 0, at);
        }
        if (!axtest::DeliverDownloadsWhole(host)) break;
        platform::AdvanceFakeClockSettled(kPeriod, &sleepers);
        ++tick_;
        host.PumpMessages();
      }
      // The sound a click plays paces its feeder with the clock: back on the
      // real clock the feeder ends when the page closes.
      platform::ClearFakeClock();
      host.Close();
      closed_ = true;
    }));
  }
  void Quit() {
    quit_ = true;
    control_->killed = 1;  // a stop on the way out would wait for ever
    if (session_.GetStopped(nullptr)) Resume();
    debugThread_.Join();
  }

  // The next message the debug thread posted to the main window: WM_USER
  // or WM_USER+1; 0 when none came in time (or, with a limit of ticks,
  // when those frames passed without one).
  uint32_t NextMessage(int ticks = -1, LPARAM* lParam = nullptr) {
    const int from = tick_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    MSG m;
    while (!PeekMessageA(&m, main_, 0, 0, PM_REMOVE)) {
      if (std::chrono::steady_clock::now() > until || closed_ || (ticks >= 0 && tick_ - from > ticks))
        return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (lParam) *lParam = m.lParam;
    return m.message;
  }
  // Waits for the next stop, taking the new-script notices on the way.
  bool NextStop(int ticks = -1) {
    for (;;) {
      const uint32_t message = NextMessage(ticks);
      if (message == kRarirStoppedMessage) return true;
      if (message != kRarirNewScriptMessage) return false;
    }
  }
  void Resume() {
    session_.Lock();
    session_.SetStopped(0, control_);
    session_.Unlock();
  }
  // Puts Clicker.ksc into the session, as a loaded document does, with a
  // breakpoint on the line; answers its script index.
  INT32 KnownClicker(UINT32 line) {
    session_.Lock();
    const INT32 index = session_.AddScript("C:\\samples\\Clicker.ksc");
    session_.AddBreakpoint(index, line);
    session_.Unlock();
    return index;
  }
  // The name of the object that runs the stopped method (the frame's first
  // word), through the object's own operation.
  std::string StoppedObjectName() {
    const UINT32 self = control_->breakFrame ? *static_cast<const UINT32*>(control_->breakFrame) : 0;
    if (!self) return "";
    auto* object = reinterpret_cast<Object*>(static_cast<uintptr_t>(self));
    CHAR name[64] = "";
    object->Ops()->GetName(object, name);
    return name;
  }
  void ConditionHoldsAfterTheClick(INT32 clicker);
  // Whether a condition holds at the stop.
  bool StoppedIn(const char* condition) {
    const ConditionEvaluator evaluator(control_->systemSymbols, control_->globalSymbols,
                                       control_->breakLocals, control_->breakContext, control_->breakFrame);
    return evaluator.Evaluate(condition);
  }

  DebugSession session_;
  HWND main_ = 0;
  CDebugControl* control_ = nullptr;
  CExternalDispatch* external_ = nullptr;
  CDbgThread thread_{&session_};
  std::unique_ptr<LoopbackHttpServer> server_;
  platform::LowThread debugThread_;
  std::atomic<bool> started_{false}, quit_{false}, closed_{false}, click_{false};
  std::atomic<int> tick_{0};
};

TEST_F(DebugRoad, TheSampleStopsWhereTheUserPutABreakpoint) {
  // Clicker.ksc is in the session, as a loaded document puts it, with its
  // breakpoint on `if (stopped) { return true; }`.
  const INT32 clicker = KnownClicker(kStoppedLine);
  ASSERT_NO_FATAL_FAILURE(StartPage());

  // The control connected, the class registered with its breakpoint armed,
  // and the first update stopped there, in the object named "Cube".
  ASSERT_TRUE(NextStop()) << "no stop";
  ASSERT_NE(control_->target, nullptr);
  ASSERT_EQ(session_.ScriptCount(), 1);
  ASSERT_EQ(control_->modules.size(), 1u);
  EXPECT_STREQ(control_->modules[0].className, "Clicker");
  ASSERT_EQ(control_->armed.size(), 1u);
  EXPECT_EQ(control_->armed[0].line, kStoppedLine);
  EXPECT_EQ(control_->breakScript, clicker);
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kStoppedLine));
  EXPECT_EQ(StoppedObjectName(), "Cube");
  // While stopped no frame runs.
  const int stoppedAt = tick_;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(tick_.load(), stoppedAt);

  // Go: one frame runs to the next stop.
  Resume();
  ASSERT_TRUE(NextStop()) << "no second stop";
  EXPECT_EQ(tick_.load(), stoppedAt + 1);
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kStoppedLine));

  // A step from `now = Now();` goes into Now(), after stops on the rest of
  // its own line.
  session_.Lock();
  control_->DisarmBreakpoint(clicker, kStoppedLine);
  ASSERT_TRUE(control_->ArmBreakpoint(clicker, kCallNowLine));
  session_.Unlock();
  Resume();
  ASSERT_TRUE(NextStop());
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kCallNowLine));
  session_.Lock();
  control_->DisarmBreakpoint(clicker, kCallNowLine);
  ASSERT_TRUE(control_->ArmBreakpoint(clicker, kStoppedLine));
  session_.Unlock();
  control_->SetStepping(1);
  INT32 line = 0;
  for (int step = 0; step < 4 && line != static_cast<INT32>(kNowFirstLine); ++step) {
    Resume();
    ASSERT_TRUE(NextStop()) << "step " << step;
    line = control_->breakLine;
    if (line != static_cast<INT32>(kNowFirstLine)) {
      EXPECT_EQ(line, static_cast<INT32>(kCallNowLine));
    }
  }
  EXPECT_EQ(line, static_cast<INT32>(kNowFirstLine));
  EXPECT_EQ(StoppedObjectName(), "Cube");
  control_->SetStepping(0);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());

  // Killed: the engine runs on past the breakpoint.
  control_->killed = 1;
  Resume();
  EXPECT_FALSE(NextStop(4)) << "stopped while killed";

  // Closing the page disconnects the control.
  Quit();
  EXPECT_TRUE(closed_);
  EXPECT_EQ(control_->target, nullptr);
  EXPECT_TRUE(control_->modules.empty());
  EXPECT_TRUE(control_->armed.empty());
}

TEST_F(DebugRoad, ANewScriptFileIsToldAndRunsWithoutStops) {
  ASSERT_NO_FATAL_FAILURE(StartPage());
  LPARAM index = -1;
  ASSERT_EQ(NextMessage(-1, &index), kRarirNewScriptMessage);
  EXPECT_EQ(index, 0);
  session_.Lock();
  ASSERT_EQ(session_.ScriptCount(), 1);
  CHAR name[kScriptNameChars] = "";
  session_.GetScriptName(0, name, sizeof(name));
  session_.Unlock();
  EXPECT_STREQ(name, "Clicker.ksc");
  EXPECT_EQ(NextMessage(4), 0u) << "a message while nothing is armed";
  EXPECT_TRUE(control_->armed.empty());
  ASSERT_EQ(control_->modules.size(), 1u);
  EXPECT_EQ(control_->modules[0].scriptIndex, 0);
}

// A conditional breakpoint on `if (stopped) { return true; }` that holds
// only for the clicked cube.
void DebugRoad::ConditionHoldsAfterTheClick(INT32 clicker) {
  EXPECT_TRUE(StoppedIn("Cube::stopped == FALSE"));
  EXPECT_FALSE(StoppedIn("Box::stopped == FALSE"));
  session_.Lock();
  control_->DisarmBreakpoint(clicker, kStoppedLine);
  ASSERT_TRUE(control_->ArmConditionalBreakpoint(clicker, kStoppedLine, "Cube::stopped == TRUE"));
  session_.Unlock();
  Resume();
  EXPECT_FALSE(NextStop(4)) << "stopped before the click";
  click_ = true;
  ASSERT_TRUE(NextStop()) << "no stop after the click";
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kStoppedLine));
  EXPECT_TRUE(StoppedIn("Cube::stopped == TRUE"));
}

TEST_F(DebugRoad, AConditionalBreakpointStopsOnlyAfterTheCubeWasClicked) {
  const INT32 clicker = KnownClicker(kStoppedLine);
  ASSERT_NO_FATAL_FAILURE(StartPage());
  ASSERT_TRUE(NextStop()) << "no stop";
  // The core handed the control its own System table, where the fields'
  // types and the object's name field (of a system base class) are
  // declared: without it no condition reads a value.
  ASSERT_NE(control_->systemSymbols, nullptr);
  EXPECT_TRUE(StoppedIn("stopped == FALSE"));
  // The class's own field lies in its pool's table, but its type is one of
  // the engine's: without the System table it has no kind to be read as.
  const FrameRarir noSystem(nullptr, control_->globalSymbols, control_->breakLocals, control_->breakContext,
                            control_->breakFrame);
  const SymTok clickerClass = noSystem.FindClassSymbol("Clicker");
  const SymTok stopped = noSystem.FindField("stopped", clickerClass);
  EXPECT_NE(stopped, 0u);
  EXPECT_EQ(SymLocOf(noSystem.GetTypeOf(stopped)), static_cast<UINT32>(scLocSystem));
  EXPECT_EQ(noSystem.ResolveKind(stopped), 0);
  ConditionHoldsAfterTheClick(clicker);
  // Closing the page takes the table back before the core frees it.
  Quit();
  EXPECT_EQ(control_->target, nullptr);
  EXPECT_EQ(control_->systemSymbols, nullptr);
}

// The same with the System table that the debugger's own engine reads from
// the same resource the sample was compiled against, handed to the control
// before the page starts: the records and tokens are the core's.
TEST_F(DebugRoad, AConditionalBreakpointWithTheDebuggersSystemTable) {
  ProbeScript probe;
  ASSERT_TRUE(probe.ok()) << probe.Messages();
  CDebugControl::AddSymbolTable(control_, probe.System());
  const INT32 clicker = KnownClicker(kStoppedLine);
  ASSERT_NO_FATAL_FAILURE(StartPage());
  ASSERT_TRUE(NextStop()) << "no stop";
  ConditionHoldsAfterTheClick(clicker);
  Quit();
}

}  // namespace
