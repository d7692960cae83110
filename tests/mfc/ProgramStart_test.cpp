// A program of the class library started with the desktop programs'
// options: a screenshot run hands the main window to the program's picture
// writer at the first idle time (or the first one the program is ready
// at), once that idle time's update of the user interface is done, and
// ends; refused arguments end at once.
#include "platform/mfc/ProgramStart.h"

#include <gtest/gtest.h>

#include "tests/mfc/TestProgram.h"

namespace mfctest {
namespace {

HWND g_pictured = 0;
std::string g_pictureFile;

bool WritePicture(HWND window, const std::string& file) {
  g_pictured = window;
  g_pictureFile = file;
  return true;
}

bool RefusePicture(HWND, const std::string&) { return false; }

using ProgramStart = TestProgram;

TEST_F(ProgramStart, AScreenshotRunPicturesTheMainWindowAtTheFirstIdleAndEnds) {
  struct Case {
    AfxWindowPictureWriter writer;
    int32_t code;
  };
  for (const Case& c : {Case{&WritePicture, 0}, Case{&RefusePicture, 1}}) {
    app = std::make_unique<CTestApp>();
    g_pictured = 0;
    char program[] = "mfctest", option[] = "--screenshot", file[] = "shot.png";
    char* argv[] = {program, option, file, nullptr};
    EXPECT_EQ(AfxRunProgram(3, argv, "mfctest", "usage: mfctest\n", nullptr, c.writer), c.code);
    ASSERT_NE(app->m_pMainWnd, nullptr);
    if (c.writer == &WritePicture) {
      EXPECT_EQ(g_pictured, app->m_pMainWnd->m_hWnd);
      EXPECT_EQ(g_pictureFile, "shot.png");
      EXPECT_EQ(static_cast<CTestFrame*>(app->m_pMainWnd)->GetActiveDocument()->GetTitle(), "Untitled");
    }
    TearDown();
  }
}

// A program that settles after its start: the picture waits at each idle
// time until the program says it is ready, and comes after that idle
// time's update of the user interface (a pane updated at idle time shows
// its text, not the text it was made with).
int g_readyAsked = 0;
int g_updatesBeforePicture = -1;
int g_updates = 0;

LRESULT CountingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_IDLEUPDATECMDUI) ++g_updates;
  return DefWindowProcA(window, message, wParam, lParam);
}

bool ReadyOnTheSecondAsk() {
  if (++g_readyAsked > 1) return true;
  // The first ask: a child of the main window that counts its idle
  // updates, and work posted that brings the next idle time.
  WNDCLASSA c{};
  c.lpfnWndProc = CountingProc;
  c.lpszClassName = "ProgramStartCounter";
  RegisterClassA(&c);
  const HWND main = AfxGetMainWnd()->m_hWnd;
  CreateWindowExA(0, "ProgramStartCounter", "", WS_CHILD | WS_VISIBLE, 0, 0, 8, 8, main, 0, 0, nullptr);
  PostMessageA(main, WM_NULL, 0, 0);
  return false;
}

bool CountUpdates(HWND, const std::string&) {
  g_updatesBeforePicture = g_updates;
  return true;
}

TEST_F(ProgramStart, APictureWaitsUntilTheProgramIsReadyAndFollowsTheIdleUpdate) {
  g_readyAsked = 0;  // the counts start again when the test is repeated
  g_updates = 0;
  g_updatesBeforePicture = -1;
  app = std::make_unique<CTestApp>();
  char program[] = "mfctest", option[] = "--screenshot", file[] = "shot.png";
  char* argv[] = {program, option, file, nullptr};
  EXPECT_EQ(
      AfxRunProgram(3, argv, "mfctest", "usage: mfctest\n", nullptr, &CountUpdates, &ReadyOnTheSecondAsk), 0);
  EXPECT_EQ(g_readyAsked, 2);
  EXPECT_EQ(g_updatesBeforePicture, 1);
}

TEST_F(ProgramStart, AnOptionWithoutItsValueEndsTheStart) {
  app = std::make_unique<CTestApp>();
  char program[] = "mfctest", option[] = "--desktop";
  char* argv[] = {program, option, nullptr};
  EXPECT_EQ(AfxRunProgram(2, argv, "mfctest", "usage: mfctest\n", nullptr, &WritePicture), 2);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
}

}  // namespace
}  // namespace mfctest
