// Named semaphores over lock files: a name marked by one holder reports
// that it exists to every later creation until its holder's handles are
// closed, the lock folder's checks, and the count checks. Mutexes: one
// owning thread, recursive for it, time-outs on the platform clock, and the
// abandoned marker. What another process sees is tested with the component
// manager's lock and the content cache.
#include "platform/win/Sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/Clock.h"
#include "platform/win/LastError.h"
#include "platform/win/Threads.h"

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

// Another process's hold (a lock of its own on the name's file): without
// the fake clock the name answers as held at once; under it, the hold is
// waited out on the real clock and the name is this process's.
TEST_F(SyncTest, UnderAFakeClockANameHeldElsewhereIsWaitedFor) {
  CloseHandle(CreateSemaphoreA(nullptr, 0, 1, "elsewhere"));  // makes the folder and the file
  const int other = open((locks_ / "elsewhere.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  HANDLE held = CreateSemaphoreA(nullptr, 0, 1, "elsewhere");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(held);

  platform::SetFakeClock(100);
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    flock(other, LOCK_UN);
  });
  const auto start = std::chrono::steady_clock::now();
  HANDLE mine = CreateSemaphoreA(nullptr, 0, 1, "elsewhere");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  letGo.join();
  platform::ClearFakeClock();
  CloseHandle(mine);
  close(other);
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

TEST_F(SyncTest, AMutexHasOneOwningThread) {
  HANDLE m = CreateMutexA(nullptr, 1, "Test Mutex");
  ASSERT_NE(m, 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(locks_ / "Test%20Mutex.mutex"));
  HANDLE same = CreateMutexA(nullptr, 0, "Test Mutex");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0);  // recursive for its owner: two levels now

  std::atomic<int> stage{0};
  uint32_t otherWait = 0;
  int32_t otherRelease = 1;
  std::thread other([&] {
    otherRelease = ReleaseMutex(m);  // not the owner
    otherWait = WaitForSingleObject(m, 10);
    stage = 1;
    uint32_t r = WaitForSingleObject(m, INFINITE);  // until both levels are given up
    stage = r == WAIT_OBJECT_0 ? 2 : 3;
    ReleaseMutex(m);
  });
  while (stage != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(otherRelease, 0);
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_EQ(ReleaseMutex(m), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stage.load(), 1);  // one level is still held
  EXPECT_EQ(ReleaseMutex(same), 1);
  other.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(ReleaseMutex(m), 0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(same);
  CloseHandle(m);
}

// The fake clock holds only this process's time still: a holder lets the
// mutex go in real time, and the wait takes it within its limit; a holder
// that keeps it still ends the wait after the limit, on the real clock.
TEST_F(SyncTest, UnderAFakeClockAWaitRunsOnTheRealClock) {
  HANDLE m = CreateMutexA(nullptr, 0, "clocked");
  std::atomic<bool> held{false}, done{false};
  std::thread owner([&] {
    WaitForSingleObject(m, INFINITE);
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ReleaseMutex(m);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  platform::SetFakeClock(100);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
  });
  EXPECT_EQ(WaitForSingleObject(m, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(ReleaseMutex(m), 1);
  platform::ClearFakeClock();
  releaser.join();
  owner.join();
  CloseHandle(m);
}

TEST_F(SyncTest, AMutexClosedWhileOwnedIsAbandoned) {
  HANDLE m = CreateMutexA(nullptr, 1, "dropped");
  ASSERT_NE(m, 0u);
  CloseHandle(m);  // its holder goes without releasing it
  m = CreateMutexA(nullptr, 0, "dropped");
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_EQ(ReleaseMutex(m), 1);  // clears the marker
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ReleaseMutex(m), 1);
  CloseHandle(m);
  HANDLE unnamed = CreateMutexA(nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ReleaseMutex(unnamed), 1);
  CloseHandle(unnamed);
}

}  // namespace
