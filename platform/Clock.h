// The monotonic millisecond clock. Tests install a fake clock that only
// moves when they advance it, so everything timed runs deterministically.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32 as the engine expects.
uint32_t timeGetTime();
uint32_t GetTickCount();
// Waits `ms` milliseconds of this clock. Under the fake clock the caller
// waits until a test has advanced the clock by `ms` (or gone back to the
// real clock), so a thread that paces itself with Sleep is stepped by the
// test.
void Sleep(uint32_t ms);

namespace platform {

// Makes the clock read `ms` and stand still until advanced.
void SetFakeClock(uint32_t ms);
void AdvanceFakeClock(uint32_t ms);
// Back to the real clock.
void ClearFakeClock();
bool IsFakeClock();

// Waits until `count` threads sleep under the fake clock with their end not
// yet reached (so a thread stepped by the test has come round to its next
// Sleep); false when that has not happened within `limitMs` real
// milliseconds.
bool WaitForFakeSleepers(int count, uint32_t limitMs = 10000);
// How many threads sleep under the fake clock now with their end not yet
// reached.
int FakeSleeperCount();
// Advances the fake clock by `ms` once the threads that slept under it at
// the last such advance (the sound feeder) have come round to their next
// sleep, so that what they do depends on the clock alone. `sleepers` keeps
// that count from call to call (0 at first); a thread that has not come
// round within `limitMs` real milliseconds is no longer waited for.
void AdvanceFakeClockSettled(uint32_t ms, uint32_t* sleepers, uint32_t limitMs = 1000);
// Functions called on the caller's thread after each change of the fake
// clock (SetFakeClock, AdvanceFakeClock), once the sleepers it ends are
// woken: the virtual sound device brings its voices up to the new time.
void AddFakeClockListener(void (*listener)());

}  // namespace platform

KEMRA_PLATFORM_API_END
