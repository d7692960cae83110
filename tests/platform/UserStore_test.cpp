// The files a program keeps for its user: a settings or log file beside the
// program is written to the user's settings folder and read from there
// first, beside the program after; other files and the folders below the
// program's are left where they are named; the content cache of the local
// application data folder lies in the user's cache folder.
#include "platform/win/UserStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/CrtFiles.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/LastError.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/ShFolder.h"

namespace {

namespace fs = std::filesystem;

class UserStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("userstore-" + std::to_string(tick));
    fs::create_directories(root_ / "bin" / "sub");
    platform::SetDriveFolder('K', root_.c_str());
    platform::SetModuleFileName("K:\\bin\\tool.exe");
    user_ = platform::UserSettingsFolder();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? v : ""});
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::permissions(root_ / "bin", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  static void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
  }
  // The file's text read through the platform, or "<none>".
  static std::string ReadThrough(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    char buffer[256];
    uint32_t got = 0;
    ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(h);
    return std::string(buffer, got);
  }
  static bool WriteThrough(const char* path, const std::string& text) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint32_t put = 0;
    const bool ok = WriteFile(h, text.data(), static_cast<uint32_t>(text.size()), &put, nullptr) != 0;
    CloseHandle(h);
    return ok && put == text.size();
  }

  fs::path root_, user_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(UserStore, ASettingsFileBesideTheProgramIsTheUsersCopy) {
  // Written: to the user's folder, nothing beside the program.
  ASSERT_TRUE(WriteThrough("K:\\bin\\Tool.prf", "mine"));
  EXPECT_EQ(Text(user_ / "Tool.prf"), "mine");
  EXPECT_FALSE(fs::exists(root_ / "bin" / "Tool.prf"));

  // Read: the user's copy before the shipped default, which stays.
  Put(root_ / "bin" / "Tool.prf", "shipped");
  EXPECT_EQ(ReadThrough("K:\\bin\\Tool.prf"), "mine");

  // Without a copy of the user's, the shipped file beside the program.
  Put(root_ / "bin" / "Other.prf", "shipped other");
  EXPECT_EQ(ReadThrough("K:\\bin\\Other.prf"), "shipped other");
  EXPECT_NE(GetFileAttributesA("K:\\bin\\Other.prf"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(fs::exists(user_ / "Other.prf")) << "reading copies nothing";

  // Written into: the shipped file is copied first and stays as it was.
  CRTFILE f = CrtOpen("K:\\bin\\Other.prf", "rb+");
  ASSERT_NE(f, 0u);
  CrtWrite("SHIPPED", 7, f);
  CrtClose(f);
  EXPECT_EQ(Text(user_ / "Other.prf"), "SHIPPED other");
  EXPECT_EQ(Text(root_ / "bin" / "Other.prf"), "shipped other");

  // Deleted: the user's copy goes; the shipped default is read again.
  EXPECT_NE(DeleteFileA("K:\\bin\\Other.prf"), 0);
  EXPECT_EQ(ReadThrough("K:\\bin\\Other.prf"), "shipped other");
  EXPECT_EQ(DeleteFileA("K:\\bin\\Other.prf"), 0) << "the shipped file is not the user's to delete";
  EXPECT_TRUE(fs::exists(root_ / "bin" / "Other.prf"));

  // A log written in the current folder, when that is the program's.
  const fs::path current = fs::current_path();
  fs::current_path(root_ / "bin");
  f = CrtOpen("kemra.log", "w");
  fs::current_path(current);
  ASSERT_NE(f, 0u);
  CrtClose(f);
  EXPECT_TRUE(fs::exists(user_ / "kemra.log"));
  EXPECT_FALSE(fs::exists(root_ / "bin" / "kemra.log"));
}

TEST_F(UserStore, OtherFilesAreWhereTheyAreNamed) {
  struct Case {
    const char* path;  // written through the platform
    fs::path lands;    // below the temporary root
  };
  const Case cases[] = {
      {"K:\\bin\\notes.txt", "bin/notes.txt"},         // not a settings file
      {"K:\\bin\\sub\\deep.prf", "bin/sub/deep.prf"},  // a folder below the program's
      {"K:\\elsewhere.prf", "elsewhere.prf"},          // beside no program
      {"K:\\bin.prf", "bin.prf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(WriteThrough(c.path, "here"));
    EXPECT_EQ(Text(root_ / c.lands), "here");
    EXPECT_EQ(ReadThrough(c.path), "here");
  }
  EXPECT_FALSE(fs::exists(user_)) << "nothing written for the user";
}

TEST_F(UserStore, AReadOnlyProgramFolderTakesNoFileEvenFromRoot) {
  fs::permissions(root_ / "bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Settings still go to the user's folder.
  ASSERT_TRUE(WriteThrough("K:\\bin\\Tool.prf", "mine"));
  EXPECT_EQ(ReadThrough("K:\\bin\\Tool.prf"), "mine");
  // Other files are refused, by the file functions and the C streams alike.
  SetLastError(0);
  EXPECT_FALSE(WriteThrough("K:\\bin\\notes.txt", "x"));
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CrtOpen("K:\\bin\\notes.txt", "w"), 0u);
  EXPECT_EQ(CrtOpen("K:\\bin\\notes.txt", "a"), 0u);
  EXPECT_FALSE(fs::exists(root_ / "bin" / "notes.txt"));
}

TEST_F(UserStore, TheContentCacheLiesInTheUsersCacheFolder) {
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  HMODULE shfolder = LoadLibraryA("shfolder.dll");
  ASSERT_NE(shfolder, 0u);
  auto get = reinterpret_cast<SHGetFolderPathAProc>(GetProcAddress(shfolder, "SHGetFolderPathA"));
  ASSERT_NE(get, nullptr);
  char data[MAX_PATH] = {};
  ASSERT_EQ(get(0, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, 0, 0, data), 0);
  FreeLibrary(shfolder);

  // The shell's folders as it makes them: Kemra, then its Cache.
  const std::string kemra = std::string(data) + "\\Kemra";
  const std::string cache = kemra + "\\Cache";
  ASSERT_NE(CreateDirectoryA(kemra.c_str(), nullptr), 0);
  ASSERT_NE(CreateDirectoryA(cache.c_str(), nullptr), 0);
  const fs::path kept = root_ / "cache" / "kemra" / "content";
  EXPECT_TRUE(fs::is_directory(kept));
  EXPECT_TRUE(fs::is_directory(root_ / "data" / "Kemra"));
  EXPECT_FALSE(fs::exists(root_ / "data" / "Kemra" / "Cache"));

  ASSERT_TRUE(WriteThrough((cache + "\\cache.dir").c_str(), "index"));
  EXPECT_EQ(Text(kept / "cache.dir"), "index");
  EXPECT_EQ(ReadThrough((cache + "\\cache.dir").c_str()), "index");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((cache + "\\*.dir").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "cache.dir");
  FindClose(search);
  EXPECT_NE(DeleteFileA((cache + "\\cache.dir").c_str()), 0);
  EXPECT_FALSE(fs::exists(kept / "cache.dir"));

  // Files of the user's folder beside the cache stay there.
  ASSERT_TRUE(WriteThrough((kemra + "\\shell.prf").c_str(), "profile"));
  EXPECT_EQ(Text(root_ / "data" / "Kemra" / "shell.prf"), "profile");
}

}  // namespace
