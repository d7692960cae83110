// Small text helpers shared by the type model's files.
#pragma once

#include <cstring>

#include "generic/Types.h"

// Copies text (null: "") into buf of len bytes, cut and terminated.
inline void CopyText(CHAR* buf, UINT32 len, const CHAR* text) {
  if (!buf || len == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n >= len) n = len - 1;
  if (n) std::memcpy(buf, text, n);
  buf[n] = 0;
}

// Byte-for-byte equality of a stored name (null: none) and a text.
inline bool TextEquals(const CHAR* name, const CHAR* text) {
  return name && text && std::strcmp(name, text) == 0;
}
