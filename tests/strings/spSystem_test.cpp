// The system functions against real files in the temporary folder.
#include "core/text/spSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/Paths.h"
#include "platform/win/Files.h"

namespace {

// A fresh temporary file, deleted (even when read-only) at the end.
struct TempFile {
  char path[260] = {};
  TempFile() { EXPECT_TRUE(MakeTempFileName(path)); }
  ~TempFile() { DeleteFileForce(path); }
};

UINT32 SecondsNow() {
  auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return static_cast<UINT32>(s.count());
}

TEST(spSystem, MakeTempFileNameCreatesANewKmrFile) {
  char folder[260];
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  TempFile a, b;
  EXPECT_STRNE(a.path, b.path);
  for (const char* p : {a.path, b.path}) {
    std::string name = p;
    ASSERT_EQ(name.compare(0, std::strlen(folder), folder), 0) << name;  // an engine path in that folder
    EXPECT_EQ(name.compare(std::strlen(folder), 3, "kmr"), 0) << name;
    EXPECT_EQ(GetFileAttributesA(p), FILE_ATTRIBUTE_NORMAL) << name;  // exists, empty file
    std::string host;
    struct stat st;
    ASSERT_TRUE(platform::HostPath(p, &host));
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;  // others cannot read it in the shared folder
  }
}

TEST(spSystem, FilesRoundTrip) {
  TempFile t;
  osFileHandle w = OsFileOpen(t.path, osFileCreateWrite);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(OsFileWrite(w, "hello world", 11), 11u);
  char b[16] = {};
  EXPECT_EQ(OsFileRead(w, b, 4), 0u);  // a write-only handle does not read
  OsFileClose(w);

  osFileHandle r = OsFileOpen(t.path, 0);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(OsFileRead(r, b, 5), 5u);
  EXPECT_STREQ(b, "hello");
  OsFileSeek(r, 6);
  std::memset(b, 0, sizeof b);
  EXPECT_EQ(OsFileRead(r, b, 16), 5u);  // only what is left
  EXPECT_STREQ(b, "world");
  EXPECT_EQ(OsFileWrite(r, "x", 1), 0u);  // a reading handle does not write
  OsFileClose(r);

  osFileHandle rw = OsFileOpen(t.path, osFileCreateReadWrite);  // empties the file
  ASSERT_NE(rw, 0u);
  EXPECT_EQ(OsFileRead(rw, b, 4), 0u);
  EXPECT_EQ(OsFileWrite(rw, "abc", 3), 3u);
  OsFileSeek(rw, 1);
  std::memset(b, 0, sizeof b);
  EXPECT_EQ(OsFileRead(rw, b, 4), 2u);
  EXPECT_STREQ(b, "bc");
  OsFileClose(rw);
}

TEST(spSystem, OpenFailures) {
  TempFile t;
  std::string missing = std::string(t.path) + ".none";
  EXPECT_EQ(OsFileOpen(missing.c_str(), 0), 0u);
  char folder[260];
  GetTempPathA(sizeof folder, folder);
  EXPECT_EQ(OsFileOpen(folder, 0), 0u);               // a folder is no file
  EXPECT_EQ(OsFileOpen("Q:\\unmapped\\x", 1), 0u);    // a drive without a folder
  EXPECT_EQ(OsFileRead(0, folder, 4), 0u);            // no handle
  EXPECT_EQ(OsFileRead(0x12345678u, folder, 4), 0u);  // an unknown handle
}

TEST(spSystem, CreatingOpensAreUnsharedReadingOpensShareReading) {
  TempFile t;
  osFileHandle r1 = OsFileOpen(t.path, 0);
  osFileHandle r2 = OsFileOpen(t.path, 0);
  EXPECT_NE(r1, 0u);
  EXPECT_NE(r2, 0u);
  EXPECT_EQ(OsFileOpen(t.path, osFileCreateWrite), 0u);  // readers do not share writing
  EXPECT_FALSE(DeleteFileForce(t.path));                 // nor deletion
  OsFileClose(r1);
  OsFileClose(r2);

  osFileHandle w = OsFileOpen(t.path, osFileCreateWrite);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(OsFileOpen(t.path, 0), 0u);
  EXPECT_EQ(OsFileOpen(t.path, osFileCreateReadWrite), 0u);
  OsFileClose(w);
  osFileHandle again = OsFileOpen(t.path, 0);
  EXPECT_NE(again, 0u);
  OsFileClose(again);
}

TEST(spSystem, DeleteFileForceClearsReadOnly) {
  TempFile t;
  ASSERT_TRUE(SetFileAttributesA(t.path, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(t.path), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(OsFileOpen(t.path, osFileCreateWrite), 0u);  // read-only: no writing open
  EXPECT_FALSE(DeleteFileA(t.path));                     // the plain delete refuses
  EXPECT_TRUE(DeleteFileForce(t.path));
  EXPECT_EQ(GetFileAttributesA(t.path), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(DeleteFileForce(t.path));  // gone
}

TEST(spSystem, TimeNowIsTheCalendarTime) {
  UINT32 before = SecondsNow();
  UINT32 now = TimeNow();
  UINT32 after = SecondsNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(spSystem, LocalMemoryIsZeroedAndChecksItsSize) {
  auto* p = static_cast<UINT8*>(LocalAllocArray(100, 3));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
  std::memset(p, 0xAB, 300);
  LocalFreeBlock(p);
  auto* q = static_cast<UINT8*>(LocalAllocZeroed(64));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(q[i], 0);
  LocalFreeBlock(q);
  EXPECT_EQ(LocalAllocArray(0x10000, 0x10000), nullptr);  // 2^32 would wrap to 0
  LocalFreeBlock(nullptr);
}

TEST(spSystem, CopyRectRecord) {
  INT32 src[4] = {1, -2, 30000, -30000};
  INT32 dst[5] = {0, 0, 0, 0, 77};
  CopyRectRecord(dst, src);
  EXPECT_EQ(std::memcmp(dst, src, sizeof src), 0);
  EXPECT_EQ(dst[4], 77);
}

}  // namespace
