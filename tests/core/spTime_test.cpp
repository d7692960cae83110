// The engine clock under the fake clock: nested stops, the stopped span left
// out of engine time, a Start without a Stop, Reset, and the 32-bit
// millisecond arithmetic across the counter's wrap.
#include "core/kernel/spTime.h"

#include <gtest/gtest.h>

#include <iterator>

#include "engine/EngineConfiguration.h"
#include "platform/Clock.h"
#include "support/TestHost.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

class TimeTest : public testing::Test {
 protected:
  TimeTest() {
    platform::SetFakeClock(10000);
    void* out = nullptr;
    EXPECT_EQ(CreateSpTime(host_.host(), &out), 0);
    time_ = static_cast<spTime*>(out);
  }
  ~TimeTest() override {
    time_->vtbl->Release(time_);
    platform::ClearFakeClock();
  }
  const spTimeMethods* ops() const { return time_->Ops(); }

  TestHost host_;
  spTime* time_ = nullptr;
};

TEST_F(TimeTest, LayoutAndSlotOrder) {
  EXPECT_EQ(offsetof(spTime, timeStopCount), 12u);
  EXPECT_EQ(offsetof(spTime, timeShift), 20u);
  EXPECT_EQ(offsetof(spTime, shellTime), 28u);
  EXPECT_EQ(offsetof(spTimeMethods, GetTime), 18u * 8);
  EXPECT_EQ(offsetof(spTimeMethods, GetRealTime), 22u * 8);
  EXPECT_EQ(time_->shellTime.word(), 0u);
  EXPECT_EQ(time_->timeStopCount, 0);
  EXPECT_EQ(AuthoringFactoryTable().factory[spSvcTIME], &CreateSpTime);
}

// Each step acts, then advances the fake clock; the times are read after the
// action, before the advance.
TEST_F(TimeTest, StopsNestAndTheStoppedSpanIsLeftOut) {
  enum Act { kNone, kStop, kStart, kReset };
  struct Step {
    Act act;
    UINT32 advanceMs;
    INT32 stopCount;
    float engine;  // seconds
    float real;
  };
  // clang-format off
  const Step steps[] = {
      // act   advance stops engine  real
      {kNone,  500,    0,    10.0f,  10.0f},
      {kStop,  1000,   1,    10.5f,  10.5f},   // stopped at 10.5
      {kStop,  1000,   2,    10.5f,  11.5f},
      {kStart, 1000,   1,    10.5f,  12.5f},   // still stopped
      {kStart, 250,    0,    10.5f,  13.5f},   // resumes: 3 s were stopped
      {kNone,  0,      0,    10.75f, 13.75f},
      {kStart, 100,    -1,   10.75f, 13.75f},  // a Start without a Stop
      {kStop,  200,    0,    10.85f, 13.85f},  // records no stop time: keeps running
      {kNone,  0,      0,    11.05f, 14.05f},
      {kStop,  300,    1,    11.05f, 14.05f},
      {kReset, 0,      0,    14.35f, 14.35f},  // engine time equals system time
  };
  // clang-format on
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    switch (s.act) {
      case kStop:
        ops()->Stop(time_);
        break;
      case kStart:
        ops()->Start(time_);
        break;
      case kReset:
        ops()->Reset(time_);
        break;
      case kNone:
        break;
    }
    EXPECT_EQ(time_->timeStopCount, s.stopCount);
    EXPECT_FLOAT_EQ(ops()->GetTime(time_), s.engine);
    EXPECT_FLOAT_EQ(ops()->GetRealTime(time_), s.real);
    platform::AdvanceFakeClock(s.advanceMs);
  }
  EXPECT_EQ(time_->timeShift, 0);
  EXPECT_EQ(time_->timeStopped, 0);
}

TEST_F(TimeTest, MillisecondsWrapIn32Bits) {
  platform::SetFakeClock(0xFFFFFF00u);  // 256 ms before the counter wraps
  ops()->Reset(time_);
  float before = ops()->GetTime(time_);
  EXPECT_FLOAT_EQ(before, -0.256f);
  ops()->Stop(time_);
  platform::AdvanceFakeClock(0x200);  // stopped across the wrap
  ops()->Start(time_);
  EXPECT_EQ(time_->timeShift, 0x200);
  EXPECT_FLOAT_EQ(ops()->GetTime(time_), before);
  EXPECT_FLOAT_EQ(ops()->GetRealTime(time_), 0.256f);
}

}  // namespace
