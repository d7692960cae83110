// A headless run under another player's machine-wide locks: the component
// lock ("KemraCompLock") held by another process while kemra-play starts.
// The run's clock is the fake one, so the holder's moment must not cost the
// run its main scene: the player waits the hold out and plays as alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "PlayRun.h"
#include "support/SampleWorld.h"

namespace {

namespace fs = std::filesystem;

class PlayBusyLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("play-locks-" + std::to_string(tick));
    for (const char* d : {"tmp", "data", "runtime/kemra-locks"}) fs::create_directories(root_ / d);
    for (const char* d : {"runtime", "runtime/kemra-locks"})
      fs::permissions(root_ / d, fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(PlayBusyLocksTest, AComponentLockHeldElsewhereForAMomentCostsNoMainScene) {
  // The other process's hold: a lock of its own on the name's file, let go
  // a second after the run starts (the run alone takes a fraction of that).
  const int other =
      open((root_ / "runtime/kemra-locks/KemraCompLock.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    flock(other, LOCK_UN);
  });
  const fs::path sample = fs::path(SampleWorldFile()).parent_path() / "sample.kwc";
  const playtest::PlayRun run = playtest::RunProgram(KEMRA_PLAY_PROGRAM, {sample.string(), "--frames", "5"},
                                                     {{"TMPDIR", (root_ / "tmp").string()},
                                                      {"XDG_DATA_HOME", (root_ / "data").string()},
                                                      {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
                                                     {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root_ / "run");
  letGo.join();
  close(other);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
}

}  // namespace
