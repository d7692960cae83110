// Filling a row of 4- or 8-byte pixels or cells with one value, sixteen
// bytes a store: the frame and the info buffer are cleared row by row
// before every frame, megabytes at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <class T>
inline void FillRow(T* row, size_t n, const T& value) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  size_t i = 0;
#if defined(__SSE2__)
  __m128i lanes;
  if constexpr (sizeof(T) == 4)
    lanes = _mm_set1_epi32(static_cast<int>(std::bit_cast<uint32_t>(value)));
  else
    lanes = _mm_set1_epi64x(static_cast<long long>(std::bit_cast<uint64_t>(value)));
  constexpr size_t kPerStore = 16 / sizeof(T);
  for (; i + kPerStore <= n; i += kPerStore) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), lanes);
#endif
  std::fill(row + i, row + n, value);
}
