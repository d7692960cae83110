// The calendar clock from CLOCK_REALTIME, or a fixed time a test set.
#include "platform/Time.h"

#include <time.h>

#include <atomic>

#include "platform/win/MachineSeams.h"

namespace platform {
namespace {

std::atomic<bool> g_calendarFake{false};
std::atomic<uint32_t> g_calendarSeconds{0};

}  // namespace

void SetFakeCalendar(uint32_t seconds) {
  g_calendarSeconds.store(seconds);
  g_calendarFake.store(true);
}

void ClearFakeCalendar() { g_calendarFake.store(false); }

uint32_t SecondsSince1970() {
  if (g_calendarFake.load()) return g_calendarSeconds.load();
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_sec);
}

}  // namespace platform
