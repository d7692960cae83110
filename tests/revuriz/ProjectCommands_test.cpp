// The project window's commands on the test project (a copy of
// tests/data/revuriz/project: the package Main with a voice, a model and a
// script; the group Extras with the package Art holding music, a picture
// material, a task and a behaviour). Each menu item's enable query is asked
// as the framework asks it, through an item of the frame's menu bar, and
// each command is sent as the menu event; dialogs are answered by the
// driver's script, Ctrl+Z goes through the application's loop.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blBeTask.h"
#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blMaterial.h"
#include "builder/blPackage.h"
#include "builder/blSound.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/texture/rnTexMap.h"
#include "frame/auMaterial.h"
#include "framework/frClipboard.h"
#include "framework/frMenuItem.h"
#include "framework/frOutputWindow.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Menus.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/SmallDialogs.h"
#include "revuriz/project/ProjectPanel.h"
#include "revuriz/spStdFile.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/revuriz/OpenProjectFixture.h"
#include "tests/revuriz/OutputViewLines.h"
#include "tests/support/ArgvRecord.h"
#include "tests/support/FileDialogDriver.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT32 kCut = 40012, kCopy = 40013, kPaste = 40014, kClear = 40015;
constexpr UINT32 kGroup = 40095, kUngroup = 40096, kDuplicate = 40106;
constexpr UINT32 kSave = 40004, kCollect = 40200;
constexpr UINT32 kSaveMaterial = 40251, kAddFiles = 40254, kNewPackage = 40264;
constexpr UINT32 kNewGeometry = 40281, kVoice = 40358, kMusic = 40359, kStream = 40360;
constexpr UINT32 kSeekable = 40512, kDeselectAll = 40421, kExit = 40017;

class ProjectCommandsTest : public OpenProjectFixture {
 protected:
  void SetUp() override {
    OpenProjectFixture::SetUp();
    if (HasFatalFailure()) return;
    app->clipboard->Empty();
  }

  // The selection made of the named objects (comma separated; "" none).
  void Select(const std::string& names) {
    doc->DocOps()->ClearSelect(doc);
    std::stringstream list(names);
    std::string name;
    while (std::getline(list, name, ',')) {
      blObject* o = Item(name);
      ASSERT_NE(o, nullptr) << name;
      doc->DocOps()->AddSelect(doc, o, 1, -1, 0);
    }
  }
  // The tree as text: each object's name, a package's flags, a sound's
  // audio type, children in braces.
  std::string Tree(frObject* o = nullptr) {
    if (!o) o = doc;
    CHAR text[blNameSize] = "";
    o->Ops()->GetName(o, text);
    std::string out = text;
    if (blPackage::IsPackage(o)) out += "/" + std::to_string(static_cast<blPackage*>(o)->pkgFlags);
    if (blSound::IsSoundItem(o)) out += ":" + std::to_string(static_cast<blSound*>(o)->audioType);
    const char* comma = "{";
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c), comma = ",")
      out += comma + Tree(c);
    if (o->Ops()->GetDownObj(o)) out += "}";
    return out;
  }

  struct Answer {
    BOOL handled;
    BOOL enabled;
    BOOL checked;
    std::string text;
  };
  // Finds the command's item in the menu bar (its popups and theirs).
  static bool FindItem(HMENU menu, UINT32 id, HMENU* where, INT32* position) {
    for (INT32 i = 0; i < GetMenuItemCount(menu); ++i) {
      if (HMENU sub = GetSubMenu(menu, i)) {
        if (FindItem(sub, id, where, position)) return true;
      } else if (GetMenuItemID(menu, i) == id) {
        *where = menu;
        *position = i + 1;
        return true;
      }
    }
    return false;
  }
  // The enable query of the command's menu-bar item as the framework asks
  // it: the item disabled and unchecked first.
  Answer Query(UINT32 id, const CHAR* textBefore = nullptr) {
    HMENU menu = 0;
    INT32 position = 0;
    if (!FindItem(GetMenu(frame), id, &menu, &position)) {
      ADD_FAILURE() << "menu 101 has no item " << id;
      return {};
    }
    frMenuItem item(menu, position);
    item.Enable(FALSE);
    item.Check(FALSE);
    if (textBefore) item.SetText(textBefore);
    frEvent e{};
    e.type = frMENUINIT;
    e.value = LowWord(&item);
    Answer a{};
    a.handled = panel->UpdateCommand(&e);
    a.enabled = item.enabled;
    a.checked = (GetMenuState(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION) & MF_CHECKED) != 0;
    CHAR text[kMenuItemTextBytes] = "";
    GetMenuStringA(menu, static_cast<UINT32>(position - 1), text, sizeof text, MF_BYPOSITION);
    a.text = text;
    return a;
  }
  // Text put on the clipboard in the format.
  void PutClip(INT32 format, const std::string& text) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    app->clipboard->SetData(block, format);
  }
  INT32 ChildCount(frObject* o) {
    INT32 n = 0;
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c)) ++n;
    return n;
  }
};

TEST_F(ProjectCommandsTest, EnableAndCheckFollowTheSelection) {
  struct Case {
    const char* selection;
    UINT32 id;
    BOOL enabled;
    BOOL checked;
  };
  // clang-format off
  const Case cases[] = {
      // Packages alone may not be cut: no item may be both copied and cleared.
      {"Main,Art",  kCut,       FALSE, FALSE},
      {"Cube",      kCut,       TRUE,  FALSE},
      {"Main,Art",  kCopy,      FALSE, FALSE},
      {"Spin",      kCopy,      TRUE,  FALSE},
      {"voice8k",   kCopy,      TRUE,  FALSE},
      {"Spinner",   kCopy,      FALSE, FALSE},
      // The main package is never cleared, nor what holds it.
      {"Main",      kClear,     FALSE, FALSE},
      {"Extras",    kClear,     TRUE,  FALSE},
      {"Spinner",   kClear,     FALSE, FALSE},
      {"picture",   kDuplicate, FALSE, FALSE},
      {"Cube",      kDuplicate, TRUE,  FALSE},
      {"",          kGroup,     FALSE, FALSE},
      {"Art",       kGroup,     TRUE,  FALSE},
      {"Extras",    kUngroup,   TRUE,  FALSE},
      {"Art",       kUngroup,   FALSE, FALSE},
      // A package that holds a geometry item gets no new one.
      {"Main",      kNewGeometry, FALSE, FALSE},
      {"Cube",      kNewGeometry, FALSE, FALSE},
      {"Art",       kNewGeometry, TRUE,  FALSE},
      {"voice8k",   kVoice,     TRUE,  TRUE},
      {"voice8k",   kMusic,     TRUE,  FALSE},
      {"music22k",  kMusic,     TRUE,  TRUE},
      {"Cube",      kVoice,     FALSE, FALSE},
      {"Main",      kStream,    FALSE, FALSE},
      {"Art",       kStream,    TRUE,  FALSE},
      {"Art",       40361,      TRUE,  FALSE},
      {"Art",       40362,      FALSE, FALSE},
      {"Art",       40363,      TRUE,  FALSE},
      {"Cube",      40363,      FALSE, FALSE},
      {"Spinner",   40366,      FALSE, FALSE},
      {"Cube",      40366,      TRUE,  FALSE},
      {"picture",   kSaveMaterial, TRUE, FALSE},
      {"picture",   40327,      TRUE,  FALSE},
      {"Cube",      40327,      FALSE, FALSE},
      {"picture",   40212,      FALSE, FALSE},  // no model document is open
      {"Spin",      40310,      TRUE,  FALSE},
      {"Cube",      40310,      FALSE, FALSE},
      // The window shows a package's behaviours first, whatever their order.
      {"music22k,Spin", 40310,  TRUE,  FALSE},
      {"",          40115,      FALSE, FALSE},
      {"Cube",      40115,      TRUE,  FALSE},
      {"",          40252,      TRUE,  FALSE},
      {"",          kAddFiles,  TRUE,  FALSE},
      {"",          40325,      TRUE,  FALSE},
      {"",          kSave,      TRUE,  FALSE},
      {"",          kSeekable,  FALSE, FALSE},  // no stream package
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selection) + " / " + std::to_string(c.id));
    Select(c.selection);
    const Answer a = Query(c.id);
    EXPECT_TRUE(a.handled);
    EXPECT_EQ(a.enabled, c.enabled);
    EXPECT_EQ(a.checked, c.checked);
  }
  // The undo commands' and Exit's items are the application's.
  EXPECT_FALSE(Query(40010).handled);
  EXPECT_FALSE(Query(kExit).handled);
}

TEST_F(ProjectCommandsTest, TextsOfPasteAndSaveMaterial) {
  // Another window's text of 40251 goes back to its own on every query.
  Select("Cube");
  Answer a = Query(kSaveMaterial, "Save Texture As...");
  EXPECT_FALSE(a.enabled);
  EXPECT_EQ(a.text, "Save Material...");
  Select("picture");
  a = Query(kSaveMaterial, "Something Else");
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.text, "Save Material...");

  // Nothing pasteable: disabled.
  Select("Cube");
  EXPECT_FALSE(Query(kPaste).enabled);
  // "Objects" with one builder object selected names them; with two the
  // item stays disabled.
  PutClip(kClipObjects, "");
  a = Query(kPaste);
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.text, "&Paste Objects\tCtrl+V");
  Select("Cube,picture");
  EXPECT_FALSE(Query(kPaste).enabled);
  // A bitmap is pasted as a material whatever is selected.
  app->clipboard->Empty();
  PutClip(kClipImage, "");
  a = Query(kPaste);
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.text, "&Paste Materials\tCtrl+V");
  app->clipboard->Empty();
  PutClip(kClipGeometry, "");
  Select("Cube");
  EXPECT_EQ(Query(kPaste).text, "&Paste Model\tCtrl+V");
  Select("Cube,Main");
  EXPECT_FALSE(Query(kPaste).enabled);
}

TEST_F(ProjectCommandsTest, SeekableStreamSaveFindsOneStreamPackage) {
  blPackage* art = Package("Art");
  blPackage* other = doc->DocOps()->NewPackage(doc, art, "Other");
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* what;
    UINT32 artFlags, otherFlags;
    const char* selection;
    BOOL enabled;
  };
  const Case cases[] = {
      {"none is a stream package", 0, 0, "", FALSE},
      {"the project's one", blPkgfStream, 0, "", TRUE},
      {"the project's one, another package selected", blPkgfStream, 0, "Other", TRUE},
      {"two in the project", blPkgfStream, blPkgfStream, "", FALSE},
      {"two, one selected", blPkgfStream, blPkgfStream, "Other", TRUE},
      {"two, both selected", blPkgfStream, blPkgfStream, "Art,Other", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    art->pkgFlags = c.artFlags;
    other->pkgFlags = c.otherFlags;
    Select(c.selection);
    EXPECT_EQ(Query(kSeekable).enabled, c.enabled);
  }
  art->pkgFlags = 0;
}

TEST_F(ProjectCommandsTest, WhileBuildingEveryCommandButExitIsIgnored) {
  builder->building = TRUE;
  Select("Cube");
  const Answer a = Query(kCopy);
  EXPECT_TRUE(a.handled);
  EXPECT_FALSE(a.enabled);
  EXPECT_FALSE(Query(kExit).handled);
  const std::string before = Tree();
  EXPECT_EQ(Command(kClear), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Command(kExit).first, FALSE);
  builder->building = FALSE;
}

TEST_F(ProjectCommandsTest, CopyChoosesTheClipboardFormat) {
  // A second geometry item, in Art.
  ASSERT_NE(doc->DocOps()->AddFile(doc, "K:\\project\\media\\cube.mdl", Package("Art"), nullptr), nullptr);
  blObject* second = nullptr;
  for (frObject* c = Package("Art")->Ops()->GetDownObj(Package("Art")); c; c = c->Ops()->GetRightObj(c))
    if (c->IsAFast(Item("Cube")->GetClass())) second = static_cast<blObject*>(c);
  ASSERT_NE(second, nullptr);
  builder->undoHistory->Clear();
  struct Case {
    const char* what;
    std::vector<blObject*> selection;
    INT32 format;
  };
  const Case cases[] = {
      {"two geometries", {Item("Cube"), second}, kClipGeometry},
      {"a geometry and a material", {Item("Cube"), Item("picture")}, kClipObjects},
      {"one sound", {Item("voice8k")}, kClipObjects},
      {"one material", {Item("picture")}, kClipMaterials},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->clipboard->Empty();
    doc->DocOps()->ClearSelect(doc);
    for (blObject* o : c.selection) doc->DocOps()->AddSelect(doc, o, 1, -1, 0);
    EXPECT_EQ(Command(kCopy), std::make_pair(TRUE, 0));
    for (INT32 f : {kClipGeometry, kClipMaterials, kClipBehaviorTasks, kClipObjects})
      EXPECT_EQ(app->clipboard->HasFormat(f), f == c.format) << f;
  }
  // Behaviour items choose no format: the clipboard keeps what it held.
  app->clipboard->Empty();
  PutClip(kClipBuildFile, "kept");
  Select("Spin");
  EXPECT_EQ(Command(kCopy), std::make_pair(TRUE, 0));
  EXPECT_TRUE(app->clipboard->HasFormat(kClipBuildFile));
  EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(ProjectCommandsTest, PasteRefusesAClassNameLongerThanTheReaderTakes) {
  Select("Cube");
  const std::string before = Tree();
  PutClip(kClipObjects, std::string(300, 'a') + " \"x\" { Class { \"auModel\"} ; };\n");
  const auto [handled, code] = Command(kPaste);
  EXPECT_NE(code, 0);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(UndoSteps(), 0);
  // Released, not emptied: the data is still there.
  EXPECT_TRUE(app->clipboard->HasFormat(kClipObjects));
  // A name the reader takes whole but no class has is an error of the read.
  app->clipboard->Empty();
  PutClip(kClipObjects, std::string(200, 'b') + " \"x\" { Class { \"auModel\"} ; };\n");
  EXPECT_NE(Command(kPaste).second, 0);
  EXPECT_EQ(Tree(), before);
  (void)handled;
}

TEST_F(ProjectCommandsTest, EachChangingCommandIsOneUndoStep) {
  struct Case {
    const char* what;
    const char* selection;
    UINT32 id;
    BOOL handled;
  };
  // clang-format off
  const Case cases[] = {
      {"clear a model",            "Cube",     kClear,     TRUE},
      {"cut a model",              "Cube",     kCut,       TRUE},
      {"duplicate a model",        "Cube",     kDuplicate, TRUE},
      {"paste the copied model",   "Cube",     kPaste,     TRUE},
      {"group a package",          "Art",      kGroup,     TRUE},
      {"group two packages",       "Main,Art", kGroup,     TRUE},
      {"ungroup",                  "Extras",   kUngroup,   TRUE},
      {"stream on",                "Art",      kStream,    TRUE},
      {"cache on",                 "Art",      40361,      TRUE},
      {"music to voice",           "music22k", kVoice,     FALSE},
      {"voice to music",           "voice8k",  kMusic,     FALSE},
      {"new package",              "",         kNewPackage, TRUE},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.id == kPaste) {
      Select("Cube");
      ASSERT_EQ(Command(kCopy), std::make_pair(TRUE, 0));
    }
    Select(c.selection);
    const std::string before = Tree();
    builder->undoHistory->Clear();
    EXPECT_EQ(Command(c.id), std::make_pair(c.handled, 0));
    EXPECT_NE(Tree(), before);
    EXPECT_EQ(UndoSteps(), 1);
    CtrlZ();
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_EQ(Tree(), before);
  }
}

TEST_F(ProjectCommandsTest, GroupLeavesOutObjectsWithoutAContainer) {
  const std::string before = Tree();
  // The document alone has no package or group: nothing happens.
  Select("game");
  EXPECT_EQ(Command(kGroup), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(UndoSteps(), 0);
  // With a package too, the package alone is grouped.
  Select("game,Main");
  EXPECT_EQ(Command(kGroup), std::make_pair(TRUE, 0));
  blObject* main = Item("Main");
  frObject* group = main->Ops()->GetUpObj(main);
  EXPECT_TRUE(blGroup::IsGroup(group));
  EXPECT_EQ(group->Ops()->GetUpObj(group), doc);
  EXPECT_EQ(doc->Ops()->GetDownObj(doc), group);
  EXPECT_EQ(ChildCount(group), 1);
  EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(ProjectCommandsTest, NewGeometryClearsTheHistory) {
  Select("Art");
  ASSERT_EQ(Command(kStream).second, 0);
  ASSERT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Command(kNewGeometry), std::make_pair(TRUE, 0));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(Command(kDeselectAll), std::make_pair(TRUE, 0));
  EXPECT_EQ(doc->DocOps()->GetFirstSelectedObj(doc, blObjectClass()), nullptr);
}

TEST_F(ProjectCommandsTest, SaveOfAnUntitledProjectCollectsItAndTheSamePathSavesInPlace) {
  fs::create_directories(dir_ / "saved");
  doc->untitled = TRUE;
  platform::QueueFileDialogAnswer({true, "K:\\saved\\other.bld"});
  EXPECT_EQ(Command(kSave), std::make_pair(TRUE, 0));
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Collect Project As");
  EXPECT_EQ(platform::FileDialogsShown()[0].templateId, kStdFileOptionTemplate);
  EXPECT_TRUE(fs::exists(dir_ / "saved" / "other.bld"));
  CHAR name[blNameSize] = "";
  doc->Ops()->GetName(doc, name);
  EXPECT_STREQ(name, "other");
  CHAR path[blPathSize] = "";
  doc->Ops()->GetFilename(doc, path);
  EXPECT_TRUE(blSamePath(path, "K:\\saved\\other.bld")) << path;
  // Saved before: a plain save asks nothing.
  doc->Ops()->SetDirtyFlag(doc, TRUE);
  EXPECT_EQ(Command(kSave), std::make_pair(TRUE, 0));
  EXPECT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_FALSE(doc->IsDirty());
  // Collect to the same path (in other letter case) saves in place: the
  // name stays.
  doc->Ops()->SetName(doc, "kept");
  platform::QueueFileDialogAnswer({true, "K:\\SAVED\\other.bld"});
  EXPECT_EQ(Command(kCollect), std::make_pair(TRUE, 0));
  ASSERT_EQ(platform::FileDialogsShown().size(), 2u);
  doc->Ops()->GetName(doc, name);
  EXPECT_STREQ(name, "kept");
  doc->Ops()->GetFilename(doc, path);
  EXPECT_TRUE(blSamePath(path, "K:\\saved\\other.bld")) << path;
  // Cancelled: nothing is saved.
  doc->untitled = TRUE;
  doc->Ops()->SetDirtyFlag(doc, TRUE);
  platform::QueueFileDialogAnswer({false, ""});
  EXPECT_EQ(Command(kSave), std::make_pair(TRUE, 0));
  EXPECT_TRUE(doc->IsDirty());
}

TEST_F(ProjectCommandsTest, AddFilesAddsTheGoodFilesAsOneUndoStep) {
  fs::create_directories(dir_ / "inbox");
  fs::copy_file(dir_ / "project" / "media" / "voice8k.wav", dir_ / "inbox" / "hello.wav");
  fs::copy_file(dir_ / "project" / "media" / "picture.bmp", dir_ / "inbox" / "wall.bmp");
  {
    // A wave file cut off inside its data chunk's header.
    std::ifstream in(dir_ / "project" / "media" / "voice8k.wav", std::ios::binary);
    std::string head(40, '\0');
    in.read(head.data(), 40);
    std::ofstream(dir_ / "inbox" / "broken.wav", std::ios::binary) << head;
  }
  SetCurrentDirectoryA("K:\\inbox");
  platform::QueueFileDialogAnswer({true, "", [](HWND d) {
                                     FileDialogType(d, "\"hello.wav\" \"broken.wav\" \"wall.bmp\"");
                                     FileDialogClick(d, IDOK);
                                   }});
  Select("Cube");
  blPackage* main = Package("Main");
  const INT32 items = ChildCount(main);
  const std::string before = Tree();
  auto* messages = static_cast<frOutputWindow*>(app->GetMessagesWindow());
  ASSERT_NE(messages, nullptr);
  const size_t lines = OutputViewLines(messages->GetView()).size();
  const auto [handled, code] = Command(kAddFiles);
  EXPECT_TRUE(handled);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Add files");
  EXPECT_EQ(platform::FileDialogsShown()[0].templateId, kStdFilePackageTemplate);
  EXPECT_EQ(ChildCount(main), items + 2);
  EXPECT_NE(Item("hello"), nullptr);
  EXPECT_NE(Item("wall"), nullptr);
  EXPECT_EQ(Item("broken"), nullptr);
  EXPECT_EQ(OutputViewLines(messages->GetView()).size(), lines + 1);
  EXPECT_EQ(NewestOutputLines(messages->GetView(), 1),
            (std::vector<std::string>{"Cannot read sound file K:\\inbox\\broken.wav"}));
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Command(40010), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
}

TEST_F(ProjectCommandsTest, ExportAndHtmlFileAskForTheirFiles) {
  fs::create_directories(dir_ / "out");
  std::ofstream(dir_ / "project" / "page.htm") << "<html></html>";
  // Export > Builder...: the project's path with ".bld" offered.
  platform::QueueFileDialogAnswer({true, "K:\\out\\copy.bld"});
  EXPECT_EQ(Command(40279), std::make_pair(TRUE, 0));
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Save Builder File As");
  EXPECT_EQ(platform::FileDialogsShown()[0].defaultExtension, "bld");
  EXPECT_NE(platform::FileDialogsShown()[0].initialName.find("game.bld"), std::string::npos);
  std::ifstream written(dir_ / "out" / "copy.bld");
  std::string head;
  std::getline(written, head);
  EXPECT_EQ(head.substr(0, 12), "File Builder");
  // Set HTML File...: the chosen page becomes the project's; a cancelled
  // dialog changes nothing.
  platform::QueueFileDialogAnswer({true, "K:\\project\\page.htm"});
  EXPECT_EQ(Command(40435), std::make_pair(TRUE, 0));
  ASSERT_EQ(platform::FileDialogsShown().size(), 2u);
  EXPECT_EQ(platform::FileDialogsShown()[1].title, "Choose an HTML file");
  CHAR page[blPathSize] = "";
  doc->DocOps()->GetHTMLFile(doc, page);
  EXPECT_TRUE(blSamePath(page, "K:\\project\\page.htm")) << page;
  platform::QueueFileDialogAnswer({false, ""});
  EXPECT_EQ(Command(40435), std::make_pair(TRUE, 0));
  doc->DocOps()->GetHTMLFile(doc, page);
  EXPECT_TRUE(blSamePath(page, "K:\\project\\page.htm")) << page;
}

TEST_F(ProjectCommandsTest, APastedBitmapBecomesTheMaterialScrap) {
  // ImageMagick's 16 x 16 BMP without its file header is the clipboard's
  // device-independent bitmap.
  std::ifstream in(dir_ / "project" / "media" / "picture.bmp", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 14u);
  PutClip(kClipImage, file.substr(14));
  Select("Cube");
  const std::string before = Tree();
  EXPECT_EQ(Command(kPaste), std::make_pair(TRUE, 0));
  blObject* scrap = Item("Scrap");
  ASSERT_NE(scrap, nullptr);
  EXPECT_TRUE(blMaterial::IsMaterialItem(scrap));
  EXPECT_EQ(scrap->Ops()->GetUpObj(scrap), Item("Main"));
  auto* unit = reinterpret_cast<auMaterial*>(scrap->BlOps()->LoadAuObject(scrap));
  ASSERT_NE(unit, nullptr);
  rnTexMap* map = unit->MatOps()->GetTexMap(unit, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->txWidth, 16);
  EXPECT_EQ(map->txHeight, 16);
  scrap->BlOps()->UnloadChunk(scrap);
  EXPECT_TRUE(app->clipboard->HasFormat(kClipImage));
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Command(40010), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
}

TEST_F(ProjectCommandsTest, RunAndDebugShowThePageOnceTheProjectMayClose) {
  const std::string recorder = KEMRA_ARGV_RECORDER;
  const std::string record = (dir_ / "argv").string();
  setenv("KEMRA_ARGV_RECORD", record.c_str(), 1);
  // The browser registered for ".htm" is the recording program.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{".htm", "TestPage"},
                                   {"TestPage\\shell\\open\\command", "\"" + recorder + "\" \"%1\""}}) {
    HKEY opened = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                   static_cast<uint32_t>(value.size() + 1));
    RegCloseKey(opened);
  }
  std::ofstream(dir_ / "project" / "page.htm") << "<html></html>";
  doc->DocOps()->SetHTMLFile(doc, "K:\\project\\page.htm");
  const std::string page = (dir_ / "project" / "page.htm").string();
  auto recorded = [&] {
    auto args = argvrecord::WaitForArgs(record);
    fs::remove(record);
    return args.value_or(std::vector<std::string>{});
  };
  // A changed project: the save question first; Yes saves it, then the
  // page opens in the browser.
  doc->Ops()->SetDirtyFlag(doc, TRUE);
  QueueFrameworkDialogAnswer({static_cast<INT32>(kSaveChangesDialogId), 1});  // Yes
  EXPECT_EQ(Command(40282), std::make_pair(TRUE, 0));
  EXPECT_EQ(recorded(), (std::vector<std::string>{recorder, page}));
  EXPECT_FALSE(doc->IsDirty());
  // Debug: the script debugger from the program's folder.
  doc->needsWebSave = FALSE;
  fs::copy_file(recorder, dir_ / "bin" / "rarir");
  EXPECT_EQ(Command(40434), std::make_pair(TRUE, 0));
  EXPECT_EQ(recorded(), (std::vector<std::string>{(dir_ / "bin" / "rarir").string(), page}));
  unsetenv("KEMRA_ARGV_RECORD");
}

TEST_F(ProjectCommandsTest, NewTaskMakesATaskOfTheChosenTypeInTheMergePackage) {
  Select("Cube");
  blPackage* main = Package("Main");
  const std::string before = Tree();
  // Cancelled: nothing is made.
  QueueFrameworkDialogAnswer({static_cast<INT32>(kSelectTaskTypeDialogId), 2});
  EXPECT_EQ(Command(40334), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
  // OK takes the first type listed; its task joins Main as one undo step.
  std::string chosen;
  QueueFrameworkDialogAnswer({static_cast<INT32>(kSelectTaskTypeDialogId), 1, {}, {}, {}, [&](frDialog* d) {
                                chosen = static_cast<SelectObjectDialog*>(d)->className;
                              }});
  const INT32 items = ChildCount(main);
  builder->undoHistory->Clear();
  EXPECT_EQ(Command(40334), std::make_pair(TRUE, 0));
  EXPECT_EQ(chosen, "BeTask");
  EXPECT_EQ(ChildCount(main), items + 1);
  INT32 tasks = 0;
  for (frObject* c = main->Ops()->GetDownObj(main); c; c = c->Ops()->GetRightObj(c))
    if (blBeTask::IsTaskItem(c)) ++tasks;
  EXPECT_EQ(tasks, 1);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Command(40010), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
}

TEST_F(ProjectCommandsTest, SaveWebFilesWritesThePlainOrTheSeekableFolder) {
  EXPECT_EQ(Command(40325), std::make_pair(TRUE, 0));
  EXPECT_TRUE(fs::is_directory(dir_ / "project" / "Web"));
  // The save went through: the main web file and the page are written and
  // the web files are no longer out of date.
  EXPECT_TRUE(fs::exists(dir_ / "project" / "Web" / "game.kwc"));
  EXPECT_TRUE(fs::exists(dir_ / "project" / "Web" / "default.html"));
  EXPECT_FALSE(doc->needsWebSave);
  EXPECT_FALSE(fs::exists(dir_ / "project" / "WebSeekable"));
  // The one stream package is written seekable into its own folder.
  Package("Art")->pkgFlags |= blPkgfStream;
  Select("");
  EXPECT_EQ(Command(kSeekable), std::make_pair(TRUE, 0));
  EXPECT_TRUE(fs::is_directory(dir_ / "project" / "WebSeekable"));
}

TEST_F(ProjectCommandsTest, CutOfAPackageWithOneOfItsMaterialsCopiesTheMaterialAndRemovesBoth) {
  Select("Art,picture");
  const std::string before = Tree();
  EXPECT_TRUE(Query(kCut).enabled);
  EXPECT_EQ(Command(kCut), std::make_pair(TRUE, 0));
  EXPECT_TRUE(app->clipboard->HasFormat(kClipMaterials));
  EXPECT_EQ(Item("Art"), nullptr);
  EXPECT_EQ(Item("picture"), nullptr);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Command(40010), std::make_pair(TRUE, 0));
  EXPECT_EQ(Tree(), before);
}

TEST_F(ProjectCommandsTest, ExportModelAsksWhereToWriteTheModel) {
  fs::create_directories(dir_ / "out");
  Select("Cube");
  platform::QueueFileDialogAnswer({true, "K:\\out\\exported.mdl"});
  EXPECT_EQ(Command(40278), std::make_pair(TRUE, 0));
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  std::ifstream written(dir_ / "out" / "exported.mdl");
  std::string head;
  std::getline(written, head);
  EXPECT_EQ(head.substr(0, 13), "File Geometry");
  // The item keeps its own file.
  CHAR path[blPathSize] = "";
  Item("Cube")->Ops()->GetFilename(Item("Cube"), path);
  EXPECT_EQ(std::string(path).find("exported"), std::string::npos) << path;
}

TEST_F(ProjectCommandsTest, MenuBarChoicesReachTheCommandsOnce) {
  // The project just opened, its document selected: Project > Add
  // Files... opens the package file dialog once (cancelled).
  Select("game");
  platform::QueueFileDialogAnswer({false, ""});
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Project", kAddFiles));
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Add files");
  // Edit > Group with a package selected: one group, undone by Edit > Undo.
  Select("Art");
  const std::string before = Tree();
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kGroup));
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_NE(Tree(), before);
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", 40010));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(Tree(), before);
}

}  // namespace
