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
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Handles.h"

// 0 on failure (last error ERROR_INVALID_PARAMETER for counts or for a name
// too long for a lock file name, ERROR_ACCESS_DENIED when the lock folder
// or file is unusable). The security record is not used.
HANDLE CreateSemaphoreA(void* security, int32_t initialCount, int32_t maximumCount, const char* name);

namespace platform {

// The folder of the lock files: $XDG_RUNTIME_DIR/kemra-locks when that
// variable names a folder, else /tmp/kemra-locks-<uid>. A folder given here
// (a Linux path; null restores the default) is used instead. The folder is
// made with mode 0700; one that is not a folder of this user, or that others
// may enter, is refused.
void SetLockFolder(const char* folder);

}  // namespace platform

KEMRA_PLATFORM_API_END
