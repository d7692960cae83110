// Folder searches: every entry of a folder of files, folders and links with
// its attributes, size and time, in name order; the basic search with the
// same names and kinds and nothing else; the search for folders alone; the
// name patterns; and what a search refuses. The expected sizes and times are
// read through std::filesystem.
#include "platform/win/Folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// Builds a small tree of files, folders and links, makes it drive K:, and compares what the find
// calls hand out with tables of expected rows. Search runs one search from its first call to
// FindClose and keeps a copy of each entry's data; Names reduces these to the names, in order.
// Times from both sides become one 64-bit count of 100-nanosecond intervals, Ticks for a FILETIME
// and TicksOf for a std::filesystem time, so that they compare as plain integers.
uint64_t Ticks(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// 100-nanosecond intervals from 1601 to a file time std::filesystem reads.
uint64_t TicksOf(fs::file_time_type time) {
  // The epoch of file_clock is left to the library, so the time goes through the system clock,
  // which counts from 1970.
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  // 11644473600 is the number of seconds from 1601 to 1970, and each holds 10000000 intervals. One
  // second after the start of 1970 gives 10000000 + 116444736000000000 = 116444736010000000.
  return static_cast<uint64_t>(since1970.count() / 100) + 11644473600ull * 10000000ull;
}

struct Found {
  std::string name;
  WIN32_FIND_DATAA data;
};

class FolderSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("folders-" + std::to_string(tick));
    fs::create_directories(root_ / "Sub");
    fs::create_directories(root_ / ".hidden");
    std::ofstream(root_ / "a.txt") << "abc";
    std::ofstream(root_ / "b.TXT") << std::string(5000, 'b');
    // With all three write bits gone the entry is expected as read-only, and so is filelink.txt,
    // which leads to it.
    fs::permissions(root_ / "a.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directory_symlink(root_ / "Sub", root_ / "dirlink");
    fs::create_symlink(root_ / "a.txt", root_ / "filelink.txt");
    fs::create_symlink(root_ / "missing", root_ / "broken");
    // 3 February 2001, 04:05:06.7 UTC
    written_ = std::chrono::file_clock::from_sys(std::chrono::sys_days{std::chrono::year{2001} / 2 / 3} +
                                                 std::chrono::hours{4} + std::chrono::minutes{5} +
                                                 std::chrono::milliseconds{6700});
    // The time is set after the contents are written, because writing would renew it.
    fs::last_write_time(root_ / "b.TXT", written_);
    platform::SetDriveFolder('K', root_.c_str());
  }
  void TearDown() override {
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the teardown.
    fs::remove_all(root_, ignored);
  }

  // Every entry a search finds, in the order it hands them out; empty when
  // it finds nothing.
  static std::vector<Found> Search(const char* pattern, uint32_t level, uint32_t search) {
    std::vector<Found> found;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileExA(pattern, level, &d, search, nullptr, 0);
    // A refused search and one without matches both end here, so an empty list does not tell them
    // apart.
    if (h == INVALID_HANDLE_VALUE) return found;
    // The first call has already filled d, so the entry is stored before FindNextFileA overwrites
    // it.
    do found.push_back({d.cFileName, d});
    while (FindNextFileA(h, &d));
    EXPECT_NE(FindClose(h), 0);
    return found;
  }
  static std::vector<std::string> Names(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    return names;
  }

  fs::path root_;
  fs::file_time_type written_;
};

constexpr uint32_t kDir = FILE_ATTRIBUTE_DIRECTORY, kLink = FILE_ATTRIBUTE_REPARSE_POINT,
                   kReadOnly = FILE_ATTRIBUTE_READONLY, kNormal = FILE_ATTRIBUTE_NORMAL;

// The expected order ignores case: Sub comes last, while plain byte order would put it before
// a.txt.
TEST_F(FolderSearch, EveryEntryWithItsDataInNameOrder) {
  struct Row {
    const char* name;
    uint32_t attributes;
    const char* sizeOf;  // the entry whose size and time it carries ("" none: a folder)
  };
  // clang-format off
  const Row rows[] = {
    // name            attributes           size and time of
    {".",              kDir,                ""},
    {"..",             kDir,                ""},
    {".hidden",        kDir,                ""},
    {"a.txt",          kReadOnly,           "a.txt"},
    {"b.TXT",          kNormal,             "b.TXT"},
    {"broken",         kLink,               "broken"},  // a link that leads nowhere: the link itself
    {"dirlink",        kLink | kDir,        ""},
    {"filelink.txt",   kLink | kReadOnly,   "a.txt"},   // what the link leads to
    {"Sub",            kDir,                ""},
  };
  // clang-format on
  std::vector<Found> plain;
  WIN32_FIND_DATAA d;
  // Search goes through FindFirstFileExA, so the plain call is looped by hand here; both lists
  // must match the same rows.
  HANDLE h = FindFirstFileA("K:\\*", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do plain.push_back({d.cFileName, d});
  while (FindNextFileA(h, &d));
  FindClose(h);
  const std::vector<Found> standard = Search("K:\\*", FindExInfoStandard, FindExSearchNameMatch);
  // Both counts are asserted before the loop, which indexes the two lists by row.
  ASSERT_EQ(plain.size(), std::size(rows));
  ASSERT_EQ(standard.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    for (const Found* f : std::initializer_list<const Found*>{&plain[i], &standard[i]}) {
      EXPECT_EQ(f->name, r.name);
      EXPECT_EQ(f->data.dwFileAttributes, r.attributes);
      EXPECT_EQ(f->data.cAlternateFileName[0], 0);
      const uint64_t size = static_cast<uint64_t>(f->data.nFileSizeHigh) << 32 | f->data.nFileSizeLow;
      if (!*r.sizeOf) {
        EXPECT_EQ(size, 0u);
      } else if (std::string(r.sizeOf) == "broken") {
        // A link's own size is the length of the path it stores. fs::file_size would follow the
        // link and fail, as its target does not exist.
        EXPECT_EQ(size, fs::read_symlink(root_ / "broken").string().size());
      } else {
        EXPECT_EQ(size, fs::file_size(root_ / r.sizeOf));
        EXPECT_EQ(Ticks(f->data.ftLastWriteTime), TicksOf(fs::last_write_time(root_ / r.sizeOf)));
      }
    }
  }
  // Entry 4 is b.TXT and entry 6 below is dirlink, which carries the time of the folder it leads
  // to. A row added before them shifts these indexes.
  EXPECT_EQ(Ticks(standard[4].data.ftLastWriteTime), TicksOf(written_));
  EXPECT_EQ(Ticks(standard[6].data.ftLastWriteTime), TicksOf(fs::last_write_time(root_ / "Sub")));
}

TEST_F(FolderSearch, TheBasicSearchGivesNamesAndKindsAlone) {
  const std::vector<Found> standard = Search("K:\\*", FindExInfoStandard, FindExSearchNameMatch);
  const std::vector<Found> basic = Search("K:\\*", FindExInfoBasic, FindExSearchNameMatch);
  ASSERT_EQ(Names(basic), Names(standard));
  for (size_t i = 0; i < basic.size(); ++i) {
    SCOPED_TRACE(basic[i].name);
    const WIN32_FIND_DATAA& b = basic[i].data;
    const uint32_t kinds = standard[i].data.dwFileAttributes & (kDir | kLink);
    // The read-only bit is masked out, so a.txt turns from read-only into normal, filelink.txt
    // keeps the link bit alone and dirlink keeps both link and folder.
    EXPECT_EQ(b.dwFileAttributes, kinds ? kinds : kNormal);
    // The values joined by OR are 0 only if each of the three times is 0.
    EXPECT_EQ(Ticks(b.ftCreationTime) | Ticks(b.ftLastAccessTime) | Ticks(b.ftLastWriteTime), 0u);
    EXPECT_EQ(b.nFileSizeHigh | b.nFileSizeLow, 0u);
  }
}

TEST_F(FolderSearch, PatternsAndTheSearchForFolders) {
  struct Row {
    const char* pattern;
    uint32_t search;
    std::vector<std::string> names;
  };
  // Matching ignores case, so *.TXT finds a.txt too. A question mark stands for one character
  // here, which leaves filelink.txt out of ?.txt. The search for folders counts dirlink as one,
  // and *.txt comes back empty there because its matches are all files.
  const Row rows[] = {
      {"K:\\*", FindExSearchLimitToDirectories, {".", "..", ".hidden", "dirlink", "Sub"}},
      {"K:\\*.TXT", FindExSearchNameMatch, {"a.txt", "b.TXT", "filelink.txt"}},
      {"K:/?.txt", FindExSearchNameMatch, {"a.txt", "b.TXT"}},
      {"K:\\*.txt", FindExSearchLimitToDirectories, {}},
      {"K:\\s*", FindExSearchLimitToDirectories, {"Sub"}},
      {"K:\\Sub\\*", FindExSearchNameMatch, {".", ".."}},
      {"K:\\dirlink\\*", FindExSearchLimitToDirectories, {".", ".."}},
      {"K:\\none\\*", FindExSearchNameMatch, {}},
      {"K:\\a.txt\\*", FindExSearchNameMatch, {}},
      {"K:\\", FindExSearchNameMatch, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pattern);
    // The level changes the data of an entry but not which entries are found, so one list of names
    // serves both.
    for (uint32_t level : {FindExInfoStandard, FindExInfoBasic})
      EXPECT_EQ(Names(Search(r.pattern, level, r.search)), r.names);
  }
}

TEST_F(FolderSearch, AnUnknownLevelSearchOrFilterIsRefused) {
  WIN32_FIND_DATAA d;
  // Its address alone makes the filter argument non-null. Each call below departs from an accepted
  // search in a single argument, so that argument must be the cause of the refusal.
  int filter = 0;
  EXPECT_EQ(FindFirstFileExA("K:\\*", 2, &d, FindExSearchNameMatch, nullptr, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileExA("K:\\*", FindExInfoBasic, &d, 2, nullptr, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileExA("K:\\*", FindExInfoBasic, &d, FindExSearchNameMatch, &filter, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileExA("K:\\*", FindExInfoBasic, nullptr, FindExSearchNameMatch, nullptr, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileExA(nullptr, FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0),
            INVALID_HANDLE_VALUE);
}

}  // namespace
