// Child processes of the test program, started with posix_spawn.
#include "support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::string& test,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
  // The link names the file by its path, with " (deleted)" once a build
  // relinked it; executing the link itself starts the file this process runs.
  std::error_code error;
  std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return;
  std::vector<std::string> args = {program, "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
  // The given variables replace inherited ones of their names: the first
  // of two entries of one name is the one a program reads.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    bool replaced = false;
    for (const auto& given : environment)
      replaced = replaced || (entry.size() > given.first.size() && entry.starts_with(given.first) &&
                              entry[given.first.size()] == '=');
    if (!replaced) env.push_back(*e);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Kill();
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  if (!ended_) {
    pid_t done;
    do done = waitpid(pid_, &status_, 0);
    while (done < 0 && errno == EINTR);
    if (done <= 0) status_ = -1;
  }
  pid_ = -1;
  ended_ = false;
  return status_ != -1 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  if (!ended_) kill(pid_, SIGKILL);
  Wait();
}

bool ChildProcess::Ended() {
  if (pid_ <= 0 || ended_) return true;
  pid_t done;
  do done = waitpid(pid_, &status_, WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  if (done < 0) status_ = -1;
  ended_ = true;
  return true;
}

bool ChildProcess::WaitForFile(const std::string& path, int limitMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!std::filesystem::exists(path)) {
    // Looked at after the file, so a child that writes it and ends counts.
    if (Ended() && !std::filesystem::exists(path)) return false;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool WaitForFile(const std::string& path, int limitMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
