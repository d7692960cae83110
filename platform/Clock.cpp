// CLOCK_MONOTONIC in milliseconds, or the fake value while a test holds it.
// Sleepers under the fake clock wait on a condition that every change of
// the clock wakes.
#include "platform/Clock.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace {
std::atomic<bool> g_fake{false};
std::atomic<uint32_t> g_fakeMs{0};

// The fake clock's sleepers and listeners. Never destroyed: threads may
// still sleep while the process ends.
struct FakeClockWaiters {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, uint32_t>*> sleepers;  // start and length of each sleeper's wait
  std::vector<void (*)()> listeners;
};
FakeClockWaiters& FakeWaiters() {
  static FakeClockWaiters* w = new FakeClockWaiters;
  return *w;
}

// Tells sleepers and listeners that the clock changed.
void FakeClockChanged() {
  FakeClockWaiters& w = FakeWaiters();
  std::vector<void (*)()> listeners;
  {
    std::lock_guard<std::mutex> g(w.lock);
    listeners = w.listeners;
  }
  w.changed.notify_all();
  for (auto* listener : listeners) listener();
}

// Sleepers whose end the fake clock has not reached. Call with the lock held.
int PendingSleepers(FakeClockWaiters& w) {
  int n = 0;
  uint32_t now = g_fakeMs;
  for (auto* s : w.sleepers)
    if (now - s->first < s->second) ++n;
  return n;
}
}  // namespace

void SetFakeClock(uint32_t ms) {
  {
    std::lock_guard<std::mutex> g(FakeWaiters().lock);
    g_fakeMs = ms;
    g_fake = true;
  }
  FakeClockChanged();
}
void AdvanceFakeClock(uint32_t ms) {
  {
    std::lock_guard<std::mutex> g(FakeWaiters().lock);
    g_fakeMs += ms;
  }
  FakeClockChanged();
}
void ClearFakeClock() {
  {
    std::lock_guard<std::mutex> g(FakeWaiters().lock);
    g_fake = false;
  }
  FakeWaiters().changed.notify_all();
}
bool IsFakeClock() { return g_fake; }

bool WaitForFakeSleepers(int count, uint32_t limitMs) {
  FakeClockWaiters& w = FakeWaiters();
  std::unique_lock<std::mutex> g(w.lock);
  return w.changed.wait_for(g, std::chrono::milliseconds(limitMs),
                            [&] { return PendingSleepers(w) >= count; });
}

int FakeSleeperCount() {
  FakeClockWaiters& w = FakeWaiters();
  std::lock_guard<std::mutex> g(w.lock);
  return PendingSleepers(w);
}

void AdvanceFakeClockSettled(uint32_t ms, uint32_t* sleepers, uint32_t limitMs) {
  const uint32_t now = static_cast<uint32_t>(FakeSleeperCount());
  if (now < *sleepers && !WaitForFakeSleepers(static_cast<int>(*sleepers), limitMs))
    *sleepers = static_cast<uint32_t>(FakeSleeperCount());
  *sleepers = std::max(*sleepers, static_cast<uint32_t>(FakeSleeperCount()));
  AdvanceFakeClock(ms);
}

void AddFakeClockListener(void (*listener)()) {
  std::lock_guard<std::mutex> g(FakeWaiters().lock);
  for (auto* l : FakeWaiters().listeners)
    if (l == listener) return;
  FakeWaiters().listeners.push_back(listener);
}

}  // namespace platform

uint32_t timeGetTime() {
  if (platform::g_fake) return platform::g_fakeMs;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t GetTickCount() { return timeGetTime(); }

void Sleep(uint32_t ms) {
  using namespace platform;
  FakeClockWaiters& w = FakeWaiters();
  {
    std::unique_lock<std::mutex> g(w.lock);
    if (g_fake) {
      std::pair<uint32_t, uint32_t> wait{g_fakeMs, ms};
      w.sleepers.push_back(&wait);
      w.changed.notify_all();  // WaitForFakeSleepers counts this one now
      w.changed.wait(g, [&] { return !g_fake || g_fakeMs - wait.first >= wait.second; });
      std::erase(w.sleepers, &wait);
      return;
    }
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
