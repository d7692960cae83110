// What the player shells ask of the platform: the built-in "shfolder.dll",
// the Windows folder, files deleted on close and the errors of a refused
// open, a library's own file name, and modal dialogs from templates
// answered by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/LastError.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/Resources.h"
#include "platform/win/ShFolder.h"
#include "platform/win/WindowPlace.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch folder under the temporary directory and undoes what the tests
// change for the whole process: two environment variables, the shfolder switch and the Windows
// folder. A test that changes other shared state, such as the work area or the dialog log, has to
// put it back itself.
class ShellPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count goes into the folder name, so that runs do not meet each other's
    // leftovers.
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("shellplatform-" + std::to_string(tick));
    fs::create_directories(root_);
    for (const char* name : {"KEMRA_PROGRAM_FILES", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(name);
      // An unset variable is kept as an empty string, which TearDown reads as the sign to unset it
      // again.
      saved_.push_back({name, v ? v : ""});
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    platform::SetShFolderAbsent(false);
    platform::SetWindowsFolder(nullptr);
    // Write permission comes back before the removal, since entries in a folder without it cannot
    // be deleted. The error-code overloads matter because most tests never make "locked", and a
    // throwing call would fail them here.
    std::error_code ignored;
    fs::permissions(root_ / "locked", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  // Expected paths go through the same mapping as the paths handed in, so the tests compare engine
  // paths with engine paths.
  std::string Engine(const fs::path& p) const { return platform::EnginePath(p.c_str()); }
  fs::path root_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ShellPlatform, ShFolderAnswersItsTwoFolders) {
  // Neither folder exists yet. That lets the first request below fail and the same request with
  // CSIDL_FLAG_CREATE succeed, so the flag alone makes the difference.
  setenv("KEMRA_PROGRAM_FILES", (root_ / "programs").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  HMODULE shfolder = LoadLibraryA("SHFOLDER.DLL");
  ASSERT_NE(shfolder, 0u);
  auto get = reinterpret_cast<SHGetFolderPathAProc>(GetProcAddress(shfolder, "SHGetFolderPathA"));
  ASSERT_NE(get, nullptr);
  char path[MAX_PATH] = {};
  EXPECT_NE(get(0, CSIDL_PROGRAM_FILES, 0, 0, path), 0) << "not there and not to be made";
  EXPECT_EQ(get(0, CSIDL_PROGRAM_FILES | CSIDL_FLAG_CREATE, 0, 0, path), 0);
  EXPECT_EQ(std::string(path), Engine(root_ / "programs"));
  EXPECT_EQ(get(0, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, 0, 0, path), 0);
  EXPECT_EQ(std::string(path), Engine(root_ / "data"));
  struct stat st;
  ASSERT_EQ(stat((root_ / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "private to the user";
  EXPECT_NE(get(0, 0x0005, 0, 0, path), 0) << "other folders are unknown";
  FreeLibrary(shfolder);

  platform::SetShFolderAbsent(true);
  EXPECT_EQ(LoadLibraryA("shfolder.dll"), 0u);
}

TEST_F(ShellPlatform, TheWindowsFolder) {
  platform::SetWindowsFolder((root_ / "win").c_str());
  char buffer[MAX_PATH];
  const std::string want = Engine(root_ / "win");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), want.size());
  EXPECT_EQ(std::string(buffer), want);
  // A length that fits is answered without the terminating null, but the size needed counts it,
  // hence the one extra. Three bytes cannot hold even the drive prefix and its terminator.
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 3), want.size() + 1) << "the size needed";
}

TEST_F(ShellPlatform, DeleteOnCloseAndTheErrorsOfARefusedOpen) {
  // The file must be there while the handle is open and gone once it is closed; the test makes no
  // delete call of its own.
  const std::string file = Engine(root_ / "kemra.tst");
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(root_ / "kemra.tst"));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(root_ / "kemra.tst"));

  // Creating a file needs write permission on its folder, so taking that away makes the open below
  // fail. The superuser is not bound by these bits, so the check depends on running as an ordinary
  // user.
  fs::create_directories(root_ / "locked");
  fs::permissions(root_ / "locked", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Cleared first, so that the code read afterwards must come from this open and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_EQ(
      CreateFileA(Engine(root_ / "locked" / "x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  SetLastError(0);
  // The folder "none" is missing as well as the file, and the answer expected is still file not
  // found rather than a separate path error.
  EXPECT_EQ(CreateFileA(Engine(root_ / "none" / "x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ShellPlatform, ALibrarysOwnModuleNamesItsFile) {
  // The test component's module registered itself when its code loaded.
  const fs::path library = fs::path(KEMRA_TEST_LIB_FOLDER) / "swtest_a.dll";
  HMODULE loaded = LoadLibraryA(Engine(library).c_str());
  ASSERT_NE(loaded, 0u);
  auto create = GetProcAddress(loaded, "KemraCreateComponent");
  ASSERT_NE(create, nullptr);
  // The module is looked up from the address of a function inside the library. Only its file name
  // is compared, so the handle need not equal the one LoadLibraryA returned.
  HMODULE own = platform::ModuleOfAddress(reinterpret_cast<const void*>(create));
  ASSERT_NE(own, 0u);
  char name[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(own, name, sizeof name), 0u);
  // The name is expected with symbolic links resolved, hence the canonical path on this side.
  EXPECT_EQ(std::string(name), Engine(fs::canonical(library)));
  char program[MAX_PATH] = {};
  EXPECT_GT(GetModuleFileNameA(platform::OwnModule(), program, sizeof program), 0u) << "the program's own";
  char zero[MAX_PATH] = {};
  // Module 0 stands for the program itself, so it must give the same name as OwnModule.
  GetModuleFileNameA(0, zero, sizeof zero);
  EXPECT_STREQ(program, zero);
  EXPECT_EQ(GetModuleFileNameA(0x7FFF, name, sizeof name), 0u);
  FreeLibrary(loaded);
}

// The dialog procedure of the template test: WM_INITDIALOG keeps the
// caller's value, each button ends the dialog with its id.
LPARAM gInitParam = 0;
intptr_t QuestionProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    gInitParam = lParam;
    return 1;
  }
  // The low word of wParam is the control's id and the high word its notification. Clicks on ids
  // above 2, such as the check box 7, fall through and leave the dialog open.
  if (message == WM_COMMAND && (wParam >> 16) == BN_CLICKED && (wParam & 0xFFFF) <= 2) {
    // The result packs the button and the box into one number: button 1 with box 7 checked gives 1
    // * 10 + 1 = 11, button 2 with it clear gives 20.
    EndDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF) * 10 + IsDlgButtonChecked(dialog, 7));
    return 1;
  }
  return 0;
}

// The choices dialog: D starts disabled and A checked; OK ends with 1, the
// close message with 99.
intptr_t ChoicesProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    EnableWindow(GetDlgItem(dialog, 13), 0);
    CheckDlgButton(dialog, 10, BST_CHECKED);
    return 1;
  }
  if (message == WM_USER + 1) return EndDialog(dialog, 99);
  if (message == WM_COMMAND && (wParam & 0xFFFF) == 1) return EndDialog(dialog, 1);
  return 0;
}

TEST_F(ShellPlatform, DialogScriptsTypeClickAndRunWhileOpen) {
  // The log and the queue of answers outlive a test, and the indexes into DialogsShown below count
  // from an empty log.
  platform::ClearDialogs();
  platform::DialogAnswer answer{302, 1, {}};
  answer.texts = {{15, "typed"}};
  // Clicking 11 clears 10, which the procedure checked at the start, while clicking 12 leaves 11
  // set. The odd number of clicks on 14 leaves it checked.
  answer.clicks = {11, 12, 13, 14, 14, 14};
  platform::QueueDialogAnswer(answer);
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(302), 0, ChoicesProc, 0), 1);
  const platform::DialogShown& d = platform::DialogsShown()[0];
  const uint32_t checked[] = {BST_UNCHECKED, BST_CHECKED, BST_CHECKED, BST_UNCHECKED, BST_CHECKED};
  for (int32_t id = 10; id <= 14; ++id) {
    auto item = std::find_if(d.items.begin(), d.items.end(), [id](const auto& i) { return i.id == id; });
    ASSERT_NE(item, d.items.end());
    EXPECT_EQ(item->checked, checked[id - 10]) << id;  // a click on disabled D does nothing
    EXPECT_EQ(item->enabled, id != 13) << id;
  }
  // The record keeps the text the control opened with apart from the text it ended with. The
  // scripted text goes in even though the control's style is read-only.
  const platform::DialogItemShown& edit = d.items[6];
  EXPECT_EQ(edit.text, "start");
  EXPECT_EQ(edit.endText, "typed");
  EXPECT_EQ(edit.style & 0x804u, 0x804u);  // multi-line, read-only

  // Code run while the dialog is open: the owner is known, and a message
  // dispatched to the dialog reaches its procedure before any click.
  WNDCLASSA c{};
  c.lpfnWndProc = [](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; };
  c.lpszClassName = "ShellPlatformOwner";
  RegisterClassA(&c);
  HWND owner = CreateWindowExA(0, "ShellPlatformOwner", "owner", 0, 0, 0, 50, 50, 0, 0, 0, nullptr);
  platform::DialogAnswer close{302, 1, {}};
  // This click and the answer's button 1 must never take effect: the message sent from whileOpen
  // ends the dialog first, so the result is 99 instead of 1 and the box stays unchecked.
  close.clicks = {14};
  close.whileOpen = [owner](HWND dialog) {
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
    MSG m{};
    m.hwnd = dialog;
    m.message = WM_USER + 1;
    DispatchMessageA(&m);
  };
  platform::QueueDialogAnswer(close);
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(302), owner, ChoicesProc, 0), 99);
  EXPECT_EQ(platform::DialogsShown()[1].items[5].checked, BST_UNCHECKED);
  EXPECT_EQ(GetWindow(owner, GW_OWNER), 0u);
  DestroyWindow(owner);
  UnregisterClassA("ShellPlatformOwner", 0);
  // The work area is the screen's until set.
  RECT work{};
  EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0), 1);
  int32_t w = 0, h = 0;
  platform::GetScreenSize(&w, &h);
  EXPECT_EQ(work.right, w);
  EXPECT_EQ(work.bottom, h);
  const RECT area{0, 0, 800, 560};
  platform::SetWorkArea(&area);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.bottom, 560);
  // TearDown does not reset the work area, so the override is dropped here before other tests run.
  platform::SetWorkArea(nullptr);
}

TEST_F(ShellPlatform, ModalDialogsFromTemplates) {
  platform::ClearDialogs();
  platform::QueueDialogAnswer({300, 1, {{7, BST_CHECKED}}});
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(300), 0, QuestionProc, 42), 11);
  EXPECT_EQ(gInitParam, 42);
  // The only queued answer was used up by the first dialog. This one is cancelled through button
  // 2, and the procedure turns that into 2 * 10 + 0 = 20.
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(300), 0, QuestionProc, 0), 20) << "no answer: cancelled";
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(301), 0, QuestionProc, 0), -1) << "no such template";
  // Three calls leave two records, because the one without a template never opened a dialog.
  ASSERT_EQ(platform::DialogsShown().size(), 2u);
  const platform::DialogShown& d = platform::DialogsShown()[0];
  EXPECT_EQ(d.caption, "Question");
  EXPECT_EQ(d.fontPoints, 9);
  EXPECT_EQ(d.fontFace, "Sans");
  EXPECT_EQ(d.style & DS_SETFONT, DS_SETFONT);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.cx, 120);
  EXPECT_EQ(d.cy, 60);
  ASSERT_EQ(d.items.size(), 4u);
  // The controls in template order. The atoms are the predefined window classes, 0x80 for a button
  // and 0x81 for an edit control.
  const struct {
    int32_t id;
    uint16_t atom;
    uint32_t kind;  // the style's low bits
    const char* text;
  } kItems[] = {{1, 0x80, 1, "Yes"}, {2, 0x80, 0, "No"}, {7, 0x80, 3, "Remember"}, {8, 0x81, 0x80, ""}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d.items[i].id, kItems[i].id);
    EXPECT_EQ(d.items[i].classAtom, kItems[i].atom);
    // Only the low byte is compared here, as the high bits carry the general window styles checked
    // on the next line.
    EXPECT_EQ(d.items[i].style & 0xFF, kItems[i].kind);
    EXPECT_EQ(d.items[i].style & 0x50000000u, 0x50000000u) << "child, visible";
    EXPECT_EQ(d.items[i].text, kItems[i].text);
  }
  EXPECT_EQ(d.items[2].checked, BST_CHECKED);
  EXPECT_EQ(platform::DialogsShown()[1].result, 20);
  platform::ClearDialogs();
}

}  // namespace
