// The monotonic millisecond clock. Tests install a fake clock that only
// moves when they advance it, so everything timed runs deterministically.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32 as the engine expects.
uint32_t timeGetTime();
uint32_t GetTickCount();

namespace platform {

// Makes the clock read `ms` and stand still until advanced.
void SetFakeClock(uint32_t ms);
void AdvanceFakeClock(uint32_t ms);
// Back to the real clock.
void ClearFakeClock();
bool IsFakeClock();

}  // namespace platform
