// The time service: engine time is the system's millisecond counter less the
// time spent stopped, all in wrapping 32-bit milliseconds, answered as REAL
// seconds.
#include "core/kernel/spTime.h"

#include "platform/Clock.h"

namespace {

INT32 Now() { return static_cast<INT32>(timeGetTime()); }

// a + b and a − b in wrapping 32-bit milliseconds.
INT32 Plus(INT32 a, INT32 b) { return static_cast<INT32>(static_cast<UINT32>(a) + static_cast<UINT32>(b)); }
INT32 Minus(INT32 a, INT32 b) { return static_cast<INT32>(static_cast<UINT32>(a) - static_cast<UINT32>(b)); }

// Milliseconds to seconds, rounded once to REAL.
REAL Seconds(double ms) { return static_cast<REAL>(ms * 0.001); }

}  // namespace

REAL spTime::GetTime(spTime* self) {
  INT32 at = self->timeStopCount > 0 ? self->timeStopped : Now();
  return Seconds(Minus(at, self->timeShift));
}

void spTime::Start(spTime* self) {
  INT32 was = self->timeStopCount;
  self->timeStopCount = Minus(was, 1);
  if (was == 1) self->timeShift = Plus(self->timeShift, Minus(Now(), self->timeStopped));
}

void spTime::Stop(spTime* self) {
  INT32 was = self->timeStopCount;
  self->timeStopCount = Plus(was, 1);
  if (was == 0) self->timeStopped = Now();
}

void spTime::Reset(spTime* self) {
  self->timeStopCount = 0;
  self->timeStopped = 0;
  self->timeShift = 0;
  self->timeBase = 0;
}

REAL spTime::GetRealTime(spTime*) { return Seconds(timeGetTime()); }

const spTimeMethods* spTime::Methods() {
  static const spTimeMethods* table = [] {
    spTimeMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.GetTime = GetTime;
    t.Start = Start;
    t.Stop = Stop;
    t.Reset = Reset;
    t.GetRealTime = GetRealTime;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateSpTime(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<spTime*>(NewService(host, sizeof(spTime), spTime::Methods()));
  if (!self) return 1;
  spTime::Reset(self);
  self->shellTime = nullptr;
  *out = self;
  return 0;
}
