// Thread-local storage slots in the shape the core libraries use them, and
// the thread attach and detach notices a loaded library receives: a library
// adds its notice when it is loaded and removes it when it goes, and every
// engine thread (platform::LowThread) calls the notices as it starts and
// before it ends, on that thread.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;

// A new slot index whose value is null on every thread; TLS_OUT_OF_INDEXES
// when every slot is taken.
uint32_t TlsAlloc();
// Frees the index; nonzero on success.
int32_t TlsFree(uint32_t index);
// The calling thread's value of the slot (null for an index not allocated).
void* TlsGetValue(uint32_t index);
// Nonzero on success.
int32_t TlsSetValue(uint32_t index, void* value);

namespace platform {

enum ThreadNotice : int32_t { kThreadAttach = 2, kThreadDetach = 3 };
typedef void (*ThreadNoticeFn)(ThreadNotice notice);

// Adds (or removes) a notice; the same function is added once.
void AddThreadNotice(ThreadNoticeFn fn);
void RemoveThreadNotice(ThreadNoticeFn fn);
// Calls every notice on the calling thread (LowThread does this).
void NotifyThread(ThreadNotice notice);

}  // namespace platform

KEMRA_PLATFORM_API_END
