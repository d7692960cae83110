// The debugger as a user takes it, in a child process of its own on a
// desktop of its own (a fresh process: one program, one main frame, one
// session). The child starts the program as `rarir --desktop NAME PAGE`
// starts it, on the builder's preview page of the debug sample, runs the
// program's message loop and puts keys and clicks in as the user's hand
// makes them (the platform's injected input); it looks at what the user
// sees: the windows on the desktop and their titles, the debug frame's
// pixels, the Windows menu, the status bar's line pane, the source view's
// margin and the saved document.
//
// The first road: the page opens as "default.scp" and debugs at once; the
// engine stops at the first line that runs; F10 steps to the next line, F5
// runs on, Pause (clicked in the Debug menu) stops it; Kill ends the
// session for good and the next F5 starts a new one; moving the debug
// frame moves the rectangle that Save writes; closing the main window while
// stopped ends the session and keeps the window; a second close ends the
// program with 0. The second road: the breakpoint commands chosen in the
// Debug menu on a clicked line, and Alt+F9's Breakpoints dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClickerLines.h"
#include "ax/AxCoreWorld.h"
#include "platform/StartOptions.h"
#include "platform/mfc/AfxWin.h"
#include "platform/win/Desktop.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowTree.h"
#include "rarir/DbgThread.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/MainFrm.h"
#include "rarir/RarirApp.h"
#include "rarir/RarirDialogs.h"
#include "rarir/RarirDoc.h"
#include "rarir/RarirSrc.h"
#include "rarir/ScriptText.h"
#include "support/SpawnProgram.h"

namespace rarir_user_road_test {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;   // a stop, a window or an end that takes longer has failed
constexpr int32_t kVkF9 = 0x78;  // the Breakpoints dialog's key, with Alt

std::string DesktopEnv() {
  const char* d = std::getenv("KEMRA_DESKTOP");
  return d ? d : "";
}

// The child's side: the program on the desktop the parent named.
class RarirUser : public axtest::AxCoreWorld {
 protected:
  void SetUp() override {
    if (DesktopEnv().empty()) GTEST_SKIP() << "runs in a child process on a desktop of its own";
    AxCoreWorld::SetUp();
    // The page and the sample beside it, as the builder publishes them.
    site_ = root_ / "site";
    fs::create_directories(site_);
    for (const auto& e : fs::directory_iterator(KEMRA_DEBUG_SAMPLE_DIR))
      if (e.is_regular_file()) fs::copy_file(e.path(), site_ / e.path().filename());
    fs::copy_file(fs::path(KEMRA_BUILD_DIR) / "samples" / "project" / "Web" / "default.html",
                  site_ / "default.html");
    page_ = platform::EnginePath((site_ / "default.html").c_str());
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    if (app_ && !ended_) {
      // A road cut short: the session ends as Kill ends it, then the program.
      if (Doc()) Doc()->OnDebugKill();
      RunUntil([&] { return !SessionThread(); });
      app_->CloseAllDocuments(TRUE);
      if (app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
      Pump();
      app_->ExitInstance();
    }
    app_.reset();
    AfxClearTempMaps();
    JoinEndedDebugThread();
    platform::ClearMessageBoxes();
    if (!DesktopEnv().empty()) AxCoreWorld::TearDown();
  }

  // `rarir --desktop NAME PAGE`: the start options taken as the program
  // takes them, then the application's start.
  void Start() {
    platform::StartOptions options;
    std::string error;
    ASSERT_TRUE(platform::ParseStartArgs({"--desktop", DesktopEnv(), (site_ / "default.html").string()},
                                         &options, &error))
        << error;
    ASSERT_TRUE(platform::SetDesktopName(options.desktop.c_str()));
    commandLine_ = options.commandLine;
    app_ = std::make_unique<CRarirApp>();
    AfxWinInit(0, commandLine_.c_str(), SW_SHOWNORMAL);
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_NE(Main(), 0u);
  }

  // The program's loop: accelerators first, then dispatch; the idle time's
  // updates when the queue is empty. Stops the main window heard are counted.
  void Pump() {
    MSG msg;
    bool any = false;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        quit_ = true;
        exitCode_ = static_cast<int32_t>(msg.wParam);
        continue;
      }
      if (msg.message == kRarirStoppedMessage && msg.hwnd == Main()) ++stops_;
      if (!app_->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    if (any && !quit_) app_->OnIdle(0);
  }
  bool RunUntil(const std::function<bool()>& done, int ms = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Whether the engine stops after the user's action (counted from before
  // it: the stop may come while the action's own messages are taken),
  // within `ms`.
  bool StopsAfter(const std::function<void()>& action, int ms = kWaitMs) {
    const size_t from = stops_;
    action();
    return RunUntil([&] { return stops_ > from; }, ms);
  }

  // ---- the user's hand ----
  // Each key event is taken before the next comes, as a hand types: the
  // accelerators read the modifiers as they are when the key is taken.
  void Press(int32_t key, bool down) {
    platform::InjectKey(key, down);
    Pump();
  }
  void Key(int32_t key, int32_t modifier = 0) {
    if (modifier) Press(modifier, true);
    Press(key, true);
    Press(key, false);
    if (modifier) Press(modifier, false);
  }
  // A click at a point of the window's client area.
  void Click(HWND window, int32_t x, int32_t y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    Pump();
  }
  // The main window made active by a click on its status bar.
  void ActivateMain() {
    Click(TheMainFrame()->StatusBar().m_hWnd, 4, 4);
    ASSERT_TRUE(RunUntil([&] { return platform::ActiveWindowOfProcess() == Main(); }, 5000))
        << "the main window is not active";
  }
  // Alt+D opens the Debug menu; then the item is chosen by its underlined
  // letter, or clicked where it shows (an item without a letter).
  void DebugMenuLetter(char letter) {
    OpenDebugMenu();
    Key(letter);
    Pump();
  }
  void DebugMenuClick(UINT32 command) {
    OpenDebugMenu();
    RECT r{};
    ASSERT_TRUE(platform::MenuItemScreenRect(command, &r)) << command << " is not in the open menu";
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
    Pump();
  }
  void OpenDebugMenu() {
    Key('D', VK_MENU);
    platform::MenuShown shown;
    ASSERT_TRUE(platform::OpenMenuShown(&shown)) << "Alt+D opened no menu";
    ASSERT_EQ(shown.barPosition, 3) << "Alt+D opened another menu than Debug";
  }
  // A click on a line (1-based) of the source view.
  void ClickLine(UINT32 line) {
    CRarirSrc* view = SourceView();
    ASSERT_NE(view, nullptr);
    const ScriptText* text = ShownText();
    ASSERT_NE(text, nullptr);
    Click(view->m_hWnd, 100,
          (static_cast<INT32>(line) - 1 - text->topLine) * view->LineHeight() + view->LineHeight() / 2);
    ASSERT_EQ(LinePane(), "Line " + std::to_string(line));
  }

  // ---- what the user sees ----
  HWND Main() const { return app_ && app_->m_pMainWnd ? app_->m_pMainWnd->m_hWnd : 0; }
  CRarirDoc* Doc() const { return TheMainFrame() ? TheMainFrame()->GetRarirDoc() : nullptr; }
  std::string Title() {
    CHAR text[256] = "";
    GetWindowTextA(Main(), text, sizeof(text));
    return text;
  }
  // The debug frame on the desktop, found by its title.
  HWND DebugFrame() { return FindWindowA(nullptr, ("Debug: " + page_).c_str()); }
  std::string LinePane() {
    app_->OnIdle(0);
    return TheMainFrame()->StatusBar().GetPaneText(1);
  }
  // The Windows menu's items as Alt+W shows them (then closed with Escape).
  std::vector<std::string> WindowsMenu() {
    Key('W', VK_MENU);
    platform::MenuShown shown;
    std::vector<std::string> items;
    if (!platform::OpenMenuShown(&shown) || shown.barPosition != 4) return {"(no Windows menu)"};
    for (const platform::MenuItemShown& item : shown.items)
      if (!item.separator) items.push_back(item.text);
    Key(VK_ESCAPE);
    return items;
  }
  CRarirSrc* SourceView() {
    CWnd* pane = TheMainFrame()->Splitter().GetPane(0, 1);
    return pane && pane->IsKindOf(RUNTIME_CLASS(CRarirSrc)) ? static_cast<CRarirSrc*>(pane) : nullptr;
  }
  const ScriptText* ShownText() {
    DebugSession& session = TheDebugSession();
    session.Lock();
    const ScriptText* text = session.GetScriptText(Doc()->GetShownScript());
    session.Unlock();
    return text;
  }
  // The source view's margin marker of a line: ' ', 'E' or 'D'.
  char Marker(UINT32 line) {
    const ScriptText* text = ShownText();
    return text && static_cast<INT32>(line) <= text->lineCount ? text->lines[line - 1][0] : '?';
  }
  // The pixels of the debug frame that are the red of the cube's checker.
  size_t RedPixels(HWND frame) {
    platform::WindowPixelsView v{};
    if (!platform::WindowPixels(frame, &v) || !v.bits) return 0;
    size_t red = 0;
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x) {
        const uint8_t* p = v.bits + static_cast<size_t>(y) * v.rowBytes + x * 4;  // blue, green, red
        if (p[2] > 180 && p[1] < 120 && p[0] < 120) ++red;
      }
    return red;
  }
  std::vector<uint8_t> FramePixels(HWND frame) {
    platform::WindowPixelsView v{};
    if (!platform::WindowPixels(frame, &v) || !v.bits) return {};
    return std::vector<uint8_t>(v.bits, v.bits + static_cast<size_t>(v.rowBytes) * v.height);
  }
  // The debug frame's rectangle as the saved document holds it: after the
  // page and the folder (each one length byte and its characters here).
  bool SavedRect(RECT* out) {
    std::ifstream in(site_ / "default.scp", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    size_t at = 0;
    for (int s = 0; s < 2; ++s) {
      if (at >= bytes.size() || static_cast<uint8_t>(bytes[at]) == 0xFF) return false;
      at += 1 + static_cast<uint8_t>(bytes[at]);
    }
    if (at + 16 > bytes.size()) return false;
    int32_t r[4];
    std::memcpy(r, bytes.data() + at, 16);
    *out = RECT{r[0], r[1], r[2], r[3]};
    return true;
  }
  // The process's threads: a session's end leaves none of its own behind.
  static size_t ThreadCount() {
    size_t n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) n += task.is_directory() ? 1 : 0;
    return n;
  }
  CDbgThread* SessionThread() {
    DebugSession& session = TheDebugSession();
    session.Lock();
    CDbgThread* t = session.GetThread();
    session.Unlock();
    return t;
  }

  fs::path site_;
  std::string page_;
  std::string commandLine_;
  std::unique_ptr<CRarirApp> app_;
  size_t stops_ = 0;
  bool quit_ = false;
  bool ended_ = false;
  int32_t exitCode_ = -1;
};

TEST_F(RarirUser, DISABLED_DebugsThePageItWasStartedWith) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string line = "Line ";

  // The page opens as a new document named after it, and the posted Go
  // starts the session: the debug frame appears and, with no breakpoints,
  // the engine stops at the first line that runs.
  EXPECT_EQ(Title().rfind("default.scp - Kemra Rarir", 0), 0u) << Title();
  ASSERT_TRUE(RunUntil([&] { return stops_ > 0; })) << "the engine did not stop";
  const HWND frame = DebugFrame();
  ASSERT_NE(frame, 0u) << "no debug frame on the desktop";
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(Title(), "default.scp - Kemra Rarir - Clicker.ksc");
  EXPECT_EQ(LinePane(), line + std::to_string(clicker::kCallNowLine));
  EXPECT_EQ(WindowsMenu(), std::vector<std::string>{"Clicker.ksc"});
  // Ctrl+S saves the document beside the page, with the debug frame's place.
  Key('S', VK_CONTROL);
  RECT saved{};
  ASSERT_TRUE(SavedRect(&saved)) << "Ctrl+S saved no document";
  RECT place{};
  GetWindowRect(frame, &place);
  EXPECT_EQ(saved.left, place.left);
  EXPECT_EQ(saved.top, place.top);

  // F10 stops on the next line.
  ASSERT_TRUE(StopsAfter([&] { Key(VK_F10); })) << "F10 did not stop";
  const std::string stepped = LinePane();
  EXPECT_NE(stepped, line + std::to_string(clicker::kCallNowLine));
  EXPECT_EQ(stepped.rfind(line, 0), 0u) << stepped;

  // F5 runs on: with no breakpoint the engine does not stop, and the debug
  // frame shows the cube turning.
  EXPECT_FALSE(StopsAfter([&] { Key(VK_F5); }, 300)) << "stopped while running with no breakpoint";
  const std::vector<uint8_t> before = FramePixels(frame);
  EXPECT_TRUE(RunUntil([&] { return FramePixels(frame) != before; }, 5000)) << "the cube does not turn";
  EXPECT_GT(RedPixels(frame), 1000u) << "the debug frame shows no cube";

  // The debug frame, dragged by its caption off the main window, moves the
  // rectangle the document saves next (Ctrl+S in the main window, clicked).
  const int32_t grabX = place.left + 120, grabY = place.top + 8;
  const int32_t dx = 400, dy = 40;
  platform::InjectMouse(WM_LBUTTONDOWN, grabX, grabY, MK_LBUTTON);
  ASSERT_TRUE(RunUntil([&] { return platform::FrameMoveWindow() == frame; }, 5000))
      << "the caption did not take the drag";
  platform::InjectMouse(WM_MOUSEMOVE, grabX + dx, grabY + dy, MK_LBUTTON);
  platform::InjectMouse(WM_LBUTTONUP, grabX + dx, grabY + dy, 0);
  ASSERT_TRUE(RunUntil(
      [&] {
        RECT now{};
        GetWindowRect(frame, &now);
        return now.left == place.left + dx && now.top == place.top + dy;
      },
      5000))
      << "the debug frame did not move";
  ASSERT_NO_FATAL_FAILURE(ActivateMain());
  Key('S', VK_CONTROL);
  RECT moved{};
  ASSERT_TRUE(SavedRect(&moved));
  EXPECT_EQ(moved.left, saved.left + dx);
  EXPECT_EQ(moved.top, saved.top + dy);
  EXPECT_EQ(moved.right, saved.right + dx);
  EXPECT_EQ(moved.bottom, saved.bottom + dy);

  // Pause, clicked in the Debug menu, stops the running engine.
  ASSERT_TRUE(StopsAfter([&] { DebugMenuClick(kCommandPause); })) << "Pause did not stop the engine";
  EXPECT_EQ(LinePane().rfind(line, 0), 0u);

  // Kill releases the engine for good: it never stops again, the frame
  // goes and the session is left without a thread.
  EXPECT_FALSE(StopsAfter(
      [&] {
        DebugMenuLetter('K');
        ASSERT_TRUE(RunUntil([&] { return !SessionThread() && !DebugFrame(); })) << "the session did not end";
      },
      300))
      << "the killed engine stopped again";

  const size_t threads = ThreadCount();

  // The next F5 starts a new session, which stops at the first line again.
  ASSERT_TRUE(StopsAfter([&] { Key(VK_F5); })) << "the second session did not stop";
  EXPECT_NE(DebugFrame(), 0u);
  EXPECT_EQ(LinePane(), line + std::to_string(clicker::kCallNowLine));
  EXPECT_EQ(WindowsMenu(), std::vector<std::string>{"Clicker.ksc"}) << "the script was listed twice";

  // Closing the main window (Alt+F4) while stopped ends the session: the
  // engine is released, the debug frame closes, the main window stays.
  Key(VK_F4, VK_MENU);
  ASSERT_TRUE(RunUntil([&] { return !SessionThread() && !DebugFrame(); })) << "the session did not end";
  EXPECT_TRUE(RunUntil([&] { return ThreadCount() == threads; }, 5000)) << "the second session left a thread";
  EXPECT_TRUE(IsWindow(Main()));
  EXPECT_FALSE(quit_);

  // A second close ends the program; the document, saved and not changed
  // since, asks nothing.
  Key(VK_F4, VK_MENU);
  ASSERT_TRUE(RunUntil([&] { return quit_; })) << "the program did not end";
  ended_ = true;
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST_F(RarirUser, DISABLED_BreakpointCommandsFromTheDebugMenuAndAltF9) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(RunUntil([&] { return stops_ > 0; })) << "the engine did not stop";
  // The line after the stop, in view beside it, runs in every update.
  const UINT32 line = clicker::kCallNowLine + 1;

  // A click on the line, then Debug > Set Breakpoint, Disable, Enable: the
  // margin shows each state.
  ASSERT_NO_FATAL_FAILURE(ClickLine(line));
  const struct {
    char letter;
    char marker;
  } steps[] = {{'B', kEnabledMarker}, {'D', kDisabledMarker}, {'E', kEnabledMarker}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.letter);
    DebugMenuLetter(s.letter);
    EXPECT_EQ(Marker(line), s.marker);
  }

  // Alt+F9 opens the Breakpoints dialog over the session's breakpoints;
  // Remove all and OK there take the breakpoint away.
  platform::ClearDialogs();
  platform::QueueDialogAnswer({kBreakpointsDialog, IDOK, {}, {}, {kBreakpointsRemoveAll}});
  Key(kVkF9, VK_MENU);
  EXPECT_EQ(platform::DialogsShown().size(), 1u) << "Alt+F9 showed no dialog";
  EXPECT_EQ(Marker(line), kNoBreakpointMarker);

  // Set again, the breakpoint is armed: F5 runs to it.
  DebugMenuLetter('B');
  ASSERT_EQ(Marker(line), kEnabledMarker);
  ASSERT_TRUE(StopsAfter([&] { Key(VK_F5); })) << "F5 did not run to the breakpoint";
  EXPECT_EQ(LinePane(), "Line " + std::to_string(line));

  // Debug > Remove Breakpoint: the mark goes and the engine runs past it.
  DebugMenuLetter('R');
  EXPECT_EQ(Marker(line), kNoBreakpointMarker);
  EXPECT_FALSE(StopsAfter([&] { Key(VK_F5); }, 500)) << "stopped on a removed breakpoint";
}

// ---- the parent's side ----

std::string NewDesktopName() {
  static int n = 0;
  return "rarir-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// Runs a test of this file in a child process (this very program) on a new
// desktop; its exit code, -1 when it was killed after three minutes. The
// desktop's folder goes afterwards.
int OnOwnDesktop(const std::string& test) {
  const std::string desktop = NewDesktopName();
  const pid_t child = testspawn::Spawn(
      {"/proc/self/exe", "--gtest_filter=RarirUser." + test, "--gtest_also_run_disabled_tests"},
      {{"KEMRA_DESKTOP", desktop}});
  const int code = child > 0 ? testspawn::WaitFor(child, 180000) : -1;
  std::string folder;
  std::error_code ignored;
  if (platform::DesktopFolderOf(desktop.c_str(), &folder)) fs::remove_all(folder, ignored);
  return code;
}

TEST(RarirUserRoad, DebugsThePageItWasStartedWith) {
  EXPECT_EQ(OnOwnDesktop("DISABLED_DebugsThePageItWasStartedWith"), 0);
}

TEST(RarirUserRoad, BreakpointCommandsFromTheDebugMenuAndAltF9) {
  EXPECT_EQ(OnOwnDesktop("DISABLED_BreakpointCommandsFromTheDebugMenuAndAltF9"), 0);
}

}  // namespace rarir_user_road_test
