// A std::vector whose elements live in the low heap (platform::LowAlloc),
// for test buffers that engine records point at through 32-bit fields.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/LowMemory.h"

template <class T>
struct LowAllocator {
  typedef T value_type;
  LowAllocator() = default;
  template <class U>
  LowAllocator(const LowAllocator<U>&) {}
  T* allocate(std::size_t n) {
    void* p = platform::LowAlloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { platform::LowFree(p); }
  template <class U>
  bool operator==(const LowAllocator<U>&) const {
    return true;
  }
};

template <class T>
using LowVector = std::vector<T, LowAllocator<T>>;
