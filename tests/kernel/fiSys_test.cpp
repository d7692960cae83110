// The platform service: its table, the path texts from tables of cases, and
// the file questions, folder searches and folder trees in a sandbox folder
// mapped as drive S:, holding links that loop and that lead out of it.
#include "core/files/fiSys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spHandle.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

// Base fixture that owns one fiSys, made through the factory on a TestHost. Tests reach the
// service through the table from ops() and pass fi_ to each call by hand, so a wrongly filled slot
// shows up just as it would for engine code.
class FiSysTest : public testing::Test {
 protected:
  // The check is an EXPECT because gtest's ASSERT macros return from the function they stand in,
  // which a constructor does not allow.
  FiSysTest() {
    void* svc = nullptr;
    EXPECT_EQ(CreateFiSys(host_.host(), &svc), 0);
    fi_ = static_cast<fiSys*>(svc);
  }
  // This body runs before the members are destroyed, so the service is released while host_ is
  // still alive.
  ~FiSysTest() override { fi_->vtbl->Release(fi_); }

  const fiSysMethods* ops() const { return fi_->Ops(); }

  // Returns the joined path as a std::string so that it compares by content; a join that does not
  // fit comes back as an empty string.
  std::string Join(const char* folder, const char* name) {
    FILENAME out;
    ops()->JoinPath(fi_, out, folder, name);
    return out;
  }

  TestHost host_;
  fiSys* fi_ = nullptr;
};

// A fresh temporary folder mapped as S:, removed (links as links) at the end.
class SandboxTest : public FiSysTest {
 protected:
  // The constructor finishes the mapping before a test body runs, so tests can use S: paths from
  // their first line. The base constructor has already made fi_, which GetCurrentFolder needs.
  SandboxTest() {
    // The clock count goes into the folder name to keep separate runs out of each other's files.
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    base_ = fs::temp_directory_path() / ("fisys-" + std::to_string(tick));
    root_ = base_ / "s";
    outside_ = base_ / "outside";
    // Both folders must exist before the fs::canonical calls below, which fail on a missing path.
    fs::create_directories(root_);
    fs::create_directories(outside_);
    root_ = fs::canonical(root_);  // the current folder is reported without links
    outside_ = fs::canonical(outside_);
    platform::SetDriveFolder('S', root_.c_str());
    // Saved before a test can move the current folder into the sandbox; the destructor goes back
    // to it.
    GetCurrentFolder(savedFolder_);
  }
  // The order matters: the current folder leaves the sandbox first, then the drive is unmapped,
  // then the files go. The service is still usable here because the base destructor runs after
  // this body.
  ~SandboxTest() override {
    ops()->SetCurrentFolder(fi_, savedFolder_);
    platform::SetDriveFolder('S', nullptr);
    // The error_code overloads report failure without throwing; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ignored;
    // Deleting entries needs write permission on the folder that holds them, so the owner's rights
    // on the root are restored before the removal.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(base_, ignored);
  }

  void GetCurrentFolder(CHAR* out) { ops()->GetCurrentFolder(fi_, out); }

  // Writes a file below the sandbox; `relative` uses "/".
  void WriteAt(const fs::path& at, const std::string& text = "x") {
    // Missing parent folders are made on the way, so writing "Dir/x.txt" is also how tests create
    // the folder Dir.
    fs::create_directories(at.parent_path());
    // The temporary stream is destroyed at the end of the statement, which closes the file; its
    // text is complete before the next call looks at it.
    std::ofstream(at) << text;
  }
  void Write(const std::string& relative, const std::string& text = "x") { WriteAt(root_ / relative, text); }

  // last_write_time takes a time of the file clock, whose epoch may differ from the system
  // clock's, hence the conversion.
  void SetTime(const std::string& relative, std::chrono::sys_seconds when) {
    fs::last_write_time(root_ / relative, std::chrono::file_clock::from_sys(when));
  }

  UINT32 TimeOf(const std::string& path) { return ops()->GetFileTime(fi_, path.c_str()); }

  // base_ holds both other folders, so removing it clears everything. outside_ is a sibling of
  // root_ and therefore lies outside S:, reachable from there through links.
  fs::path base_, root_, outside_;
  FILENAME savedFolder_;
};

// The slot numbers of the table and which slots other modules fill.
TEST_F(FiSysTest, TableSlotsAndFactory) {
  const fiSysMethods* t = ops();
  // Gives the byte distance of a table member from the start of the table.
  auto At = [&](const void* slot) {
    return static_cast<size_t>(static_cast<const char*>(slot) - reinterpret_cast<const char*>(t));
  };
  struct Slot {
    size_t offset;
    INT32 number;
  } slots[] = {
      {At(&t->OpenFile), 18},         {At(&t->DeleteFile), 19},      {At(&t->OpenMemoryStream), 27},
      {At(&t->IsShellLink), 28},      {At(&t->JoinPath), 33},        {At(&t->WalkFolderTree), 58},
      {At(&t->QueueAsyncRead), 59},   {At(&t->IsAsyncBusy), 67},     {At(&t->NumberedNameExists), 68},
      {At(&t->MakeUniqueName), 72},   {At(&t->CreateScrambler), 73}, {At(&t->Inflate), 77},
      {At(&t->StartAsyncWorker), 78}, {At(&t->GetFullPath), 79},
  };
  // The same table seen as a plain array of pointers, so that a slot can be read by number,
  // independently of its member name.
  auto words = reinterpret_cast<void* const*>(t);
  for (const Slot& s : slots) {
    // Entries are 8 bytes wide, so slot 33 (JoinPath) must start at byte 264. Inserting or
    // removing a member earlier in the table shifts the later slots and fails here.
    EXPECT_EQ(s.offset, static_cast<size_t>(s.number) * 8) << s.number;
    EXPECT_NE(words[s.number], nullptr) << s.number;
  }
  EXPECT_EQ(reinterpret_cast<void*>(ops()->JoinPath), reinterpret_cast<void*>(&fiSys::JoinPath));
  // A new service starts with one reference, the one the fixture's destructor gives back.
  EXPECT_EQ(fi_->refCount, 1u);
  EXPECT_EQ(fi_->vtbl->GetInst(fi_), host_.host());
  EXPECT_NE(fi_->worker, 0u);  // the request queue's worker starts with the service
  EXPECT_EQ(fi_->head.get(), nullptr);
}

// Joining turns "/" into "\" and lets each ".." remove the folder before it. For "C:\a\b\" with
// "../../c" the trailing separator is not doubled, the two steps remove b and a, and "C:\c"
// remains. A leading ".." in the folder is kept, since it names no folder that could be removed,
// and dots inside a name such as "x..y" are ordinary characters. An empty folder or an empty name
// skips the rewriting altogether.
TEST_F(FiSysTest, JoinPath) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\a\\b", "..\\c.txt", "C:\\a\\c.txt"},
      {"dir", "x/y", "dir\\x\\y"},
      {"", "..\\name.txt", "..\\name.txt"},  // an empty folder gives the name unchanged
      {"C:\\a/", "", "C:\\a/"},
      {"a/b", "c", "a\\b\\c"},
      {"C:\\a\\b\\", "../../c", "C:\\c"},
      {"C:\\a\\b", "..\\..\\..\\c", "C:\\..\\c"},  // nothing above the root to remove
      {"..", "..\\x", "..\\..\\x"},
      {"C:\\x..y", "z", "C:\\x..y\\z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(c.folder, c.name), c.joined) << c.folder << " + " << c.name;

  FILENAME buf = "C:\\a\\b";
  ops()->JoinPath(fi_, buf, buf, "..\\c");  // the output may be the folder
  EXPECT_STREQ(buf, "C:\\a\\c");
  // The sum is 3 + 250 + 1 + 8 = 262 characters against a limit of 255. The output is emptied, not
  // cut, so a caller cannot mistake a shortened path for a real one.
  std::string longFolder = "C:\\" + std::string(250, 'f');
  EXPECT_EQ(Join(longFolder.c_str(), "name.txt"), "");  // 262 characters do not fit
}

// The cut is at the last "\" or, failing that, at the drive's ":". Without either, the whole text
// is the name and the folder is empty.
TEST_F(FiSysTest, SplitPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    // Result when a name buffer is given: the characters copied to it including the terminator, so
    // "file.txt" gives 8 + 1 = 9 and an empty name after a separator gives 1. It is 0 when there
    // is no separator.
    INT32 withName;
    // Result when the name buffer is null: the index of the separator, 6 in "C:\dir\file.txt", or
    // -1 when there is none. Empty text gives 0.
    INT32 withoutName;
  } cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir", "file.txt", 9, 6},
      {"C:file", "C", "file", 5, 1},
      {"dir\\", "dir", "", 1, 3},
      {"file.txt", "", "file.txt", 0, -1},
      {"a/b", "", "a/b", 0, -1},  // "/" does not separate here
      {"", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    // Filled with junk so that an output left unwritten fails the comparison, also where the
    // expected text is empty.
    FILENAME folder = "junk", name = "junk";
    EXPECT_EQ(ops()->SplitPath(fi_, c.path, folder, name), c.withName) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_EQ(ops()->SplitPath(fi_, c.path, folder, nullptr), c.withoutName) << c.path;
    // Leaving out the folder buffer does not change the meaning of the result; leaving out the
    // name buffer, as in the call above, does.
    EXPECT_EQ(ops()->SplitPath(fi_, c.path, nullptr, name), c.withName) << c.path;
  }
}

// Equality ignores case, the kind of slash and a trailing separator, but the order does not fold
// case. "B" against "a" compares 66 with 97 and gives -1, where folded letters would give 1. The
// byte 0x80 counts as -128 and so sorts before "b". A text that is a prefix of the other comes
// first.
TEST_F(FiSysTest, ComparePaths) {
  // clang-format off
  struct Case {
    const char* a;
    const char* b;
    INT32 result;
  } cases[] = {
      {"C:/A/b", "c:\\a\\B", 0},
      {"a\\", "A/", 0},
      {"a", "b", -1},
      {"ab", "a", 1},
      {"a", "ab", -1},
      {"B", "a", -1},       // at a difference the characters compare in their own case
      {"a\x80", "ab", -1},  // as signed bytes
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ops()->ComparePaths(fi_, c.a, c.b), c.result) << c.a << " " << c.b;
}

// The base is taken as a folder and the last part of the path as a file name. Whole parts are
// matched, so "C:\ab" does not lie below "C:\a". For "C:\a" from "C:\a\b\c" the last part "a" is
// not matched against the base: just "C:" is common, three steps go up, and "a" is appended again.
TEST_F(FiSysTest, MakeRelativePath) {
  // clang-format off
  struct Case {
    const char* path;
    const char* base;
    const char* out;
    // FALSE when no relative form exists, as between two drives or for paths without one; the
    // output then holds the path unchanged.
    BOOL made;
  } cases[] = {
      {"C:\\a\\b\\c.txt", "C:\\a", "b\\c.txt", TRUE},
      {"c:\\A\\f.txt", "C:\\a\\", "f.txt", TRUE},
      {"C:\\a\\x\\f", "C:\\a\\b", "..\\x\\f", TRUE},
      {"C:\\ab\\f", "C:\\a", "..\\ab\\f", TRUE},
      {"C:\\a", "C:\\a\\b\\c", "..\\..\\..\\a", TRUE},
      {"D:\\x", "C:\\x", "D:\\x", FALSE},
      {"file.txt", "dir", "file.txt", FALSE},
  };
  // clang-format on
  for (const Case& c : cases) {
    FILENAME out;
    EXPECT_EQ(ops()->MakeRelativePath(fi_, c.path, c.base, out), c.made) << c.path << " from " << c.base;
    EXPECT_STREQ(out, c.out) << c.path << " from " << c.base;
  }
}

// SetExtension appends unless the name already ends in that extension in any case, while
// ForceExtension replaces what is there and returns whether the text changed. With an empty
// extension the first leaves the name alone and the second strips it: "a.txt" becomes "a".
TEST_F(FiSysTest, ExtensionsTextOnly) {
  struct Case {
    const char* name;
    const char* extension;
    const char* set;     // after SetExtension
    const char* forced;  // after ForceExtension
    BOOL forceResult;
  } cases[] = {
      {"a.txt", ".bmp", "a.txt.bmp", "a.bmp", TRUE},
      {"a.BMP", ".bmp", "a.BMP", "a.BMP", FALSE},
      {"a", ".bmp", "a.bmp", "a.bmp", TRUE},
      {"a.txt", "", "a.txt", "a", TRUE},
  };
  for (const Case& c : cases) {
    FILENAME name;
    std::strcpy(name, c.name);
    ops()->SetExtension(fi_, name, c.extension);
    EXPECT_STREQ(name, c.set) << c.name << " " << c.extension;
    // Both calls edit the buffer in place, so the name is loaded afresh for the second one.
    std::strcpy(name, c.name);
    EXPECT_EQ(ops()->ForceExtension(fi_, name, c.extension), c.forceResult) << c.name;
    EXPECT_STREQ(name, c.forced) << c.name << " " << c.extension;
  }
  FILENAME name;
  // 253 + 4 = 257 characters are two too many. The stem is shortened to 251 so that the extension
  // survives whole.
  std::string longName(253, 'n');
  std::strcpy(name, longName.c_str());
  ops()->SetExtension(fi_, name, ".bmp");  // cut to fit 255 characters
  EXPECT_EQ(std::string(name), std::string(251, 'n') + ".bmp");

  const char* dotted = "a.b.c";
  // The result points into the text passed in, at the last dot (index 3 here), and is valid for as
  // long as that text is.
  EXPECT_EQ(ops()->FindExtension(fi_, dotted), dotted + 3);
  EXPECT_EQ(ops()->FindExtension(fi_, "abc"), nullptr);
}

// In the colon form a single ":" separates folders, a leading "::" stands for the "\\" of a
// network path, and a drive's own colon doubles as its first separator. That is why "C:" alone
// means the root "C:\".
TEST_F(FiSysTest, ColonForm) {
  struct Case {
    const char* colon;
    const char* windows;
  } cases[] = {
      {"C:dir:file.txt", "C:\\dir\\file.txt"},
      {"::srv:share:f", "\\\\srv\\share\\f"},
      {"C:", "C:\\"},
      {"name.txt", "name.txt"},
  };
  for (const Case& c : cases) {
    FILENAME out;
    // RaisedCode yields the code of an error raised inside the call, so a raise is reported as a
    // failed case and does not escape the loop.
    EXPECT_EQ(RaisedCode([&] { ops()->ConvertColonPath(fi_, c.colon, out); }), exErrNone);
    EXPECT_STREQ(out, c.windows) << c.colon;
    if (c.colon[0] == ':' || c.colon[1] == ':') {  // absolute: the colon form comes back
      FILENAME colon;
      EXPECT_EQ(RaisedCode([&] { ops()->NormalizePath(fi_, out, colon); }), exErrNone);
      EXPECT_STREQ(colon, c.colon) << c.windows;
    }
  }
  FILENAME out, colon;
  // Normalizing accepts "/" and resolves "..", so the way back gives the cleaned path and not the
  // text first passed in.
  ops()->NormalizePath(fi_, "C:/a/b/../c.txt", colon);
  EXPECT_STREQ(colon, "C:a:c.txt");
  ops()->ConvertColonPath(fi_, colon, out);
  EXPECT_STREQ(out, "C:\\a\\c.txt");  // the full form of the path first given
  ops()->NormalizePath(fi_, "", colon);
  EXPECT_STREQ(colon, "");
}

// Error 4 with the offending text as message.
TEST_F(FiSysTest, ColonFormErrors) {
  std::string longColon = "C:" + std::string(253, 'a');  // ":" becomes ":\": 256 characters
  // 3 + 240 + 1 + 20 = 264 characters, over the limit for a path. The message buffer below holds
  // 255 and a terminator, so the expected message is the start of this text.
  std::string longPath = "C:\\" + std::string(240, 'a') + "\\" + std::string(20, 'b');
  // clang-format off
  struct Case {
    bool normalize;
    std::string text;
    // For a misplaced "::" the message starts at the bad separator; for text that is too long it
    // is the text itself.
    std::string message;
  } cases[] = {
      {false, "C:a::b", "::b"},
      {false, "::srv:share::x", "::x"},
      {false, "C::x", "::x"},
      {false, longColon, longColon},
      {true, longPath, longPath.substr(0, 255)},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The junk shows that a failing call empties its output and does not leave the old content
    // standing.
    FILENAME out = "junk";
    CHAR message[256] = "";
    INT32 code = 0;
    // Both ways out of the frame pop it themselves, the body at its end and the handler after
    // copying code and message. If nothing is raised, code stays 0 and the check below fails.
    exTRY {
      if (c.normalize) {
        ops()->NormalizePath(fi_, c.text.c_str(), out);
      } else {
        ops()->ConvertColonPath(fi_, c.text.c_str(), out);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(message, sizeof message);  // the outermost frame's end clears it
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(code, exErrInvalidParam) << c.text;
    EXPECT_EQ(message, c.message);
    EXPECT_STREQ(out, "");
  }
}

// The number is the run of digits at the end of the name, before the extension. Incrementing keeps
// its width where it can, so "x099" becomes "x100", and widens it where it must, so "file9"
// becomes "file10". A name without a number gets a five-digit 00001.
TEST_F(FiSysTest, NumberedNamesText) {
  // clang-format off
  struct Increment {
    const char* name;
    const char* after;
    INT32 number;
  } increments[] = {
      {"shot", "shot00001", 1},
      {"shot00009.bmp", "shot00010.bmp", 10},
      {"file9", "file10", 10},
      {"x099.a", "x100.a", 100},
      {"dir.v1\\take", "dir.v1\\take00001", 1},  // the folder's dot is no extension
  };
  // clang-format on
  for (const Increment& c : increments) {
    FILENAME name;
    std::strcpy(name, c.name);
    EXPECT_EQ(ops()->GetNameNumber(fi_, c.after), c.number) << c.after;
    EXPECT_EQ(ops()->IncrementNameNumber(fi_, name), c.number) << c.name;
    EXPECT_STREQ(name, c.after);
  }
  // Appending does not pad the number. If the name already ends in a digit, an underscore keeps
  // the two apart: "take2" with 3 gives "take2_3", which cannot be read as take 23.
  struct Append {
    const char* name;
    INT32 number;
    const char* after;
  } appends[] = {
      {"take2.wav", 3, "take2_3.wav"},
      {"take.wav", 12, "take12.wav"},
      {"take", 7, "take7"},
  };
  for (const Append& c : appends) {
    FILENAME name;
    std::strcpy(name, c.name);
    ops()->AppendNameNumber(fi_, name, c.number);
    EXPECT_STREQ(name, c.after);
  }
  EXPECT_EQ(ops()->GetNameNumber(fi_, "shot.bmp"), 0);

  // At 255 characters the number cannot widen: the name stays, the answer is 0.
  FILENAME full;
  // 252 letters and 3 digits fill all 255 characters; 1000 would need a fourth digit.
  std::string longName = std::string(252, 'n') + "999";
  std::strcpy(full, longName.c_str());
  EXPECT_EQ(ops()->IncrementNameNumber(fi_, full), 0);
  EXPECT_EQ(full, longName);
}

// The result is the length of the text written, 6 for "C:\a\c", and 0 with an empty output when
// the path does not fit.
TEST_F(FiSysTest, FullPath) {
  FILENAME out;
  EXPECT_EQ(ops()->GetFullPath(fi_, "name.txt", out), 8);  // a bare name stays bare
  EXPECT_STREQ(out, "name.txt");
  EXPECT_EQ(ops()->GetFullPath(fi_, "C:/a/./b/../c", out), 6);
  EXPECT_STREQ(out, "C:\\a\\c");
  std::string tooLong = "C:\\" + std::string(260, 'a');
  EXPECT_EQ(ops()->GetFullPath(fi_, tooLong.c_str(), out), 0);
  EXPECT_STREQ(out, "");
}

// From the top bit down the packed value holds the year since 1980 (6 bits), the month from 0 (4),
// the day (5), the hour (5), the minute (6) and the second (6). March 2024 thus has year 2024 -
// 1980 = 44 and month 2. 2044 wraps to 0 and 1979 to 63, so values compare in time order just
// within 1980 to 2043.
TEST_F(SandboxTest, PackedFileTimes) {
  using namespace std::chrono;
  struct Case {
    sys_seconds when;
    UINT32 packed;
  } cases[] = {
      {sys_days{year{2024} / 3 / 15} + hours{12} + minutes{34} + seconds{56},
       44u << 26 | 2u << 22 | 15u << 17 | 12u << 12 | 34u << 6 | 56u},
      {sys_days{year{2044} / 1 / 1}, 0u << 26 | 0u << 22 | 1u << 17},  // the year modulo 64
      {sys_days{year{1979} / 12 / 31} + hours{23} + minutes{59} + seconds{58},
       63u << 26 | 11u << 22 | 31u << 17 | 23u << 12 | 59u << 6 | 58u},
  };
  Write("t.txt");
  for (const Case& c : cases) {
    SetTime("t.txt", c.when);
    EXPECT_EQ(TimeOf("S:\\t.txt"), c.packed);
  }
  // 0 cannot be mistaken for a real time, since the day field of an existing file is at least 1.
  EXPECT_EQ(TimeOf("S:\\missing.txt"), 0u);

  Write("old.txt");
  Write("new.txt");
  SetTime("old.txt", sys_days{year{2001} / 2 / 28} + hours{23});
  SetTime("new.txt", sys_days{year{2001} / 3 / 1} + hours{23});
  // 0x20000 is 1 << 17, one step of the day field. The dates are one day apart, but the month
  // field steps up by 32 day units while the day falls from 28 to 1, so the difference is 32 - 27
  // = 5 units. "At least a day newer" therefore also holds across the end of a month.
  EXPECT_GE(TimeOf("S:\\new.txt") - TimeOf("S:\\old.txt"), 0x20000u);
}

TEST_F(SandboxTest, FileQuestionsAndOperations) {
  Write("a.txt", "alpha");
  fs::create_directories(root_ / "dir");
  EXPECT_TRUE(ops()->IsFile(fi_, "S:\\a.txt"));
  EXPECT_FALSE(ops()->IsFile(fi_, "S:\\dir"));
  EXPECT_TRUE(ops()->IsFolder(fi_, "S:\\dir"));
  EXPECT_TRUE(ops()->PathExists(fi_, "S:\\dir"));
  EXPECT_FALSE(ops()->PathExists(fi_, "S:\\none"));

  EXPECT_FALSE(ops()->IsReadOnly(fi_, "S:\\a.txt"));
  EXPECT_TRUE(ops()->SetReadOnly(fi_, "S:\\a.txt", TRUE));
  EXPECT_TRUE(ops()->IsReadOnly(fi_, "S:\\a.txt"));
  EXPECT_FALSE(ops()->SetReadOnly(fi_, "S:\\none", TRUE));

  EXPECT_TRUE(ops()->CopyFile(fi_, "S:\\a.txt", "S:\\b.txt"));
  EXPECT_TRUE(ops()->IsReadOnly(fi_, "S:\\b.txt"));              // the copy keeps the attribute
  EXPECT_FALSE(ops()->CopyFile(fi_, "S:\\a.txt", "S:\\b.txt"));  // the target exists
  EXPECT_TRUE(ops()->DeleteFile(fi_, "S:\\b.txt"));              // read-only is cleared first
  EXPECT_FALSE(ops()->PathExists(fi_, "S:\\b.txt"));

  // Deleting a link to a read-only file leaves the file read-only.
  fs::create_symlink(root_ / "a.txt", root_ / "link");
  EXPECT_TRUE(ops()->DeleteFile(fi_, "S:\\link"));
  EXPECT_TRUE(ops()->IsReadOnly(fi_, "S:\\a.txt"));

  EXPECT_TRUE(ops()->MoveFile(fi_, "S:\\a.txt", "S:\\dir\\c.txt"));
  EXPECT_TRUE(ops()->IsFile(fi_, "S:\\dir\\c.txt"));
  // The earlier move took a.txt away. It is written again so that the source exists and the
  // failure comes from the occupied target.
  Write("a.txt");
  EXPECT_FALSE(ops()->MoveFile(fi_, "S:\\a.txt", "S:\\dir\\c.txt"));  // no replacing
  // The same call also renames a folder, together with what is in it.
  EXPECT_TRUE(ops()->MoveFile(fi_, "S:\\dir", "S:\\moved"));
  EXPECT_TRUE(ops()->IsFile(fi_, "S:\\moved\\c.txt"));

  // 303 characters do not fit a path buffer. The questions answer FALSE and do not act on a
  // shortened path, which could name another file.
  std::string tooLong = "S:\\" + std::string(300, 'a');
  EXPECT_FALSE(ops()->IsFile(fi_, tooLong.c_str()));
  EXPECT_FALSE(ops()->DeleteFile(fi_, tooLong.c_str()));
}

TEST_F(SandboxTest, ForceExtensionKeepsAFoldersDot) {
  fs::create_directories(root_ / "a.dir");
  // The folder exists on disk, so ".dir" counts as part of its name and ".bmp" is appended. As
  // plain text the dot would start an extension to be replaced, as "a.txt" becomes "a.bmp" in
  // ExtensionsTextOnly.
  FILENAME name = "S:\\a.dir";
  EXPECT_TRUE(ops()->ForceExtension(fi_, name, ".bmp"));
  EXPECT_STREQ(name, "S:\\a.dir.bmp");
}

TEST_F(SandboxTest, NumberedNamesOnDisk) {
  for (const char* n : {"n.txt", "n00001.txt", "n00002.txt"}) Write(n);
  // n.txt and the numbers 1 and 2 are taken, so 3 is the first free one. A result of 0 means that
  // the name itself is free.
  EXPECT_EQ(ops()->MakeUniqueName(fi_, "S:\\n.txt"), 3);
  EXPECT_EQ(ops()->MakeUniqueName(fi_, "S:\\free.txt"), 0);
  EXPECT_TRUE(ops()->NumberedNameExists(fi_, "S:\\n.txt"));        // n00001 exists
  EXPECT_TRUE(ops()->NumberedNameExists(fi_, "S:\\n00001.txt"));   // its number is 1: n00002 exists
  EXPECT_FALSE(ops()->NumberedNameExists(fi_, "S:\\n00002.txt"));  // neither number is 1
  EXPECT_FALSE(ops()->NumberedNameExists(fi_, "S:\\m.txt"));
}

TEST_F(SandboxTest, CurrentAndProgramFolder) {
  EXPECT_TRUE(ops()->SetCurrentFolder(fi_, "S:\\"));
  FILENAME out;
  GetCurrentFolder(out);
  EXPECT_STREQ(out, "S:\\");
  EXPECT_FALSE(ops()->SetCurrentFolder(fi_, "S:\\none"));

  fs::create_directories(root_ / "rel");
  Write("rel/x.txt");
  // The relative name is completed from the current folder set above; "S:\rel\x.txt" has 12
  // characters.
  EXPECT_EQ(ops()->GetFullPath(fi_, "rel\\x.txt", out), 12);
  EXPECT_STREQ(out, "S:\\rel\\x.txt");

  // Sets the path reported for the running program, so the folder can be checked exactly. It is
  // reset to null below, which also keeps the setting from reaching later tests.
  platform::SetModuleFileName("S:\\bin\\prog");
  EXPECT_EQ(ops()->GetProgramFolder(fi_, out), 6);
  EXPECT_STREQ(out, "S:\\bin");
  platform::SetModuleFileName(nullptr);
  EXPECT_GT(ops()->GetProgramFolder(fi_, out), 0);
  EXPECT_NE(out[StrLength(out) - 1], '\\');
}

TEST_F(SandboxTest, TempNamesDrivesAndVolumes) {
  FILENAME temp;
  // The call creates the file and does not just choose a name, so the test has to delete it again.
  ASSERT_TRUE(ops()->MakeTempFileName(fi_, temp));
  EXPECT_TRUE(ops()->IsFile(fi_, temp));
  EXPECT_TRUE(ops()->DeleteFile(fi_, temp));

  FILENAME volume = "junk";
  EXPECT_TRUE(ops()->IsLocalDrive(fi_, "S:\\"));
  EXPECT_TRUE(ops()->GetVolumeInfo(fi_, "S:\\", volume));
  EXPECT_STREQ(volume, "");  // Linux volumes carry no label
  // The first call emptied the buffer; it is filled again to show that the failing call clears it
  // too.
  std::strcpy(volume, "junk");
  EXPECT_FALSE(ops()->IsLocalDrive(fi_, "Q:\\"));
  EXPECT_FALSE(ops()->GetVolumeInfo(fi_, "Q:\\", volume));
  EXPECT_STREQ(volume, "");
}

TEST_F(SandboxTest, CreateFolders) {
  // Mixed separators and a trailing one are accepted, and each missing level is created in turn.
  EXPECT_TRUE(ops()->CreateFolders(fi_, "S:\\a\\b/c\\"));
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
  EXPECT_TRUE(ops()->CreateFolders(fi_, "S:\\a\\b"));  // nothing to create
  Write("file");
  // A file stands where a folder is needed, so nothing can be created below it.
  EXPECT_FALSE(ops()->CreateFolders(fi_, "S:\\file\\sub"));
}

// Searches of the current folder: files only, or folders without "." and "..".
TEST_F(SandboxTest, SearchesOfTheCurrentFolder) {
  // Writing "d.txt/inner" makes d.txt a folder, a trap for a search that looks at the extension
  // alone.
  for (const char* n : {"b.txt", "A.TXT", "c.bmp", "d.txt/inner"}) Write(n);
  fs::create_directories(root_ / "sub");
  fs::create_directories(root_ / ".hidden");
  ASSERT_TRUE(ops()->SetCurrentFolder(fi_, "S:\\"));

  // Runs a whole search. FindFirstFile delivers the first name together with the handle, hence the
  // do loop. A zero handle means no match and leaves nothing to close; any other must go to
  // FindClose.
  auto files = [&](UINT32 code) {
    std::vector<std::string> names;
    FILENAME name;
    fiFindHandle h = ops()->FindFirstFile(fi_, code, name);
    if (!h) return names;
    do names.push_back(name);
    while (ops()->FindNextFile(fi_, h, name));
    ops()->FindClose(fi_, h);
    return names;
  };
  EXPECT_EQ(files(FourCC(".txt")), (std::vector<std::string>{"A.TXT", "b.txt"}));  // d.txt is a folder
  // Code 0 matches files with any extension.
  EXPECT_EQ(files(0), (std::vector<std::string>{"A.TXT", "b.txt", "c.bmp"}));
  EXPECT_EQ(files(FourCC(".wav")), std::vector<std::string>{});

  std::vector<std::string> folders;
  FILENAME name;
  fiFindHandle h = ops()->FindFirstFolder(fi_, name);
  ASSERT_NE(h, 0u);
  do folders.push_back(name);
  while (ops()->FindNextFolder(fi_, h, name));
  ops()->FindClose(fi_, h);
  // ".hidden" is missing from the expected names: the search leaves out that folder along with "."
  // and "..".
  EXPECT_EQ(folders, (std::vector<std::string>{"d.txt", "sub"}));
}

class EnumTest : public SandboxTest {
 protected:
  // Prepares what NewArray needs: the array class is linked below the handle class, and a pool is
  // made to hold the arrays. The reference taken here is given back in the destructor, and the
  // tests do not release the arrays one by one.
  EnumTest() {
    uArrayClassDesc()->superClass = spHandleClass();
    pool_ = host_.mm()->vtbl->NewPool(host_.mm());
    pool_->vtbl->AddRef(pool_);
  }
  ~EnumTest() override { pool_->vtbl->Release(pool_); }

  // Each element is a zero-terminated text stored in place in the array, so its address can be
  // read as a CHAR pointer.
  std::vector<std::string> Names(uArray* a) {
    std::vector<std::string> v;
    for (INT32 i = 0; i < a->GetNumElements(); ++i) v.push_back(static_cast<CHAR*>(uArray::GetElemPtr(a, i)));
    return v;
  }

  Pool* pool_;
};

TEST_F(EnumTest, EnumFilesAndFoldersSortWithoutCase) {
  for (const char* n : {"b.txt", "C.txt", "a.TXT", "z.bmp", "Dir/x.txt", "aDir/y.txt", ".dot/z.txt"})
    Write(n);
  FILENAME before, after;
  GetCurrentFolder(before);

  uArray* list = NewArray(uArrayClassDesc(), pool_, 2, 256, 0);
  // The list is passed by address, so the call may replace the pointer; use list afterwards and
  // not a copy taken before.
  ops()->EnumFiles(fi_, &list, "S:\\", FourCC(".txt"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.TXT", "b.txt", "C.txt"}));
  ops()->EnumFiles(fi_, &list, "S:\\none", 0);  // not a folder: nothing is added
  EXPECT_EQ(list->GetNumElements(), 3);
  GetCurrentFolder(after);
  EXPECT_STREQ(before, after);  // the current folder is left alone

  uArray* folders = NewArray(uArrayClassDesc(), pool_, 2, 256, 0);
  ops()->EnumFolders(fi_, &folders, "S:\\");
  // Sorted by bytes, "Dir" would come before "aDir". The folder ".dot" is left out, as in the
  // folder search.
  EXPECT_EQ(Names(folders), (std::vector<std::string>{"aDir", "Dir"}));
}

// A tree with a link back up to its own root, a link out of it, a second
// link to the same outside folder and a ".lnk" link to a folder.
class TreeTest : public SandboxTest {
 protected:
  TreeTest() {
    Write("tree/a.txt");
    Write("tree/sub/b.txt");
    Write("tree/sub/deeper/c.txt");
    WriteAt(outside_ / "out.txt");
    WriteAt(outside_ / "more" / "out2.txt");
    // A relative target counts from the folder holding the link, so ".." in tree/sub leads to tree
    // and closes the loop.
    fs::create_directory_symlink("..", root_ / "tree" / "sub" / "loop");
    fs::create_directory_symlink(outside_, root_ / "tree" / "away");
    fs::create_directory_symlink(outside_, root_ / "tree" / "sub" / "again");
    // Two steps up from deeper also lead to tree, this time through a link with the ".lnk"
    // extension.
    fs::create_symlink("../..", root_ / "tree" / "sub" / "deeper" / "up.lnk");
    // The target "gone" is not created, so this link leads nowhere.
    fs::create_symlink(outside_ / "gone", root_ / "tree" / "dangling");
  }

  // Collects the paths the walk reports. The result is 1 for a complete walk and 0 for one the
  // callback stopped.
  std::vector<std::string> Walk(const char* folder, INT32 stopAfter, INT32* result) {
    struct Visits {
      std::vector<std::string> paths;
      INT32 left;
    } v{{}, stopAfter};
    *result = ops()->WalkFolderTree(
        fi_, folder,
        [](const CHAR* path, void* user) -> INT32 {
          // The lambda captures nothing so that it converts to a plain function pointer; its state
          // travels through the user pointer instead.
          auto* visits = static_cast<Visits*>(user);
          visits->paths.push_back(path);
          // Nonzero continues the walk. With stopAfter 2 the count goes to 1 (continue) and then 0
          // (stop). Starting from -1 it moves away from 0, so these walks run to their end.
          return --visits->left != 0;
        },
        &v);
    return v.paths;
  }
};

TEST_F(TreeTest, WalkVisitsEachFileOnceAndEnds) {
  INT32 result = -1;
  std::vector<std::string> paths = Walk("S:\\tree", -1, &result);
  EXPECT_EQ(result, 1);
  std::set<std::string> unique(paths.begin(), paths.end());
  // A file reported twice under the same path would make the set smaller than the list.
  EXPECT_EQ(unique.size(), paths.size());
  std::set<std::string> names;
  for (const std::string& p : paths) names.insert(p.substr(p.find_last_of('\\') + 1));
  // The outside folder is walked once, through one of its two links; the
  // dangling link is a file of its own.
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt", "out.txt", "out2.txt", "dangling"}));
  // The names alone would not show a second pass through the other outside link, because its paths
  // differ. Six paths for six names rule that out.
  EXPECT_EQ(paths.size(), 6u);
  EXPECT_TRUE(unique.count("S:\\tree\\a.txt"));

  Walk("S:\\tree", 2, &result);  // the callback stops the walk
  EXPECT_EQ(result, 0);
  Walk("S:\\none", -1, &result);  // cannot be searched: fully walked
  EXPECT_EQ(result, 1);
}

TEST_F(TreeTest, TreeSearches) {
  FILENAME out;
  EXPECT_TRUE(ops()->FindFileInTree(fi_, out, "S:\\tree", "C.TXT"));
  // The search ignores case, and the path comes back as spelled on disk, not as asked for.
  EXPECT_STREQ(out, "S:\\tree\\sub\\deeper\\c.txt");
  // This file is reached through a link out of the tree. The path is not compared, since it
  // depends on which of the two links the walk takes first.
  EXPECT_TRUE(ops()->FindFileInTree(fi_, out, "S:\\tree", "out2.txt"));
  EXPECT_FALSE(ops()->FindFileInTree(fi_, out, "S:\\tree", "nothing.txt"));
  EXPECT_STREQ(out, "");

  EXPECT_TRUE(ops()->FindPathInTree(fi_, "S:\\tree", "s:/TREE/sub/b.txt"));
  // A b.txt exists in the tree, but in sub; the full path has to match, not just the name.
  EXPECT_FALSE(ops()->FindPathInTree(fi_, "S:\\tree", "S:\\tree\\b.txt"));
}

TEST_F(TreeTest, RemoveFolderRemovesLinksNotTheirTargets) {
  // Without the owner's write permission the file is read-only, which must not stop the removal.
  fs::permissions(root_ / "tree" / "sub" / "b.txt", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(ops()->RemoveFolder(fi_, "S:\\tree"));
  // symlink_status looks at the entry itself, where plain fs::exists would follow a link to its
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "tree")));
  EXPECT_TRUE(fs::exists(outside_ / "out.txt"));
  EXPECT_TRUE(fs::exists(outside_ / "more" / "out2.txt"));
  EXPECT_TRUE(fs::exists(root_));
  EXPECT_FALSE(ops()->RemoveFolder(fi_, "S:\\tree"));  // no longer there

  // A path that is itself a link to a folder: the link goes, the folder stays.
  fs::create_directory_symlink(outside_, root_ / "link");
  // The trailing separator must not make the call act on the folder behind the link.
  EXPECT_TRUE(ops()->RemoveFolder(fi_, "S:\\link\\"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_TRUE(fs::exists(outside_ / "out.txt"));
}

TEST_F(TreeTest, ShellLinks) {
  fs::create_symlink(outside_, root_ / "x.lnk");
  FILENAME out;
  // The outside folder is not below S:, so its expected name is obtained by converting the host
  // path.
  std::string outsideEngine = platform::EnginePath(outside_.c_str());

  EXPECT_TRUE(ops()->IsShellLink(fi_, "S:\\missing.LNK"));  // by its extension alone
  EXPECT_TRUE(ops()->IsShellLink(fi_, "S:\\x"));            // x.lnk is a link
  EXPECT_FALSE(ops()->IsShellLink(fi_, "S:\\tree"));
  EXPECT_TRUE(ops()->ResolveShellLink(fi_, "S:\\x", out));
  EXPECT_EQ(out, outsideEngine);
  EXPECT_TRUE(ops()->ResolveShellLink(fi_, "S:\\tree\\sub\\deeper\\up.lnk", out));
  EXPECT_STREQ(out, "S:\\tree");
  // A link whose target is missing does not resolve, and the output is emptied.
  EXPECT_FALSE(ops()->ResolveShellLink(fi_, "S:\\tree\\dangling", out));
  EXPECT_STREQ(out, "");

  FILENAME path = "S:\\x.lnk";
  // The path is replaced in place by its target; a path that is no link, like a.txt below, stays
  // as it is.
  ops()->ResolveIfLink(fi_, path);
  EXPECT_EQ(path, outsideEngine);
  std::strcpy(path, "S:\\tree\\a.txt");
  ops()->ResolveIfLink(fi_, path);
  EXPECT_STREQ(path, "S:\\tree\\a.txt");

  INT32 result;
  // The two files are out.txt and more\out2.txt in the outside folder.
  EXPECT_EQ(Walk("S:\\x.lnk", -1, &result).size(), 2u);  // a linked folder is walked as its target
}

}  // namespace
