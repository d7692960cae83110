// Kernel object handles in the shape the engine holds them: a 32-bit word
// (never 0, a multiple of 4) naming an object in the platform's table, so
// engine data can keep it. CloseHandle ends any kind of object. A closed
// handle never names anything again, even when its slot of the table is
// reused: calls given it fail as for a handle that never existed.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <memory>

typedef uint32_t HANDLE;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

// Nonzero when the handle named an object and is closed.
int32_t CloseHandle(HANDLE h);

namespace platform {

// What a handle names; each kind (file, ...) derives from it. The object
// lives until the handle is closed and no call is using it any more.
struct KernelObject {
  virtual ~KernelObject() = default;
};

// Enters an object into the table; 0 when the table is full.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or null for an unknown handle.
std::shared_ptr<KernelObject> FindHandle(HANDLE h);

// The object when it is of kind T, else null.
template <class T>
std::shared_ptr<T> FindHandleOf(HANDLE h) {
  return std::dynamic_pointer_cast<T>(FindHandle(h));
}

}  // namespace platform

KEMRA_PLATFORM_API_END
