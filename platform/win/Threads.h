// Threads and events in the shape the engine's worker threads use them:
// _beginthread for a thread on a low stack, manual- and auto-reset events,
// WaitForSingleObject on an event or a thread, and thread priorities.
//
// A thread's handle, unlike the system's, stays valid after the thread ends
// until it is closed, so its starter can wait for the end and then close it
// (closing the handle of a running thread waits for it to end; a thread must
// not close its own). No exception leaves a thread: one that would is caught
// and the thread ends.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Handles.h"

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED = 0x80;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;

// An event; the security record must be null and the name too (named events
// are not needed). 0 on failure.
HANDLE CreateEventA(void* security, int32_t manualReset, int32_t initialState, const char* name);
int32_t SetEvent(HANDLE event);  // nonzero on success
int32_t ResetEvent(HANDLE event);

// Waits until the event is signalled (an auto-reset event is then reset) or
// the thread has ended, at most `ms` real milliseconds (INFINITE: no limit).
// WAIT_FAILED for a handle that names neither. A mutex (Sync.h) is waited
// on by its own rules.
uint32_t WaitForSingleObject(HANDLE object, uint32_t ms);

// Starts fn(arg) on a new thread whose stack lies below 2 GiB (stackSize
// bytes, or the platform's default when 0). The thread's handle, or
// uintptr_t(-1) when it could not be started.
uintptr_t _beginthread(void (*fn)(void*), uint32_t stackSize, void* arg);

// Records the priority (threads here all run at the same priority); nonzero
// for a thread handle.
int32_t SetThreadPriority(HANDLE thread, int32_t priority);
int32_t GetThreadPriority(HANDLE thread);

namespace platform {

// Threads started by _beginthread that have not ended yet.
int RunningBeginThreads();

}  // namespace platform

KEMRA_PLATFORM_API_END
