// Named kernel objects that several processes share, in the shape the engine
// creates them. A named semaphore marks its name for the whole machine
// (for the user's processes): a lock file in a per-user folder (mode 0700)
// that the creating process holds with flock, so the kernel frees the name
// when the holder ends in any way, even when killed.
//
// Creating a name that already exists answers a handle with the last error
// ERROR_ALREADY_EXISTS, at once, without waiting: within this process the
// handle refers to the existing object; when another process holds the name
// the handle only reports that and marks nothing. The name is free again
// once every handle of its holder is closed.
//
// The counts are checked as given (0 ≤ initial ≤ maximum, maximum ≥ 1) and
// not used otherwise: nothing waits on these objects.
//
// A named mutex is a lock file of its own (".mutex") in the same folder,
// held with flock only while a thread of this process owns the mutex, plus
// an in-process owner record: one owning thread, recursive for it, exclusive
// between threads and between processes. Its first byte is the held marker:
// the owner writes 1 on taking it and 0 on its last release, so a waiter that
// finds 1 took it from a holder that died and gets WAIT_ABANDONED (the mutex
// is then its own; its release clears the marker). Waits poll the platform
// clock (platform/Clock.h): under the fake clock, which does not move while
// the waiter waits, a finite time-out passes at once after one try.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Handles.h"

// A named semaphore is held by the process that made it first, until its
// last handle closes: a name held by this process or another answers a
// handle with last error ERROR_ALREADY_EXISTS. Under the fake clock a name
// another process holds is first waited for on the real clock, for at most
// kHeldElsewhereWaitMs. 0 on failure (last error ERROR_INVALID_PARAMETER
// for counts or for a name too long for a lock file name,
// ERROR_ACCESS_DENIED when the lock folder or file is unusable). The
// security record is not used.
HANDLE CreateSemaphoreA(void* security, int32_t initialCount, int32_t maximumCount, const char* name);

constexpr uint32_t ERROR_NOT_OWNER = 288;

// A mutex, owned at once by the calling thread when initialOwner is set. A
// name this process already holds answers a handle to the same mutex with
// last error ERROR_ALREADY_EXISTS (initialOwner is then ignored). 0 on
// failure, as for CreateSemaphoreA. WaitForSingleObject (Threads.h) takes
// it, answering WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT.
HANDLE CreateMutexA(void* security, int32_t initialOwner, const char* name);
// Gives up one level of the calling thread's ownership; 0 (ERROR_NOT_OWNER)
// when the thread does not own it.
int32_t ReleaseMutex(HANDLE mutex);

namespace platform {

// The longest real-time wait for a name another process holds, under the
// fake clock (CreateSemaphoreA).
constexpr uint32_t kHeldElsewhereWaitMs = 5000;

// The wait of WaitForSingleObject on a mutex: false when the handle names
// no mutex, else true with the wait's result in *result.
bool WaitForMutexObject(HANDLE h, uint32_t ms, uint32_t* result);

// The folder of the lock files: $XDG_RUNTIME_DIR/kemra-locks when that
// variable names a folder, else /tmp/kemra-locks-<uid>. A folder given here
// (a Linux path; null restores the default) is used instead. The folder is
// made with mode 0700; one that is not a folder of this user, or that others
// may enter, is refused.
void SetLockFolder(const char* folder);

}  // namespace platform

KEMRA_PLATFORM_API_END
