// What the preference files' tests share: the hand-written files of
// tests/data/core/prefs, and files reached by their engine paths through the
// platform's file functions, as the preference objects reach them (so a test
// takes a file's place from the object's prefsPath, wherever the platform
// keeps it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/kernel/AuthoringAccess.h"
#include "platform/win/Files.h"

namespace prefstest {

// While it lives, the authoring access answers that the host holds an
// application object, so the preferences made for it write their files.
class ApplicationFor {
 public:
  explicit ApplicationFor(spInstance* host) {
    host_ = host;
    previous_ = &Authoring();
    access_ = *previous_;
    access_.ApplicationOf = [](spInstance* h) -> void* {
      return h == host_ ? static_cast<void*>(&access_) : previous_->ApplicationOf(h);
    };
    SetAuthoringAccess(&access_);
  }
  ~ApplicationFor() { SetAuthoringAccess(previous_); }
  ApplicationFor(const ApplicationFor&) = delete;
  ApplicationFor& operator=(const ApplicationFor&) = delete;

 private:
  static inline spInstance* host_ = nullptr;
  static inline AuthoringAccess access_{};
  static inline const AuthoringAccess* previous_ = nullptr;
};

// A hand-written file of tests/data/core/prefs.
inline std::string Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../data/core/prefs" / name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file name replaced in an engine path ("K:\bin\Builder.prf", "digi.prf"
// -> "K:\bin\digi.prf").
inline std::string Sibling(const char* path, const char* name) {
  std::string s = path;
  return s.substr(0, s.rfind('\\') + 1) + name;
}

inline bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file's bytes; empty when it cannot be opened.
inline std::string Read(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buffer[4096];
  uint32_t done = 0;
  while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done > 0) text.append(buffer, done);
  CloseHandle(h);
  return text;
}

inline void Put(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  uint32_t done = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &done, nullptr));
  CloseHandle(h);
}

// Deletes every copy the path stands for (the user's, then the one beside
// the program).
inline void Remove(const std::string& path) {
  for (int i = 0; i < 3 && Exists(path); ++i) DeleteFileA(path.c_str());
}

// The keys of a file's statements after its header, in file order.
inline std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  size_t at = text.find("\r\n};\r\n");  // the header's end
  if (at == std::string::npos) return keys;
  at += 6;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line[0] != '\t' && line[0] != '{' && line[0] != '}')
      keys.push_back(line.substr(0, line.find_first_of(" ;")));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return keys;
}

}  // namespace prefstest
