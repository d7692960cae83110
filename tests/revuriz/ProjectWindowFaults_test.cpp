// The project window on the test project (a copy of
// tests/data/revuriz/project, opened from its file): a new package made by
// the command is shown, selected and renamed in place; saving and writing
// the web files leave the project clean.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "revuriz/project/ProjectList.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/OpenProjectFixture.h"
#include "tests/support/FileDialogDriver.h"
#include "tests/support/InjectedClicks.h"
#include "tests/support/PngReader.h"
#include "tests/support/SpawnProgram.h"

namespace project_window_faults {

namespace fs = std::filesystem;

using ProjectWindowFaultsTest = OpenProjectFixture;

TEST_F(ProjectWindowFaultsTest, NewPackageIsShownSelectedAndRenamedInPlace) {
  constexpr UINT32 kNewPackage = 40264;
  doc->DocOps()->ClearSelect(doc);
  ASSERT_EQ(Command(kNewPackage), std::make_pair(TRUE, 0));
  // The new package is the one selected item, with its entry in the tree
  // and the name editor open on it.
  auto* made = static_cast<blObject*>(panel->GetSelectedItem());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(blPackage::IsPackage(made));
  ProjectList* list = panel->GetList();
  frTreeEntry* entry = list->FindObjectEntry(made);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(list->labelEdit, nullptr);
  EXPECT_EQ(list->editedEntry, entry);
}

TEST_F(ProjectWindowFaultsTest, SavedProjectStaysCleanThroughTheWebSave) {
  // Sounds, a picture and a MIDI file added, then File > Save: nothing is
  // left to save (a sound's file is its own source, so nothing of it is
  // written and its item is cleaned with the project file); Save Web Files
  // then leaves the project as clean as it found it, so Run asks no
  // question to save.
  panel->AddFileList("K:\\project\\media\0song.mp3\0picture.jpg\0tune.mid\0voice8k.wav\0", 0);
  EXPECT_TRUE(doc->IsDirty());
  ASSERT_EQ(Command(40004), std::make_pair(TRUE, 0));
  EXPECT_FALSE(doc->IsDirty());
  ASSERT_EQ(Command(40325), std::make_pair(TRUE, 0));
  EXPECT_FALSE(doc->IsDirty());
}

// The package choice below the Add files dialog shows each label whole:
// its circle, the gap and the text fit inside the button (the picture is
// kept for a person to look at).
TEST_F(ProjectWindowFaultsTest, PackageChoiceLabelsFitTheirButtons) {
  constexpr int32_t kRadioMark = 12 + 4;  // the circle and the gap before the text
  std::vector<std::string> cut;
  int32_t seen = 0;
  platform::QueueFileDialogAnswer(
      {false, "", [&](HWND d) {
         DrainMessages();
         SaveDialogPicture(d, "project_window", "add_files_dialog");
         HWND part = FileDialogPart(d);
         for (int32_t id : {1030, 1031, 1032}) {
           HWND button = GetDlgItem(part, id);
           if (!button) continue;
           ++seen;
           CHAR text[64] = "";
           GetWindowTextA(button, text, sizeof text);
           HDC dc = GetDC(button);
           auto font = static_cast<HGDIOBJ>(SendMessageA(button, WM_GETFONT, 0, 0));
           HGDIOBJ old = font ? SelectObject(dc, font) : 0;
           SIZE extent{};
           GetTextExtentPoint32A(dc, text, static_cast<int32_t>(std::strlen(text)), &extent);
           if (old) SelectObject(dc, old);
           ReleaseDC(button, dc);
           RECT r{};
           GetClientRect(button, &r);
           if (kRadioMark + extent.cx > r.right - r.left)
             cut.push_back(std::string(text) + " needs " + std::to_string(kRadioMark + extent.cx) + " of " +
                           std::to_string(r.right - r.left));
         }
         FileDialogClick(d, IDCANCEL);
       }});
  EXPECT_EQ(Command(40254), std::make_pair(TRUE, 0));
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(cut, std::vector<std::string>{});
}

// Alt and a menu's letter, as the presenter hands them over (the key
// messages, and the character posted apart), open that menu of the frame's
// bar wherever the keyboard focus is: in the project tree after a click on
// one of its entries, in the frame, in the documents' area, or nowhere.
TEST_F(ProjectWindowFaultsTest, AltLetterOpensTheBarsMenuWhereverTheFocusIs) {
  const HWND tree = panel->GetList()->platformWindow->window;
  ASSERT_TRUE(tree);
  enum Focus { kTreeClicked, kFrame, kDocumentArea, kNone };
  for (const Focus focus : {kTreeClicked, kFrame, kDocumentArea, kNone}) {
    SCOPED_TRACE(focus);
    if (focus == kTreeClicked) {
      POINT origin{0, 0};
      ClientToScreen(tree, &origin);
      platform::InjectMouse(WM_LBUTTONDOWN, origin.x + 40, origin.y + 8, MK_LBUTTON);
      for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
      platform::InjectMouse(WM_LBUTTONUP, origin.x + 40, origin.y + 8, 0);
      for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
      EXPECT_EQ(GetFocus(), tree);
    }
    if (focus == kFrame) SetFocus(app->GetMainWindow());
    if (focus == kDocumentArea) SetFocus(app->GetService()->mdiClient);
    if (focus == kNone) SetFocus(0);
    platform::InjectKey(VK_MENU, true, true, true);
    for (INT32 i = 0; i < 2; ++i) app->PumpOnce();
    const HWND keys = platform::InjectKey('F', true, true, true);
    PostMessageA(keys, WM_SYSCHAR, 'f', 1);
    for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
    platform::InjectKey('F', false, true, true);
    platform::InjectKey(VK_MENU, false, false, true);
    for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
    EXPECT_TRUE(platform::OpenMenuShown(nullptr));
    platform::CancelMenu();
    for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
  }
}

// revuriz --screenshot on a project read from its file (whose web files are
// out of date until saved) writes the picture and ends with 0: nobody is
// there to answer a question, so its close asks none.
TEST(ProjectScreenshot, EndsWithoutAskingAfterThePicture) {
  const fs::path root = fs::path(::testing::TempDir()) / ("revuriz-pshot-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* folder : {"config", "cache", "runtime"}) fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project", root / "project", fs::copy_options::recursive);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_CACHE_HOME", (root / "cache").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  const fs::path shot = root / "project.png";
  const pid_t tool =
      testspawn::Spawn({KEMRA_REVURIZ_PROGRAM, "--desktop", "pshot-" + std::to_string(::getpid()),
                        "--screenshot", shot.string(), (root / "project" / "game.bld").string()},
                       env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  EXPECT_EQ(testspawn::WaitFor(tool, 30000), 0) << testspawn::ReadText(root / "err.txt");
  PngImage picture;
  EXPECT_TRUE(ReadPng(shot.string(), &picture));
  fs::remove_all(root);
}

}  // namespace project_window_faults
