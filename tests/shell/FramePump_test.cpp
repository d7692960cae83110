// The frame pump on the fake clock with an owner whose tick costs a chosen
// time: the delay rule's table, the pump window and its class, the timer
// resolution, the live count, the restart flag and the site's frame rate.
#include "shell/FramePump.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"

namespace {

// Records its ticks; each tick moves the fake clock by `cost` ms and then
// runs `during` when set.
struct RecordingPumpOwner : FramePumpOwner {
  UINT32 cost = 10;
  INT32 ticks = 0;
  BOOL restart = FALSE;
  std::vector<INT32> rates;
  void (*during)(RecordingPumpOwner* self) = nullptr;
  FramePump* pump = nullptr;

  void Tick() override {
    ++ticks;
    platform::AdvanceFakeClock(cost);
    if (during) during(this);
  }
  BOOL RestartRequested() override { return restart; }
  void SetFrameRateProperty(INT32 rate) override { rates.push_back(rate); }
};

struct OwnedPump {
  RecordingPumpOwner owner;
  FramePump pump;
  explicit OwnedPump(INT32 period) {
    pump.owner = &owner;
    pump.period = period;
    owner.pump = &pump;
  }
  ~OwnedPump() { StopFramePump(&pump); }
};

class FramePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(5000);
    ASSERT_EQ(LibraryFramePumps().live.load(), 0);
    LibraryFramePumps().average = 0;
  }
  void TearDown() override {
    platform::SetTimerPeriodMin(0);
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    platform::ClearFakeClock();
  }

  // Whether a tick message waits for the window.
  static bool TickWaiting(HWND window) {
    MSG m;
    return PeekMessageA(&m, window, kFramePumpTick, kFramePumpTick, PM_NOREMOVE) != 0;
  }
  // Handles the window's waiting tick messages.
  static void Dispatch(HWND window) {
    MSG m;
    while (PeekMessageA(&m, window, kFramePumpTick, kFramePumpTick, PM_REMOVE)) DispatchMessageA(&m);
  }
  // Milliseconds of the fake clock until a timer posts the window's next
  // tick; 0 when none comes within two seconds.
  static UINT32 MsUntilTick(HWND window) {
    for (UINT32 ms = 1; ms <= 2000; ++ms) {
      platform::AdvanceFakeClock(1);
      platform::RunDueTimers();
      if (TickWaiting(window)) return ms;
    }
    return 0;
  }
};

// The delay rule through the step the control and the plug-in share: one
// pump at 20 frames a second, three pumps averaging 10 ms, and delays that
// would fall to 0 or below.
TEST_F(FramePumpTest, DelayTable) {
  struct Row {
    INT32 live;
    UINT32 averageBefore;
    INT32 period;
    UINT32 dt;
    UINT32 delay;
    UINT32 averageAfter;
  };
  const Row rows[] = {
      {1, 0, 50, 10, 40, 10},   // 50 - 10 + 0
      {1, 0, 50, 45, 5, 45},    // 50 > 45 + 4: 50 - 45
      {1, 0, 50, 48, 4, 48},    // 50 is not above 48 + 4: a / 10
      {1, 0, 50, 60, 6, 60},    // 50 <= 66
      {3, 10, 66, 10, 76, 10},  // 66 - 10 + 2 x 10
      {1, 30, 50, 10, 40, 10},  // one pump: the average is the tick
      {2, 0, 6, 11, 1, 5},      // 6 - 11 + 5 = 0: at least 1
      {3, 0, 2, 5, 1, 1},       // 2 - 5 + 2 = -1: at least 1
      {4, 7, 50, 70, 46, 22},   // a = (3 x 7 + 70) / 4; 50 > 22 + 2: 50 - 70 + 3 x 22
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "n " << r.live << " P " << r.period << " dt " << r.dt);
    FramePumpShare share;
    share.live = r.live;
    share.average = r.averageBefore;
    RecordingPumpOwner owner;
    owner.cost = r.dt;
    const UINT32 delay = RunFramePumpTick(&owner, r.period, &share);
    EXPECT_EQ(owner.ticks, 1);
    EXPECT_EQ(share.average, r.averageAfter);
    EXPECT_EQ(delay, r.delay);
  }
  EXPECT_EQ(FramePeriod(0), 100);
  EXPECT_EQ(FramePeriod(20), 50);
  EXPECT_EQ(FramePeriod(3), 333);
  EXPECT_EQ(FramePeriod(2000), 0);
}

// One pump at 20 frames a second: its class and window, the first tick
// posted at the start, each tick re-arming a one-shot timer 40 ms after a
// 10 ms tick, WM_TIMER ticking too, and the stop ending timer and window.
TEST_F(FramePumpTest, OnePumpTicksAtItsRate) {
  OwnedPump p(FramePeriod(20));
  ASSERT_TRUE(StartFramePump(&p.pump));
  EXPECT_TRUE(p.pump.running);
  EXPECT_EQ(p.pump.resolution, 10u);
  EXPECT_EQ(LibraryFramePumps().live.load(), 1);
  const HWND window = p.pump.window;
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&p.pump));
  WNDCLASSA c{};
  ASSERT_TRUE(GetClassInfoA(0, "KemraMessage", &c));
  EXPECT_EQ(c.style, 0u);
  EXPECT_EQ(c.cbClsExtra, 0);
  EXPECT_EQ(c.cbWndExtra, 4);
  EXPECT_EQ(c.lpfnWndProc, &FramePumpProc);
  EXPECT_EQ(c.hIcon | c.hCursor | c.hbrBackground, 0u);
  EXPECT_EQ(c.lpszMenuName, nullptr);

  EXPECT_TRUE(TickWaiting(window));
  EXPECT_EQ(p.pump.timerId.load(), 0u);
  for (int frame = 1; frame <= 3; ++frame) {
    Dispatch(window);
    EXPECT_EQ(p.owner.ticks, frame);
    EXPECT_NE(p.pump.timerId.load(), 0u);
    EXPECT_EQ(MsUntilTick(window), 40u);
    EXPECT_EQ(p.pump.timerId.load(), 0u);  // cleared by the callback
  }
  Dispatch(window);
  EXPECT_EQ(p.owner.ticks, 4);
  // A WM_TIMER ticks as the tick message does, and its timer replaces the
  // one armed: a single chain goes on.
  PostMessageA(window, WM_TIMER, 1, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_EQ(p.owner.ticks, 5);
  EXPECT_EQ(MsUntilTick(window), 40u);
  platform::AdvanceFakeClock(1000);
  EXPECT_EQ(platform::RunDueTimers(), 0);

  StopFramePump(&p.pump);
  EXPECT_FALSE(p.pump.running);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(p.pump.window, 0u);
  EXPECT_EQ(p.pump.timerId.load(), 0u);
  EXPECT_EQ(LibraryFramePumps().live.load(), 0);
  platform::AdvanceFakeClock(1000);
  EXPECT_EQ(platform::RunDueTimers(), 0);
  StopFramePump(&p.pump);  // a stopped pump stays stopped
  EXPECT_EQ(LibraryFramePumps().live.load(), 0);
}

// The resolution is the device's shortest period but at least 10 ms.
TEST_F(FramePumpTest, Resolution) {
  for (const UINT32 shortest : {1u, 10u, 25u}) {
    platform::SetTimerPeriodMin(shortest);
    OwnedPump p(50);
    ASSERT_TRUE(StartFramePump(&p.pump));
    EXPECT_EQ(p.pump.resolution, shortest < 10 ? 10u : shortest);
  }
}

// The live count follows the pumps started and stopped; three pumps that
// average 10 ms share the time: 66 - 10 + 2 x 10.
TEST_F(FramePumpTest, LivePumpsShareTheTime) {
  OwnedPump a(66), b(66), c(66);
  ASSERT_TRUE(StartFramePump(&a.pump));
  EXPECT_EQ(LibraryFramePumps().live.load(), 1);
  ASSERT_TRUE(StartFramePump(&b.pump));
  EXPECT_EQ(LibraryFramePumps().live.load(), 2);
  ASSERT_TRUE(StartFramePump(&c.pump));
  EXPECT_EQ(LibraryFramePumps().live.load(), 3);
  EXPECT_TRUE(StartFramePump(&c.pump));  // already running
  EXPECT_EQ(LibraryFramePumps().live.load(), 3);
  LibraryFramePumps().average = 10;
  Dispatch(a.pump.window);
  EXPECT_EQ(LibraryFramePumps().average, 10u);
  EXPECT_EQ(MsUntilTick(a.pump.window), 76u);

  StopFramePump(&b.pump);
  EXPECT_EQ(LibraryFramePumps().live.load(), 2);
  StopFramePump(&a.pump);
  StopFramePump(&c.pump);
  EXPECT_EQ(LibraryFramePumps().live.load(), 0);
}

// With the restart flag set a tick restarts the content and arms nothing.
TEST_F(FramePumpTest, RestartArmsNoTimer) {
  OwnedPump p(50);
  ASSERT_TRUE(StartFramePump(&p.pump));
  p.owner.restart = TRUE;
  Dispatch(p.pump.window);
  EXPECT_EQ(p.owner.ticks, 1);
  EXPECT_EQ(p.pump.timerId.load(), 0u);
  EXPECT_EQ(MsUntilTick(p.pump.window), 0u);
  EXPECT_EQ(p.owner.ticks, 1);
}

// A tick that stops its own pump, or stops and starts it again, leaves no
// timer for the old window: the restarted pump ticks on its own.
TEST_F(FramePumpTest, ATickThatStopsItsPumpArmsNothing) {
  OwnedPump p(50);
  ASSERT_TRUE(StartFramePump(&p.pump));
  HWND first = p.pump.window;
  p.owner.during = [](RecordingPumpOwner* self) { StopFramePump(self->pump); };
  Dispatch(first);
  EXPECT_FALSE(p.pump.running);
  EXPECT_EQ(p.pump.timerId.load(), 0u);
  platform::AdvanceFakeClock(1000);
  EXPECT_EQ(platform::RunDueTimers(), 0);

  ASSERT_TRUE(StartFramePump(&p.pump));
  first = p.pump.window;
  p.owner.during = [](RecordingPumpOwner* self) {
    StopFramePump(self->pump);
    StartFramePump(self->pump);
    self->during = nullptr;
  };
  Dispatch(first);
  EXPECT_EQ(p.owner.ticks, 2);
  EXPECT_FALSE(IsWindow(first));
  ASSERT_TRUE(p.pump.running);
  EXPECT_EQ(p.pump.timerId.load(), 0u);
  EXPECT_TRUE(TickWaiting(p.pump.window));
  EXPECT_EQ(LibraryFramePumps().live.load(), 1);
}

// The site's frame rate: below 1 stops (answer 1); a rate sets the owner's
// property and the period, and starts a stopped pump.
TEST_F(FramePumpTest, SetFrameRate) {
  OwnedPump p(100);
  EXPECT_EQ(SetFrameRate(&p.pump, 20), 1);
  EXPECT_TRUE(p.pump.running);
  EXPECT_EQ(p.pump.period, 50);
  EXPECT_EQ(p.owner.rates, std::vector<INT32>{20});
  const HWND window = p.pump.window;
  EXPECT_EQ(SetFrameRate(&p.pump, 40), 1);
  EXPECT_EQ(p.pump.period, 25);
  EXPECT_EQ(p.pump.window, window);
  EXPECT_EQ(LibraryFramePumps().live.load(), 1);
  EXPECT_EQ(SetFrameRate(&p.pump, 0), 1);
  EXPECT_FALSE(p.pump.running);
  EXPECT_EQ(LibraryFramePumps().live.load(), 0);
  EXPECT_EQ(SetFrameRate(&p.pump, -3), 1);
  EXPECT_FALSE(p.pump.running);
  EXPECT_EQ(p.owner.rates, (std::vector<INT32>{20, 40}));
}

// On the real clock the timer thread posts each tick to the pump window's
// thread, which runs the owner: five ticks come through the message loop.
TEST_F(FramePumpTest, RealClockTicksReachTheWindowThread) {
  platform::ClearFakeClock();
  OwnedPump p(1);
  p.owner.cost = 0;
  ASSERT_TRUE(StartFramePump(&p.pump));
  MSG m;
  while (p.owner.ticks < 5 && GetMessageA(&m, p.pump.window, 0, 0) > 0) DispatchMessageA(&m);
  EXPECT_EQ(p.owner.ticks, 5);
  StopFramePump(&p.pump);
  EXPECT_EQ(p.pump.timerId.load(), 0u);
}

}  // namespace
