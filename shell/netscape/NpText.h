// Texts the plug-in hands the core: copies in low memory (the core's blocks
// carry them as 32-bit words), freed with LocalFree.
#pragma once

#include <cstring>

#include "generic/Types.h"
#include "platform/win/LocalMemory.h"

// A zero-terminated copy of `length` bytes; null when memory runs out.
inline CHAR* NpLowCopy(const char* text, size_t length) {
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, length + 1));
  if (p && length) std::memcpy(p, text, length);
  return p;
}
inline CHAR* NpLowCopy(const char* text) { return text ? NpLowCopy(text, std::strlen(text)) : nullptr; }
// The field's text replaced by a copy of `text` (null: none).
inline void NpLowReplace(CHAR** field, const char* text) {
  CHAR* copy = NpLowCopy(text);
  LocalFree(*field);
  *field = copy;
}
