// The stream warning (dialog 362) through the driver: its list holds the
// builder's lines, Continue and Return answer 1, Cancel and Escape 2; in a
// batch run nothing is shown and the save goes on; the tool installs it as
// the builder's StreamWarning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "framework/frListBox.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "revuriz/LocateFileDialog.h"
#include "revuriz/ProjectDialogs.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/TestPictures.h"

namespace {

// One table-driven test sends each way of answering through AskStreamWarning. A scripted answer is
// queued first, and its callback runs while the dialog is open, copying the caption and list rows
// into locals that are checked once the call returns. The same lines then go through a batch run,
// and last the installed access table is compared with the function just exercised.
enum class WarnAct { kClick, kReturn, kEscape };

class StreamWarningDialogTest : public BuilderAppFixture {};

TEST_F(StreamWarningDialogTest, TheListShowsTheTracksAndTheButtonAnswers) {
  const CHAR* lines[] = {"Spin\tBeXform", "Voice\tBeSound"};
  struct Case {
    const char* what;
    WarnAct act;
    // Control the script clicks; the two key cases hold 0 and leave the answer to the injected
    // key.
    INT32 item;
    INT32 answer;
  };
  const Case cases[] = {
      {"Continue", WarnAct::kClick, 1, blStreamWarningContinue},
      {"Cancel", WarnAct::kClick, 2, blStreamWarningCancel},
      {"Return", WarnAct::kReturn, 0, blStreamWarningContinue},
      {"Escape", WarnAct::kEscape, 0, blStreamWarningCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's record, so the count of exactly one below belongs to this case
    // alone.
    ClearFrameworkDialogScript();
    std::vector<std::string> shown;
    std::string caption;
    frDialogAnswer answer{static_cast<INT32>(kStreamWarningDialogId), c.item};
    answer.whileOpen = [&](frDialog* d) {
      CHAR text[128] = {};
      GetWindowTextA(d->platformWindow->window, text, sizeof text);
      caption = text;
      auto* list = static_cast<frListBox*>(d->FindChild(kStreamWarningListItem));
      // If the list isn't found the loop is skipped, and the comparison with the two expected rows
      // fails instead of a null pointer being used.
      for (INT32 i = 0; list && i < list->GetCount(); ++i) {
        CHAR line[64] = {};
        list->GetString(i, line, sizeof line);
        shown.push_back(line);
      }
      // One picture is enough, so only the Return case takes it, before its key is injected.
      if (c.act == WarnAct::kReturn) {
        INT32 w = 0, h = 0;
        const std::vector<UINT32> pixels = WindowRgbPixels(d->platformWindow->window, &w, &h);
        if (!pixels.empty()) SaveTestPicture("revuriz", "stream_warning", w, h, pixels);
      }
      const INT32 key = c.act == WarnAct::kReturn ? VK_RETURN : c.act == WarnAct::kEscape ? VK_ESCAPE : 0;
      if (key) {
        platform::InjectKey(key, true);
        platform::InjectKey(key, false);
      }
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(AskStreamWarning(lines, 2), c.answer);
    EXPECT_EQ(caption, "Stream Warning:");
    EXPECT_EQ(shown, (std::vector<std::string>{"Spin\tBeXform", "Voice\tBeSound"}));
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  }

  // The Escape case left one answered dialog on record; without this the emptiness check after the
  // batch call would fail.
  ClearFrameworkDialogScript();
  app->batch = TRUE;
  EXPECT_EQ(AskStreamWarning(lines, 2), blStreamWarningContinue);
  EXPECT_TRUE(FrameworkDialogsAnswered().empty());
  app->batch = FALSE;

  // Both tables outlive this test, so the earlier ones are kept here and put back at the end.
  const blAppBuildAccess* previous = blDoc::AppBuildAccess();
  const blAppAccess* previousAccess = GetBuilderAppAccess();
  InstallBuilderAppAccess();
  ASSERT_NE(blDoc::AppBuildAccess(), nullptr);
  EXPECT_EQ(blDoc::AppBuildAccess()->StreamWarning, &AskStreamWarning);
  blDoc::SetAppBuildAccess(previous);
  SetBuilderAppAccess(previousAccess);
}

}  // namespace
