// The shell object's folders, profiles, download base and permission step
// over a temporary root (ShellTestKit.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ShellTestKit.h"
#include "platform/win/Library.h"
#include "platform/win/Registry.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowPlace.h"
#include "shell/ShellObject.h"

namespace {

using namespace shelltest;

// The profile is two 32-bit values, low byte first: the size, 8, which ReadShellProfile hands on
// as profileSize, then the download mode. The fifth byte is therefore the one that differs: 0
// asks, 1 downloads without asking.
const std::vector<UINT8> kProfileAsk = {8, 0, 0, 0, 0, 0, 0, 0};
const std::vector<UINT8> kProfileWithoutAsking = {8, 0, 0, 0, 1, 0, 0, 0};

// The ASSERT leaves only this helper when the key cannot be created. The calling test runs on,
// with the failure recorded and the value not set.
void SetSetting(HKEY root, const char* key, const char* name, const std::string& value) {
  HKEY open = 0;
  ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &open, nullptr), ERROR_SUCCESS);
  // The size counts the terminating null, which belongs to the data of a REG_SZ value: a text of
  // 10 characters is stored as 11 bytes.
  RegSetValueExA(open, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                 static_cast<uint32_t>(value.size() + 1));
  RegCloseKey(open);
}

class ShellFolders : public ShellWorld {};

// The rows go down the order of preference. The first has both sources, with the settings values
// naming other folders, so its result shows that the shell folders win. The second hides them, and
// the third has neither, so both folders fall back to the one below the Windows folder.
TEST_F(ShellFolders, FoldersFromShellFoldersSettingsOrTheWindowsFolder) {
  const struct {
    const char* name;
    bool shfolder;
    bool settings;
    const char* shared;  // below the root
    const char* user;
  } kCases[] = {
      // clang-format off
      // name                 shfolder  settings  shared              user
      {"shell folders",       true,     true,     "programs/Kemra",  "data/Kemra"},
      {"settings values",     false,    true,     "pf-set/Kemra",    "data-set/Kemra"},
      {"neither",             false,    false,    "windows/Kemra",   "windows/Kemra"},
      // clang-format on
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets a settings store of its own. With a shared one, the values set for the earlier
    // rows would still be found in the row named "neither".
    platform::SetSettingsFolder((root_ / "settings" / c.name).c_str());
    platform::SetShFolderAbsent(!c.shfolder);
    if (c.settings) {
      fs::create_directories(root_ / "pf-set");
      fs::create_directories(root_ / "data-set");
      SetSetting(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                 Engine(root_ / "pf-set"));
      SetSetting(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Local AppData", Engine(root_ / "data-set"));
    }
    // The same site is initialised again for each row, so every folder field has to be
    // overwritten, not just filled when empty.
    InitShellFolders(site_);
    // The folder fields end in a backslash, so a file name can be appended directly. A field
    // without it fails here.
    EXPECT_EQ(std::string(site_->sharedFolder), Engine(root_ / c.shared) + "\\");
    EXPECT_EQ(std::string(site_->userFolder), Engine(root_ / c.user) + "\\");
    EXPECT_EQ(std::string(site_->windowsFolder), Engine(root_ / "windows") + "\\Kemra\\");
    EXPECT_EQ(std::string(site_->moduleFolder), Engine(root_ / "bin") + "\\");
    // In the last row both folders are the Windows one, and the test makes no claim about whether
    // that is created.
    if (c.shfolder || c.settings) {
      EXPECT_TRUE(fs::is_directory(root_ / c.shared)) << "the shared folder is made";
      EXPECT_TRUE(fs::is_directory(root_ / c.user));
    }
  }
}

// The sources hold different bytes under the same name, so the content of the user's copy tells
// which folder it came from. The first InitShellFolders meets an empty user folder and the second
// a filled one.
TEST_F(ShellFolders, ProfilesAreCopiedOnlyWhereTheUserHasNone) {
  WriteFileBytes(Shared() / "shell.prf", kProfileWithoutAsking);
  WriteFileText(Windows() / "shell.prf", "from windows");
  WriteFileText(Windows() / "core.prf", "core from windows");
  WriteFileText(Shared() / "ver0500w.xml", "<manifest/>");
  InitShellFolders(site_);
  EXPECT_EQ(ReadFileBytes(User() / "ver0500w.xml"), ReadFileBytes(Shared() / "ver0500w.xml"))
      << "the installed component manifest";
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), kProfileWithoutAsking) << "the shared folder's comes first";
  EXPECT_EQ(ReadFileBytes(User() / "core.prf"), ReadFileBytes(Windows() / "core.prf"));
  // The profile is read after the copying, so the mode found here is that of the copied file.
  ReadShellProfile(site_);
  EXPECT_EQ(site_->downloadMode, shellDownloadWithoutAsking);
  EXPECT_EQ(site_->profileSize, 8);

  // The user's own profiles stay as they are.
  WriteFileBytes(User() / "shell.prf", kProfileAsk);
  // A shared core.prf now exists and would be preferred to the Windows one if anything were
  // copied. The user's copy still matching the Windows file shows that the second run left it
  // alone.
  WriteFileText(Shared() / "core.prf", "core from shared");
  InitShellFolders(site_);
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), kProfileAsk);
  EXPECT_EQ(ReadFileBytes(User() / "core.prf"), ReadFileBytes(Windows() / "core.prf"));
}

// The component manifest is the installation's: a user's copy older than
// the shipped one (an earlier installation's, listing its components in its
// order) is replaced; one as new or newer stays.
TEST_F(ShellFolders, AnOlderManifestOfTheUsersIsReplaced) {
  // The time is taken once and used for both files, which makes the "as old" row an exact tie. Two
  // readings of the clock would differ.
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* what;
    fs::file_time_type users;  // the user's copy's time; the shipped one's is now
    const char* after;
  } cases[] = {
      {"older: the shipped one", now - std::chrono::hours(24), "<shipped/>"},
      {"as old: kept", now, "<users/>"},
      {"newer: kept", now + std::chrono::hours(1), "<users/>"},
  };
  WriteFileText(Shared() / "ver0500w.xml", "<shipped/>");
  // The time is set by hand because writing the file stamps it with the moment of writing, which
  // is later than the value kept in now.
  fs::last_write_time(Shared() / "ver0500w.xml", now);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitShellFolders(site_);  // makes the user's folder
    WriteFileText(User() / "ver0500w.xml", "<users/>");
    // This has to follow the write, which would otherwise replace the time with the current one
    // and make every row "newer".
    fs::last_write_time(User() / "ver0500w.xml", c.users);
    InitShellFolders(site_);
    const std::vector<UINT8> after = ReadFileBytes(User() / "ver0500w.xml");
    EXPECT_EQ(std::string(after.begin(), after.end()), c.after);
  }
}

TEST_F(ShellFolders, AnUnwritableSharedFolderShowsMessage3Once) {
  InitShellFolders(site_);
  // With the write bits gone no test file can be created in the folder. TearDown adds the owner's
  // bits back to this same folder before it removes the tree.
  fs::permissions(Shared(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(CheckCoreFolderWritable(site_));
  // The second call answers from the result kept in writeTest. The single message box counted
  // below shows that neither the test nor the message was repeated.
  EXPECT_FALSE(CheckCoreFolderWritable(site_)) << "the test runs once";
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  const platform::MessageBoxShown& box = platform::MessageBoxesShown()[0];
  EXPECT_EQ(box.caption, "Kemra Player");
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the text and leaves its later wording free.
  EXPECT_EQ(box.text.rfind("Your user account cannot install components.\rPerhaps", 0), 0u) << box.text;
  EXPECT_EQ(box.owner, 0u);
  EXPECT_EQ(site_->writeTest, shellWriteDenied);
}

TEST_F(ShellFolders, AWritableSharedFolderLeavesNoTestFile) {
  InitShellFolders(site_);
  EXPECT_TRUE(CheckCoreFolderWritable(site_));
  EXPECT_FALSE(fs::exists(Shared() / "kemra.tst")) << "deleted on close";
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
}

// Start is kept apart from SetUp so that a test can put its shell.prf in place first. The folders
// must be known before the profile is read, since it lies in the user's folder.
class ShellPermission : public ShellWorld {
 protected:
  void Start() {
    InitShellFolders(site_);
    ReadShellProfile(site_);
  }
};

// Without a profile, permission is given with no dialog. The attempt to load the core then writes
// a profile that asks, even though the load itself fails, so the free pass holds for the first
// core only.
TEST_F(ShellPermission, TheFirstCoreLoadWritesAProfileThatAsks) {
  Start();
  EXPECT_EQ(site_->downloadMode, shellNoProfileYet);
  EXPECT_TRUE(AskDownloadPermission(site_)) << "no profile: the first core comes without asking";
  EXPECT_TRUE(platform::DialogsShown().empty());
  EXPECT_EQ(LoadCoreLibrary(site_, "KemraCreateInstance"), nullptr) << "no core file";
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), kProfileAsk);
  EXPECT_TRUE(MustAskBeforeDownload(site_));
}

// Two ways past the dialog: a mode that does not ask, and a shared folder that cannot be written.
// In the second the profile does ask, so only the failed write test can explain the missing
// dialog.
TEST_F(ShellPermission, ModeAndWriteTestDecideWithoutADialog) {
  WriteFileBytes(User() / "shell.prf", kProfileWithoutAsking);
  Start();
  EXPECT_TRUE(AskDownloadPermission(site_)) << "mode 1";
  ShellSite_Release(site_);

  // A new site is needed because the old one has already read its profile. It takes the place of
  // the released one in site_, so TearDown releases each site once.
  site_ = ShellSite_Create(owner_);
  WriteFileBytes(User() / "shell.prf", kProfileAsk);
  Start();
  fs::permissions(Shared(), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(AskDownloadPermission(site_)) << "a failing write test proceeds";
  EXPECT_TRUE(platform::DialogsShown().empty());
}

TEST_F(ShellPermission, OkWithTheBoxSavesDownloadWithoutAsking) {
  WriteFileBytes(User() / "shell.prf", kProfileAsk);
  Start();
  // The answer is queued before the call because the dialog opens and closes inside
  // AskDownloadPermission. It names the dialog, the button pressed and the states given to its
  // controls.
  platform::QueueDialogAnswer({kShellPermissionDialog, IDOK, {{kShellPermissionCheckBox, BST_CHECKED}}});
  EXPECT_TRUE(AskDownloadPermission(site_));
  // Only the mode changes on disk, the fifth byte going from 0 to 1. The size in front of it stays
  // 8.
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), kProfileWithoutAsking);
  EXPECT_EQ(site_->allowedThisSession, 1);
  EXPECT_FALSE(MustAskBeforeDownload(site_));

  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  const platform::DialogShown& d = platform::DialogsShown()[0];
  EXPECT_EQ(d.templateId, 1000);
  EXPECT_EQ(d.caption, "Kemra");
  EXPECT_EQ(d.fontPoints, 8);
  EXPECT_EQ(d.fontFace, "MS Sans Serif");
  EXPECT_EQ(d.cx, 227);
  EXPECT_EQ(d.cy, 92);
  EXPECT_EQ(d.result, IDOK);
  ASSERT_EQ(d.items.size(), 5u);
  EXPECT_EQ(d.items[0].id, 1);
  // The low four bits of a button's style hold its kind, and 1 is the default push button. The
  // mask drops the other style bits, such as visible and tab stop.
  EXPECT_EQ(d.items[0].style & 0xF, 1u) << "the default button";
  EXPECT_EQ(d.items[2].id, 1000);
  EXPECT_EQ(d.items[2].text, "Download specific components as needed without asking");
  EXPECT_EQ(d.items[2].checked, BST_CHECKED);
}

TEST_F(ShellPermission, OkWithoutTheBoxAllowsThisSessionOnly) {
  WriteFileBytes(User() / "shell.prf", kProfileAsk);
  Start();
  platform::QueueDialogAnswer({kShellPermissionDialog, IDOK, {}});
  EXPECT_TRUE(AskDownloadPermission(site_));
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), kProfileAsk);
  // No answer is queued for this call. A second dialog would be cancelled and the call would
  // return false, so true here comes from the permission kept for the session.
  EXPECT_TRUE(AskDownloadPermission(site_));
  EXPECT_EQ(platform::DialogsShown().size(), 1u) << "allowed for the session";
}

TEST_F(ShellPermission, CancelRefusesAndSavesNothing) {
  const std::vector<UINT8> odd = {8, 0, 0, 0, 0, 0, 0, 0};
  WriteFileBytes(User() / "shell.prf", odd);
  Start();
  // The box is checked although the dialog is cancelled. That the profile and the session flag
  // stay as they were shows that the box counts only together with OK.
  platform::QueueDialogAnswer({kShellPermissionDialog, IDCANCEL, {{kShellPermissionCheckBox, BST_CHECKED}}});
  EXPECT_FALSE(AskDownloadPermission(site_));
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), odd);
  EXPECT_EQ(site_->allowedThisSession, 0);
  EXPECT_EQ(site_->downloadMode, shellAskBeforeDownload);
  // No answer at all: the dialog is cancelled.
  EXPECT_FALSE(AskDownloadPermission(site_));
}

// Takes every message and does nothing, as the windows serve only as owners with a place and a
// size.
LRESULT QuietPageProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// Dialog 1000 (227 x 92) is owned by the page's top-level window, else the
// foreground window, centred over the owner's client area and kept on the
// screen (1024 x 768).
TEST_F(ShellPermission, TheDialogIsCentredOverItsOwnerAndKeptOnTheScreen) {
  WriteFileBytes(User() / "shell.prf", kProfileAsk);
  Start();
  WNDCLASSA c{};
  c.lpfnWndProc = QuietPageProc;
  c.lpszClassName = "ShellPermissionPage";
  RegisterClassA(&c);
  // The 400 x 300 window is the one measured. Its child page is smaller, and the expected owner is
  // the top-level window in every row, never the page.
  HWND top = CreateWindowExA(0, "ShellPermissionPage", "browser", 0, 0, 0, 400, 300, 0, 0, 0, nullptr);
  HWND page = CreateWindowExA(0, "ShellPermissionPage", "page", 0, 0, 0, 100, 50, top, 0, 0, nullptr);
  // At (100, 200) the left edge is 100 + (400 - 227) / 2 = 186 and the top 200 + (300 - 92) / 2 =
  // 304. At (900, 700) the same sum gives (986, 804), which would end at (1213, 896), so the
  // dialog is moved back to 1024 - 227 = 797 and 768 - 92 = 676.
  const struct {
    const char* what;
    HWND window, foreground;
    int32_t x, y;  // where the top-level window stands
    RECT frame;    // the dialog's frame on the screen
  } kCases[] = {
      {"page window", page, 0, 100, 200, {186, 304, 413, 396}},
      {"foreground window", 0, top, 100, 200, {186, 304, 413, 396}},
      {"near the screen's corner", page, 0, 900, 700, {797, 676, 1024, 768}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    // The record is emptied for each row, so that exactly one dialog is counted and entry 0 is
    // this row's.
    platform::ClearDialogs();
    // The flags make this a pure move: the two zeros given as the size are ignored and the
    // stacking order is kept.
    SetWindowPos(top, 0, k.x, k.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The rows with a page window have no foreground window, so the owner can only have been found
    // by climbing from the page.
    SetForegroundWindow(k.foreground);
    site_->window = static_cast<UINT32>(k.window);
    // Cancelling grants nothing for the session. After an OK the next row would be allowed without
    // a dialog and there would be no frame to measure.
    platform::QueueDialogAnswer({kShellPermissionDialog, IDCANCEL, {}});
    EXPECT_FALSE(AskDownloadPermission(site_));
    ASSERT_EQ(platform::DialogsShown().size(), 1u);
    const platform::DialogShown& d = platform::DialogsShown()[0];
    EXPECT_EQ(d.owner, top);
    EXPECT_EQ(d.frame.left, k.frame.left);
    EXPECT_EQ(d.frame.top, k.frame.top);
    EXPECT_EQ(d.frame.right, k.frame.right);
    EXPECT_EQ(d.frame.bottom, k.frame.bottom);
  }
  // The site gives up the handle before the windows go. The child is destroyed before its parent,
  // and the class last, since Windows does not unregister a class that still has windows.
  site_->window = 0;
  SetForegroundWindow(0);
  DestroyWindow(page);
  DestroyWindow(top);
  UnregisterClassA("ShellPermissionPage", 0);
}

class ShellDownloadBase : public ShellWorld {};

// A bare host takes over the path of the base, while a text with its own path replaces that as
// well. Only the first line counts. The host must be kemra.example itself or end in
// ".kemra.example", compared with case: "xkemra.example" lacks the dot, and in
// "evil.org#.kemra.example" the ending stands after the "#", outside the host.
TEST_F(ShellDownloadBase, DomainTextAgainstTheBase) {
  const char* kBase = "http://dl.kemra.example/players/english/";
  // The host would pass, but the text is 16 + 250 = 266 characters long and is refused for its
  // length.
  const std::string kLong = "x.kemra.example/" + std::string(250, 'p');
  const struct {
    std::string domain;
    const char* base;  // null: ignored
  } kCases[] = {
      {"mirror.kemra.example", "http://mirror.kemra.example/players/english/"},
      {"x.kemra.example/alt/", "http://x.kemra.example/alt/"},
      {"kemra.example", "http://kemra.example/players/english/"},
      {"mirror.kemra.example\r\nother.example", "http://mirror.kemra.example/players/english/"},
      {"other.example", nullptr},
      {"xkemra.example", nullptr},
      {"kemra.example.evil.org", nullptr},
      {"evil.org#.kemra.example", nullptr},
      {"evil.org?.kemra.example/", nullptr},
      {"mirror.KEMRA.example", nullptr},
      {"", nullptr},
      {kLong, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.domain);
    CHAR out[kShellPathSize] = {};
    EXPECT_EQ(ApplyDomainText(kBase, c.domain.c_str(), out), c.base != nullptr);
    // For a refused text only the return value is checked. What is left in the buffer is not part
    // of the promise.
    if (c.base) {
      EXPECT_STREQ(out, c.base);
    }
  }
}

TEST_F(ShellDownloadBase, ReadFromDomainPrfOnceAndCached) {
  // Loading as a data file maps the library for its resources without running its code. The site
  // then takes its texts from this module, which gives the test a known built-in base.
  HMODULE seam = LoadLibraryExA((std::string(KEMRA_TEST_CORE_DIR) + "/shellseam.dll").c_str(), 0,
                                LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(seam, 0u);
  site_->textModule = seam;
  InitShellFolders(site_);
  WriteFileText(Shared() / "domain.prf", "other.kemra.example");
  WriteFileText(User() / "domain.prf", "mirror.kemra.example");
  CHAR out[kShellPathSize] = {};
  EXPECT_TRUE(GetDownloadBase(site_, out));
  EXPECT_STREQ(out, "http://mirror.kemra.example/players/english/") << "the user's file first";
  // The file changes between the two calls and the answer does not, so the second call cannot have
  // read it again.
  WriteFileText(User() / "domain.prf", "x.kemra.example/alt/");
  EXPECT_TRUE(GetDownloadBase(site_, out));
  EXPECT_STREQ(out, "http://mirror.kemra.example/players/english/") << "cached";
  FreeLibrary(seam);
}

TEST_F(ShellDownloadBase, TheSharedFileAndTheBuiltInBase) {
  InitShellFolders(site_);
  CHAR out[kShellPathSize] = {};
  CHAR builtIn[kShellPathSize] = {};
  // The built-in base is read through the site and only its start and path are fixed here, so the
  // test does not depend on the host named in the resource.
  ASSERT_GT(LoadText(site_, shellTextDownloadBase, builtIn, sizeof builtIn), 0);
  EXPECT_EQ(std::string(builtIn).rfind("http://", 0), 0u);
  EXPECT_NE(std::string(builtIn).find("/players/english/"), std::string::npos);
  EXPECT_TRUE(GetDownloadBase(site_, out));
  EXPECT_STREQ(out, builtIn) << "no domain.prf";
}

TEST_F(ShellDownloadBase, NoString1NoBase) {
  HMODULE none = LoadLibraryExA((std::string(KEMRA_TEST_CORE_DIR) + "/core_v5.dll").c_str(), 0,
                                LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(none, 0u);
  // This module has no text for the built-in base. Without a base there is nothing to apply a
  // domain to, so GetDownloadBase reports failure.
  site_->textModule = none;
  InitShellFolders(site_);
  CHAR out[kShellPathSize] = {};
  EXPECT_FALSE(GetDownloadBase(site_, out));
  FreeLibrary(none);
}

}  // namespace
