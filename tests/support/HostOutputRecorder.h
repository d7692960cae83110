// Records every text given to the host's message output while it lives
// (HostOutput's hook), for tests that check messages.
#pragma once

#include <string>
#include <vector>

#include "core/kernel/HostOutput.h"

class HostOutputRecorder {
 public:
  HostOutputRecorder() { SetHostOutputHook(&Record, this, &previous_, &previousUser_); }
  ~HostOutputRecorder() { SetHostOutputHook(previous_, previousUser_, nullptr, nullptr); }
  HostOutputRecorder(const HostOutputRecorder&) = delete;
  HostOutputRecorder& operator=(const HostOutputRecorder&) = delete;

  // The texts in the order printed.
  const std::vector<std::string>& lines() const { return lines_; }
  // All texts joined.
  std::string Text() const {
    std::string all;
    for (const std::string& line : lines_) all += line;
    return all;
  }
  void Clear() { lines_.clear(); }

 private:
  static void Record(spInstance*, const CHAR* text, void* user) {
    static_cast<HostOutputRecorder*>(user)->lines_.emplace_back(text);
  }

  std::vector<std::string> lines_;
  HostOutputHook previous_ = nullptr;
  void* previousUser_ = nullptr;
};
