// Critical sections in the shape the engine uses them: a lock that the
// thread holding it may enter again (each Enter matched by a Leave), shared
// by the threads of one process.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

// Made by InitializeCriticalSection, ended by DeleteCriticalSection; the
// record itself belongs to the caller and must not move while it lives.
struct CRITICAL_SECTION {
  void* lock;  // the platform's lock object
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
// Waits until the calling thread holds the section; a thread that holds it
// already enters again at once.
void EnterCriticalSection(CRITICAL_SECTION* section);
// Nonzero when the calling thread now holds the section (never waits).
int32_t TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

KEMRA_PLATFORM_API_END
