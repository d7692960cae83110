// CLOCK_MONOTONIC in milliseconds, or the fake value while a test holds it.
#include "platform/Clock.h"

#include <time.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_fake{false};
std::atomic<uint32_t> g_fakeMs{0};
}  // namespace

void SetFakeClock(uint32_t ms) {
  g_fakeMs = ms;
  g_fake = true;
}
void AdvanceFakeClock(uint32_t ms) { g_fakeMs += ms; }
void ClearFakeClock() { g_fake = false; }
bool IsFakeClock() { return g_fake; }

}  // namespace platform

uint32_t timeGetTime() {
  if (platform::g_fake) return platform::g_fakeMs;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t GetTickCount() { return timeGetTime(); }
