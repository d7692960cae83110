// Reading what argv_recorder (support/argv_recorder) wrote: the program's
// path is KEMRA_ARGV_RECORDER; started with KEMRA_ARGV_RECORD=<file> in its
// environment it writes its argument vector there, each element followed by
// a NUL byte, and with KEMRA_ARGV_FDS=<file> the descriptors it was started
// with, one number per line. Both files appear whole (written aside and
// renamed).
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace argvrecord {

// The file's bytes once it exists, waiting up to `seconds`; none when it
// never came.
inline std::optional<std::string> WaitForFile(const std::string& path, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream bytes;
      bytes << in.rdbuf();
      return bytes.str();
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The recorded argument vector (argv[0] first); none when no record came.
inline std::optional<std::vector<std::string>> WaitForArgs(const std::string& path, double seconds = 10.0) {
  std::optional<std::string> bytes = WaitForFile(path, seconds);
  if (!bytes) return std::nullopt;
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < bytes->size(); ++i) {
    if ((*bytes)[i] == '\0') {
      args.push_back(bytes->substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

// The recorded descriptor numbers; none when no record came.
inline std::optional<std::vector<int>> WaitForDescriptors(const std::string& path, double seconds = 10.0) {
  std::optional<std::string> bytes = WaitForFile(path, seconds);
  if (!bytes) return std::nullopt;
  std::vector<int> fds;
  std::istringstream in(*bytes);
  int fd;
  while (in >> fd) fds.push_back(fd);
  return fds;
}

}  // namespace argvrecord
