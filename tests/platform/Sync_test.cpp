// Named semaphores over lock files: a name marked by one holder reports
// that it exists to every later creation until its holder's handles are
// closed, the lock folder's checks, and the count checks. What another
// process sees is tested with the component manager's lock.
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "platform/win/LastError.h"

namespace fs = std::filesystem;

namespace {

class SyncTest : public testing::Test {
 protected:
  SyncTest() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("kemra-sync-" + std::to_string(tick));
    fs::create_directories(root_);
    locks_ = root_ / "locks";
    platform::SetLockFolder(locks_.c_str());
  }
  ~SyncTest() override {
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  fs::path locks_;
};

TEST_F(SyncTest, NameExistsWhileItsHolderHasAHandle) {
  HANDLE first = CreateSemaphoreA(nullptr, 0, 1, "Test/Name\\1");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(fs::status(locks_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(locks_ / "Test%2FName%5C1.lock"));  // one file, no sub-folders

  HANDLE second = CreateSemaphoreA(nullptr, 0, 1, "Test/Name\\1");
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateSemaphoreA(nullptr, 0, 1, "test/name\\1");  // names keep their case
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  EXPECT_EQ(CloseHandle(first), 1);
  CloseHandle(CreateSemaphoreA(nullptr, 0, 1, "Test/Name\\1"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // the second handle still holds it
  EXPECT_EQ(CloseHandle(second), 1);

  HANDLE again = CreateSemaphoreA(nullptr, 1, 1, "Test/Name\\1");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
  CloseHandle(other);
}

TEST_F(SyncTest, UnnamedSemaphoresAreIndependent) {
  HANDLE a = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  HANDLE b = CreateSemaphoreA(nullptr, 0, 1, "");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(locks_));  // no lock file for them
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(SyncTest, AClosedHandleNeverNamesALaterObject) {
  HANDLE first = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(CloseHandle(first), 1);
  HANDLE later = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  ASSERT_NE(later, 0u);
  EXPECT_NE(later, first);
  EXPECT_EQ(later % 4, 0u);
  EXPECT_EQ(CloseHandle(first), 0);
  EXPECT_EQ(CloseHandle(later), 1);  // the stale close left it open

  // Made and closed one after another, far past any one slot's reuse count:
  // no handle ever comes back.
  std::set<HANDLE> seen{first, later};
  for (int i = 0; i < 1200; ++i) {
    HANDLE h = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(seen.insert(h).second) << i;
    CloseHandle(h);
  }
}

TEST_F(SyncTest, RefusedCountsNamesAndFolders) {
  struct Case {
    int32_t initial, maximum;
  };
  const Case counts[] = {{0, 0}, {-1, 1}, {2, 1}, {0, -5}};
  for (const Case& c : counts) {
    EXPECT_EQ(CreateSemaphoreA(nullptr, c.initial, c.maximum, "counts"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  std::string tooLong(100, '/');  // each byte written as three characters
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, tooLong.c_str()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A folder that others may enter, and a link in place of the folder.
  fs::create_directories(locks_);
  fs::permissions(locks_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, "name"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  fs::path link = root_ / "link";
  fs::create_directory_symlink(locks_, link);
  fs::permissions(locks_, fs::perms::owner_all);
  platform::SetLockFolder(link.c_str());
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, "name"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
