// What a desktop program's start calls of the system beside its windows:
// the component library's per-thread initialisation (CoInitialize, a
// counter here: nothing the tools call needs an apartment) and the process
// error mode (kept as given; there are no system message boxes to spare).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Com.h"

// S_OK on the thread's first call, S_FALSE on a later one; each call counts.
HRESULT CoInitialize(void* reserved);
// Uncounts one CoInitialize of the thread (nothing when the count is 0).
void CoUninitialize();

constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001;
constexpr uint32_t SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;
// Sets the process's error mode and answers the previous one.
uint32_t SetErrorMode(uint32_t mode);

namespace platform {

// The calling thread's CoInitialize count.
int32_t ComInitCount();
// The process's error mode.
uint32_t ProcessErrorMode();

}  // namespace platform

KEMRA_PLATFORM_API_END
