// The test program started again as a child (support/ChildProcess.h): it
// runs this process's own program file, and a child that ends before it
// is ready is seen as soon as it ends.
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of the test's own under the run's temporary folder.
fs::path FreshFolder(const char* name) {
  auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path folder = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(tick));
  fs::create_directories(folder);
  return folder;
}

// The child roles: "ready" writes the file KEMRA_CHILD_READY names and
// ends with 0, "fail" ends with 3 writing nothing, and "relinked" (run from
// a copy of the program) removes its own program file, as a build that
// relinks the program does, then starts a "ready" child and ends with 0
// when that child ran and wrote its file.
TEST(DISABLED_ChildProcessChild, Run) {
  const char* mode = std::getenv("KEMRA_CHILD_MODE");
  if (!mode) return;
  const char* ready = std::getenv("KEMRA_CHILD_READY");
  if (std::strcmp(mode, "ready") == 0) {
    std::ofstream(ready) << "ready";
    std::_Exit(0);
  }
  if (std::strcmp(mode, "relinked") == 0) {
    std::error_code error;
    fs::remove(std::getenv("KEMRA_CHILD_PROGRAM"), error);
    if (error) std::_Exit(4);
    ChildProcess child("DISABLED_ChildProcessChild.Run", {{"KEMRA_CHILD_MODE", "ready"}});
    if (!child.Started()) std::_Exit(5);
    if (!child.WaitForFile(ready, 60000)) std::_Exit(6);
    std::_Exit(child.Wait() == 0 ? 0 : 7);
  }
  std::_Exit(3);
}

TEST(ChildProcessTest, AChildThatEndsUnreadyIsSeenAtItsEnd) {
  const fs::path folder = FreshFolder("kemra-child");
  const std::string ready = (folder / "ready").string();
  ChildProcess failing("DISABLED_ChildProcessChild.Run",
                       {{"KEMRA_CHILD_MODE", "fail"}, {"KEMRA_CHILD_READY", ready}});
  ASSERT_TRUE(failing.Started());
  // The limit is far beyond any run: the answer comes from the child's end.
  EXPECT_FALSE(failing.WaitForFile(ready, 3600 * 1000));
  EXPECT_EQ(failing.Wait(), 3);

  ChildProcess writer("DISABLED_ChildProcessChild.Run",
                      {{"KEMRA_CHILD_MODE", "ready"}, {"KEMRA_CHILD_READY", ready}});
  EXPECT_TRUE(writer.WaitForFile(ready, 3600 * 1000));  // also when it has ended by the first look
  EXPECT_EQ(writer.Wait(), 0);
  fs::remove_all(folder);
}

// A build that relinks the test program while it runs removes the file its
// path names: the children it starts after that still run its own program.
TEST(ChildProcessTest, AChildRunsTheParentsProgramAfterItsFileIsGone) {
  const fs::path folder = FreshFolder("kemra-child");
  const fs::path copy = folder / "program";
  fs::copy_file("/proc/self/exe", copy);
  fs::permissions(copy, fs::perms::owner_all);
  const std::string ready = (folder / "ready").string();

  std::vector<std::string> args = {copy.string(), "--gtest_filter=DISABLED_ChildProcessChild.Run",
                                   "--gtest_also_run_disabled_tests"};
  std::vector<std::string> env = {"KEMRA_CHILD_MODE=relinked", "KEMRA_CHILD_READY=" + ready,
                                  "KEMRA_CHILD_PROGRAM=" + copy.string()};
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);
  ASSERT_EQ(done, pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: not removed, 5: not started, 6: not ready, 7: failed";
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(ready));
  fs::remove_all(folder);
}

}  // namespace
