// Local memory in the shape the engine's small helpers call it: fixed
// blocks whose handle is their address. They come from the low heap, so
// engine data may point at them, and they are always zero-filled.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

typedef void* HLOCAL;

constexpr uint32_t LMEM_FIXED = 0x0000;
constexpr uint32_t LMEM_MOVEABLE = 0x0002;  // not offered: such a request answers null
constexpr uint32_t LMEM_ZEROINIT = 0x0040;
constexpr uint32_t LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Null when out of memory or when a moveable block is asked for.
HLOCAL LocalAlloc(uint32_t flags, size_t bytes);
// Null when freed (also for null), else the handle.
HLOCAL LocalFree(HLOCAL h);

KEMRA_PLATFORM_API_END
