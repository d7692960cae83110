// Runs this test program again as a child process with one test selected
// (disabled tests included) and extra environment variables, for tests of
// what one process sees of another: the child is started, can be waited for
// or killed, and is killed when the handle goes. The child runs the very
// program file of this process (/proc/self/exe), also when a build has since
// replaced or removed the file at its path.
#pragma once

#include <string>
#include <utility>
#include <vector>

class ChildProcess {
 public:
  // Starts the program with --gtest_filter=<test>; check Started().
  ChildProcess(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits for the child's end: its exit code, or -1 when it was killed or
  // did not start.
  int Wait();
  // Kills the child (SIGKILL) and waits for it.
  void Kill();
  // Waits until the file exists, at most `limitMs` milliseconds, while the
  // child runs: false when the limit passed or the child ended first (a
  // child that could not start or stopped early is seen at once; Wait()
  // then answers its exit code).
  bool WaitForFile(const std::string& path, int limitMs);

 private:
  // Whether the child has ended, without waiting; its status is kept.
  bool Ended();

  int pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// Waits until the file exists, at most `limitMs` milliseconds; whether it does.
bool WaitForFile(const std::string& path, int limitMs);
