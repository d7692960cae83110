// The declaration set of the type reference pages ("shapes.sym" including
// "base.sym") and its golden pages, typed by hand, for the page tests and
// the compile tests: tests/data/script/refpages/ holds the script-mode set,
// its folder fileformat/ the file-format set.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::filesystem::path RefPagesDataFolder() {
  return std::filesystem::path(__FILE__).parent_path() / "../data/script/refpages";
}

// A file's bytes; "" when it cannot be read.
inline std::string RefPagesRead(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
