// Two copies of the tool on one desktop of their own: the running copy (A,
// this test program's child, so that its desktop is set before its first
// window) and the program started again (B). B hands its command line over,
// says so naming A's process and exits with 1 (a screenshot or batch run is
// not handed over: 3); an empty line or a disabled frame sends nothing; two
// starts at once make one frame; a stale socket and a folder others may
// enter do not take a start in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win/Desktop.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/revuriz/ToolMessageLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SpawnProgram.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 20000;

std::string NewDesktopName() {
  static int n = 0;
  return "revuriz-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// A test's desktop goes when the test is done: its folder holds sockets and
// locks of processes that have ended.
struct DesktopFolderRemover {
  std::string name;
  ~DesktopFolderRemover() {
    std::string folder;
    std::error_code ignored;
    if (platform::DesktopFolderOf(name.c_str(), &folder)) fs::remove_all(folder, ignored);
  }
};

std::string DesktopEnv() {
  const char* d = std::getenv("KEMRA_DESKTOP");
  return d ? d : "";
}

// The tool's copies run from a program folder of this run (their preference
// files go to the run's own configuration folder, which they inherit):
// beside the built program, other runs of it would write there between two
// starts of a test.
pid_t StartTool(const std::vector<std::string>& args, const fs::path& err = {}) {
  const fs::path folder = fs::path(::testing::TempDir()) / "tool-bin";
  fs::create_directories(folder);
  std::vector<std::string> argv = {KEMRA_REVURIZ_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return testspawn::Spawn(argv, {{"KEMRA_PROGRAM_FOLDER", folder.string()}}, {}, err);
}

// B's standard error, kept for the test that reads it.
fs::path BErrors() {
  return fs::path(::testing::TempDir()) / ("revuriz-b-" + std::to_string(::getpid()) + ".txt");
}

pid_t StartB(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"--desktop", DesktopEnv()};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartTool(argv, BErrors());
}

// Runs a test of this file in a child on a new desktop; its exit code.
int OnNewDesktop(const std::string& test) {
  const DesktopFolderRemover desktop{NewDesktopName()};
  ChildProcess child("RunningCopy." + test, {{"KEMRA_DESKTOP", desktop.name}});
  return child.Started() ? child.Wait() : -1;
}

class RunningCopy : public RevurizFixture {
 protected:
  void SetUp() override {
    if (DesktopEnv().empty()) GTEST_SKIP() << "runs in a child with its own desktop";
    RevurizFixture::SetUp();
    ASSERT_TRUE(platform::PublishDesktopWindows());
  }
  // Runs the loop until B ends; its exit code, or -1 (killed) after the limit.
  int RunB(const std::vector<std::string>& args) {
    const pid_t pid = StartB(args);
    EXPECT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    for (;;) {
      Pump();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(RunningCopy, DISABLED_PathIsHandedOver) {
  EXPECT_EQ(RunB({"/tmp/handed over.bld"}), 1);
  const auto opened = EventsOf(frOPENDOCUMENT);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].path, "Z:\\tmp\\handed over.bld");
  EXPECT_EQ(testspawn::ReadText(BErrors()), "revuriz: a revuriz runs on this desktop (process " +
                                                std::to_string(::getpid()) +
                                                "); handed over to it: \"Z:\\tmp\\handed over.bld\"\n");
}

// A screenshot run and a batch run need a copy of their own: B hands
// nothing over, says why and names the running copy, and exits with 3.
TEST_F(RunningCopy, DISABLED_AScreenshotOrABatchRunIsNotHandedOver) {
  const std::string shot = (fs::temp_directory_path() / (NewDesktopName() + ".png")).string();
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {{{"--screenshot", shot, "/tmp/x.bld"}, "--screenshot"},
               {{"/tmp/x.bld", "--batch"}, "a batch run (/batch)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(RunB(c.args), 3);
    EXPECT_TRUE(EventsOf(frOPENDOCUMENT).empty());
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_EQ(testspawn::ReadText(BErrors()), "revuriz: a revuriz runs on this desktop (process " +
                                                  std::to_string(::getpid()) + "); " + c.why +
                                                  " cannot be handed to it, nothing was handed over\n");
  }
}

TEST_F(RunningCopy, DISABLED_EmptyLineSendsNothing) {
  RecordToolMessages(app->GetToolLink(), kToolKindSetting);
  EXPECT_EQ(RunB({}), 1);
  EXPECT_TRUE(EventsOf(frOPENDOCUMENT).empty());
  EXPECT_TRUE(ToolMessageLog().empty());
}

TEST_F(RunningCopy, DISABLED_DisabledFrameDropsTheLine) {
  EnableWindow(frame, FALSE);
  EXPECT_EQ(RunB({"/tmp/x.bld"}), 1);
  EXPECT_TRUE(EventsOf(frOPENDOCUMENT).empty());
  EnableWindow(frame, TRUE);
}

// A setting travels as the running copy's own command line would.
TEST_F(RunningCopy, DISABLED_SettingReachesTheToolLink) {
  RecordToolMessages(app->GetToolLink(), kToolKindSetting);
  EXPECT_EQ(RunB({"name=value"}), 1);
  ASSERT_EQ(ToolMessageLog().size(), 1u);
  EXPECT_EQ(ToolMessageLog()[0].length, 11u);
  EXPECT_EQ(ToolMessageLog()[0].data, std::string("name\0value", 11));
}

// A folder others may enter is refused: B publishes nothing, finds nothing
// and becomes a copy of its own (its screenshot ends it with 0).
TEST_F(RunningCopy, DISABLED_FolderOthersMayEnterIsRefused) {
  std::string folder;
  ASSERT_TRUE(platform::DesktopFolder(&folder));
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const std::string shot = (fs::temp_directory_path() / (NewDesktopName() + ".png")).string();
  EXPECT_EQ(RunB({"--screenshot", shot, "/tmp/x.bld"}), 0);
  EXPECT_TRUE(EventsOf(frOPENDOCUMENT).empty());
  EXPECT_TRUE(fs::exists(shot));
  fs::remove(shot);
  chmod(folder.c_str(), 0700);
}

TEST(TwoProcesses, PathIsHandedOver) { EXPECT_EQ(OnNewDesktop("DISABLED_PathIsHandedOver"), 0); }
TEST(TwoProcesses, AScreenshotOrABatchRunIsNotHandedOver) {
  EXPECT_EQ(OnNewDesktop("DISABLED_AScreenshotOrABatchRunIsNotHandedOver"), 0);
}
TEST(TwoProcesses, EmptyLineSendsNothing) { EXPECT_EQ(OnNewDesktop("DISABLED_EmptyLineSendsNothing"), 0); }
TEST(TwoProcesses, DisabledFrameDropsTheLine) {
  EXPECT_EQ(OnNewDesktop("DISABLED_DisabledFrameDropsTheLine"), 0);
}
TEST(TwoProcesses, SettingReachesTheToolLink) {
  EXPECT_EQ(OnNewDesktop("DISABLED_SettingReachesTheToolLink"), 0);
}
TEST(TwoProcesses, FolderOthersMayEnterIsRefused) {
  EXPECT_EQ(OnNewDesktop("DISABLED_FolderOthersMayEnterIsRefused"), 0);
}

// Two starts at once, nobody running: one makes the frame, the other hands
// its line over and exits with 1.
TEST(TwoProcesses, TwoStartsAtOnceMakeOneFrame) {
  const std::string desktop = NewDesktopName();
  const DesktopFolderRemover remover{desktop};
  const pid_t first = StartTool({"--desktop", desktop, "/tmp/one.bld"});
  const pid_t second = StartTool({"--desktop", desktop, "/tmp/two.bld"});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  int exited = 0;
  int code = -2;
  pid_t survivor = 0;
  while (exited == 0 && std::chrono::steady_clock::now() < until) {
    for (pid_t p : {first, second}) {
      int status = 0;
      if (waitpid(p, &status, WNOHANG) == p) {
        ++exited;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        survivor = p == first ? second : first;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(code, 1) << "the later start handed over";
  // The survivor is the one frame; it runs until it is ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(waitpid(survivor, &status, WNOHANG), 0) << "the frame still runs";
  for (pid_t p : {first, second}) {
    kill(p, SIGKILL);
    waitpid(p, &status, 0);
  }
}

// A copy that died leaves its socket: the next start removes it and runs.
TEST(TwoProcesses, StaleSocketIsPassedOver) {
  const std::string desktop = NewDesktopName();
  const DesktopFolderRemover remover{desktop};
  const pid_t dead = StartTool({"--desktop", desktop});
  ASSERT_GT(dead, 0);
  // It dies once its socket is there, however long a loaded machine takes
  // to start it.
  std::string folder;
  ASSERT_TRUE(platform::DesktopFolderOf(desktop.c_str(), &folder));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  bool published = false;
  while (!published && std::chrono::steady_clock::now() < until) {
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(folder, ignored))
      published = published || e.path().extension() == ".sock";
    if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(published);
  int status = 0;
  kill(dead, SIGKILL);
  waitpid(dead, &status, 0);
  const std::string shot = (fs::temp_directory_path() / (desktop + ".png")).string();
  const pid_t next = StartTool({"--desktop", desktop, "--screenshot", shot, "x.bld"});
  EXPECT_EQ(testspawn::WaitFor(next, kLimitMs), 0);
  EXPECT_TRUE(fs::exists(shot));
  fs::remove(shot);
}

}  // namespace
