// The Locate File prompt and the small dialogs through the driver: the
// prompt's answers with and without a batch, the file and folder choices
// it opens and what a cancelled one leaves; the confirmation dialogs'
// Return, Escape and clicks, 196's "Yes All" and "No All" only when several
// are asked about, and the remembered answers of ConfirmDeleteUsedMaterial;
// the phoneme template list (the select type lists: SelectTypeDialog_test).
#include "revuriz/SmallDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/blPhoneme.h"
#include "frame/auUnitOps.h"
#include "framework/frListBox.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "revuriz/LocateFileDialog.h"
#include "revuriz/spStdFile.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/BuilderStandInLog.h"
#include "tests/support/FileDialogDriver.h"
#include "tests/support/TestPictures.h"

namespace fs = std::filesystem;

namespace {

// Reads what the item's window shows, not a value the dialog keeps, so it has an answer only while
// the dialog is open. An item that is missing or has no platform window gives an empty string, and
// the caller's comparison then fails instead of the test crashing. Text beyond 255 characters is
// cut.
std::string SmallItemText(frDialog* dialog, INT32 item) {
  CHAR text[256] = {};
  frWindow* w = dialog->FindChild(item);
  if (w && w->platformWindow) GetWindowTextA(w->platformWindow->window, text, sizeof text);
  return text;
}

// Saves what the dialog's window shows at the moment of the call, so it has to run before the key
// or click that closes the dialog. No pixels means no picture and no failure.
void SaveSmallDialogPicture(frDialog* dialog, const std::string& name) {
  INT32 w = 0, h = 0;
  const std::vector<UINT32> pixels = WindowRgbPixels(dialog->platformWindow->window, &w, &h);
  if (!pixels.empty()) SaveTestPicture("revuriz", name, w, h, pixels);
}

// Down and up go in as a pair, so no key stays held for the next dialog.
void PressKey(INT32 vk) {
  platform::InjectKey(vk, true);
  platform::InjectKey(vk, false);
}

class SmallDialogsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    platform::ClearFileDialogs();
    // A locate batch left by another test ends here.
    EndLocateBatch();
    // The folder case picks textures and the file case picks brick.bmp. The file holds a single
    // "x", so these tests rest on its name and place and not on a readable picture.
    fs::create_directories(dir_ / "data" / "textures");
    std::ofstream(dir_ / "data" / "brick.bmp") << "x";
    // The Find test moves the process into the data folder. The folder it started in is kept here
    // so that TearDown can go back to it.
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    startFolder_ = cwd;
  }
  void TearDown() override {
    // The process leaves the test's folder before the base class tears down. These steps also run
    // when an ASSERT has ended the test body early, so neither the folder nor a remembered "Skip
    // All" reaches the next test.
    SetCurrentDirectoryA(startFolder_.c_str());
    EndLocateBatch();
    platform::ClearFileDialogs();
    BuilderAppFixture::TearDown();
  }
  // Asks for the missing file with the script's answer to dialog 209; the
  // result record lives on the test's (low) stack, as the engine's do.
  INT32 Ask(const frDialogAnswer& answer, INT32 typeCount = 1, const CHAR* path = "C:\\old\\brick.bmp") {
    // The answer is queued whether or not the prompt comes up. When the call answers without
    // asking, the entry stays in the script until ClearFrameworkDialogScript.
    QueueFrameworkDialogAnswer(answer);
    // Starts zeroed, so a prompt that finds nothing leaves the path and title empty, as the
    // cancelled case expects.
    spStdFileResult result{};
    const INT32 answered = app->AskLocateFile(typeCount, &bmp_, "Missing file\r\nbrick.bmp", path, &result);
    // Copied into strings because the record is gone when Ask returns.
    resultPath_ = result.path;
    resultTitle_ = result.title;
    return answered;
  }
  size_t Asked() const { return FrameworkDialogsAnswered().size(); }

  UINT32 bmp_ = StdFileType(".bmp");
  std::string resultPath_, resultTitle_;
  std::string startFolder_;
};

TEST_F(SmallDialogsTest, LocateFileSkipsAllOnlyInsideABatchUntilItsOutermostEnd) {
  std::vector<bool> skipAllEnabled;
  std::string message;
  // Runs only when the prompt is really shown, so the number of entries in skipAllEnabled also
  // tells how often it was.
  auto look = [&](frDialog* d) {
    skipAllEnabled.push_back(d->FindChild(kLocateSkipAllItem)->IsEnabled() != 0);
    message = SmallItemText(d, kLocateMessageItem);
  };
  // Outside a batch "Skip All" is disabled; Skip answers 1.
  EXPECT_EQ(Ask({kLocateFileDialogId, kLocateSkipItem, {}, {}, {}, look}), kLocateSkip);
  EXPECT_EQ(message, "Missing file\r\nbrick.bmp");
  app->BeginFileBatch();
  EXPECT_EQ(Ask({kLocateFileDialogId, kLocateSkipAllItem, {}, {}, {}, look}), kLocateSkipAll);
  EXPECT_EQ(skipAllEnabled, (std::vector<bool>{false, true}));
  ASSERT_EQ(Asked(), 2u);
  // Every further file of the batch is skipped without a dialog, also in
  // a nested batch that ends.
  EXPECT_EQ(Ask({kLocateFileDialogId, kLocateCancelItem}), kLocateSkipAll);
  // The depth goes from 1 to 2 and back to 1. Only the fall to 0 further down may forget the "Skip
  // All".
  app->BeginFileBatch();
  app->EndFileBatch();
  EXPECT_EQ(Ask({kLocateFileDialogId, kLocateCancelItem}), kLocateSkipAll);
  EXPECT_EQ(Asked(), 2u);
  // The outermost end asks again; Cancel answers 0.
  app->EndFileBatch();
  EXPECT_EQ(app->fileBatchDepth, 0);
  // The two Cancel answers queued for the skipped files were never used. Clearing drops them and
  // also restarts the count of answered dialogs, so the next prompt is counted as 1 and not 3.
  ClearFrameworkDialogScript();
  EXPECT_EQ(Ask({kLocateFileDialogId, kLocateCancelItem}), kLocateCancel);
  EXPECT_EQ(Asked(), 1u);
  // Escape presses the button of resource id 2, Skip.
  frDialogAnswer escape{kLocateFileDialogId, 0};
  escape.whileOpen = [](frDialog*) { PressKey(VK_ESCAPE); };
  EXPECT_EQ(Ask(escape), kLocateSkip);
}

TEST_F(SmallDialogsTest, LocateFileInBatchModeAnswersSkipAllUnasked) {
  app->batch = TRUE;
  // Find is queued so that a prompt shown by mistake would also show up as a different answer.
  EXPECT_EQ(Ask({kLocateFileDialogId, kLocateFindItem}), kLocateSkipAll);
  EXPECT_EQ(Asked(), 0u);
  EXPECT_FALSE(LocateSkipAll()) << "batch mode answers without remembering";
}

TEST_F(SmallDialogsTest, LocateFileFindsAFileOrAFolderAndACancelledDialogKeepsThePrompt) {
  const std::string data = platform::EnginePath((dir_ / "data").string().c_str());
  struct Case {
    const char* what;
    INT32 typeCount;
    const CHAR* missing;
    // Either a path to answer with at once, or false and a callback that works the open dialog by
    // clicks. False with no callback cancels it.
    platform::FileDialogAnswer fileAnswer;
    // 0 means that Find itself ends the prompt. Any other item is pressed after Find has come back
    // to a prompt that is still open.
    INT32 button;  // pressed after Find
    INT32 answer;
    std::string title;  // of the file dialog
    std::string path;   // the result record's
    std::string fileTitle;
  };
  const Case cases[] = {
      {"a file of the types",
       1,
       "C:\\old\\brick.bmp",
       {true, data + "\\brick.bmp"},
       0,
       kLocateFound,
       "Locate file brick.bmp",
       data + "\\brick.bmp",
       "brick.bmp"},
      {"a folder without types",
       0,
       "C:\\old\\textures",
       {false, "",
        [](HWND d) {
          // A failed ASSERT leaves only this callback; the checks after Ask still run.
          ASSERT_TRUE(FileDialogClickEntry(d, "[textures]", 2));
          FileDialogClick(d, kStdFileSelectButton);
        }},
       0,
       kLocateFound,
       "Locate folder textures",
       data + "\\textures",
       "textures"},
      {"a cancelled file dialog",
       1,
       "C:\\old\\brick.bmp",
       {false, ""},
       kLocateSkipItem,
       kLocateSkip,
       "Locate file brick.bmp",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    platform::ClearFileDialogs();
    // The folder case clicks "[textures]" without typing a path, so the file dialog has to open in
    // data. It is set for each case because a file dialog can change the current folder.
    SetCurrentDirectoryA(data.c_str());
    platform::QueueFileDialogAnswer(c.fileAnswer);
    // With button 0 the closing press is Find and the answer is kLocateFound. In the cancelled
    // case Find is only a click on the way and Skip closes the prompt, which proves that the
    // prompt outlived the cancelled file dialog.
    frDialogAnswer answer{kLocateFileDialogId, c.button ? c.button : kLocateFindItem};
    if (c.button) answer.clicks = {kLocateFindItem};
    EXPECT_EQ(Ask(answer, c.typeCount, c.missing), c.answer);
    ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
    EXPECT_EQ(platform::FileDialogsShown()[0].title, c.title);
    EXPECT_EQ(resultPath_, c.path);
    EXPECT_EQ(resultTitle_, c.fileTitle);
    EXPECT_EQ(Asked(), 1u);
  }
}

enum class ConfirmAct { kReturn, kEscape, kClick };

TEST_F(SmallDialogsTest, ConfirmationDialogsAnswerWithTheButtonsItemNumber) {
  struct Case {
    const char* what;
    // Makes a new dialog for each case, since the loop runs it once and deletes it.
    std::function<ConfirmDialog*()> make;
    UINT32 id;
    ConfirmAct act;
    INT32 item;  // clicked
    INT32 answer;
    // Item numbers with the text each must show. For example, 203 made with "C:\models\robot.dxf"
    // must show just "robot.dxf" in item 5.
    std::vector<std::pair<INT32, std::string>> texts;
    // Left empty, the two buttons are not looked at.
    std::vector<bool> allEnabled;  // 196: items 4 and 5
  };
  const Case cases[] = {
      {"196 Return",
       [] { return NewDeleteUsedMaterialDialog("Brick", FALSE); },
       196,
       ConfirmAct::kReturn,
       0,
       1,
       {{6, "Brick"}},
       {false, false}},
      {"196 Escape",
       [] { return NewDeleteUsedMaterialDialog("Brick", TRUE); },
       196,
       ConfirmAct::kEscape,
       0,
       2,
       {},
       {true, true}},
      {"196 No",
       [] { return NewDeleteUsedMaterialDialog("Brick", TRUE); },
       196,
       ConfirmAct::kClick,
       3,
       3,
       {},
       {}},
      {"196 No All",
       [] { return NewDeleteUsedMaterialDialog("Brick", TRUE); },
       196,
       ConfirmAct::kClick,
       5,
       5,
       {},
       {}},
      {"197 Return",
       [] { return NewCropTextureDialog("wall.bmp"); },
       197,
       ConfirmAct::kReturn,
       0,
       1,
       {{4, "wall.bmp"}},
       {}},
      {"197 Escape", [] { return NewCropTextureDialog("wall.bmp"); }, 197, ConfirmAct::kEscape, 0, 2, {}, {}},
      {"203 Return",
       [] { return NewUseGeometryDialog("Robot", "C:\\models\\robot.dxf"); },
       203,
       ConfirmAct::kReturn,
       0,
       1,
       {{4, "Robot"}, {5, "robot.dxf"}},
       {}},
      {"203 Escape",
       [] { return NewUseGeometryDialog("Robot", "robot.dxf"); },
       203,
       ConfirmAct::kEscape,
       0,
       2,
       {{5, "robot.dxf"}},
       {}},
      {"206 Return",
       [] { return NewReloadMaterialDialog("Brick"); },
       206,
       ConfirmAct::kReturn,
       0,
       1,
       {{3, "The material Brick"}},
       {}},
      {"206 Escape", [] { return NewReloadMaterialDialog("Brick"); }, 206, ConfirmAct::kEscape, 0, 2, {}, {}},
      {"349 Return", [] { return NewMaterialFileNamesDialog(); }, 349, ConfirmAct::kReturn, 0, 1, {}, {}},
      {"349 Escape", [] { return NewMaterialFileNamesDialog(); }, 349, ConfirmAct::kEscape, 0, 2, {}, {}},
      {"349 Rename", [] { return NewMaterialFileNamesDialog(); }, 349, ConfirmAct::kClick, 3, 3, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    ConfirmDialog* dialog = c.make();
    EXPECT_TRUE(dialog->IsKindOf(kTagDialog));
    std::vector<std::pair<INT32, std::string>> texts;
    std::vector<bool> enabled;
    frDialogAnswer answer{static_cast<INT32>(c.id), c.act == ConfirmAct::kClick ? c.item : 0};
    // Texts and states are gathered while the dialog is open and compared after RunModal, when its
    // windows no longer matter.
    answer.whileOpen = [&](frDialog* d) {
      for (const auto& t : c.texts) texts.push_back({t.first, SmallItemText(d, t.first)});
      if (!c.allEnabled.empty())
        for (INT32 item : {kDeleteYesAll, kDeleteNoAll})
          enabled.push_back(d->FindChild(item)->IsEnabled() != 0);
      if (c.act == ConfirmAct::kReturn) {
        // The picture comes first, because Return closes the dialog.
        SaveSmallDialogPicture(d, "confirm_" + std::to_string(c.id));
        PressKey(VK_RETURN);
      } else if (c.act == ConfirmAct::kEscape) {
        PressKey(VK_ESCAPE);
      }
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(dialog->RunModal(nullptr), c.answer);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(enabled, c.allEnabled);
    // RunModal does not free the dialog; the test owns it.
    delete dialog;
  }
}

// The material units ConfirmDeleteUsedMaterial loads: a use count per test
// case, the loads and the chunks unloaded.
struct MaterialUnitsLog {
  INT32 useCount = 0;
  BOOL hasUnit = TRUE;
  INT32 loads = 0;
  INT32 unloads = 0;
};
// The replaced operations below capture nothing, so they reach the case's settings and counters
// through this global.
MaterialUnitsLog g_materialUnits;
frObject g_materialUnit{};

TEST_F(SmallDialogsTest, ConfirmDeleteUsedMaterialAsksOnlyForAUsedMaterialWithoutARememberedAnswer) {
  // The installed table itself, put back at the end (a copy would leave a
  // pointer to this test's stack installed).
  const auUnitOps& saved = GetAuUnitOps();
  auUnitOps ops = saved;
  ops.LoadAuObject = [](frObject*) -> frObject* {
    ++g_materialUnits.loads;
    return g_materialUnits.hasUnit ? &g_materialUnit : nullptr;
  };
  ops.GetUseCount = [](frObject*) { return g_materialUnits.useCount; };
  ops.GetObjectName = [](frObject*, CHAR* name) { std::strcpy(name, "Brick"); };
  ops.UnloadChunk = [](frObject*) { ++g_materialUnits.unloads; };
  SetAuUnitOps(&ops);
  struct Case {
    const char* what;
    BOOL hasUnit;
    INT32 useCount;
    // Only 4 and 5 stand for later materials. A remembered 1 or 3 is asked about again: the "No
    // All" case starts with 3, is still asked, and ends with 5.
    INT32 remembered;
    INT32 button;  // 0: no dialog expected
    BOOL several;
    BOOL deleted;
    INT32 answerAfter;
  };
  // clang-format off
  const Case cases[] = {
      {"no unit",                  FALSE, 3, 0, 0, FALSE, FALSE, 0},
      {"unused",                   TRUE,  0, 0, 0, FALSE, TRUE,  0},
      {"remembered Yes All",       TRUE,  2, 4, 0, TRUE,  TRUE,  4},
      {"remembered No All",        TRUE,  2, 5, 0, TRUE,  FALSE, 5},
      {"asked: Yes",               TRUE,  1, 0, 1, FALSE, TRUE,  1},
      {"asked: No",                TRUE,  1, 0, 3, FALSE, FALSE, 3},
      {"asked: Yes All",           TRUE,  1, 0, 4, TRUE,  TRUE,  4},
      {"asked: No All",            TRUE,  1, 3, 5, TRUE,  FALSE, 5},
      {"asked: Cancel",            TRUE,  1, 1, 2, TRUE,  FALSE, 2},
  };
  // clang-format on
  frObject item{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    g_materialUnits = MaterialUnitsLog{c.useCount, c.hasUnit, 0, 0};
    std::string name;
    if (c.button) {
      frDialogAnswer answer{kDeleteUsedMaterialDialogId, c.button};
      answer.whileOpen = [&](frDialog* d) { name = SmallItemText(d, 6); };
      QueueFrameworkDialogAnswer(answer);
    }
    // Goes in as the remembered answer and comes out as the new one; without a dialog it must come
    // back unchanged.
    INT32 answer = c.remembered;
    EXPECT_EQ(ConfirmDeleteUsedMaterial(&item, c.several, &answer), c.deleted);
    EXPECT_EQ(answer, c.answerAfter);
    EXPECT_EQ(FrameworkDialogsAnswered().size(), c.button ? 1u : 0u);
    if (c.button) {
      EXPECT_EQ(name, "Brick");
    }
    // The unit is loaded once even when the answer is already remembered, and unloaded once if the
    // load gave one. In "no unit" the use count of 3 is not acted on: nothing is asked and the
    // result is FALSE.
    EXPECT_EQ(g_materialUnits.loads, 1);
    EXPECT_EQ(g_materialUnits.unloads, c.hasUnit ? 1 : 0);
  }
  // The checks above are all EXPECT, so this line is reached after a failure too. An ASSERT in the
  // loop would return with the local table still installed.
  SetAuUnitOps(&saved);
}

TEST_F(SmallDialogsTest, ThePhonemeListHoldsTheTemplatesBelowTheRootInTreeOrder) {
  Pool* pool = host->pool;
  // The list must go down into "voices" before moving on to its sibling, which puts Fred before
  // Wilma. "notes" is no phoneme and is left out.
  blObject* root = NewBuilderItem(blGroupClass(), pool, "project");
  blObject* group = NewBuilderItem(blGroupClass(), pool, "voices", root);
  blObject* fred = NewBuilderItem(blPhonemeClass(), pool, "Fred", group);
  NewBuilderItem(blObjectClass(), pool, "notes", root);
  blObject* wilma = NewBuilderItem(blPhonemeClass(), pool, "Wilma", root);
  // Has no parent, so it serves as a second root with nothing below it.
  blObject* empty = NewBuilderItem(blGroupClass(), pool, "empty");
  struct Case {
    const char* what;
    frObject* root;
    INT32 select;  // -1: leave the first selected
    INT32 button;
    BOOL doubleClick;
    INT32 result;
    frObject* chosen;
  };
  const Case cases[] = {
      {"OK takes the first", root, -1, 1, FALSE, 1, fred},
      {"OK takes the one selected", root, 1, 1, FALSE, 1, wilma},
      {"a double click takes it", root, 1, 0, TRUE, 1, wilma},
      {"Cancel", root, -1, 2, FALSE, 0, nullptr},
      {"an empty list", empty, -1, 1, FALSE, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    auto* dialog = new PhonemeTemplateDialog(c.root);
    EXPECT_TRUE(dialog->IsKindOf(kTagPhonemeTemplateDialog));
    // The list belongs to the dialog and is filled by the constructor, so it can be read before
    // RunModal. The pointer is good until the dialog is deleted.
    auto* list = static_cast<frListBox*>(dialog->FindChild(kSmallDialogListItem));
    std::vector<std::string> names;
    for (INT32 i = 0; i < list->GetCount(); ++i) {
      CHAR name[64] = {};
      list->GetString(i, name, sizeof name);
      names.push_back(name);
    }
    if (c.root == root) {
      EXPECT_EQ(names, (std::vector<std::string>{"Fred", "Wilma"}));
      EXPECT_EQ(list->GetCurSel(), 0);
    } else {
      EXPECT_TRUE(names.empty());
    }
    frDialogAnswer answer{kPhonemeTemplateDialogId, c.button};
    answer.whileOpen = [&](frDialog* d) {
      if (c.select >= 0) list->SetCurSel(c.select);
      if (c.doubleClick) {
        const frRect r = d->FindChild(kSmallDialogListItem)->GetScreenRect();
        // The second entry's row, a few pixels into it.
        const INT32 rowHeight =
            static_cast<INT32>(SendMessageA(list->platformWindow->window, LB_GETITEMHEIGHT, 0, 0));
        // Row c.select counts from 0 at the top of an unscrolled list. With rows 13 high, entry 1
        // is hit at top + 13 + 6 + 1 = top + 20, about the middle of the second row.
        const INT32 x = r.left + 10, y = r.top + rowHeight * c.select + rowHeight / 2 + 1;
        // The whole sequence Windows sends for a double click: the second press arrives as
        // WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN.
        platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
        platform::InjectMouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
      }
      // Compares pointers, not text. This holds for the first case alone, so one picture is saved.
      if (c.what == cases[0].what) SaveSmallDialogPicture(d, "phoneme_templates");
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(dialog->RunModal(nullptr), c.result);
    // Read before the delete. Cancel, and OK on an empty list, both give result 0 and leave it
    // null.
    EXPECT_EQ(dialog->chosen, c.chosen);
    delete dialog;
  }
}

}  // namespace
