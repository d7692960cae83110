// Read-only file mappings: views below 2 GiB that outlive the handles, the
// whole file or a part of it from an aligned offset, and every refusal.
#include "platform/win/FileMapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Files.h"

namespace fs = std::filesystem;

namespace {

// Each test writes its bytes to f.bin in a folder of its own, opens that file through CreateFileA
// and builds mappings and views on the handle. The expected contents come from the string that was
// written, so a view is compared with the source bytes and not with a second read. The tests close
// their handles and unmap their views themselves; the fixture only removes the folder.
class FileMapping : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kemra-mapping-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  HANDLE OpenWith(const std::string& bytes, uint32_t access = GENERIC_READ) {
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file is closed before CreateFileA opens it. Every call rewrites the same f.bin.
    std::ofstream(dir_ / "f.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string path = platform::EnginePath((dir_ / "f.bin").c_str());
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  }

  fs::path dir_;
};

TEST_F(FileMapping, ViewsAreLowAndOutliveTheHandles) {
  std::string bytes(3 * kMapViewGranularity + 100, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  HANDLE file = OpenWith(bytes);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A position other than 0 lets the later check tell a kept position from one that was reset.
  ASSERT_EQ(SetFilePointer(file, 10, nullptr, FILE_BEGIN), 10u);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, 0u);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u);  // the file's position is kept

  const char* whole = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  const char* tail =
      static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * kMapViewGranularity, 50));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(tail, nullptr);
  // The address one past the last byte is tested, so the end of the view must lie low too, not
  // just its start.
  EXPECT_TRUE(platform::IsLow(whole + bytes.size()));
  EXPECT_TRUE(platform::IsLow(tail + 50));
  EXPECT_EQ(CloseHandle(mapping), 1);
  EXPECT_EQ(CloseHandle(file), 1);
  EXPECT_EQ(std::memcmp(whole, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(std::memcmp(tail, bytes.data() + 2 * kMapViewGranularity, 50), 0);
  EXPECT_EQ(UnmapViewOfFile(tail), 1);
  // The refused address must leave the view mapped, since the next call still has to succeed with
  // the true start.
  EXPECT_EQ(UnmapViewOfFile(whole + 1), 0);  // not where a view begins
  EXPECT_EQ(UnmapViewOfFile(whole), 1);
  EXPECT_EQ(UnmapViewOfFile(whole), 0);
}

TEST_F(FileMapping, Refusals) {
  HANDLE empty = OpenWith("");
  EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), 0u);
  CloseHandle(empty);

  HANDLE file = OpenWith("twelve bytes");
  EXPECT_EQ(CreateFileMappingA(file, nullptr, 0x04 /*PAGE_READWRITE*/, 0, 0, nullptr), 0u);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, "named"), 0u);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 13, nullptr), 0u);  // beyond the file
  EXPECT_EQ(CreateFileMappingA(0x7654, nullptr, PAGE_READONLY, 0, 0, nullptr), 0u);
  // The mapping covers 6 of the file's 12 bytes, so a 7-byte view below is refused by the
  // mapping's size although the file itself is long enough.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 6, nullptr);
  ASSERT_NE(mapping, 0u);
  EXPECT_EQ(MapViewOfFile(mapping, 0x0002 /*FILE_MAP_WRITE*/, 0, 0, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 1, 0), nullptr);  // unaligned
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 7), nullptr);  // past the mapping
  EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);     // a file is no mapping
  const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 6), "twelve");
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);

  HANDLE writeOnly = OpenWith("data", GENERIC_WRITE);
  EXPECT_EQ(CreateFileMappingA(writeOnly, nullptr, PAGE_READONLY, 0, 0, nullptr), 0u);
  CloseHandle(writeOnly);
}

}  // namespace
