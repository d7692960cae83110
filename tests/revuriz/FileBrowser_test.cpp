// The file browser on a folder tree made at test time from files other
// programs made (ImageMagick's pictures, sox's sound, ezdxf's model), with
// symbolic links standing for shell links: the rows each tab shows, the
// reuse of an open browser, menu 612's rules and additions to the project,
// a double click handing a sound to its editor program, drags and the
// drag's end, and the panel's picture for a person to look at.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/RecentMenuList.h"
#include "builder/blFile.h"
#include "builder/blPackage.h"
#include "builder/blSound.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/mmSys.h"
#include "core/picture/PngWriter.h"
#include "core/prefs/BuilderPrefs.h"
#include "framework/frFrameWindow.h"
#include "framework/frImageTip.h"
#include "framework/frMenuItem.h"
#include "framework/frTabs.h"
#include "framework/frTip.h"
#include "platform/Paths.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/ShellExecute.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/project/FileBrowserPanel.h"
#include "revuriz/spStdFile.h"
#include "tests/revuriz/OpenProjectFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/ArgvRecord.h"
#include "tests/support/EngineProbes.h"

namespace fs = std::filesystem;

namespace {

class FileBrowserTest : public OpenProjectFixture {
 protected:
  void SetUp() override {
    OpenProjectFixture::SetUp();
    const fs::path media = fs::path(KEMRA_TEST_DATA) / "revuriz" / "project" / "media";
    const fs::path mesh = fs::path(KEMRA_TEST_DATA) / "mesh";
    const fs::path tree = dir_ / "browse";
    // The only sound, three folders deep (sox's tone).
    Copy(media / "music22k.wav", tree / "a" / "b" / "c" / "deep.wav");
    // A folder of other types only.
    Copy(mesh / "cube.txt", tree / "other" / "notes.txt");
    Copy(mesh / "make_dxf.py", tree / "other" / "make.py");
    // ImageMagick's JPEG under two names, ezdxf's cube.
    Copy(media / "picture.jpg", tree / "photo.JPG");
    Copy(media / "picture.jpg", tree / "photo.jpeg");
    Copy(mesh / "cube.dxf", tree / "cube.dxf");
    // A shortcut to a picture folder outside the tree (a BMP and a TGA),
    // a broken one, and a folder with a shortcut back to the browsed one.
    Copy(media / "picture.bmp", dir_ / "elsewhere" / "pictures" / "picture.bmp");
    Copy(media / "picture.tga", dir_ / "elsewhere" / "pictures" / "picture.tga");
    fs::create_directory_symlink(dir_ / "elsewhere" / "pictures", tree / "pics.lnk");
    fs::create_symlink(dir_ / "nowhere.bmp", tree / "broken.lnk");
    Copy(media / "picture.tga", tree / "loop" / "wall.tga");
    Copy(media / "picture.bmp", tree / "loop" / "brick.bmp");
    fs::create_directory_symlink(tree, tree / "loop" / "up.lnk");
    root = "K:\\browse";
  }
  void TearDown() override {
    unsetenv("KEMRA_ARGV_RECORD");
    platform::SetDocumentOpener(nullptr);
    OpenProjectFixture::TearDown();
  }

  static void Copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
  }

  FileBrowserPanel* Browse(const std::string& folder, BOOL scripts = FALSE) {
    app->BrowseFolder(folder.c_str(), scripts);
    for (frWindow* w : WindowsOf(kTagFileBrowserPanel))
      if (strcasecmp(static_cast<FileBrowserPanel*>(w)->Folder(), folder.c_str()) == 0)
        return static_cast<FileBrowserPanel*>(w);
    return nullptr;
  }
  // The rows below the root: two spaces of indent a level, each row's label.
  static std::string Rows(FileList* list) {
    std::string out;
    Render(list->root, 0, &out);
    return out;
  }
  static void Render(frTreeEntry* parent, INT32 depth, std::string* out) {
    for (frTreeEntry* e = parent->FirstChildEntry(); e; e = e->NextEntry()) {
      *out += std::string(static_cast<size_t>(depth) * 2, ' ') + FileList::LabelOf(FileEntry::Of(e)) + "\n";
      Render(e, depth + 1, out);
    }
  }
  static frTreeEntry* Row(FileList* list, const std::string& label) {
    frTreeIterator it = frTreeIteratorAtRoot(list, kIterAll);
    while (frTreeEntry* e = it.Next())
      if (e != list->root && label == FileList::LabelOf(FileEntry::Of(e))) return e;
    return nullptr;
  }
  // A mouse event of the type at the middle of the entry's row, in the
  // list's window coordinates.
  static frEvent MouseAt(FileList* list, frTreeEntry* entry, INT32 type, INT32 dx = 0, UINT32 modifiers = 0) {
    frRect row{};
    EXPECT_TRUE(list->GetEntryRect(entry, &row));
    const frPoint at = list->ContentToWindow(frPoint{row.left + 4 + dx, (row.top + row.bottom) / 2});
    frEvent e{};
    e.type = type;
    e.mouseX = static_cast<INT16>(at.x);
    e.mouseY = static_cast<INT16>(at.y);
    e.modifiers = modifiers;
    return e;
  }
  static void ChooseTab(FileBrowserPanel* browser, INT32 index) {
    browser->tabs->SetCurSel(index);
    frEvent e{};
    e.type = frNOTIFY;
    e.value = LowWord(browser->tabs);
    browser->HandleEvent(&e);
  }
  // Menu 612's enable query of the command: (enabled, handled).
  static std::pair<BOOL, INT32> Query(FileBrowserPanel* browser, UINT32 command) {
    frMenuItem item(static_cast<INT32>(command));
    frEvent e{};
    e.type = frMENUINIT;
    e.value = LowWord(&item);
    const INT32 handled = browser->HandleEvent(&e);
    return {item.enabled, handled};
  }

  std::string root;
};

const CHAR* const kImageRows =
    "loop\n"
    "  brick.bmp\n"
    "  wall.tga\n"
    "elsewhere\\pictures\n"
    "  picture.bmp\n"
    "  picture.tga\n"
    "photo.JPG\n";

// Each tab's rows (folders first, then files, each by full path: the
// shortcut's folder K:\elsewhere\pictures after K:\browse\loop): the only sound, three folders deep, stands
// under the root labelled with its path below it; the folder of other types is absent; the shortcut's picture
// folder shows as a subfolder; photo.JPG is listed and photo.jpeg not; the broken shortcut and the one back
// to the browsed folder are left out, and the scan ends.
TEST_F(FileBrowserTest, EachTabShowsItsFilesCollapsedAndOrdered) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  CHAR caption[300] = "";
  browser->GetText(caption, sizeof caption);
  EXPECT_EQ(std::string(caption), "Browse - " + root);
  EXPECT_EQ(browser->GetContent(), browser->fileList);
  struct Case {
    INT32 tab;
    const CHAR* title;
    std::string rows;
  };
  const Case cases[] = {
      {0, "All",
       "loop\n"
       "  brick.bmp\n"
       "  wall.tga\n"
       "elsewhere\\pictures\n"
       "  picture.bmp\n"
       "  picture.tga\n"
       "a\\b\\c\\deep.wav\n"
       "cube.dxf\n"
       "photo.JPG\n"},
      {1, "Script", ""},
      {2, "Image", kImageRows},
      {3, "Geom", "cube.dxf\n"},
      {4, "Bvr", ""},
      {5, "Snd", "a\\b\\c\\deep.wav\n"},
      {6, "Task", ""},
  };
  ASSERT_EQ(browser->tabs->GetCount(), kFileBrowserTabCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CHAR title[32] = "";
    browser->tabs->GetTabText(c.tab, title, sizeof title);
    EXPECT_STREQ(title, c.title);
    ChooseTab(browser, c.tab);
    EXPECT_EQ(Rows(browser->fileList), c.rows);
    EXPECT_STREQ(FileList::LabelOf(browser->fileList->RootEntry()), root.c_str());
  }
  // The script folder's browser opens on "Script"; a folder that cannot be
  // entered gives a list of the root alone.
  FileBrowserPanel* scripts = Browse(root + "\\missing", TRUE);
  ASSERT_NE(scripts, browser);
  EXPECT_EQ(scripts->tabs->currentTab, kFileBrowserScriptTab);
  EXPECT_EQ(Rows(scripts->fileList), "");
}

TEST_F(FileBrowserTest, BrowsingAnOpenFolderAgainBringsItsPanelForward) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  app->GetFrameWindow()->SetActiveWindow(panel);
  std::string other = root;
  for (CHAR& c : other) c = static_cast<CHAR>(std::toupper(static_cast<unsigned char>(c)));
  app->BrowseFolder(other.c_str());
  EXPECT_EQ(WindowsOf(kTagFileBrowserPanel).size(), 1u);
  EXPECT_EQ(app->GetFrameWindow()->GetActiveWindow(), browser);
}

// Change Folder is always enabled and left unhandled; the additions need a
// selected entry and the project window. "Add to Main Package" adds the
// selected sound to the project's main package.
TEST_F(FileBrowserTest, MenuRulesAndAddToMainPackage) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  ChooseTab(browser, 5);
  FileList* list = browser->fileList;
  frTreeEntry* wav = Row(list, "a\\b\\c\\deep.wav");
  ASSERT_NE(wav, nullptr);
  struct Case {
    UINT32 command;
    bool selected;
    BOOL enabled;
    INT32 handled;
  };
  const Case cases[] = {
      {kCmdChangeFolder, false, TRUE, 0},          {kCmdChangeFolder, true, TRUE, 0},
      {kCmdAddToSelectedPackage, false, FALSE, 1}, {kCmdAddToSelectedPackage, true, TRUE, 1},
      {kCmdAddToMainPackage, false, FALSE, 1},     {kCmdAddToMainPackage, true, TRUE, 1},
      {kCmdAddToNewPackage, true, TRUE, 1},        {kCmdAddToNewStream, true, TRUE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.selected ? " selected" : ""));
    list->SetSelected(c.selected ? wav : nullptr, FALSE, FALSE);
    EXPECT_EQ(Query(browser, c.command), std::make_pair(c.enabled, c.handled));
  }

  list->SetSelected(wav, FALSE, FALSE);
  frEvent add{};
  add.type = frMENU;
  add.value = kCmdAddToMainPackage;
  EXPECT_EQ(browser->HandleEvent(&add), 1);
  blPackage* main = doc->DocOps()->FindMainPackage(doc);
  ASSERT_NE(main, nullptr);
  blObject* added = nullptr;
  for (frObject* o = main->down.get(); o; o = static_cast<blObject*>(o)->right.get()) {
    CHAR name[64] = "";
    o->Ops()->GetName(o, name);
    if (std::string(name) == "deep") added = static_cast<blObject*>(o);
  }
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(blSound::IsSoundItem(added));
  CHAR path[300] = "";
  added->Ops()->GetFilename(added, path);
  EXPECT_STREQ(path, (root + "\\a\\b\\c\\deep.wav").c_str());
  // The payload's records went with it.
  EXPECT_EQ(LiveBlocksTagged(host->GetMmSys(), LowWord(blFileClass())), 0);

  // Without the project window nothing is enabled to add, and adding does
  // nothing.
  doc->Ops()->SetDirtyFlag(doc, FALSE);
  doc->needsWebSave = FALSE;
  ASSERT_TRUE(panel->CloseProject());
  panel = nullptr;
  EXPECT_EQ(Query(browser, kCmdAddToMainPackage), std::make_pair(FALSE, 1));
  EXPECT_EQ(browser->HandleEvent(&add), 1);
}

// The right button over a row selects it and opens menu 612's popup, whose
// choice reaches the panel; the right button off the rows opens it too.
TEST_F(FileBrowserTest, TheRightButtonOpensTheContextMenu) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  ChooseTab(browser, 5);
  FileList* list = browser->fileList;
  platform::ClearPopupMenuDriver();
  const std::vector<std::string> items = {"&Change Folder...", "&Add to Selected Package",
                                          "Add to &Main Package", "Add to New &Package",
                                          "Add to New &Stream"};
  frTreeEntry* wav = Row(list, "a\\b\\c\\deep.wav");
  ASSERT_NE(wav, nullptr);
  uint32_t tracks = platform::PopupMenuTracks();
  platform::QueuePopupMenuAnswer(kCmdAddToMainPackage);
  frEvent press = MouseAt(list, wav, frCLICK, 0, M_COMMAND);
  list->HandleEvent(&press);
  ASSERT_EQ(platform::PopupMenuTracks(), tracks + 1);
  EXPECT_EQ(platform::LastPopupMenu().items, items);
  EXPECT_EQ(list->GetSingleSelection(), wav);
  for (INT32 i = 0; i < 3; ++i) app->PumpOnce();
  bool added = false;
  blPackage* main = doc->DocOps()->FindMainPackage(doc);
  for (frObject* o = main->down.get(); o; o = static_cast<blObject*>(o)->right.get()) {
    CHAR name[64] = "";
    o->Ops()->GetName(o, name);
    added = added || std::string(name) == "deep";
  }
  EXPECT_TRUE(added);

  tracks = platform::PopupMenuTracks();
  platform::QueuePopupMenuAnswer(0);
  frEvent below = MouseAt(list, wav, frCLICK, 0, M_COMMAND);
  below.mouseY = static_cast<INT16>(below.mouseY + 100);
  list->HandleEvent(&below);
  ASSERT_EQ(platform::PopupMenuTracks(), tracks + 1);
  EXPECT_EQ(platform::LastPopupMenu().items, items);
}

TEST_F(FileBrowserTest, ADoubleClickOpensASoundWithItsEditorProgram) {
  const std::string record = (dir_ / "argv").string();
  setenv("KEMRA_ARGV_RECORD", record.c_str(), 1);
  platform::SetDocumentOpener(KEMRA_ARGV_RECORDER);
  app->editorPrograms->Find(kEditorKindWave)->SetPath(platform::EnginePath(KEMRA_ARGV_RECORDER).c_str());
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  FileList* list = browser->fileList;
  // A model's double click opens nothing.
  frEvent onModel = MouseAt(list, Row(list, "cube.dxf"), frDOUBLE);
  list->HandleEvent(&onModel);
  EXPECT_FALSE(fs::exists(record));
  frEvent onSound = MouseAt(list, Row(list, "a\\b\\c\\deep.wav"), frDOUBLE);
  list->HandleEvent(&onSound);
  const auto args = argvrecord::WaitForArgs(record);
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args,
            (std::vector<std::string>{KEMRA_ARGV_RECORDER, (dir_ / "browse/a/b/c/deep.wav").string()}));
}

// A press on a file and a move beyond 100 pixels starts one drag of its
// record, released when the drag ends or the browser closes; a press on a
// folder (no file of the table) starts none.
TEST_F(FileBrowserTest, DragsStartOnFilesAndReleaseTheirRecordsAtTheEnd) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  FileList* list = browser->fileList;
  mmSys* mm = host->GetMmSys();
  const UINT32 fileTag = LowWord(blFileClass());

  frTreeEntry* folder = Row(list, "loop");
  ASSERT_NE(folder, nullptr);
  frEvent press = MouseAt(list, folder, frCLICK);
  list->HandleEvent(&press);
  frEvent move = MouseAt(list, folder, frDRAG, 150);
  list->HandleEvent(&move);
  EXPECT_EQ(svc->dragKind, 0);

  frTreeEntry* photo = Row(list, "photo.JPG");
  ASSERT_NE(photo, nullptr);
  press = MouseAt(list, photo, frCLICK);
  list->HandleEvent(&press);
  move = MouseAt(list, photo, frDRAG, 50);
  list->HandleEvent(&move);
  EXPECT_EQ(svc->dragKind, 0);
  move = MouseAt(list, photo, frDRAG, 150);
  list->HandleEvent(&move);
  EXPECT_NE(svc->dragKind, 0);
  EXPECT_EQ(svc->dragSource.get(), static_cast<frView*>(list));
  EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 1);
  osWinSvcEndDrag(svc);
  EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 0);

  // A browser closed while its drag runs ends the drag with its records.
  press = MouseAt(list, photo, frCLICK);
  list->HandleEvent(&press);
  move = MouseAt(list, photo, frDRAG, 150);
  list->HandleEvent(&move);
  EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 1);
  browser->Close();
  EXPECT_EQ(svc->dragKind, 0);
  EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 0);
}

// The status check request rescans: scripts written since show up. A
// hover over a picture shows its preview, over a script its path and class
// comment, over a folder nothing.
TEST_F(FileBrowserTest, TheStatusCheckRescansAndRowsShowTheirTips) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  FileList* list = browser->fileList;
  fs::create_directories(dir_ / "browse" / "scripts");
  std::ofstream(dir_ / "browse" / "scripts" / "walker.ksc", std::ios::binary)
      << "// Walks the path.\nclass Walker : BeScript {\n  int step;\n}\n";
  std::ofstream(dir_ / "browse" / "scripts" / "bare.tav", std::ios::binary) << "class Bare : BeScript { }\n";
  EXPECT_EQ(Row(list, "scripts"), nullptr);
  AppStateNotice notice{kNoticeStatusCheck, 0};
  app->Broadcast(nullptr, kNotifyAppState, &notice);
  ASSERT_NE(Row(list, "scripts"), nullptr);
  EXPECT_NE(Row(list, "walker.ksc"), nullptr);

  struct Case {
    const CHAR* row;
    bool tip, image;
    std::string text;
  };
  const Case cases[] = {
      {"photo.JPG", true, true, root + "\\photo.JPG"},
      {"walker.ksc", true, false, root + "\\scripts\\walker.ksc\n Walks the path."},
      {"bare.tav", true, false, root + "\\scripts\\bare.tav"},
      {"cube.dxf", true, false, root + "\\cube.dxf"},
      {"loop", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    frTreeEntry* entry = Row(list, c.row);
    ASSERT_NE(entry, nullptr);
    list->ExpandBelow(list->Root());
    list->RedrawSubtree(list->Root());
    frEvent hover = MouseAt(list, entry, frTIP);
    list->HandleEvent(&hover);
    auto tips = WindowsOf(kTagFtip);
    ASSERT_EQ(tips.size(), c.tip ? 1u : 0u);
    if (!c.tip) continue;
    auto* tip = static_cast<frTip*>(tips[0]);
    EXPECT_EQ(tip->IsKindOf(kTagFimt) != 0, c.image);
    EXPECT_EQ(std::string(tip->GetTipText()), c.text);
    tip->Close();
  }
}

// A double click on the root asks for a folder, the dialog opening at the
// root: the chosen one becomes the list's root, the caption's and the head
// of the recently browsed folders.
TEST_F(FileBrowserTest, ADoubleClickOnTheRootChangesTheFolder) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  FileList* list = browser->fileList;
  platform::QueueFileDialogAnswer({false, "", [](HWND d) {
                                     ASSERT_TRUE(FileDialogClickEntry(d, "[a]", 2));
                                     FileDialogClick(d, kStdFileSelectButton);
                                   }});
  frEvent onRoot = MouseAt(list, list->Root(), frDOUBLE);
  list->HandleEvent(&onRoot);
  EXPECT_STREQ(browser->Folder(), "K:\\browse\\a");
  EXPECT_EQ(Rows(list), "b\\c\\deep.wav\n");
  CHAR caption[300] = "";
  browser->GetText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Browse - K:\\browse\\a");
  RecentMenuList* recent = builder->builderPrefs->browseRecent;
  ASSERT_GT(recent->Count(), 0);
  EXPECT_STREQ(recent->At(0), "K:\\browse\\a");
  // Cancelled, nothing changes.
  platform::QueueFileDialogAnswer({false, "", {}});
  list->HandleEvent(&onRoot);
  EXPECT_STREQ(browser->Folder(), "K:\\browse\\a");
}

TEST(FileEntry, EqualWhenBothAreFileEntriesOfTheSamePath) {
  FileEntry a("K:\\art\\photo.JPG"), same("K:\\art\\photo.JPG"), other("K:\\art\\photo.jpg");
  frTreeEntry plain;
  EXPECT_TRUE(a.Equals(&same));
  EXPECT_FALSE(a.Equals(&other));  // byte for byte
  EXPECT_FALSE(a.Equals(&plain));
  EXPECT_FALSE(a.Equals(nullptr));
  // A path that does not fit is not cut: the entry holds none.
  const std::string longPath = "K:\\" + std::string(252, 'a');
  EXPECT_STREQ(FileEntry(longPath.c_str()).path, longPath.c_str());
  EXPECT_STREQ(FileEntry((longPath + "b").c_str()).path, "");
}

// For a person: the browser on its "All" tab with one row selected. Each
// row's icon is the one of its type, as Pillow reads the tool's bitmap.
TEST_F(FileBrowserTest, ThePanelsPicture) {
  FileBrowserPanel* browser = Browse(root);
  ASSERT_NE(browser, nullptr);
  browser->Show(TRUE);
  FileList* list = browser->fileList;
  list->SetSelected(Row(list, "photo.JPG"), FALSE, FALSE);
  browser->UpdateNow();
  list->UpdateNow();
  for (int i = 0; i < 3; ++i) app->PumpOnce();
  const fs::path folder = PngFolder((fs::path(testing::TempDir()) / "revuriz").string());
  fs::create_directories(folder);
  ASSERT_TRUE(WriteWindowPng(app->GetMainWindow(), (folder / "file_browser.png").string()));

  if (!PythonAvailable()) GTEST_SKIP() << "no python3";
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = WindowRgbPixels(browser->platformWindow->window, &width, &height);
  const std::string ppm = (dir_ / "panel.ppm").string();
  ASSERT_TRUE(WritePpm(ppm, width, height, pixels));
  struct Case {
    const CHAR* row;
    const CHAR* icon;
  };
  const Case cases[] = {
      {"loop", "none"},  // a folder: the tree's folder icon
      {"a\\b\\c\\deep.wav", "editor_sound"},
      {"cube.dxf", "editor_digitizer"},
      {"photo.JPG", "editor_material"},
  };
  std::string command = "/usr/bin/python3 " KEMRA_REVURIZ_TESTS "/revuriz/file_icons.py " + ppm + " " +
                        KEMRA_REVURIZ_TESTS "/../revuriz/res";
  std::string expected;
  for (const Case& c : cases) {
    frRect row{};
    ASSERT_TRUE(list->GetEntryRect(Row(list, c.row), &row)) << c.row;
    command += " " + std::to_string(list->GetBounds().top + row.top + 2);
    expected += std::string(c.icon) + "\n";
  }
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string found;
  char line[128];
  while (std::fgets(line, sizeof line, out)) found += line;
  EXPECT_EQ(pclose(out), 0);
  EXPECT_EQ(found, expected);
}

}  // namespace
