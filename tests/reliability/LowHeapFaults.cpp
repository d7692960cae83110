// The ordinary low heap under the fault injector: reliability_tests is
// linked with --wrap for platform::LowAlloc, LowRealloc and LowFree, so
// every call the engine and the platform make to them from another object
// file comes here first (the names are the functions' mangled ones). The
// C library stream's close (CrtClose) is wrapped the same way: a close the
// injector fails still closes, and answers failure.
#include <cstddef>
#include <cstdint>

#include "support/FaultInjector.h"

extern "C" {
void* __real__ZN8platform8LowAllocEm(size_t bytes);
void* __real__ZN8platform10LowReallocEPvm(void* p, size_t bytes);
void __real__ZN8platform7LowFreeEPv(void* p);

void* __wrap__ZN8platform8LowAllocEm(size_t bytes) {
  if (FaultInjectorFailsLowHeap()) return nullptr;
  void* p = __real__ZN8platform8LowAllocEm(bytes);
  FaultInjectorLowHeapTaken(p);
  return p;
}
void* __wrap__ZN8platform10LowReallocEPvm(void* p, size_t bytes) {
  if (FaultInjectorFailsLowHeap()) return nullptr;
  void* moved = __real__ZN8platform10LowReallocEPvm(p, bytes);
  if (moved && moved != p) {
    FaultInjectorLowHeapGiven(p);
    FaultInjectorLowHeapTaken(moved);
  }
  return moved;
}
int32_t __real__Z8CrtClosej(uint32_t f);
int32_t __wrap__Z8CrtClosej(uint32_t f) {
  const bool fails = FaultInjectorFailsClose(f);
  const int32_t result = __real__Z8CrtClosej(f);
  return fails ? -1 : result;
}

void __wrap__ZN8platform7LowFreeEPv(void* p) {
  FaultInjectorLowHeapGiven(p);
  __real__ZN8platform7LowFreeEPv(p);
}
}
