// The open and save dialogs of the window system: the notices a hook hears
// in order, its questions to the dialog, the record's checks (size, buffer
// room, the template asked for), and the dialog keys a person uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/Dialogs.h"
#include "platform/win/EditControl.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "tests/support/FileDialogDriver.h"

namespace fs = std::filesystem;

namespace {

// What FdLoggingHook records while a dialog runs, read by the test once the call has returned. The
// folder, shown name and path are filled at CDN_FILEOK; the small pair is filled at CDN_INITDONE.
// The small buffer starts as "abc" so that a write into it would show.
struct FdHookLog {
  std::vector<std::string> heard;
  std::string folder, shownName, path;
  LRESULT smallAnswer = 0;
  char smallBuffer[4] = "abc";
};
// The hook is a plain function pointer and cannot capture the fixture, so it finds the log here.
// SetUp points it at the fixture's log and TearDown clears it; the hook reads it without a null
// check, so it may run only between the two.
FdHookLog* gFdHookLog = nullptr;

// Puts a question to the dialog, which is the parent of the hook's window. An answer of zero or
// less gives "-", so a failed question cannot be mistaken for an empty text.
std::string FdAsk(HWND hook, uint32_t message) {
  char text[300] = "";
  return SendMessageA(GetParent(hook), message, sizeof text, reinterpret_cast<LPARAM>(text)) > 0 ? text : "-";
}

intptr_t FdLoggingHook(HWND hook, uint32_t message, WPARAM, LPARAM lParam) {
  FdHookLog& log = *gFdHookLog;
  if (message == WM_INITDIALOG) {
    // The 77 set in lCustData must come back through the record passed with WM_INITDIALOG; another
    // value logs "init?" and fails the comparison of the whole list.
    log.heard.push_back(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData == 77 ? "init" : "init?");
  } else if (message == WM_NOTIFY) {
    const auto* notice = reinterpret_cast<const OFNOTIFYA*>(lParam);
    EXPECT_EQ(notice->hdr.hwndFrom, GetParent(hook));
    switch (notice->hdr.code) {
      case CDN_INITDONE:
        log.heard.push_back("initdone");
        // Four bytes cannot hold the test folder's path, so this question tests the answer for a
        // short buffer.
        log.smallAnswer = SendMessageA(GetParent(hook), CDM_GETFOLDERPATH, sizeof log.smallBuffer,
                                       reinterpret_cast<LPARAM>(log.smallBuffer));
        break;
      case CDN_FOLDERCHANGE:
        log.heard.push_back("folder");
        break;
      case CDN_SELCHANGE:
        log.heard.push_back("sel");
        break;
      case CDN_TYPECHANGE:
        log.heard.push_back("type");
        break;
      case CDN_FILEOK:
        log.heard.push_back("fileok");
        // Asked from inside the notice, while the dialog still exists to answer.
        log.folder = FdAsk(hook, CDM_GETFOLDERPATH);
        log.shownName = FdAsk(hook, CDM_GETSPEC);
        log.path = FdAsk(hook, CDM_GETFILEPATH);
        break;
    }
  }
  // Zero leaves each message to the dialog's own handling; for CDN_FILEOK it accepts the chosen
  // file.
  return 0;
}

// A key as the presenter brings it: down (its character posted apart for
// Tab, Enter and Escape) and up, with Shift held around it or not.
void FdPresenterKey(int32_t vk, bool shift = false) {
  if (shift) platform::InjectKey(VK_SHIFT, true);
  const HWND target = platform::InjectKey(vk, true, false, true);
  // The key code doubles as the character, because VK_TAB, VK_RETURN and VK_ESCAPE are 9, 13 and
  // 27, the same as their control characters. Other keys do not fit: VK_DELETE is 46, which would
  // arrive as a full stop.
  if (target) PostMessageA(target, WM_CHAR, static_cast<WPARAM>(vk), 1);
  platform::InjectKey(vk, false, false, true);
  if (shift) platform::InjectKey(VK_SHIFT, false);
}

// The dialog's messages taken as its own wait takes them.
void FdDrainDialog(HWND dialog) {
  MSG msg;
  // IsDialogMessageA goes first, since it is what turns Tab, Enter and Escape into dialog actions;
  // a message it has handled must not be dispatched a second time.
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
}

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearFileDialogs();
    root = fs::path(::testing::TempDir()) / "platform_file_dialogs";
    // A run that stopped before TearDown may have left files here, and they would show up in the
    // dialog's list.
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "a.txt") << "a";
    folder = platform::EnginePath(root.string().c_str());
    gFdHookLog = &log;
  }
  void TearDown() override {
    gFdHookLog = nullptr;
    platform::ClearFileDialogs();
    fs::remove_all(root);
  }
  // The record points into the fixture: name is both the starting name and the result, and folder
  // must stay unchanged while the call runs. Filter indexes count from 1, so 1 is the text filter
  // and 2 is "All". The filter list needs two zeros at its end; the literal's own terminator is
  // the second.
  OPENFILENAMEA Record() {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Text (*.txt)\0*.txt\0All\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = folder.c_str();
    return ofn;
  }

  fs::path root;
  std::string folder;
  char name[260] = "";
  FdHookLog log;
};

TEST_F(FileDialogsTest, TheHookHearsTheNoticesAndAsksTheDialog) {
  platform::QueueFileDialogAnswer({false, "", [](HWND d) {
                                     // The list counts from 0, so entry 1 is "All" and
                                     // nFilterIndex comes back as 2. Changing the type before
                                     // clicking the file is what puts "type" ahead of "sel" in the
                                     // log.
                                     FileDialogChoose(d, kFileDialogTypeList, 1);
                                     FileDialogClickEntry(d, "a.txt");
                                     FileDialogClick(d, IDOK);
                                   }});
  OPENFILENAMEA ofn = Record();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST;
  ofn.lpfnHook = FdLoggingHook;
  ofn.lCustData = 77;
  ASSERT_EQ(GetOpenFileNameA(&ofn), 1);
  EXPECT_EQ(log.heard, (std::vector<std::string>{"init", "initdone", "folder", "type", "sel", "fileok"}));
  const std::string path = folder + "\\a.txt";
  EXPECT_EQ(std::string(name), path);
  EXPECT_EQ(log.folder, folder);
  EXPECT_EQ(log.path, path);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  // Both offsets count from 0. With a folder of 10 characters the path has 16: the backslash is at
  // 10, the name starts at 11 and "txt" at 13, which is 16 - 3.
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
  EXPECT_EQ(ofn.nFileExtension, path.size() - 3);
  // A buffer too small for the folder: the size it needs, nothing copied.
  EXPECT_EQ(log.smallAnswer, static_cast<LRESULT>(folder.size() + 1));
  EXPECT_STREQ(log.smallBuffer, "abc");
}

TEST_F(FileDialogsTest, TheRecordIsCheckedBeforeAnythingShows) {
  struct Case {
    const char* what;
    uint32_t size;
    uint32_t flags;
    uint32_t room;
    uint32_t error;
  };
  const Case cases[] = {
      {"the 32-bit size", 88, 0, 260, CDERR_STRUCTSIZE},
      {"no room for a name", sizeof(OPENFILENAMEA), 0, 0, FNERR_BUFFERTOOSMALL},
      {"a template that is not there", sizeof(OPENFILENAMEA), OFN_EXPLORER | OFN_ENABLETEMPLATE, 260,
       CDERR_FINDRESFAILURE},
  };
  // No answer is queued for these calls, as each must fail before a dialog is shown. The template
  // name is set in each case, but only the last one has the flag that asks for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OPENFILENAMEA ofn = Record();
    ofn.lStructSize = c.size;
    ofn.Flags = c.flags;
    ofn.nMaxFile = c.room;
    ofn.lpTemplateName = MAKEINTRESOURCEA(4321);
    EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
  }
  // The short form shows the dialog like the full one.
  platform::QueueFileDialogAnswer({true, "a.txt"});
  OPENFILENAMEA ofn = Record();
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  EXPECT_EQ(GetOpenFileNameA(&ofn), 1);
  // The loop's last call left an error behind, so zero here also shows that a successful call
  // resets it.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogsTest, APathLongerThanTheBufferIsRefusedNotCut) {
  platform::QueueFileDialogAnswer({true, "a.txt"});
  OPENFILENAMEA ofn = Record();
  // The whole path needs the folder's length plus 7: a backslash, five characters and the ending
  // zero.
  ofn.nMaxFile = static_cast<uint32_t>(folder.size()) + 4;  // "\a.t" at most
  EXPECT_EQ(GetSaveFileNameA(&ofn), 0);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_STREQ(name, "");
}

TEST_F(FileDialogsTest, TabAndShiftTabMoveTheFocusAroundTheControls) {
  std::vector<int32_t> focused;
  uint32_t selection = 0;
  platform::QueueFileDialogAnswer({false, "", [&](HWND d) {
                                     FileDialogType(d, "a.txt");
                                     // Tab takes effect only when the messages are drained, so the
                                     // focus is read after that. The captured locals are still
                                     // alive, because the driver runs inside GetOpenFileNameA.
                                     const auto step = [&](bool shift) {
                                       FdPresenterKey(VK_TAB, shift);
                                       FdDrainDialog(d);
                                       focused.push_back(GetDlgCtrlID(GetFocus()));
                                     };
                                     for (int i = 0; i < 4; ++i) step(false);
                                     for (int i = 0; i < 4; ++i) step(true);
                                     // With no pointers given, EM_GETSEL returns the start in the
                                     // low word and the end in the high word. All of "a.txt" is 0
                                     // to 5, hence 5 << 16. It is read before Cancel closes the
                                     // dialog.
                                     selection = static_cast<uint32_t>(SendMessageA(
                                         FileDialogItem(d, kFileDialogNameField), EM_GETSEL, 0, 0));
                                     FileDialogClick(d, IDCANCEL);
                                   }});
  OPENFILENAMEA ofn = Record();
  EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
  // From the name field: the type list, Open, Cancel, round to the folder
  // list; back past Cancel, Open and the type list to the name field, whose
  // text is then all selected. The labels never take the focus.
  EXPECT_EQ(focused, (std::vector<int32_t>{kFileDialogTypeList, IDOK, IDCANCEL, kFileDialogFolderList,
                                           IDCANCEL, IDOK, kFileDialogTypeList, kFileDialogNameField}));
  EXPECT_EQ(selection, 5u << 16);
}

TEST_F(FileDialogsTest, EnterAndEscapeAnswerTheDialog) {
  fs::create_directories(root / "sub");
  std::ofstream(root / "sub" / "b.txt") << "b";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<int32_t>>> steps;  // typed, then keys (negative: Shift)
    int32_t result;
    std::string path;  // under the folder
  };
  // The key counts follow the tab order from the name field: three Tabs pass the type list and
  // Open to reach Cancel, while one Shift+Tab goes back to the file list.
  const Case cases[] = {
      {"Enter in the name field opens", {{"a.txt", {VK_RETURN}}}, 1, "\\a.txt"},
      {"Escape cancels: an Enter after it opens nothing",
       {{"a.txt", {VK_ESCAPE}}, {"a.txt", {VK_RETURN}}},
       0,
       ""},
      {"Enter on the focused Cancel cancels", {{"a.txt", {VK_TAB, VK_TAB, VK_TAB, VK_RETURN}}}, 0, ""},
      {"Enter in the file list presses Open", {{"a.txt", {-VK_TAB, VK_RETURN}}}, 1, "\\a.txt"},
      {"a folder named opens it, the dialog stays",
       {{"sub", {VK_RETURN}}, {"b.txt", {VK_RETURN}}},
       1,
       "\\sub\\b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer also supplies the starting name, and a path left by the case before would fail
    // the empty check of a cancelled one.
    name[0] = 0;
    // The last step's keys are left to the dialog's own wait.
    platform::QueueFileDialogAnswer({false, "", [&](HWND d) {
                                       for (size_t i = 0; i < c.steps.size(); ++i) {
                                         // The keys of the step before must be handled before more
                                         // is typed: "sub" has to open its folder before "b.txt"
                                         // is entered, and Escape has to cancel before the later
                                         // Enter arrives.
                                         if (i > 0) FdDrainDialog(d);
                                         FileDialogType(d, c.steps[i].first);
                                         for (int32_t key : c.steps[i].second)
                                           FdPresenterKey(key < 0 ? -key : key, key < 0);
                                       }
                                     }});
    OPENFILENAMEA ofn = Record();
    ofn.Flags = OFN_FILEMUSTEXIST;
    EXPECT_EQ(GetOpenFileNameA(&ofn), c.result);
    EXPECT_EQ(std::string(name), c.result ? folder + c.path : "");
  }
}

}  // namespace
