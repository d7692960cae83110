// Small helpers over engine data seen as bytes and 4-byte words: a byte view
// of a block, padding a size to whole words, and little-endian words at any
// byte offset (image and file data is only byte-aligned).
#pragma once

#include <cstring>

#include "generic/Types.h"

inline UINT8* BytesOf(void* p) { return static_cast<UINT8*>(p); }

inline UINT32 Pad4(UINT32 n) { return (n + 3u) & ~3u; }

inline UINT32 WordAt(const UINT8* p, UINT32 offset) {
  UINT32 w;
  std::memcpy(&w, p + offset, 4);
  return w;
}

inline UINT16 HalfAt(const UINT8* p, UINT32 offset) {
  UINT16 h;
  std::memcpy(&h, p + offset, 2);
  return h;
}

inline void SetWordAt(UINT8* p, UINT32 offset, UINT32 w) { std::memcpy(p + offset, &w, 4); }
