// Address space below 2 GiB for engine data. Engine structures keep 32-bit
// pointer fields, so everything they point at is placed in low regions
// reserved here: the heap region (memory-manager segments, the ordinary low
// heap, engine thread stacks) and the static region (class descriptors,
// method tables and other tables filled while classes register).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Highest address (exclusive) that low memory may use: AddressSanitizer's
// shadow memory begins at 0x7fff8000, and 32-bit fields must stay positive.
constexpr uintptr_t kLowLimit = 0x7FFF0000u;
constexpr size_t kPageSize = 4096;

// Page runs from the heap region, committed and zeroed; null when none is left.
void* LowPagesAlloc(size_t bytes);
// Gives a run back; bytes must be what was asked. False when p is no run of ours.
bool LowPagesFree(void* p, size_t bytes);
// Bytes currently handed out as page runs (page-rounded).
size_t LowPagesInUse();
// True when p lies inside a page run that is handed out.
bool LowPagesContain(const void* p);

// The ordinary low heap: like malloc, but below 2 GiB. Memory is zeroed.
void* LowAlloc(size_t bytes);
void LowFree(void* p);
void* LowRealloc(void* p, size_t bytes);
size_t LowAllocSize(const void* p);

// The static region: bump allocation, never freed, for records filled while
// classes register. Zeroed. Aborts when the region is exhausted.
void* StaticAlloc(size_t bytes, size_t align = 8);
// True when p lies in the static region.
bool StaticContains(const void* p);

// True when p lies below the low limit (any low region or mapping).
inline bool IsLow(const void* p) { return reinterpret_cast<uintptr_t>(p) < kLowLimit; }

template <class T, class... A>
T* LowNew(A&&... a) {
  void* p = LowAlloc(sizeof(T));
  return p ? new (p) T(static_cast<A&&>(a)...) : nullptr;
}
template <class T>
void LowDelete(T* p) {
  if (!p) return;
  p->~T();
  LowFree(p);
}

}  // namespace platform

#include <new>
