// Binary fixtures typed by hand as text: hex bytes separated by blanks, a
// '#' starting a comment that runs to the end of its line. Read by the tests
// that take such a fixture directly and by hexbytes, which writes it as a
// binary file for the tools' tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The fixture's bytes; false when the file cannot be read or a word is no
// hex byte.
inline bool ReadHexBytes(const std::string& path, std::vector<std::uint8_t>* out) {
  std::ifstream in(path);
  if (!in) return false;
  out->clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string w;
    while (words >> w) {
      if (w.size() != 2 || w.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
      out->push_back(static_cast<std::uint8_t>(std::stoi(w, nullptr, 16)));
    }
  }
  return true;
}
