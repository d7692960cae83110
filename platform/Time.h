// The calendar clock: seconds since 1 January 1970 (UTC), as the C library's
// time function gives it on the engine's original platform.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

namespace platform {

// Unsigned, so the count stays right past 2038 (until 2106).
uint32_t SecondsSince1970();

}  // namespace platform

KEMRA_PLATFORM_API_END
