// The output window: created hidden, Printf shows it only when asked and
// builds lines from pieces, Page Up and Page Down page its view, command
// 40005 offers the title cut to 58 characters with ".txt" and writes the
// lines, and the current output window ends with it.
#include "revuriz/frOutputWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "platform/win/WindowTree.h"
#include "revuriz/frMenuItem.h"
#include "revuriz/frTextView.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

std::string g_offered;  // the name the save question was offered
std::string g_answer;   // the path it answers; empty: cancelled

BOOL AnswerSave(const CHAR* suggested, CHAR* path, INT32 size) {
  g_offered = suggested;
  if (g_answer.empty()) return FALSE;
  std::snprintf(path, static_cast<size_t>(size), "%s", g_answer.c_str());
  return TRUE;
}

class frOutputWindowTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    g_offered.clear();
    g_answer.clear();
    SetTextViewSaveAsker(AnswerSave);
    out = new frOutputWindow(frameWindow, frRect{50, 40, 350, 220}, "Messages", 0, 0);
  }
  void TearDown() override {
    SetTextViewSaveAsker(nullptr);
    if (out) out->Destroy(1);
    WindowOpsFixture::TearDown();
  }
  BOOL Visible() { return IsWindowVisible(out->platformWindow->window) != 0; }
  INT32 Send(INT32 type, UINT32 value) {
    frEvent e{};
    e.type = type;
    e.value = value;
    return out->HandleEvent(&e);
  }
  frOutputWindow* out = nullptr;
};

TEST_F(frOutputWindowTest, PrintfShowsAHiddenWindowOnlyWhenAsked) {
  EXPECT_EQ(frOutputWindow::Current(), out);
  EXPECT_FALSE(Visible());
  frOutputWindow::Printf(out, FALSE, "%s %d\n", "built", 3);
  EXPECT_FALSE(Visible());
  frOutputWindow::Printf(out, TRUE, "%s", "done");
  EXPECT_TRUE(Visible());
  frOutputWindow::Printf(nullptr, FALSE, " at %d%%\n", 100);  // the current window
  frTextView* view = out->GetView();
  ASSERT_EQ(view->LineCount(), 2);
  EXPECT_EQ(view->Line(0), "built 3");
  EXPECT_EQ(view->Line(1), "done at 100%");
  // The view fills the window below its band and stretches with it.
  const frRect b = view->GetBounds();
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 300);
  EXPECT_EQ(b.bottom, 180);
  EXPECT_EQ(view->Flags() & kAnchorBits, kAnchorBits);
}

TEST_F(frOutputWindowTest, ATextLongerThanTheBufferIsCut) {
  const std::string longText(3000, 'x');
  frOutputWindow::Printf(out, FALSE, "%s", longText.c_str());
  // 2047 characters reach the view, which keeps 511 of a line.
  EXPECT_EQ(out->GetView()->Line(0), std::string(kTextViewLineChars, 'x'));
}

TEST_F(frOutputWindowTest, ItsEndLeavesNoCurrentOutputWindow) {
  auto* second = new frOutputWindow(frameWindow, frRect{0, 0, 200, 100}, "Second", 0, 0);
  EXPECT_EQ(frOutputWindow::Current(), second);
  out->Destroy(1);
  out = nullptr;
  EXPECT_EQ(frOutputWindow::Current(), second);
  second->Destroy(1);
  EXPECT_EQ(frOutputWindow::Current(), nullptr);
  frOutputWindow::Printf(nullptr, TRUE, "nobody");  // nothing to print into
}

TEST_F(frOutputWindowTest, PageKeysMoveTheViewByAPageWithinTheContent) {
  for (INT32 i = 0; i < 60; ++i) frOutputWindow::Printf(out, FALSE, "line %d\n", i);
  frTextView* view = out->GetView();
  const INT32 page = view->GetLocalRect().bottom - view->RowHeight();
  const INT32 end = view->GetContentSize().y - view->GetLocalRect().bottom;
  ASSERT_GT(end, 2 * page);
  EXPECT_EQ(view->GetOrigin().y, end);
  EXPECT_EQ(Send(frKEY, K_NEXT), 1);
  EXPECT_EQ(view->GetOrigin().y, end);
  EXPECT_EQ(Send(frKEY, K_PREV), 1);
  EXPECT_EQ(view->GetOrigin().y, end - page);
  EXPECT_EQ(Send(frKEY, K_NEXT), 1);
  EXPECT_EQ(view->GetOrigin().y, end);
  for (INT32 i = 0; i < 20; ++i) Send(frKEY, K_PREV);
  EXPECT_EQ(view->GetOrigin().y, 0);
  EXPECT_EQ(Send(frNULL, 0), 1);
  EXPECT_EQ(Send(frIDLE, 0), 1);
}

TEST_F(frOutputWindowTest, SavingOffersTheTitleCutTo58CharactersAndTxt) {
  struct {
    std::string title, offered;
  } cases[] = {
      {"Messages", "Messages.txt"},
      {std::string(58, 'a'), std::string(58, 'a') + ".txt"},
      {std::string(58, 'b') + "cut off here", std::string(58, 'b') + ".txt"},
      {"", ".txt"},
  };
  for (const auto& c : cases) {
    out->SetText(c.title.c_str());
    EXPECT_EQ(Send(frMENU, kCmdSaveOutput), 1);
    EXPECT_EQ(g_offered, c.offered);
  }
  frMenuItem item(static_cast<INT32>(kCmdSaveOutput));
  EXPECT_EQ(Send(frMENUINIT, LowWord(&item)), 1);
  EXPECT_TRUE(item.enabled);
}

TEST_F(frOutputWindowTest, SavedLinesLeaveOutTheEmptyOnesBeforeTheFirstText) {
  frOutputWindow::Printf(out, FALSE, "\n");
  frOutputWindow::Printf(out, FALSE, "\n");
  frOutputWindow::Printf(out, FALSE, "first\n");
  frOutputWindow::Printf(out, FALSE, "\n");
  frOutputWindow::Printf(out, FALSE, "last");
  const std::string path = ::testing::TempDir() + "output_save.txt";
  g_answer = path;
  EXPECT_EQ(Send(frMENU, kCmdSaveOutput), 1);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\r\n\r\nlast\r\n");
}

TEST_F(frOutputWindowTest, AFileThatCannotBeWrittenPassesTheErrorOn) {
  frOutputWindow::Printf(out, FALSE, "text\n");
  g_answer = ::testing::TempDir() + "no-such-folder/output_save.txt";
  INT32 code = 0;
  // clang-format off
  exTRY
    Send(frMENU, kCmdSaveOutput);
    exPopTry(FALSE);
  exCATCH
    code = exGetErrorCode();
    exPopTry(FALSE);
  exEND
      // clang-format on
      EXPECT_EQ(code, 11);
  EXPECT_FALSE(std::filesystem::exists(g_answer));
}

}  // namespace
