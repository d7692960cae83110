// Libraries: code loaded and its export found, libraries opened as data
// whose code never runs, names without a folder, and the failures. The
// test component libraries append their tag to the file named by
// KEMRA_COMPONENT_MARKER when their code is loaded.
#include "platform/win/Library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Paths.h"
#include "platform/win/LastError.h"
#include "platform/win/Module.h"
#include "platform/win/Resources.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder with copies of the test libraries (a copy is a library of
// its own to the loader, so its constructor runs on its first load here),
// and the marker file their constructors write.
class LibraryTest : public testing::Test {
 protected:
  LibraryTest() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("kemra-lib-" + std::to_string(tick));
    fs::create_directories(folder_);
    marker_ = folder_ / "marker.txt";
    setenv("KEMRA_COMPONENT_MARKER", marker_.c_str(), 1);
  }
  ~LibraryTest() override {
    unsetenv("KEMRA_COMPONENT_MARKER");
    platform::SetModuleFileName(nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Copies a test library into the folder under a name; answers its engine path.
  std::string Install(const char* library, const std::string& as) {
    fs::copy_file(fs::path(KEMRA_TEST_LIB_FOLDER) / library, folder_ / as);
    return platform::EnginePath((folder_ / as).c_str());
  }
  std::string Marker() const {
    std::ifstream in(marker_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path folder_;
  fs::path marker_;
};

TEST_F(LibraryTest, LoadsCodeAndFindsOnlyTheNamedExport) {
  std::string path = Install("swtest_a.dll", "a.dll");
  HMODULE h = LoadLibraryA(path.c_str());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(h % 4, 0u);
  EXPECT_EQ(Marker(), "swtest_a\n");
  EXPECT_NE(GetProcAddress(h, "KemraCreateComponent"), nullptr);
  EXPECT_EQ(GetProcAddress(h, "MarkLoaded"), nullptr);  // hidden in the library
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(h, "_Z13ptr32OverflowPKv"), nullptr);  // the engine it links stays its own

  HMODULE second = LoadLibraryA(path.c_str());
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, h);
  EXPECT_EQ(Marker(), "swtest_a\n");  // one library: its code was loaded once
  EXPECT_EQ(FreeLibrary(h), 1);
  EXPECT_NE(GetProcAddress(second, "KemraCreateComponent"), nullptr);
  EXPECT_EQ(FreeLibrary(h), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(FreeLibrary(second), 1);
}

TEST_F(LibraryTest, DataFileIsReadWithoutRunningCode) {
  std::string path = Install("swtest_b.dll", "b.dll");
  HMODULE data = LoadLibraryExA(path.c_str(), 0, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, 0u);
  char text[64];
  EXPECT_EQ(LoadStringA(data, 10, text, sizeof text), 18);
  EXPECT_STREQ(text, "5.0.1.3749;221;224");
  EXPECT_EQ(GetProcAddress(data, "KemraCreateComponent"), nullptr);
  EXPECT_EQ(FreeLibrary(data), 1);
  EXPECT_FALSE(fs::exists(marker_));  // no code of the library ran

  HMODULE code = LoadLibraryA(path.c_str());
  ASSERT_NE(code, 0u);
  EXPECT_EQ(Marker(), "swtest_b\n");
  EXPECT_EQ(LoadStringA(code, 10, text, sizeof text), 18);  // a loaded library's resources too
  EXPECT_EQ(FreeLibrary(code), 1);
}

TEST_F(LibraryTest, BareNamesAreLookedForBesideTheProgramOnly) {
  Install("rtest.dll", "bare.dll");
  platform::SetModuleFileName(platform::EnginePath((folder_ / "prog.exe").c_str()).c_str());
  HMODULE h = LoadLibraryA("bare.dll");
  EXPECT_NE(h, 0u);
  EXPECT_EQ(FreeLibrary(h), 1);
  // A system library that dlopen would find on its search path is not found.
  EXPECT_EQ(LoadLibraryA("libc.so.6"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(LibraryTest, Failures) {
  std::ofstream(folder_ / "text.dll") << "not a library";
  fs::create_directories(folder_ / "folder.dll");
  std::string text = platform::EnginePath((folder_ / "text.dll").c_str());
  std::string missing = platform::EnginePath((folder_ / "missing.dll").c_str());
  std::string folder = platform::EnginePath((folder_ / "folder.dll").c_str());
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t error;
  };
  const Case cases[] = {
      // name               flags                      error
      {missing.c_str(), 0, ERROR_MOD_NOT_FOUND},
      {missing.c_str(), LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
      {folder.c_str(), 0, ERROR_MOD_NOT_FOUND},
      {text.c_str(), 0, ERROR_BAD_FORMAT},
      {text.c_str(), LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
      {nullptr, 0, ERROR_MOD_NOT_FOUND},
      {"", LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA(c.name, 0, c.flags), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(LoadLibraryExA(text.c_str(), 4, LOAD_LIBRARY_AS_DATAFILE), 0u);  // no file handle is taken
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetProcAddress(0, "x"), nullptr);
}

}  // namespace

TEST_F(LibraryTest, ChildProgramFolderFromTheEnvironment) {
  // A child a test starts with KEMRA_PROGRAM_FOLDER keeps its own file name
  // in that folder; a name set in the process comes first; a relative
  // folder is not taken.
  char own[512];
  ASSERT_GT(GetModuleFileNameA(0, own, sizeof own), 0u);
  std::string name = own;
  name = name.substr(name.find_last_of('\\') + 1);
  setenv("KEMRA_PROGRAM_FOLDER", folder_.c_str(), 1);
  char text[512];
  ASSERT_GT(GetModuleFileNameA(0, text, sizeof text), 0u);
  EXPECT_EQ(std::string(text), platform::EnginePath((folder_ / name).c_str()));
  platform::SetModuleFileName("K:\\bin\\set.exe");
  ASSERT_GT(GetModuleFileNameA(0, text, sizeof text), 0u);
  EXPECT_EQ(std::string(text), "K:\\bin\\set.exe");
  platform::SetModuleFileName(nullptr);
  setenv("KEMRA_PROGRAM_FOLDER", "relative/folder", 1);
  ASSERT_GT(GetModuleFileNameA(0, text, sizeof text), 0u);
  EXPECT_EQ(std::string(text), own);
  unsetenv("KEMRA_PROGRAM_FOLDER");
}
