// Engine paths (drive letters, "\") against Linux paths.
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/Folders.h"

namespace {

// Maps C: for the test and removes it again.
struct DriveC {
  DriveC() { platform::SetDriveFolder('c', "/work/c/"); }
  ~DriveC() { platform::SetDriveFolder('C', nullptr); }
};

TEST(Paths, EngineToHost) {
  DriveC c;
  struct Case {
    const char* engine;
    const char* host;  // null: no Linux path
  } cases[] = {
      {"Z:\\tmp\\a.txt", "/tmp/a.txt"},
      {"z:/tmp/a", "/tmp/a"},
      {"Z:\\", "/"},
      {"C:\\Data\\x.bmp", "/work/c/Data/x.bmp"},
      {"c:x", "/work/c/x"},
      {"dir\\file", "dir/file"},
      {"", ""},
      {"C:\\a\\.\\b\\..\\c", "/work/c/a/c"},
      {"C:\\..\\..\\outside.txt", "/work/c/outside.txt"},  // stops at the drive's root
      {"c:/a/../../../b/", "/work/c/b/"},
      {"C:\\a..b\\.x", "/work/c/a..b/.x"},  // only whole "." and ".." components move
      {"C:\\a\\.", "/work/c/a"},
      {"C:\\a\\..\\", "/work/c/"},
      {"Q:\\x", nullptr},
      {"\\\\server\\share\\x", nullptr},
  };
  for (const Case& k : cases) {
    std::string out;
    EXPECT_EQ(platform::HostPath(k.engine, &out), k.host != nullptr) << k.engine;
    if (k.host) {
      EXPECT_EQ(out, k.host) << k.engine;
    }
    // The file opened is the one the engine's full path names.
    char full[256];
    std::string fromFull;
    if (k.host && k.engine[0] && k.engine[1] == ':' &&
        GetFullPathNameA(k.engine, sizeof full, full, nullptr) > 0) {
      EXPECT_TRUE(platform::HostPath(full, &fromFull)) << k.engine;
      EXPECT_EQ(fromFull, out) << k.engine << " -> " << full;
    }
  }
  std::string out;
  EXPECT_FALSE(platform::HostPath(nullptr, &out));
}

TEST(Paths, RootedPathIsOnTheCurrentFoldersDrive) {
  std::string out;
  ASSERT_TRUE(platform::HostPath("\\tmp\\a", &out));  // the tests do not run inside /work/c
  EXPECT_EQ(out, "/tmp/a");
}

TEST(Paths, HostToEngine) {
  DriveC c;
  struct Case {
    const char* host;
    const char* engine;
  } cases[] = {
      {"/tmp/x", "Z:\\tmp\\x"},
      {"/tmp/", "Z:\\tmp\\"},
      {"/", "Z:\\"},
      {"/work/c/d/e", "C:\\d\\e"},  // the closest drive wins
      {"/work/c", "C:\\"},
      {"/work/cd", "Z:\\work\\cd"},  // not inside C:'s folder
      {"a/b", "a\\b"},
  };
  for (const Case& k : cases) EXPECT_EQ(platform::EnginePath(k.host), k.engine) << k.host;
}

}  // namespace
