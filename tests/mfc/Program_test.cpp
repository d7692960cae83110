// The document, view and frame program: command routing, menu items
// updated as their menu opens, a document's round trip through its file,
// the save prompt, the recent-file list and the start from a command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "tests/mfc/TestProgram.h"

namespace mfctest {
namespace {

// The items of the menu bar's popup at the position, as a user sees them.
platform::MenuShown OpenPopup(HWND frame, int32_t position) {
  // The popup is opened, read into this value and cancelled at once, so no menu is left open for
  // the messages a test sends later. A failed step marks the test as failed but does not leave the
  // helper; the caller's own checks on the items then decide whether it goes on. Position 0 is
  // used for the popup with the recent files, 1 for the one with the numbered commands.
  platform::MenuShown shown;
  EXPECT_TRUE(platform::OpenMenuBarPopup(frame, position));
  EXPECT_TRUE(platform::OpenMenuShown(&shown));
  platform::CancelMenu();
  return shown;
}

// The result points into the menu passed in, so that menu has to outlive it: callers keep the
// shown menu in a local first. The first item with the id wins, and null means there is none,
// which callers check before they read the item.
const platform::MenuItemShown* ItemOf(const platform::MenuShown& menu, UINT id) {
  for (const auto& item : menu.items)
    if (item.id == id) return &item;
  return nullptr;
}

// The file is read in binary, so the text has the file's exact bytes and size; the test of a short
// file cuts its end by that size. The stream opens host paths, hence the translation from the
// engine path first.
std::string Read(const std::string& enginePath) {
  std::string host;
  EXPECT_TRUE(platform::HostPath(enginePath.c_str(), &host));
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using Program = TestProgram;

TEST_F(Program, CommandsGoToTheViewThenTheDocumentThenTheApplication) {
  ASSERT_TRUE(Start());
  struct Case {
    UINT id;
    std::vector<std::string> ran;
  };
  // Each row gives the whole expected record, not just its first entry, so a command that runs
  // twice or reaches a second target fails too. The view and the document both have a handler for
  // kViewAndDocCommand, and the single "view" shows that routing stops at the first taker.
  const Case kCases[] = {
      {kViewCommand, {"view"}},   {kDocCommand, {"document"}},    {kAppCommand, {"application"}},
      {kFrameCommand, {"frame"}}, {kViewAndDocCommand, {"view"}},  // the first target that takes it
      {kDisabledCommand, {}},                                      // its update handler disables it
      {kNoHandlerCommand, {}},
  };
  for (const Case& c : kCases) {
    // The record is one list for the whole process, so it is emptied before each command.
    Ran().clear();
    // A sent message is handled before the call returns, so the record can be compared without
    // running Pump.
    Frame()->SendMessage(WM_COMMAND, c.id);
    EXPECT_EQ(Ran(), c.ran) << c.id;
  }
  // From the frame's accelerators: F6 is the view's command, F5 the
  // disabled one.
  Ran().clear();
  // VK_F5 + 1 is F6. The accelerators need Pump, which offers each message to the application's
  // PreTranslateMessage before it dispatches it. Both keys go through one Pump, and the single
  // "view" afterwards shows that F6 ran its command while F5 added nothing.
  platform::InjectKey(VK_F5 + 1, true);
  platform::InjectKey(VK_F5 + 1, false);
  platform::InjectKey(VK_F5, true);
  platform::InjectKey(VK_F5, false);
  Pump();
  EXPECT_EQ(Ran(), std::vector<std::string>{"view"});
}

// A window's child is found by its id whatever the parent: the frame's view
// is its first pane.
TEST_F(Program, AChildIsFoundByItsIdInAnyWindow) {
  ASSERT_TRUE(Start());
  CWnd* pane = Frame()->GetDlgItem(AFX_IDW_PANE_FIRST);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane, Frame()->GetActiveView());
  EXPECT_EQ(Frame()->GetDlgItem(12345), nullptr);
}

TEST_F(Program, UpdateHandlersGreyCheckAndNameMenuItemsAsTheMenuOpens) {
  ASSERT_TRUE(Start());
  const platform::MenuShown menu = OpenPopup(Frame()->m_hWnd, 1);
  struct Case {
    UINT id;
    bool enabled;
    bool checked;
    const char* text;
  };
  // A handler and an update handler act separately here. kDisabledCommand has a command handler
  // but its update handler greys it; kRenamedCommand has an update handler that sets the text but
  // no command handler, so it shows the new text and is grey all the same.
  const Case kCases[] = {
      {kViewCommand, true, false, "View command"},     {kAppCommand, true, false, "Application command"},
      {kDisabledCommand, false, false, "Disabled"},    {kCheckedCommand, true, true, "Checked"},
      {kNoHandlerCommand, false, false, "No handler"},  // no handler anywhere: greyed
      {kRenamedCommand, false, false, "New text"},
  };
  for (const Case& c : kCases) {
    const platform::MenuItemShown* item = ItemOf(menu, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->enabled, c.enabled) << c.id;
    EXPECT_EQ(item->checked, c.checked) << c.id;
    EXPECT_EQ(item->text, c.text) << c.id;
  }
}

TEST_F(Program, ADocumentSavesAndOpensThroughItsSerialize) {
  ASSERT_TRUE(Start());
  const std::string path = PathOf("one.tst");
  // 300 characters are more than a single length byte can give, so this takes the longer way of
  // storing a length as well as the plain one for short texts used elsewhere.
  Doc()->text = std::string(300, 'x');  // a long string: the 0xFF form
  Doc()->number = -7;
  Doc()->SetModifiedFlag();
  ASSERT_TRUE(Doc()->DoSave(path.c_str()));
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(Doc()->GetPathName(), path);
  EXPECT_EQ(Doc()->GetTitle(), "one.tst");
  Pump();
  std::string title;
  Frame()->GetWindowText(title);
  EXPECT_EQ(title, "one.tst - Test Frame");

  // The document was just saved, so no save prompt comes up here. Emptying it matters for the
  // checks below: the text and the -7 can then come from the file alone, not from what was left in
  // memory.
  Frame()->SendMessage(WM_COMMAND, ID_FILE_NEW);
  EXPECT_EQ(Doc()->text, "");
  EXPECT_EQ(Doc()->GetTitle(), "Untitled");
  // Cleared after the new document, so the list compared below holds the hints of the opening and
  // none from before it.
  Hints().clear();
  CDocument* opened = app->OpenDocumentFile(path.c_str());
  // The program has a single-document template, which loads the file into the document it already
  // has, so the pointer returned is the one Doc() gives.
  ASSERT_EQ(opened, Doc());
  EXPECT_EQ(Doc()->text, std::string(300, 'x'));
  EXPECT_EQ(Doc()->number, -7);
  EXPECT_EQ(Hints(), std::vector<LPARAM>{0});  // the view's initial update

  // A null sender means no view is passed over, so the one view gets the hint 5 in its OnUpdate.
  Doc()->UpdateAllViews(nullptr, 5);
  EXPECT_EQ(Hints().back(), 5);
}

TEST_F(Program, AFileThatEndsEarlyShowsTheStandardFailureAndChangesNothing) {
  ASSERT_TRUE(Start());
  const std::string path = PathOf("short.tst");
  Doc()->text = "kept";
  // OnSaveDocument writes the file without giving the document its path and title, as DoSave does
  // in the test above. The title can therefore still be "Untitled" at the end.
  ASSERT_TRUE(Doc()->OnSaveDocument(path.c_str()));
  const std::string whole = Read(path);
  std::string host;
  ASSERT_TRUE(platform::HostPath(path.c_str(), &host));
  // Serialize writes the number last, so dropping two bytes leaves the text whole and cuts the
  // number: the read fails after it has begun, not at the opening. The stream is a temporary, so
  // the file is flushed and closed at the end of this statement, before it is opened below.
  std::ofstream(host, std::ios::binary) << whole.substr(0, whole.size() - 2);
  platform::ClearMessageBoxes();
  EXPECT_EQ(app->OpenDocumentFile(path.c_str()), nullptr);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Failed to open document.");
  EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "MfcTest");
  EXPECT_EQ(Doc()->text, "");  // its contents went before the read
  EXPECT_EQ(Doc()->GetTitle(), "Untitled");
}

// Mended: a FIFO's opening waited for a writer and a device was read
// without end; only regular files open.
TEST_F(Program, OnlyARegularFileOpensAsADocument) {
  ASSERT_TRUE(Start());
  const std::string fifo = PathOf("pipe.tst");
  std::string host;
  ASSERT_TRUE(platform::HostPath(fifo.c_str(), &host));
  // A FIFO left by an earlier run would make mkfifo fail because the name exists.
  std::filesystem::remove(host);
  ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0);
  const std::string folder = PathOf("folder.tst");
  ASSERT_TRUE(platform::HostPath(folder.c_str(), &host));
  std::filesystem::create_directories(host);
  // One path for each kind of refusal: a FIFO, a folder, a device without end and a name that does
  // not exist. Were the FIFO opened for reading with no writer, the test would hang here instead
  // of failing.
  for (const std::string& path : {fifo, folder, std::string("Z:\\dev\\zero"), PathOf("missing.tst")}) {
    platform::ClearMessageBoxes();
    EXPECT_EQ(app->OpenDocumentFile(path.c_str()), nullptr) << path;
    ASSERT_EQ(platform::MessageBoxesShown().size(), 1u) << path;
    EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Failed to open document.");
  }
}

TEST_F(Program, TheSavePromptAsksBeforeAModifiedDocumentGoes) {
  struct Case {
    int32_t answer;
    bool replaced;  // a new document took its place
    bool saved;
  };
  const Case kCases[] = {
      {IDCANCEL, false, false},
      {IDNO, true, false},
      {IDYES, true, true},
  };
  for (const Case& c : kCases) {
    // Each answer leaves the program in another state, so each row starts a new one and takes it
    // down itself. The fixture's own TearDown after the last row finds no application and returns.
    ASSERT_TRUE(Start());
    const std::string path = PathOf("prompt.tst");
    Doc()->text = "first";
    ASSERT_TRUE(Doc()->DoSave(path.c_str()));
    // The file now holds "first" and the memory "changed", so reading the file again tells whether
    // a save took place.
    Doc()->text = "changed";
    Doc()->SetModifiedFlag();
    platform::ClearMessageBoxes();
    // The box comes up and is answered inside the SendMessage below, so its answer has to be
    // queued before.
    platform::QueueMessageBoxAnswer(c.answer);
    Frame()->SendMessage(WM_COMMAND, ID_FILE_NEW);
    ASSERT_EQ(platform::MessageBoxesShown().size(), 1u) << c.answer;
    const platform::MessageBoxShown& box = platform::MessageBoxesShown()[0];
    EXPECT_EQ(box.text, "Save changes to prompt.tst?");
    EXPECT_EQ(box.caption, "MfcTest");
    // The low byte of the flags holds the buttons and the icon, here 3 for yes, no and cancel with
    // 0x20 for the question mark, 0x23 together. Higher bits are left out of the comparison.
    EXPECT_EQ(box.flags & 0xFF, MB_YESNOCANCEL | 0x20u);
    EXPECT_EQ(Doc()->text, c.replaced ? "" : "changed") << c.answer;
    EXPECT_EQ(Doc()->IsModified(), !c.replaced) << c.answer;
    // A second document reads the file on its own, so the result does not depend on what the
    // program's document holds.
    CTestDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path.c_str()));
    EXPECT_EQ(reread.text, c.saved ? "changed" : "first") << c.answer;
    // After a cancel the document is still modified; with the flag cleared, taking the program
    // down has no changes to ask about.
    Doc()->SetModifiedFlag(FALSE);
    TearDown();
  }
}

TEST_F(Program, TheRecentFileListKeepsFourNewestFirstInTheFileMenu) {
  ASSERT_TRUE(Start());
  const platform::MenuShown empty = OpenPopup(Frame()->m_hWnd, 0);
  ASSERT_NE(ItemOf(empty, ID_FILE_MRU_FILE1), nullptr);
  EXPECT_EQ(ItemOf(empty, ID_FILE_MRU_FILE1)->text, "Recent File");
  EXPECT_FALSE(ItemOf(empty, ID_FILE_MRU_FILE1)->enabled);

  std::vector<std::string> paths;
  for (const char* name : {"a.tst", "b.tst", "c.tst", "d.tst", "e.tst"}) {
    // Five saves go into a list of four: after e.tst it holds e, d, c, b, and a.tst has dropped
    // out. Adding c.tst in capitals replaces the old entry and moves it to the front, which gives
    // C, e, d, b, hence paths[4], paths[3] and paths[1] at places 1 to 3.
    paths.push_back(PathOf(name));
    ASSERT_TRUE(Doc()->DoSave(paths.back().c_str()));
  }
  // The same path again, in other letters: it moves up, as written now.
  std::string upper = paths[2];
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  app->AddToRecentFileList(upper.c_str());
  CRecentFileList& list = *app->m_pRecentFileList;
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list[0], upper);
  EXPECT_EQ(list[1], paths[4]);
  EXPECT_EQ(list[2], paths[3]);
  EXPECT_EQ(list[3], paths[1]);

  const platform::MenuShown full = OpenPopup(Frame()->m_hWnd, 0);
  for (UINT i = 0; i < 4; ++i) {
    const platform::MenuItemShown* item = ItemOf(full, ID_FILE_MRU_FILE1 + i);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_TRUE(item->enabled) << i;
    // Each item starts with its number as the access key, such as "&1 " for the first; the rest of
    // the text is the shortened path and is tested apart.
    EXPECT_EQ(item->text.substr(0, 3), "&" + std::to_string(i + 1) + " ") << i;
  }
  EXPECT_EQ(ItemOf(full, ID_FILE_MRU_FILE1 + 4), nullptr);

  // The list lasts in the settings store, and its second item opens its file.
  app->ExitInstance();
  // A second list with the same section and entry names reads back what ExitInstance wrote, so its
  // contents come from the store and not from the running program's list.
  CRecentFileList again(0, "Recent File List", "File%d", 4);
  again.ReadList();
  ASSERT_EQ(again.GetCount(), 4);
  EXPECT_EQ(again[3], paths[1]);
  Frame()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1);
  EXPECT_EQ(Doc()->GetPathName(), paths[4]);
}

TEST_F(Program, ADisplayNameKeepsTheRootAndTheLastPartsOfALongPath) {
  CRecentFileList list(0, "Recent File List", "File%d", 4);
  struct Case {
    const char* path;
    const char* shown;
  };
  // The results fit a limit of thirty characters. The second path has 35;
  // "C:\...\four\five\name.tst" has 25, and keeping "three\" as well would make 31. In the third
  // the file name alone has 34, so it stands without its folders. An ampersand is doubled because
  // a menu would take a single one as an access key mark.
  const Case kCases[] = {
      {"C:\\short\\a&b.tst", "C:\\short\\a&&b.tst"},
      {"C:\\one\\two\\three\\four\\five\\name.tst", "C:\\...\\four\\five\\name.tst"},
      {"C:\\a\\a-file-name-longer-than-thirty.tst", "a-file-name-longer-than-thirty.tst"},
  };
  for (const Case& c : kCases) {
    // A path added goes to the front, so index 0 is the one from this row.
    list.Add(c.path);
    EXPECT_EQ(list.GetDisplayName(0), c.shown);
  }
}

TEST_F(Program, TheCommandLineOpensItsFileOrANewDocument) {
  const std::string path = PathOf("start.tst");
  {
    // The document writes the file before any program runs, and its block ends its life before the
    // start.
    CTestDoc doc;
    doc.text = "from the command line";
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  }
  // The quotes keep the path in one piece should the temporary folder's name hold a blank.
  ASSERT_TRUE(Start(("\"" + path + "\"").c_str()));
  EXPECT_EQ(Doc()->text, "from the command line");
  EXPECT_EQ(Doc()->GetPathName(), path);
  EXPECT_TRUE(Frame()->IsWindowVisible());
  TearDown();

  ASSERT_TRUE(Start("/flag"));
  EXPECT_EQ(Doc()->GetTitle(), "Untitled");
  TearDown();

  // A file that cannot be opened fails the start, with the standard message.
  EXPECT_FALSE(Start((PathOf("missing.tst")).c_str()));
  // The failed start returns from InitInstance before the main window is used. The application
  // object itself lives until TearDown and can be asked, but Frame() is null here, so Doc() must
  // not be called.
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Failed to open document.");
}

TEST_F(Program, OpenAndSaveAsAskWithTheStandardTitlesAndFilters) {
  ASSERT_TRUE(Start());
  const std::string saved = PathOf("dialog.tst");
  Doc()->text = "through the dialog";
  platform::ClearFileDialogs();
  // Answers are queued just before the command that opens the dialog, since the dialog is answered
  // while that command runs.
  platform::QueueFileDialogAnswer({true, saved});
  Frame()->SendMessage(WM_COMMAND, ID_FILE_SAVE);  // untitled: Save As
  platform::QueueFileDialogAnswer({false, ""});
  Frame()->SendMessage(WM_COMMAND, ID_FILE_OPEN);  // cancelled: nothing opens
  Frame()->SendMessage(WM_COMMAND, ID_FILE_NEW);
  platform::QueueFileDialogAnswer({true, saved});
  Frame()->SendMessage(WM_COMMAND, ID_FILE_OPEN);
  EXPECT_EQ(Doc()->text, "through the dialog");
  EXPECT_EQ(Doc()->GetPathName(), saved);

  const std::vector<std::pair<std::string, std::string>> kFilters = {{"Test Files (*.tst)", "*.tst"},
                                                                     {"All Files (*.*)", "*.*"}};
  struct Case {
    const char* title;
    const char* initialName;
    uint32_t flags;
  };
  const Case kCases[] = {
      {"Save As", "Untitled.tst", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST},
      {"Open", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST},
      {"Open", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST},
  };
  // Three dialogs for four commands: Save As, the cancelled Open and the Open that succeeds. The
  // new document in between shows none.
  const auto& shown = platform::FileDialogsShown();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].title, kCases[i].title) << i;
    EXPECT_EQ(shown[i].initialName, kCases[i].initialName) << i;
    // The flags are masked first, so others may be set beside the required ones.
    EXPECT_EQ(shown[i].flags & kCases[i].flags, kCases[i].flags) << i;
    EXPECT_EQ(shown[i].filters, kFilters) << i;
    EXPECT_EQ(shown[i].defaultExtension, "tst") << i;
    EXPECT_EQ(shown[i].owner, Frame()->m_hWnd) << i;
  }
}

TEST_F(Program, TheTemplateStringHasSevenFields) {
  ASSERT_TRUE(Start());
  const CDocTemplate* t = app->GetDocTemplates().front();
  const char* kFields[] = {"Test Frame",   "", "Test", "Test Files (*.tst)", ".tst", "Test.Document",
                           "Test Document"};
  // The index walks the fields in the order of the template's string. The fifth is the bare
  // extension ".tst", from which the file dialogs get both the filter "*.tst" and the default
  // extension "tst".
  for (int i = 0; i < 7; ++i) {
    std::string field;
    EXPECT_TRUE(t->GetDocString(field, static_cast<CDocTemplate::DocStringIndex>(i)));
    EXPECT_EQ(field, kFields[i]);
  }
}

TEST_F(Program, ClosingTheFrameAsksTheDocumentAndEndsTheProgram) {
  ASSERT_TRUE(Start());
  Doc()->SetModifiedFlag();
  platform::QueueMessageBoxAnswer(IDCANCEL);
  // The handle is kept because Frame() is null once the window has gone, and IsWindow still has to
  // be asked about it.
  const HWND frame = Frame()->m_hWnd;
  // The message is posted, so the close and its save prompt run inside Pump, which also sets quit
  // when it meets WM_QUIT.
  PostMessageA(frame, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(IsWindow(frame));  // the user kept the document
  EXPECT_FALSE(quit);
  platform::QueueMessageBoxAnswer(IDNO);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace mfctest
