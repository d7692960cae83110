// Local memory over the low heap, which hands out zeroed memory.
#include "platform/win/LocalMemory.h"

#include "platform/LowMemory.h"

HLOCAL LocalAlloc(uint32_t flags, size_t bytes) {
  if (flags & LMEM_MOVEABLE) return nullptr;
  return platform::LowAlloc(bytes);
}

HLOCAL LocalFree(HLOCAL h) {
  platform::LowFree(h);
  return nullptr;
}
