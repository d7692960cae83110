// The save-changes and save-web-files questions through the driver: Return
// answers Yes (0), Escape Cancel (2), a click on No 1, on Yes 0 and on
// Cancel 2; the save-changes question shows the document's name in item 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frWidget.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/SaveWebFilesDialog.h"
#include "tests/revuriz/DialogScriptFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/TestPictures.h"

namespace {

// The dialog's pixels, for a person to look at.
void SaveQuestionPicture(frDialog* dialog, const std::string& name) {
  INT32 w = 0, h = 0;
  const std::vector<UINT32> pixels = WindowRgbPixels(dialog->platformWindow->window, &w, &h);
  // An empty vector means no pixels could be had; the picture is then skipped without failing the
  // test.
  if (!pixels.empty()) SaveTestPicture("revuriz", name, w, h, pixels);
}

// Gives an empty string when the item is missing or has no platform window, so both dialogs can be
// asked for the same items. Text longer than 255 characters is cut.
std::string QuestionItemText(frDialog* dialog, INT32 item) {
  CHAR text[256] = {};
  frWindow* w = dialog->FindChild(item);
  if (w && w->platformWindow) GetWindowTextA(w->platformWindow->window, text, sizeof text);
  return text;
}

using QuestionDialogsTest = DialogScriptFixture;

enum class QuestionAct { kReturn, kEscape, kClick };

struct QuestionCase {
  const char* what;
  // Also picks which texts are compared at the end of a case.
  BOOL webFiles;  // SaveWebFilesDialog, else SaveChangesDialog
  QuestionAct act;
  // Read for kClick rows alone; the key rows leave it 0.
  INT32 item;  // the item clicked
  // For clicks this is the item less one: item 1 gives 0, item 2 gives 1, item 3 gives 2.
  INT32 answer;
};

TEST_F(QuestionDialogsTest, KeysAndClicksAnswerByItem) {
  // clang-format off
  const QuestionCase cases[] = {
      {"save changes: Return",        FALSE, QuestionAct::kReturn, 0, 0},
      {"save changes: Escape",        FALSE, QuestionAct::kEscape, 0, 2},
      {"save changes: click Yes",     FALSE, QuestionAct::kClick,  1, 0},
      {"save changes: click No",      FALSE, QuestionAct::kClick,  2, 1},
      {"save changes: click Cancel",  FALSE, QuestionAct::kClick,  3, 2},
      {"web files: Return",           TRUE,  QuestionAct::kReturn, 0, 0},
      {"web files: Escape",           TRUE,  QuestionAct::kEscape, 0, 2},
      {"web files: click No",         TRUE,  QuestionAct::kClick,  2, 1},
  };
  // clang-format on
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case expects exactly one answered dialog, so the record of the case before has to go
    // first.
    ClearFrameworkDialogScript();
    frDialog* dialog = c.webFiles ? static_cast<frDialog*>(new SaveWebFilesDialog())
                                  : static_cast<frDialog*>(new SaveChangesDialog("Robot.mdl"));
    ASSERT_NE(dialog->platformWindow.get(), nullptr);
    std::string name, question, changed;
    // Item 0 presses no button, which leaves the injected key or click in whileOpen to end the
    // dialog.
    frDialogAnswer answer{static_cast<INT32>(c.webFiles ? kSaveWebFilesDialogId : kSaveChangesDialogId), 0};
    // Runs inside RunModal, while the controls still exist. The strings are captured by reference
    // and compared after the dialog has ended.
    answer.whileOpen = [&](frDialog* d) {
      name = QuestionItemText(d, kSaveChangesNameItem);
      question = QuestionItemText(d, 4);
      changed = QuestionItemText(d, 6);
      if (c.act == QuestionAct::kReturn)
        SaveQuestionPicture(d, c.webFiles ? "save_web_files" : "save_changes");
      if (c.act == QuestionAct::kClick) {
        const frRect r = d->FindChild(c.item)->GetScreenRect();
        // The middle of the item in screen coordinates: left 100 and right 175 give x = 137.
        const INT32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        // The release carries no button flag, since the left button is up by then.
        platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
      } else {
        const INT32 key = c.act == QuestionAct::kReturn ? VK_RETURN : VK_ESCAPE;
        platform::InjectKey(key, true);
        platform::InjectKey(key, false);
      }
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(dialog->RunModal(nullptr), c.answer);
    // Fatal on a mismatch, because the next line indexes the first entry.
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
    if (c.webFiles) {
      EXPECT_EQ(question, "The web files are out of date, save them?");
    } else {
      EXPECT_EQ(name, "Robot.mdl");
      EXPECT_EQ(question, "File:");
      EXPECT_EQ(changed, "has changed. Do you wish to save it?");
    }
    delete dialog;
  }
}

}  // namespace
