// What a queue served by a worker thread needs from the kernel, in the shape
// the engine uses it: manual-reset events, a mutex and a worker thread with a
// low stack, each named by a 32-bit handle (CloseHandle ends the object).
// A manual-reset event stays signalled until it is reset; every waiter sees it.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/win/Handles.h"

namespace platform {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A manual-reset event, signalled or not; 0 when the handle table is full.
HANDLE CreateManualEvent(bool signalled);
// False for a handle that names no event.
bool SignalEvent(HANDLE event);
bool ResetManualEvent(HANDLE event);
// Waits until the event is signalled or timeoutMs have passed (kWaitForever:
// no limit; 0: only looks); answers whether it is signalled.
bool WaitForEvent(HANDLE event, uint32_t timeoutMs = kWaitForever);

// A mutex that one thread holds at a time (not re-entrant); 0 on failure.
HANDLE CreateQueueMutex();
bool EnterQueueMutex(HANDLE mutex);
bool LeaveQueueMutex(HANDLE mutex);

// Starts fn on a new thread whose stack lies below 2 GiB; 0 when the thread
// could not be made. JoinWorkerThread waits until fn has returned.
HANDLE StartWorkerThread(std::function<void()> fn, size_t stackSize);
bool JoinWorkerThread(HANDLE thread);

}  // namespace platform

KEMRA_PLATFORM_API_END
