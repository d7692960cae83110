// Global memory in the shape the engine's low-level allocator calls it:
// fixed blocks (the handle is the address) and moveable blocks reached
// through a handle that is locked for an address. All of it lies below 2 GiB.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

typedef uint32_t HGLOBAL;  // 32 bits: fits an engine word

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_SHARE = 0x2000;  // kept as a flag; memory stays in this process

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
HGLOBAL GlobalReAlloc(HGLOBAL h, size_t bytes, uint32_t flags);
HGLOBAL GlobalFree(HGLOBAL h);  // 0 when freed, else the handle
void* GlobalLock(HGLOBAL h);
int32_t GlobalUnlock(HGLOBAL h);  // nonzero while still locked
size_t GlobalSize(HGLOBAL h);
uint32_t GlobalFlags(HGLOBAL h);  // GMEM_SHARE and GMEM_MOVEABLE as given

struct MEMORYSTATUS {
  uint32_t dwLength;
  uint32_t dwMemoryLoad;
  uint64_t dwTotalPhys;  // natural 64-bit width: never saved nor kept in a block
  uint64_t dwAvailPhys;
  uint64_t dwTotalPageFile;
  uint64_t dwAvailPageFile;
  uint64_t dwTotalVirtual;
  uint64_t dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

namespace platform {

// Global blocks allocated and not yet freed, fixed and moveable counted
// apart (the engine's heap takes fixed blocks; memory streams and the
// clipboard's data are moveable).
struct GlobalBlockCounts {
  int64_t fixed;
  int64_t moveable;
};
GlobalBlockCounts LiveGlobalBlocks();

}  // namespace platform

KEMRA_PLATFORM_API_END
