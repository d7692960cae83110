// Multimedia timers: the argument checks, fake-clock events fired in due
// order by RunDueTimers, callbacks that set and kill events, and the real
// timer thread (low stack, synchronous kill).
#include "platform/win/MultimediaTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/LowMemory.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_fired;  // {user, clock reading}

void Record(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  g_fired.push_back({static_cast<uint32_t>(user), timeGetTime()});
}

class FakeTimers : public testing::Test {
 protected:
  FakeTimers() {
    platform::SetFakeClock(5000);
    g_fired.clear();
  }
  ~FakeTimers() override { platform::ClearFakeClock(); }
};

TEST(MultimediaTimer, CapabilitiesAndArgumentChecks) {
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
  EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_NOCANDO);
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);

  struct Period {
    uint32_t period;
    MMRESULT result;
  };
  for (Period p : {Period{0, TIMERR_NOCANDO}, Period{1, TIMERR_NOERROR}, Period{1000000, TIMERR_NOERROR},
                   Period{1000001, TIMERR_NOCANDO}}) {
    EXPECT_EQ(timeBeginPeriod(p.period), p.result) << p.period;
    EXPECT_EQ(timeEndPeriod(p.period), p.result) << p.period;
  }

  struct Event {
    uint32_t delay;
    LPTIMECALLBACK callback;
    uint32_t flags;
  };
  for (Event e : {Event{0, Record, TIME_ONESHOT}, Event{1000001, Record, TIME_PERIODIC},
                  Event{10, nullptr, TIME_ONESHOT}, Event{10, Record, 2}}) {
    EXPECT_EQ(timeSetEvent(e.delay, 1, e.callback, 0, e.flags), 0u) << e.delay << " " << e.flags;
  }
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

TEST_F(FakeTimers, DueEventsFireInTimeOrderOnlyWhenRun) {
  uint32_t periodic = timeSetEvent(16, 8, Record, 1, TIME_PERIODIC);
  uint32_t once = timeSetEvent(40, 8, Record, 2, TIME_ONESHOT);
  ASSERT_NE(periodic, 0u);
  ASSERT_NE(once, 0u);
  EXPECT_NE(periodic, once);
  platform::AdvanceFakeClock(50);
  EXPECT_TRUE(g_fired.empty());  // nothing fires by itself
  EXPECT_EQ(platform::RunDueTimers(), 4);
  using Fired = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(g_fired, (Fired{{1, 5050}, {1, 5050}, {2, 5050}, {1, 5050}}));  // due 16, 32, 40, 48
  EXPECT_EQ(platform::RunDueTimers(), 0);
  EXPECT_EQ(timeKillEvent(once), MMSYSERR_INVALPARAM);  // a fired one-shot is gone
  EXPECT_EQ(timeKillEvent(periodic), TIMERR_NOERROR);
  platform::AdvanceFakeClock(100);
  EXPECT_EQ(platform::RunDueTimers(), 0);
}

// A callback kills its own periodic event and sets a new one-shot event;
// an exception from a callback stays inside the timer.
uint32_t g_self = 0;
void KillSelfAndReArm(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  g_self = id;
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  timeSetEvent(5, 1, Record, 7, TIME_ONESHOT);
}
void Throws(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("callback"); }

TEST_F(FakeTimers, CallbacksMaySetAndKillEvents) {
  uint32_t id = timeSetEvent(10, 1, KillSelfAndReArm, 0, TIME_PERIODIC);
  timeSetEvent(10, 1, Throws, 0, TIME_ONESHOT);
  platform::AdvanceFakeClock(10);
  EXPECT_EQ(platform::RunDueTimers(), 2);  // the periodic one once, then the throwing one
  EXPECT_EQ(g_self, id);
  EXPECT_TRUE(g_fired.empty());
  platform::AdvanceFakeClock(20);
  EXPECT_EQ(platform::RunDueTimers(), 1);  // only the re-armed one
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0], (std::pair<uint32_t, uint32_t>{7, 5030}));
}

// The real clock: callbacks run on the timer thread, whose stack is low, and
// once timeKillEvent returns no callback of the event runs or is running.
std::atomic<int> g_realCalls{0};
std::atomic<bool> g_lowStack{false};
std::atomic<bool> g_inside{false};
std::thread::id g_callbackThread;

void Slow(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  int local = 0;
  g_lowStack = platform::IsLow(&local);
  g_callbackThread = std::this_thread::get_id();
  g_inside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ++g_realCalls;
  g_inside = false;
}

TEST(MultimediaTimer, RealClockEventsRunOnTheTimerThreadAndKillWaits) {
  platform::ClearFakeClock();
  uint32_t id = timeSetEvent(1, 1, Slow, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 10000 && !(g_realCalls >= 2 && g_inside); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_FALSE(g_inside);  // the callback in progress has finished
  int calls = g_realCalls;
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(g_lowStack);
  EXPECT_NE(g_callbackThread, std::this_thread::get_id());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(g_realCalls, calls);

  g_realCalls = 0;
  uint32_t once = timeSetEvent(1, 1, Slow, 0, TIME_ONESHOT);
  for (int i = 0; i < 10000 && g_realCalls == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(g_realCalls, 1);
  EXPECT_EQ(timeKillEvent(once), MMSYSERR_INVALPARAM);
}

}  // namespace
