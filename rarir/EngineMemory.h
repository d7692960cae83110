// The debugger's reads of engine memory. Addresses come from a stopped
// script's frame and objects, which content made, so every read first asks
// the platform whether the range lies in committed low memory; a range that
// does not reads as zeros and never faults. Nothing here writes.
#pragma once

#include "generic/Types.h"

// An engine address as a 32-bit word: 0 for null and for a pointer above
// the 32-bit range (no engine memory lies there).
UINT32 EngineAddress(const void* p);

// Copies `bytes` bytes at the address into `out` and answers true when all
// of them are readable; otherwise fills `out` with zeros and answers false.
bool ReadEngineBytes(UINT32 address, void* out, UINT32 bytes);
// Whether every byte of the range is readable.
bool EngineRangeReadable(UINT32 address, UINT32 bytes);

// One word or smaller value at the address; 0 when unreadable.
UINT32 ReadEngineWord(UINT32 address);
INT32 ReadEngineInt8(UINT32 address);
UINT32 ReadEngineUInt8(UINT32 address);
INT32 ReadEngineInt16(UINT32 address);
UINT32 ReadEngineUInt16(UINT32 address);

// Copies a zero-terminated text of at most size - 1 characters from the
// address into the buffer (size at least 1), stopping at the first byte
// that is unreadable; the buffer is always terminated.
void ReadEngineText(UINT32 address, CHAR* buffer, UINT32 size);
