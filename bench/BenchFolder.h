// A folder of a benchmark's own under the temporary folder, named uniquely
// so that runs side by side do not meet, and removed with everything in it
// when the process ends.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::filesystem::path NewBenchFolder(const std::string& prefix) {
  static std::vector<std::filesystem::path>* made = [] {
    auto* folders = new std::vector<std::filesystem::path>;
    std::atexit([] {
      std::error_code ignored;
      for (const auto& f : *made) std::filesystem::remove_all(f, ignored);
    });
    return folders;
  }();
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder);
  made->push_back(folder);
  return folder;
}
