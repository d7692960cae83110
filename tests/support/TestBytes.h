// Byte-vector helpers shared by the tests: patching a little-endian word into
// an image and making reproducible random content.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include "generic/Types.h"

inline void SetWord(std::vector<UINT8>& b, size_t at, UINT32 w) { std::memcpy(b.data() + at, &w, 4); }

inline std::vector<UINT8> RandomBytes(size_t n, UINT32 seed) {
  std::mt19937 rng(seed);
  std::vector<UINT8> v(n);
  for (UINT8& b : v) b = static_cast<UINT8>(rng());
  return v;
}
