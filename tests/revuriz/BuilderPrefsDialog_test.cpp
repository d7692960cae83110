// The builder's preference dialogs over the host's BuilderPrefs: each
// control at its position as the tables say, the values shown, OK storing
// every control and Cancel none, the plug-in window size falling back to
// 256, the logo dialog's browse, count and "Double size" bit, and the
// values reaching Builder.prf when the tool closes.
#include "revuriz/project/BuilderPrefsDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/prefs/BuilderPrefs.h"
#include "framework/frCheckBox.h"
#include "framework/frIntEdit.h"
#include "framework/frWidget.h"
#include "platform/win/CommonDialogs.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"

namespace {

// Positions count the dialog's controls from 1, as in the tables. The child isn't checked for
// null, so the position has to exist.
std::string TextAt(frDialog* d, INT32 position) {
  CHAR text[300] = "";
  d->FindChild(position)->GetText(text, sizeof text);
  return text;
}

// Puts texts into the dialog's controls by position, as the user leaves them.
std::function<void(frDialog*)> Texts(std::vector<std::pair<INT32, std::string>> texts) {
  // The list is captured by value because the function runs later, while the dialog is open, when
  // the caller's list may be gone.
  return [texts](frDialog* d) {
    for (const auto& [position, text] : texts) d->FindChild(position)->SetText(text.c_str());
  };
}

class BuilderPrefsDialogTest : public BuilderAppFixture {
 protected:
  BuilderPrefs* Prefs() { return BuilderPrefs::Of(host); }
  // Runs dialog 218 as command 40277 does, answered by `answer`.
  INT32 Run(frDialogAnswer answer) {
    // The id is filled in here, which is why callers pass 0. The answer has to be queued before
    // RunModal, since that call doesn't return until the dialog has ended. The result is 1 for OK
    // (button 1) and 0 for Cancel (button 2), and the dialog is deleted here because CreateDialog
    // leaves it to the caller.
    answer.dialogId = static_cast<INT32>(kDlgBuildPrefs);
    QueueFrameworkDialogAnswer(answer);
    frDialog* dialog = app->CreateDialog(kDlgBuildPrefs, kWinSystemMenu);
    EXPECT_NE(dynamic_cast<BuilderPrefsDialog*>(dialog), nullptr);
    const INT32 result = dialog->RunModal(nullptr);
    delete dialog;
    return result;
  }
  // Opens the logo dialog from dialog 218, answers it with `logo`, then
  // ends 218 with `button`.
  void RunLogo(frDialogAnswer logo, INT32 button) {
    // The logo dialog runs inside dialog 218, so its answer has to be waiting before 218 opens;
    // the click on kBuilderPrefsLogo then opens it. Answers find their dialog by id, not by their
    // place in the queue.
    logo.dialogId = static_cast<INT32>(kDlgStartupLogo);
    QueueFrameworkDialogAnswer(logo);
    Run({.dialogId = 0, .button = button, .clicks = {kBuilderPrefsLogo}});
    const auto& met = FrameworkDialogsAnswered();
    // The count covers every dialog answered since the script was last cleared, so a test that
    // calls this more than once has to clear the script in between. The inner logo dialog is
    // listed ahead of 218.
    ASSERT_EQ(met.size(), 2u);
    EXPECT_EQ(met[0].dialogId, static_cast<INT32>(kDlgStartupLogo));
    EXPECT_TRUE(met[0].answered);
  }
  // A bitmap file for the browse dialog to choose.
  std::string Bitmap(const char* name) {
    const auto path = dir_ / "user" / name;
    // The two letters are enough because only the path is used by these tests. The unnamed stream
    // closes at the end of the statement, so the file is on disk before its path is returned.
    std::ofstream(path, std::ios::binary) << "BM";
    return path.string();
  }
};

// The controls of a DIALOG in the tool's resource source, in template order
// (labels, id 65535, left out): the statement and the id.
std::vector<std::pair<std::string, INT32>> TemplateControls(INT32 dialogId) {
  // The resource source is found from this test's own path, two folders up and then into revuriz,
  // so it doesn't depend on the working folder.
  const auto krc = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "revuriz" / "revuriz.krc";
  std::ifstream in(krc);
  EXPECT_TRUE(in.good()) << krc;
  std::vector<std::pair<std::string, INT32>> out;
  std::string line;
  bool inside = false;
  // The space at the end keeps a longer number from matching: "DIALOG 218 " isn't the start of
  // "DIALOG 2180 ".
  const std::string head = "DIALOG " + std::to_string(dialogId) + " ";
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.rfind(head, 0) == 0;
      continue;
    }
    std::istringstream words(line);
    std::string statement;
    INT32 id = 0;
    // The first word is the statement and the second the id. Any line between the heading and END
    // counts as a control unless its id is 65535, so another kind of line in there would shift all
    // the positions after it.
    words >> statement >> id;
    if (statement == "END") break;
    if (id != 65535) out.push_back({statement, id});
  }
  return out;
}

const char* StatementOf(BuilderPrefsControl control) {
  switch (control) {
    case BuilderPrefsControl::kDefaultButton:
      return "DEFPUSHBUTTON";
    case BuilderPrefsControl::kButton:
      return "PUSHBUTTON";
    case BuilderPrefsControl::kEdit:
    // Both kinds of edit field are the same statement in the template. The position test tells
    // them apart by asking the window whether it is a kTagIntEdit.
    case BuilderPrefsControl::kIntEdit:
      return "EDITTEXT";
    case BuilderPrefsControl::kCheck:
      return "AUTOCHECKBOX";
  }
  return "";
}

// Every control sits at its position with its id and kind, for both tables:
// the templates hold them in the tables' order, and the dialogs find them
// there.
TEST_F(BuilderPrefsDialogTest, ControlsAreAtTheirPositions) {
  struct Table {
    INT32 dialogId;
    const BuilderPrefsControlRow* rows;
    size_t count;
  };
  const Table tables[] = {{218, kBuilderPrefsControls, std::size(kBuilderPrefsControls)},
                          {264, kLogoDialogControls, std::size(kLogoDialogControls)}};
  for (const Table& t : tables) {
    SCOPED_TRACE(t.dialogId);
    const auto controls = TemplateControls(t.dialogId);
    // An ASSERT, because the loop below uses the table's index on this list and would run past its
    // end if the list were shorter.
    ASSERT_EQ(controls.size(), t.count);
    // The dialogs are only constructed, never run; their controls can already be found by
    // position.
    BuilderPrefsDialog prefsDialog(Prefs());
    LogoDialog logoDialog(Prefs());
    frDialog* d = t.dialogId == 218 ? static_cast<frDialog*>(&prefsDialog) : &logoDialog;
    for (size_t i = 0; i < t.count; ++i) {
      const BuilderPrefsControlRow& row = t.rows[i];
      SCOPED_TRACE(row.position);
      // Positions start at 1 and the array at 0, so row 0 has to be position 1. This also rules
      // out gaps and swapped rows.
      EXPECT_EQ(row.position, static_cast<INT32>(i) + 1);
      EXPECT_EQ(controls[i].first, StatementOf(row.control));
      EXPECT_EQ(controls[i].second, row.id);
      frWindow* w = d->FindChild(row.position);
      ASSERT_NE(w, nullptr);
      // Each kind is checked both ways: a check box where the table has none fails just as a
      // missing one does.
      EXPECT_EQ(w->IsKindOf(kTagChek) != 0, row.control == BuilderPrefsControl::kCheck);
      EXPECT_EQ(w->IsKindOf(kTagIntEdit) != 0, row.control == BuilderPrefsControl::kIntEdit);
      if (row.control == BuilderPrefsControl::kDefaultButton)
        EXPECT_TRUE(static_cast<frWidget*>(w)->GetControlFlags() & kWidgetOk);
    }
  }
}

TEST_F(BuilderPrefsDialogTest, ShowsThePreferencesAndCancelStoresNothing) {
  BuilderPrefs* p = Prefs();
  p->SetAuthor("Ada Lovelace");
  p->debugWeb = TRUE;
  p->scriptMap = FALSE;
  p->generateDefaultHtml = FALSE;
  p->pluginWindowWidth = 640;
  p->pluginWindowHeight = 480;
  p->saveWeb = TRUE;
  p->mp3Option = FALSE;
  p->scriptCollect = TRUE;
  p->save43SeekableFiles = FALSE;
  const std::vector<std::pair<INT32, INT32>> checks = {{4, 1},  {5, 0},  {6, 0}, {9, 1},
                                                       {11, 0}, {12, 1}, {13, 0}};
  std::vector<std::pair<INT32, INT32>> flipped;
  // Each box is set to its opposite, 1 to 0 and 0 to 1, so any value stored in spite of Cancel
  // would differ from what was there.
  for (const auto& [position, value] : checks) flipped.push_back({position, 1 - value});
  EXPECT_EQ(Run({.dialogId = 0,
                 .button = 2,
                 .values = flipped,
                 .whileOpen =
                     [&](frDialog* d) {
                       // This runs before the flipped values are put into the boxes, so it still
                       // sees the preferences as the dialog loaded them. The new texts are typed
                       // last, after the old ones have been checked.
                       EXPECT_EQ(TextAt(d, 3), "Ada Lovelace");
                       for (const auto& [position, value] : checks)
                         EXPECT_EQ(static_cast<frCheckBox*>(d->FindChild(position))->GetValue(), value)
                             << position;
                       EXPECT_EQ(TextAt(d, 7), "640");
                       EXPECT_EQ(TextAt(d, 8), "480");
                       Texts({{3, "Someone"}, {7, "12"}, {8, "0"}})(d);
                     }}),
            0);
  CHAR author[64];
  p->GetAuthor(author, sizeof author);
  EXPECT_STREQ(author, "Ada Lovelace");
  EXPECT_EQ(p->debugWeb, TRUE);
  EXPECT_EQ(p->generateDefaultHtml, FALSE);
  EXPECT_EQ(p->scriptCollect, TRUE);
  EXPECT_EQ(p->save43SeekableFiles, FALSE);
  EXPECT_EQ(p->pluginWindowWidth, 640);
  EXPECT_EQ(p->pluginWindowHeight, 480);
}

TEST_F(BuilderPrefsDialogTest, OkStoresEveryCheckBoxAndTheAuthor) {
  // Both passes are needed: whatever a preference held before, one of the two has to change it.
  // The pass with 0 also stores an empty author over "Grace" no earlier than its turn, starting
  // from the default.
  for (INT32 on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    std::vector<std::pair<INT32, INT32>> values;
    for (const BuilderPrefsControlRow& row : kBuilderPrefsControls)
      if (row.flag) values.push_back({row.position, on});
    const std::string author = on ? "Grace" : "";
    const auto typeAuthor = Texts({{3, author}});
    // The dialog as a person sees it, kept as a picture.
    const auto whileOpen = [&](frDialog* d) {
      typeAuthor(d);
      if (on && d->platformWindow) SaveDialogPicture(d->platformWindow->window, "revuriz", "builder_prefs");
    };
    EXPECT_EQ(Run({.dialogId = 0, .button = 1, .values = values, .whileOpen = whileOpen}), 1);
    for (const BuilderPrefsControlRow& row : kBuilderPrefsControls)
      if (row.flag) EXPECT_EQ(Prefs()->*row.flag, on) << row.key;
    CHAR stored[64];
    Prefs()->GetAuthor(stored, sizeof stored);
    EXPECT_EQ(std::string(stored), author);
  }
}

// What the two size fields store for what is typed into them.
TEST_F(BuilderPrefsDialogTest, PluginWindowSizes) {
  struct Case {
    const char* typed;
    INT32 stored;
  };
  // Zero, negative, empty and non-numeric input all fall back to 256, while 1 is kept as the
  // smallest size. A leading space is skipped, so " 77" gives 77, and a number too big for 32 bits
  // stops at INT32_MAX and doesn't wrap round.
  const Case cases[] = {{"320", 320}, {"0", 256},  {"", 256}, {"-40", 256},
                        {"abc", 256}, {" 77", 77}, {"1", 1},  {"99999999999", INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // 5 and 6 are not among the expected results, so a field that OK failed to store would show
    // up.
    Prefs()->pluginWindowWidth = 5;
    Prefs()->pluginWindowHeight = 6;
    Run({.dialogId = 0, .button = 1, .whileOpen = Texts({{7, c.typed}, {8, c.typed}})});
    EXPECT_EQ(Prefs()->pluginWindowWidth, c.stored);
    EXPECT_EQ(Prefs()->pluginWindowHeight, c.stored);
  }
}

TEST_F(BuilderPrefsDialogTest, LogoBrowseThenCancelKeepsTheLogoFile) {
  Prefs()->SetLogoFile("K:\\old\\logo.bmp");
  platform::ClearFileDialogs();
  platform::QueueFileDialogAnswer({true, Bitmap("new.bmp")});
  // The logo dialog is cancelled while dialog 218 ends with OK. The outer OK therefore mustn't
  // store the path that was browsed for and then given up.
  RunLogo({.dialogId = 0,
           .button = 2,
           .clicks = {kLogoBrowse},
           .whileOpen =
               [](frDialog* d) {
                 EXPECT_EQ(TextAt(d, kLogoFilePath), "K:\\old\\logo.bmp");
                 if (d->platformWindow) SaveDialogPicture(d->platformWindow->window, "revuriz", "logo");
               }},
          1);
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Choose a bitmap file");
  // The file dialog opens with no name filled in, although a logo is already set.
  EXPECT_TRUE(platform::FileDialogsShown()[0].initialName.empty());
  CHAR logo[300];
  Prefs()->GetLogoFile(logo, sizeof logo);
  EXPECT_STREQ(logo, "K:\\old\\logo.bmp");
}

TEST_F(BuilderPrefsDialogTest, LogoBrowseThenOkStoresThePathAtOnce) {
  Prefs()->SetLogoFile("");
  platform::QueueFileDialogAnswer({true, Bitmap("new.bmp")});
  // The logo dialog's OK stores; ending the preferences with Cancel after
  // it does not take it back.
  RunLogo({.dialogId = 0, .button = 1, .clicks = {kLogoBrowse}}, 2);
  CHAR logo[300];
  Prefs()->GetLogoFile(logo, sizeof logo);
  // Only the file name is looked for, so the check doesn't depend on how the folder part is
  // written.
  EXPECT_NE(std::string(logo).find("new.bmp"), std::string::npos) << logo;
}

// "Double size" sets or clears bit 0 alone; the count comes from its field.
TEST_F(BuilderPrefsDialogTest, DoubleSizeTouchesBitZeroOnly) {
  struct Case {
    INT32 flags;
    INT32 checked;
    INT32 expected;
  };
  // Unticking 0x7F gives 0x7E and ticking 0x40 gives 0x41. With 0x80000001 only the sign bit is
  // left, which is INT32_MIN, so the top bit has to survive as well.
  const Case cases[] = {
      {0x7F, 0, 0x7E}, {0x40, 1, 0x41}, {static_cast<INT32>(0x80000001u), 0, INT32_MIN}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Prefs()->logoFlags = c.flags;
    Prefs()->logoCount = 3;
    // RunLogo expects exactly two answered dialogs, so the record of the case before has to go
    // first.
    ClearFrameworkDialogScript();
    RunLogo({.dialogId = 0,
             .button = 1,
             .values = {{kLogoDoubleSize, c.checked}},
             .whileOpen =
                 [&](frDialog* d) {
                   // The box is read before the case's value is put into it, so it shows bit 0 of
                   // the stored flags: 1 for 0x7F and 0 for 0x40. The count starts at 3 and is
                   // typed over with 8.
                   EXPECT_EQ(static_cast<frCheckBox*>(d->FindChild(kLogoDoubleSize))->GetValue(),
                             c.flags & 1);
                   EXPECT_EQ(static_cast<frIntEdit*>(d->FindChild(kLogoImageCount))->GetValue(), 3);
                   d->FindChild(kLogoImageCount)->SetText("8");
                 }},
            1);
    EXPECT_EQ(Prefs()->logoFlags, c.expected);
    EXPECT_EQ(Prefs()->logoCount, 8);
  }
}

// Closing the tool writes Builder.prf; a preferences object read from it
// afterwards has what the dialogs stored.
TEST_F(BuilderPrefsDialogTest, ValuesReachBuilderPrf) {
  platform::QueueFileDialogAnswer({true, Bitmap("start.bmp")});
  // Queued directly and not through RunLogo, because dialog 218 needs values and texts of its own
  // here. Both dialogs end with OK.
  QueueFrameworkDialogAnswer({.dialogId = static_cast<INT32>(kDlgStartupLogo),
                              .button = 1,
                              .values = {{kLogoDoubleSize, 1}},
                              .clicks = {kLogoBrowse},
                              .whileOpen = Texts({{kLogoImageCount, "4"}})});
  // The width is typed as -3 and has to reach the file as the fallback 256, while the height 200
  // goes through unchanged. The check boxes get a mix of 1 and 0, so a file with all of them alike
  // would fail.
  Run({.dialogId = 0,
       .button = 1,
       .values = {{4, 1}, {5, 1}, {6, 0}, {9, 0}, {11, 0}, {12, 1}, {13, 0}},
       .clicks = {kBuilderPrefsLogo},
       .whileOpen = Texts({{3, "Hedy"}, {7, "-3"}, {8, "200"}})});
  CHAR logo[300];
  Prefs()->GetLogoFile(logo, sizeof logo);
  // The path is copied while the application is still there, to compare with what the file gives
  // back after it has gone.
  const std::string logoPath = logo;
  ASSERT_NE(logoPath.find("start.bmp"), std::string::npos);

  delete app;
  // The pointers are cleared because the application has been deleted here, ahead of the fixture's
  // own cleanup.
  app = nullptr;
  TheProcess().app = nullptr;
  // A separate object that fills itself from the file, so the values below have been written out
  // and read in again and are not left over in memory.
  BuilderPrefs read(host);
  CHAR text[300];
  read.GetAuthor(text, sizeof text);
  EXPECT_STREQ(text, "Hedy");
  EXPECT_EQ(read.debugWeb, TRUE);
  EXPECT_EQ(read.scriptMap, TRUE);
  EXPECT_EQ(read.generateDefaultHtml, FALSE);
  EXPECT_EQ(read.saveWeb, FALSE);
  EXPECT_EQ(read.mp3Option, FALSE);
  EXPECT_EQ(read.scriptCollect, TRUE);
  EXPECT_EQ(read.save43SeekableFiles, FALSE);
  EXPECT_EQ(read.pluginWindowWidth, 256);
  EXPECT_EQ(read.pluginWindowHeight, 200);
  read.GetLogoFile(text, sizeof text);
  EXPECT_EQ(std::string(text), logoPath);
  EXPECT_EQ(read.logoCount, 4);
  EXPECT_EQ(read.logoFlags, 1);
}

}  // namespace
