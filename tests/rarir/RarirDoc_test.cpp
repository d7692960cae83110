// The debugger document's ".scp" archive, read from the files an
// independent writer made from the byte table (scp_reference.py): both
// scripts and breakpoints reach the session, nothing is armed, markers
// follow the loaded sources and the file saves to its own bytes. A damaged
// or short file shows the standard failure and changes nothing; a second
// document's indices follow its scripts; script paths open only regular
// files of bounded size.
#include "rarir/RarirDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/mfc/Archive.h"
#include "platform/win/Menus.h"
#include "platform/win/User.h"
#include "rarir/DebugSession.h"
#include "rarir/ScriptText.h"

namespace fs = std::filesystem;

namespace {

std::vector<UINT8> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void WriteBytes(const fs::path& path, const std::vector<UINT8>& bytes) {
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// What the writer put in the fixtures.
const std::string kPage = "K:\\pages\\" + std::string(300 - 9 - 5, 'p') + ".html";
const std::string kFolder =
    "K:\\Qu\xE9"
    "bec \x80";

std::vector<std::string> Lines(const ScriptText* text) {
  std::vector<std::string> lines;
  for (INT32 i = 0; text && i < text->lineCount; ++i) lines.push_back(text->lines[i]);
  return lines;
}

std::vector<UINT8> Saved(CRarirDoc& doc) {
  std::vector<UINT8> bytes;
  CArchive ar(&bytes);
  doc.Serialize(ar);
  return bytes;
}

// Drive K: is a scratch folder holding the fixtures and the two scripts:
// Main.ksc with CR LF breaks, Clicker.ksc of twelve lines whose last has no
// line break.
class RarirDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("rarirdoc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "scripts");
    for (const char* name : {"two_scripts.scp", "two_scripts_wide.scp"})
      fs::copy_file(fs::path(KEMRA_RARIR_DATA) / name, folder / name);
    WriteBytes(folder / "scripts" / "Main.ksc", std::string("a\r\nb\r\n\tc\r\nd\r\n"));
    std::string clicker;
    for (int line = 1; line <= 12; ++line)
      clicker += "line " + std::to_string(line) + (line < 12 ? "\n" : "");
    WriteBytes(folder / "scripts" / "Clicker.ksc", clicker);
    platform::SetDriveFolder('K', folder.c_str());
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    platform::SetDriveFolder('K', nullptr);
    platform::ClearMessageBoxes();
    fs::remove_all(folder);
  }

  // The session as nothing touched it.
  void ExpectSessionUntouched() {
    session.Lock();
    EXPECT_EQ(session.ScriptCount(), 0);
    EXPECT_EQ(session.BreakpointCount(), 0);
    RECT rect;
    session.GetWindowRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    session.Unlock();
  }

  fs::path folder;
  DebugSession session;
};

TEST_F(RarirDoc, TheWritersFileLoadsArmsNothingShowsItsMarkersAndSavesToItsBytes) {
  CRarirDoc doc(&session);
  ASSERT_TRUE(doc.OnOpenDocument("K:\\two_scripts.scp"));
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(doc.GetPage(), kPage);
  EXPECT_EQ(doc.GetScriptFolder(), kFolder);
  EXPECT_FALSE(doc.IsModified());

  session.Lock();
  ASSERT_EQ(session.ScriptCount(), 2);
  CHAR path[kScriptPathChars];
  session.GetScriptPath(1, path, sizeof(path));
  EXPECT_STREQ(path, "K:\\scripts\\Clicker.ksc");
  RECT rect;
  session.GetWindowRect(&rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 650);
  EXPECT_EQ(rect.bottom, 500);
  // The breakpoints are the session's alone: no engine runs, none is armed.
  EXPECT_EQ(session.BreakpointCount(), 3);
  CDebugControl* control = reinterpret_cast<CDebugControl*>(1);
  EXPECT_EQ(session.GetStopped(&control), 0);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(session.GetThread(), nullptr);
  BreakpointEntry* twelve = session.FindBreakpoint(1, 12);
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(twelve->state, 1);
  // Main: the disabled breakpoint on line 3, a tab to column 4.
  EXPECT_EQ(Lines(session.GetScriptText(0)), (std::vector<std::string>{" a", " b", "D    c", " d"}));
  // Clicker: 'E' on its last line, which has no line break; the breakpoint
  // on line 40 lies beyond the text and marks nothing.
  const std::vector<std::string> clicker = Lines(session.GetScriptText(1));
  ASSERT_EQ(clicker.size(), 12u);
  for (size_t i = 0; i < clicker.size(); ++i)
    EXPECT_EQ(clicker[i], (i == 11 ? "E" : " ") + ("line " + std::to_string(i + 1)));
  session.Unlock();

  EXPECT_EQ(Saved(doc), ReadBytes(folder / "two_scripts.scp"));
}

TEST_F(RarirDoc, AWideStringIsReadIntoTheAnsiPage) {
  CRarirDoc doc(&session);
  ASSERT_TRUE(doc.OnOpenDocument("K:\\two_scripts_wide.scp"));
  EXPECT_EQ(doc.GetScriptFolder(), kFolder);
  // Stored again, every string takes the narrow form.
  EXPECT_EQ(Saved(doc), ReadBytes(folder / "two_scripts.scp"));
}

TEST_F(RarirDoc, AFileEndingEarlyOrWithDamagedCountsFailsAndChangesNothing) {
  const std::vector<UINT8> good = ReadBytes(folder / "two_scripts.scp");
  std::vector<std::vector<UINT8>> damaged;
  for (size_t size = 0; size < good.size(); ++size) damaged.emplace_back(good.begin(), good.begin() + size);
  // The script count (after two strings of 3 + 300 and 1 + 11 bytes and
  // the rectangle) claims more paths than bytes are left, or is negative;
  // a breakpoint names a script outside the file's list.
  const size_t countAt = 3 + 300 + 1 + 11 + 16;
  for (UINT32 count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 400u}) {
    std::vector<UINT8> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[countAt + i] = static_cast<UINT8>(count >> (8 * i));
    damaged.push_back(bytes);
  }
  std::vector<UINT8> badIndex = good;
  badIndex[good.size() - 12] = 2;  // the last breakpoint's script index
  damaged.push_back(badIndex);

  for (size_t i = 0; i < damaged.size(); ++i) {
    WriteBytes(folder / "damaged.scp", damaged[i]);
    CRarirDoc doc(&session);
    doc.OnNewDocument();
    EXPECT_FALSE(doc.OnOpenDocument("K:\\damaged.scp")) << i;
    ASSERT_EQ(platform::MessageBoxesShown().size(), 1u) << i;
    EXPECT_EQ(platform::MessageBoxesShown()[0].text, kFailedToOpenDocument);
    platform::ClearMessageBoxes();
    EXPECT_EQ(doc.GetPage(), "");
    EXPECT_EQ(doc.GetScriptFolder(), "");
    ExpectSessionUntouched();
  }
}

TEST_F(RarirDoc, OnlyAnExactSmallLetterPageExtensionMakesANewDocument) {
  WriteBytes(folder / "page.html", std::string("<html><body></body></html>\n"));
  WriteBytes(folder / "page.HTML", std::string("<html><body></body></html>\n"));
  CRarirDoc doc(&session);
  ASSERT_TRUE(doc.OnOpenDocument("K:\\page.html"));
  EXPECT_EQ(doc.GetPage(), "K:\\page.html");
  EXPECT_EQ(doc.IsEditable(), 1);
  EXPECT_EQ(doc.GetShownScript(), -1);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());

  CRarirDoc upper(&session);
  EXPECT_FALSE(upper.OnOpenDocument("K:\\page.HTML"));
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, kFailedToOpenDocument);
  ExpectSessionUntouched();
}

TEST_F(RarirDoc, ASecondDocumentsIndicesFollowItsScripts) {
  session.Lock();
  session.AddScript("K:\\elsewhere\\Other.ksc");
  session.Unlock();
  CRarirDoc doc(&session);
  ASSERT_TRUE(doc.OnOpenDocument("K:\\two_scripts.scp"));
  session.Lock();
  ASSERT_EQ(session.ScriptCount(), 3);
  EXPECT_EQ(session.IsScriptLoaded(0), 0);
  EXPECT_EQ(session.FindBreakpoint(0, 3), nullptr);
  ASSERT_NE(session.FindBreakpoint(1, 3), nullptr);
  EXPECT_EQ(session.FindBreakpoint(1, 3)->state, 0);
  ASSERT_NE(session.FindBreakpoint(2, 12), nullptr);
  EXPECT_NE(session.FindBreakpoint(2, 40), nullptr);
  ASSERT_NE(session.GetScriptText(2), nullptr);
  EXPECT_EQ(session.GetScriptText(2)->scriptIndex, 2);
  EXPECT_EQ(Lines(session.GetScriptText(2))[11], "Eline 12");
  EXPECT_EQ(Lines(session.GetScriptText(1))[2], "D    c");
  session.Unlock();
}

TEST_F(RarirDoc, ScriptSourcesOpenOnlyRegularFilesOfBoundedSize) {
  fs::create_directories(folder / "dir.ksc");
  { std::ofstream big(folder / "Big.ksc", std::ios::binary); }
  fs::resize_file(folder / "Big.ksc", kMostDocumentFileBytes + 1);
  WriteBytes(folder / "Empty.ksc", std::string());
  WriteBytes(folder / "Found.ksc", std::string("x\ny"));

  struct Case {
    const char* path;
    INT32 loaded;  // the record's flag afterwards
    bool hasText;
    const char* pathAfter;
  };
  const Case cases[] = {
      // path                      loaded text   path afterwards
      {"K:\\dir.ksc", 0, false, "K:\\dir.ksc"},              // a folder
      {"Z:\\dev\\zero", 0, false, "Z:\\dev\\zero"},          // a device that never ends
      {"K:\\Big.ksc", 1, false, "K:\\Big.ksc"},              // opened, too large to read
      {"K:\\Empty.ksc", 1, false, "K:\\Empty.ksc"},          // opened, empty
      {"K:\\gone\\Found.ksc", 1, true, "K:\\.\\Found.ksc"},  // found in the script folder
      {"K:\\gone\\Missing.ksc", 0, false, "K:\\gone\\Missing.ksc"},
  };
  CRarirDoc doc(&session);
  doc.SetScriptFolder("K:\\.");
  for (const Case& c : cases) {
    session.Lock();
    const INT32 index = session.AddScript(c.path);
    session.Unlock();
    doc.LoadScriptSource(index, 0);
    session.Lock();
    EXPECT_EQ(session.IsScriptLoaded(index), c.loaded) << c.path;
    EXPECT_EQ(session.GetScriptText(index) != nullptr, c.hasText) << c.path;
    CHAR path[kScriptPathChars];
    session.GetScriptPath(index, path, sizeof(path));
    EXPECT_STREQ(path, c.pathAfter);
    session.Unlock();
  }
}

TEST_F(RarirDoc, LoadedScriptsGetWindowsMenuItemsUpToTheLastCommand) {
  CRarirDoc doc(&session);
  session.Lock();
  for (int i = 0; i < 71; ++i) session.AddScript("K:\\scripts\\Main.ksc");
  session.Unlock();
  const HMENU menu = CreatePopupMenu();
  for (INT32 i = 0; i < 71; ++i) doc.LoadScriptSource(i, menu);
  EXPECT_TRUE(doc.IsModified());
  // Scripts 0 to 69 have items 32780 to 32849; script 70 has none.
  ASSERT_EQ(GetMenuItemCount(menu), 70);
  EXPECT_EQ(GetMenuItemID(menu, 0), kFirstScriptCommand);
  EXPECT_EQ(GetMenuItemID(menu, 69), kLastScriptCommand);
  CHAR name[64];
  GetMenuStringA(menu, kFirstScriptCommand, name, sizeof(name), MF_BYCOMMAND);
  EXPECT_STREQ(name, "Main.ksc");
  session.Lock();
  EXPECT_NE(session.GetScriptText(70), nullptr);
  session.Unlock();

  EnableMenuItem(menu, kFirstScriptCommand + 3, MF_BYCOMMAND | MF_GRAYED);
  CheckMenuItem(menu, kFirstScriptCommand + 3, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_EQ(doc.UpdateScriptMenu(menu), 71);
  const UINT32 state = GetMenuState(menu, kFirstScriptCommand + 3, MF_BYCOMMAND);
  EXPECT_EQ(state & (MF_GRAYED | MF_CHECKED), 0u);  // no script is shown
  DestroyMenu(menu);
}

}  // namespace
