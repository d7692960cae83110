// The hand-over between two processes on one desktop: this process sends
// paths as the authoring tool does (WM_COPYDATA kind 1 to the window whose
// "KemraType" is 'bScr') to the editor running in another process, once as
// this test program running the editor's application (which reports what it
// holds at the end) and once as the program KemraEdit itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/win/Atoms.h"
#include "platform/win/Desktop.h"
#include "support/ChildProcess.h"
#include "tests/editor/EditorProgram.h"

extern char** environ;

namespace {

constexpr uint32_t kBScr = 0x72635362;

// The first top-level window of another process whose "KemraType" is
// 'bScr', waited for up to 20 seconds; 0 when none comes.
HWND WaitForEditor() {
  for (int i = 0; i < 1000; ++i) {
    HWND found = 0;
    EnumWindows(
        [](HWND w, LPARAM out) -> int32_t {
          if (!platform::IsRemoteWindow(w) || GetPropA(w, "KemraType") != kBScr) return 1;
          *reinterpret_cast<HWND*>(out) = w;
          return 0;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

LRESULT HandOver(HWND editor, uintptr_t kind, const std::string& text) {
  COPYDATASTRUCT data{kind, static_cast<uint32_t>(text.size() + 1), const_cast<char*>(text.c_str())};
  return SendMessageA(editor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// ---- The other process: the editor's application ----------------------------

std::string gStopFile, gReportFile;
CSrceditApp* gChildApp = nullptr;

// At the stop file: the report (the documents, "active" and the active
// one, "messages" and the list's count, one a line), then the loop ends.
void CheckStop(HWND, uint32_t, uintptr_t, uint32_t) {
  if (!std::filesystem::exists(gStopFile)) return;
  std::ofstream report(gReportFile);
  for (CDocTemplate* t : gChildApp->GetDocTemplates())
    for (POSITION pos = t->GetFirstDocPosition(); pos;) report << t->GetNextDoc(pos)->GetPathName() << "\n";
  CDocument* active = gChildApp->GetMainFrame()->GetActiveDocument();
  report << "active " << (active ? active->GetPathName() : "") << "\n";
  report << "messages " << gChildApp->GetErrorBar()->GetMessageCount() << "\n";
  report.close();
  PostQuitMessage(0);
}

using EditorChild = EditorProgram;

TEST_F(EditorChild, DISABLED_Editor) {
  gStopFile = std::getenv("KEMRA_EDIT_STOP");
  gReportFile = std::getenv("KEMRA_EDIT_REPORT");
  CSrceditApp::MakeToolset() = CreateBuilderHost;
  ASSERT_TRUE(Start());
  gChildApp = app.get();
  SetTimer(Frame()->m_hWnd, 1, 20, CheckStop);
  MSG msg;
  while (GetMessageA(&msg, 0, 0, 0) > 0) {
    if (!app->PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

// ---- This process ---------------------------------------------------------------

class EditorTwoProcesses : public EditorProgram {
 protected:
  void SetUp() override {
    EditorProgram::SetUp();
    static int serial = 0;
    desktop = "ke" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    ASSERT_TRUE(platform::SetDesktopName(desktop.c_str()));
  }
  void TearDown() override {
    platform::SetDesktopName(nullptr);
    EditorProgram::TearDown();
  }
  std::string desktop;
};

TEST_F(EditorTwoProcesses, PathsHandedOverOpenOnceAndTheRestChangesNothing) {
  const std::string a = MakeFile("a.ksc", "int32 a;\r\n");
  const std::string b = MakeFile("b.ksc", "int32 b;\r\n");
  const std::string err = MakeFile("build.err", "error: a.ksc(1) x\r\nwarning: b.ksc(2) y\r\nplain\r\n");
  const std::string missing = platform::EnginePath((Folder() / "none.ksc").c_str());
  const std::string stop = (Folder() / "stop").string();
  const std::string report = (Folder() / "report").string();
  ChildProcess child("EditorChild.DISABLED_Editor",
                     {{"KEMRA_DESKTOP", desktop}, {"KEMRA_EDIT_STOP", stop}, {"KEMRA_EDIT_REPORT", report}});
  ASSERT_TRUE(child.Started());
  const HWND editor = WaitForEditor();
  ASSERT_NE(editor, 0u);
  struct Case {
    uintptr_t kind;
    std::string text;
    LRESULT answer;
  };
  const Case kCases[] = {
      {1, a, 1},        // opens
      {1, b, 1},        // opens beside it
      {1, a, 1},        // activated again, no second copy
      {2, b, 0},        // another kind is not acted on
      {1, missing, 0},  // changes nothing
      {1, err, 1},      // the list loads it
  };
  for (const Case& c : kCases)
    EXPECT_EQ(HandOver(editor, c.kind, c.text), c.answer) << c.kind << " " << c.text;
  std::ofstream(stop) << "stop";
  EXPECT_EQ(child.Wait(), 0);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), a + "\n" + b + "\nactive " + a + "\nmessages 3\n");
}

// The program itself: started on the desktop with no file, it takes a
// script and an error file from this process, and its title follows the
// document handed over last.
TEST_F(EditorTwoProcesses, TheProgramTakesPathsFromAnotherProcess) {
  const std::string a = MakeFile("a.ksc", "int32 a;\r\n");
  const std::string b = MakeFile("b.ksc", "int32 b;\r\n");
  const std::string err = MakeFile("my.errors", "error: a.ksc(1) x\r\n");
  std::vector<std::string> args = {KEMRA_EDIT_PROGRAM, "--desktop", desktop};
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KEMRA_EDIT_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
  const HWND editor = WaitForEditor();
  EXPECT_NE(editor, 0u);
  if (editor) {
    EXPECT_EQ(FindWindowA(nullptr, "Kemra Script Editor"), editor) << "no document at the start";
    struct Case {
      uintptr_t kind;
      std::string text;
      LRESULT answer;
      std::string title;
    };
    const Case kCases[] = {
        {1, a, 1, a}, {1, b, 1, b}, {1, a, 1, a}, {2, b, 0, a}, {1, a + ".none", 0, a}, {1, err, 1, a},
    };
    for (const Case& c : kCases) {
      EXPECT_EQ(HandOver(editor, c.kind, c.text), c.answer) << c.text;
      // The title names the active document.
      HWND titled = 0;
      for (int i = 0; i < 250 && !titled; ++i) {
        titled = FindWindowA(nullptr, (c.title + " - Kemra Script Editor").c_str());
        if (!titled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(titled, editor) << c.text;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace
