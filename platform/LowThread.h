// Threads that run engine code: their stacks lie below 2 GiB, because the
// engine hands 32-bit addresses of native locals to scripts and records.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <functional>

namespace platform {

constexpr size_t kLowStackSize = size_t(8) << 20;

// Runs fn on a new thread with a low stack and waits for it; answers fn's result.
int RunOnLowStack(const std::function<int()>& fn, size_t stackSize = kLowStackSize);

// An engine worker thread with a low stack.
class LowThread {
 public:
  LowThread() = default;
  LowThread(const LowThread&) = delete;
  LowThread& operator=(const LowThread&) = delete;
  ~LowThread();
  // Starts fn; false when the thread could not be made.
  bool Start(std::function<void()> fn, size_t stackSize = kLowStackSize);
  // Waits for the thread to end; nothing when none runs.
  void Join();
  bool Running() const { return started_; }

 private:
  static void* Entry(void* self);
  std::function<void()> fn_;
  void* stack_ = nullptr;
  size_t stackSize_ = 0;
  unsigned long thread_ = 0;
  bool started_ = false;
};

}  // namespace platform

KEMRA_PLATFORM_API_END
