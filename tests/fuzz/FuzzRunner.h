// What every fuzz target shares: engine code must run on a low stack, so one
// platform::LowThread, started with the first input, runs every input while
// the fuzzer's thread waits (a new low-stack thread per input costs about
// 6 ms under AddressSanitizer, far more than the work). Include once per target.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>

#include "platform/LowThread.h"

// Fuzz builds run under AddressSanitizer, whose fake stack would move locals
// above 2 GiB. A replay program, which holds several targets, says so once
// (FuzzReplay.cpp).
#ifndef KEMRA_FUZZ_REPLAY
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

// A name of this run's own for a scratch file or folder: in memory (/dev/shm)
// when there is one, since a file on disk costs more than the whole input.
inline std::filesystem::path FuzzScratchPath(const std::string& stem, const std::string& extension = "") {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
  return folder / (stem + std::to_string(std::random_device{}()) + extension);
}

// The one low-stack thread and the job it runs next.
class LowRunner {
 public:
  LowRunner() {
    thread_.Start([this] { Loop(); });
  }
  void Run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    changed_.notify_all();
    changed_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return job_ != nullptr; });
      (*job_)();
      job_ = nullptr;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* job_ = nullptr;
  platform::LowThread thread_;
};

// Never destroyed: the thread runs until the process ends.
inline LowRunner& Runner() {
  static LowRunner* runner = new LowRunner;
  return *runner;
}
