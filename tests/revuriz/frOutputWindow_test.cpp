// The output window: created hidden, Printf shows it only when asked and
// builds lines from pieces, Page Up and Page Down page its view, command
// 40005 offers the title cut to 58 characters with ".txt" and writes the
// lines, and the current output window ends with it.
#include "framework/frOutputWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "framework/frMenuItem.h"
#include "framework/frOutputView.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/OutputViewLines.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

// Each test gets its own output window, a child of the fixture's frame, and drives it through
// Printf or through events handed straight to HandleEvent. The file dialogs are cleared before and
// after, so an answer one test queued and did not use cannot be taken by the next.
class frOutputWindowTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    platform::ClearFileDialogs();
    // The rectangle is 300 wide and 180 high, and the first test's checks of the view's right and
    // bottom edges rest on these sizes.
    out = new frOutputWindow(frameWindow, frRect{50, 40, 350, 220}, "Messages", 0, 0);
  }
  void TearDown() override {
    platform::ClearFileDialogs();
    // The window goes before the base fixture takes its frame down. A test that destroys it itself
    // must set the pointer to null, or it would be destroyed twice.
    if (out) out->Destroy(1);
    WindowOpsFixture::TearDown();
  }
  BOOL Visible() { return IsWindowVisible(out->platformWindow->window) != 0; }
  // The name the last save dialog offered.
  std::string Offered() {
    // With no dialog shown the answer is an empty string, so a comparison fails instead of reading
    // the back of an empty list.
    const auto& shown = platform::FileDialogsShown();
    return shown.empty() ? std::string() : shown.back().initialName;
  }
  // The event skips the message queue: the handler's result comes back to the test directly, and
  // an error raised inside the handler passes through here to the caller.
  INT32 Send(INT32 type, UINT32 value) {
    frEvent e{};
    e.type = type;
    e.value = value;
    return out->HandleEvent(&e);
  }
  frOutputWindow* out = nullptr;
};

TEST_F(frOutputWindowTest, PrintfShowsAHiddenWindowOnlyWhenAsked) {
  // Creating the window is enough to make it the current one; nothing has been printed or shown
  // yet.
  EXPECT_EQ(frOutputWindow::Current(), out);
  EXPECT_FALSE(Visible());
  frOutputWindow::Printf(out, FALSE, "%s %d\n", "built", 3);
  EXPECT_FALSE(Visible());
  // No line end here, so the line stays open and the next print, made through the null window,
  // continues it.
  frOutputWindow::Printf(out, TRUE, "%s", "done");
  EXPECT_TRUE(Visible());
  frOutputWindow::Printf(nullptr, FALSE, " at %d%%\n", 100);  // the current window
  frOutputView* view = out->GetView();
  // Three prints make two lines: the first is complete, and the second and third join into one.
  ASSERT_EQ(view->LineCount(), kOutputViewStartLines + 2);
  EXPECT_EQ(NewestOutputLines(view, 2), (std::vector<std::string>{"built 3", "done at 100%"}));
  // The view fills the window below its band and stretches with it.
  const frRect b = view->GetBounds();
  // The band takes the top 20 pixels, which leaves the view the window's rows from 20 to 180.
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 300);
  EXPECT_EQ(b.bottom, 180);
  EXPECT_EQ(view->Flags() & kAnchorBits, kAnchorBits);
}

TEST_F(frOutputWindowTest, ATextLongerThanTheBufferIsCut) {
  const std::string longText(3000, 'x');
  frOutputWindow::Printf(out, FALSE, "%s", longText.c_str());
  // 2047 characters reach the view, which keeps them as a line; continuing
  // the line cuts it to 511.
  EXPECT_EQ(NewestOutputLines(out->GetView(), 1)[0], std::string(2047, 'x'));
  // The y would be character 2048 of the joined line, so the cut to 511 drops it; its line end
  // still closes the line.
  frOutputWindow::Printf(out, FALSE, "y\n");
  EXPECT_EQ(NewestOutputLines(out->GetView(), 1)[0], std::string(kOutputViewJoinedChars, 'x'));
}

TEST_F(frOutputWindowTest, ItsEndLeavesNoCurrentOutputWindow) {
  auto* second = new frOutputWindow(frameWindow, frRect{0, 0, 200, 100}, "Second", 0, 0);
  EXPECT_EQ(frOutputWindow::Current(), second);
  // The window destroyed here is not the current one, so its end must leave the second one
  // current.
  out->Destroy(1);
  // Tells TearDown that the window is already gone.
  out = nullptr;
  EXPECT_EQ(frOutputWindow::Current(), second);
  second->Destroy(1);
  EXPECT_EQ(frOutputWindow::Current(), nullptr);
  frOutputWindow::Printf(nullptr, TRUE, "nobody");  // nothing to print into
}

TEST_F(frOutputWindowTest, PageKeysMoveTheViewByAPageWithinTheContent) {
  for (INT32 i = 0; i < 60; ++i) frOutputWindow::Printf(out, FALSE, "line %d\n", i);
  frOutputView* view = out->GetView();
  // The view shows the text above its horizontal bar.
  const INT32 page = view->VisibleHeight() - view->RowHeight();
  const INT32 end = view->GetContentSize().y - view->VisibleHeight();
  // Makes sure that a page up from the end cannot reach the top, where the origin would stop early
  // and spoil the check of a full page.
  ASSERT_GT(end, 2 * page);
  EXPECT_EQ(view->GetOrigin().y, end);
  EXPECT_EQ(Send(frKEY, K_NEXT), 1);
  EXPECT_EQ(view->GetOrigin().y, end);
  EXPECT_EQ(Send(frKEY, K_PREV), 1);
  EXPECT_EQ(view->GetOrigin().y, end - page);
  EXPECT_EQ(Send(frKEY, K_NEXT), 1);
  EXPECT_EQ(view->GetOrigin().y, end);
  // More pages up than the content has, so the origin must stop at 0 and not go negative.
  for (INT32 i = 0; i < 40; ++i) Send(frKEY, K_PREV);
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
    // The same window is retitled for each case, so the offered name has to come from the title at
    // the time of saving. The third title has 70 characters and loses its last 12.
    out->SetText(c.title.c_str());
    EXPECT_EQ(Send(frMENU, kCmdSaveOutput), 1);
    EXPECT_EQ(Offered(), c.offered);
  }
  frMenuItem item(static_cast<INT32>(kCmdSaveOutput));
  // An event's value has 32 bits, so the item's address travels as its low word. The item lives on
  // the stack, which is enough because Send returns only after the handler is done.
  EXPECT_EQ(Send(frMENUINIT, LowWord(&item)), 1);
  EXPECT_TRUE(item.enabled);
}

// Only the empty lines before the first text are dropped: the one between the two texts is
// written, and the last line gets a line end although its print had none.
TEST_F(frOutputWindowTest, SavedLinesLeaveOutTheEmptyOnesBeforeTheFirstText) {
  frOutputWindow::Printf(out, FALSE, "\n");
  frOutputWindow::Printf(out, FALSE, "\n");
  frOutputWindow::Printf(out, FALSE, "first\n");
  frOutputWindow::Printf(out, FALSE, "\n");
  frOutputWindow::Printf(out, FALSE, "last");
  const std::string path = ::testing::TempDir() + "output_save.txt";
  platform::QueueFileDialogAnswer({true, path});
  EXPECT_EQ(Send(frMENU, kCmdSaveOutput), 1);
  // Read as binary, so that the carriage returns written to the file stay visible to the
  // comparison.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\r\n\r\nlast\r\n");
}

TEST_F(frOutputWindowTest, AFileThatCannotBeWrittenPassesTheErrorOn) {
  frOutputWindow::Printf(out, FALSE, "text\n");
  const std::string path = ::testing::TempDir() + "no-such-folder/output_save.txt";
  platform::QueueFileDialogAnswer({true, path});
  // Stays 0 if nothing is raised, and the check of the code then fails.
  INT32 code = 0;
  exTRY {
    Send(frMENU, kCmdSaveOutput);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrOpenFailed);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
