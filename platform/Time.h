// The calendar clock: seconds since 1 January 1970 (UTC), as the C library's
// time function gives it on the engine's original platform.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

namespace platform {

// Unsigned, so the count stays right past 2038 (until 2106).
uint32_t SecondsSince1970();
// Makes SecondsSince1970 answer `seconds` until it is set again; tests that
// depend on the date use it. ClearFakeCalendar goes back to the real clock.
void SetFakeCalendar(uint32_t seconds);
void ClearFakeCalendar();

}  // namespace platform

KEMRA_PLATFORM_API_END
