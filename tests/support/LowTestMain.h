// What every test main shares: GoogleTest started, a folder of this run for
// its files, settings and user folders, and every test run on a thread
// whose stack lies below 2 GiB, as engine code requires. Death tests re-run
// the program, so they use the thread-safe style. Include once per program,
// from its main's file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/LowThread.h"
#include "platform/win/Registry.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

// The folders of one run of a test program. Two test programs, two runs of
// one program and the runs of two build folders each have their own, so
// none meets another's temporary files, settings, caches, named locks or
// desktops: the run's environment points there (TEST_TMPDIR and TMPDIR,
// HOME and the user folders under it, XDG_RUNTIME_DIR), it is the current
// folder, and the programs a test starts inherit it. The program started
// again by its own tests (a death test, a ChildProcess) finds
// KEMRA_TEST_RUN_FOLDER set and stays in its parent's run. The run-time
// folder lies apart, under /tmp, since the desktops' socket paths must stay
// short.
class TestRunFolders {
 public:
  explicit TestRunFolders(const char* program) {
    const char* inherited = std::getenv("KEMRA_TEST_RUN_FOLDER");
    if (inherited && inherited[0] == '/') {
      folder_ = inherited;
      return;
    }
    const char* base = std::getenv("TEST_TMPDIR");
    if (!base || base[0] != '/') base = std::getenv("TMPDIR");
    if (!base || base[0] != '/') base = "/tmp";
    folder_ = MakeFolder((std::filesystem::path(base) / std::filesystem::path(program).filename()).string());
    if (folder_.empty()) return;
    owned_ = true;
    runtime_ = MakeFolder("/tmp/kemra-run");
    const std::filesystem::path home = folder_ / "home";
    std::error_code ignored;
    for (const char* user : {".config", ".cache", ".local/share"})
      std::filesystem::create_directories(home / user, ignored);
    std::filesystem::create_directories(folder_ / "tmp", ignored);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    if (!runtime_.empty()) setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    setenv("TEST_TMPDIR", (folder_ / "tmp").c_str(), 1);
    setenv("KEMRA_TEST_RUN_FOLDER", folder_.c_str(), 1);
    // The run's current folder too: what a program writes there (the
    // authoring tool's and the player's "kemra.log") goes with the run.
    std::filesystem::current_path(folder_, ignored);
  }
  ~TestRunFolders() {
    if (!owned_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
  }
  TestRunFolders(const TestRunFolders&) = delete;
  TestRunFolders& operator=(const TestRunFolders&) = delete;

  // The in-process settings store of this process (a child in its
  // parent's run has one of its own as well).
  std::filesystem::path Settings() const {
    return (folder_.empty() ? std::filesystem::temp_directory_path() : folder_) /
           ("settings-" + std::to_string(::getpid()));
  }

 private:
  // A new folder "<prefix>-XXXXXX" of this user alone; empty when none could be made.
  static std::filesystem::path MakeFolder(std::string prefix) {
    prefix += "-XXXXXX";
    return ::mkdtemp(prefix.data()) ? std::filesystem::path(prefix) : std::filesystem::path();
  }

  std::filesystem::path folder_, runtime_;
  bool owned_ = false;
};

// Gives each test a settings folder of its own, empty at its start: the
// settings store and the settings files kept for the user in place of the
// program's folder (platform/win/UserStore.h) of one test never reach
// another, whatever their order.
class SettingsFolderPerTest : public testing::EmptyTestEventListener {
 public:
  explicit SettingsFolderPerTest(std::filesystem::path root) : root_(std::move(root)) {}
  void OnTestStart(const testing::TestInfo&) override {
    folder_ = root_ / ("test-" + std::to_string(++count_));
    platform::SetSettingsFolder(folder_.c_str());
  }
  void OnTestEnd(const testing::TestInfo&) override {
    platform::SetSettingsFolder(root_.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path root_, folder_;
  int count_ = 0;
};

// Runs the program's tests after its composition root; answers the exit status.
inline int RunLowTests(int argc, char** argv, void (*root)()) {
  testing::InitGoogleTest(&argc, argv);
  const TestRunFolders run(argv[0]);
  // Settings go to a folder of this process, never the user's own.
  const std::filesystem::path settings = run.Settings();
  platform::SetSettingsFolder(settings.c_str());
  testing::UnitTest::GetInstance()->listeners().Append(new SettingsFolderPerTest(settings));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  root();
  int rc = platform::RunOnLowStack([] { return RUN_ALL_TESTS(); });
  std::error_code ignored;
  std::filesystem::remove_all(settings, ignored);
  return rc;
}
