// Probed reads of engine memory: one platform test per page a read touches.
#include "rarir/EngineMemory.h"

#include <cstdint>
#include <cstring>

#include "platform/LowMemory.h"

// Reads memory by numeric address without trusting it: the typed readers go through
// ReadEngineBytes, which asks EngineRangeReadable first and fills the result with zeros on
// refusal, so they need no error path.
UINT32 EngineAddress(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a <= UINT32_MAX ? static_cast<UINT32>(a) : 0u;
}

bool EngineRangeReadable(UINT32 address, UINT32 bytes) {
  if (bytes == 0) return true;
  // Subtracting bytes - 1 tests the last byte, not the one past it: four bytes at 0xFFFFFFFC pass,
  // four at 0xFFFFFFFD would wrap and fail.
  if (address == 0 || address > UINT32_MAX - (bytes - 1)) return false;
  // The platform's test covers one page at most; a longer range is tested
  // page by page.
  UINT32 at = address;
  UINT32 left = bytes;
  while (left) {
    // With 4096-byte pages, four bytes at 0x1FFE split into two and two.
    const UINT32 inPage = static_cast<UINT32>(platform::kPageSize - at % platform::kPageSize);
    const UINT32 n = left < inPage ? left : inPage;
    if (!platform::LowRangeReadable(at, n)) return false;
    // A range ending at 0xFFFFFFFF wraps this to 0, but left reaches 0 in the same step.
    at += n;
    left -= n;
  }
  return true;
}

bool ReadEngineBytes(UINT32 address, void* out, UINT32 bytes) {
  if (!EngineRangeReadable(address, bytes)) {
    std::memset(out, 0, bytes);
    return false;
  }
  std::memcpy(out, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), bytes);
  return true;
}

UINT32 ReadEngineWord(UINT32 address) {
  UINT32 v;
  ReadEngineBytes(address, &v, sizeof(v));
  return v;
}

INT32 ReadEngineInt8(UINT32 address) {
  INT8 v;
  ReadEngineBytes(address, &v, sizeof(v));
  return v;
}

UINT32 ReadEngineUInt8(UINT32 address) {
  UINT8 v;
  ReadEngineBytes(address, &v, sizeof(v));
  return v;
}

INT32 ReadEngineInt16(UINT32 address) {
  INT16 v;
  ReadEngineBytes(address, &v, sizeof(v));
  return v;
}

UINT32 ReadEngineUInt16(UINT32 address) {
  UINT16 v;
  ReadEngineBytes(address, &v, sizeof(v));
  return v;
}

void ReadEngineText(UINT32 address, CHAR* buffer, UINT32 size) {
  UINT32 n = 0;
  // n + 1 < size reserves the terminator's place, and the second test stops before address + n
  // wraps.
  while (n + 1 < size && address <= UINT32_MAX - n && EngineRangeReadable(address + n, 1)) {
    const CHAR c = *reinterpret_cast<const CHAR*>(static_cast<uintptr_t>(address + n));
    if (!c) break;
    buffer[n++] = c;
  }
  buffer[n] = 0;
}
