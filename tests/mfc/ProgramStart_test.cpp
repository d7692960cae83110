// A program of the class library started with the desktop programs'
// options: a screenshot run hands the main window to the program's picture
// writer at the first idle time and ends; refused arguments end at once.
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

TEST_F(ProgramStart, AnOptionWithoutItsValueEndsTheStart) {
  app = std::make_unique<CTestApp>();
  char program[] = "mfctest", option[] = "--desktop";
  char* argv[] = {program, option, nullptr};
  EXPECT_EQ(AfxRunProgram(2, argv, "mfctest", "usage: mfctest\n", nullptr, &WritePicture), 2);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
}

}  // namespace
}  // namespace mfctest
