// LwfLanes: the lifting steps' roundings on eight 16-bit samples at once
// (SSE2, the x86-64 baseline). The scalar steps sum two samples in 32 bits,
// round, shift and store the result as 16 bits; these give the same bits
// without widening: the sums are taken apart so that no lane overflows.
#pragma once

#include <emmintrin.h>

#include "generic/Types.h"

// (a + b + 1) >> 1 of signed 16-bit lanes: the unsigned rounding average of
// the lanes moved by 0x8000 (adding 65536 to the sum leaves the halving exact).
inline __m128i LwfLanesHalf(__m128i a, __m128i b) {
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  return _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
}

// (a + b + 2) >> 2 of signed 16-bit lanes: r = (a + b) >> 1 taken as
// (a >> 1) + (b >> 1) + (a & b & 1), which fits 16 bits, then
// (r + 1) >> 1 = (r >> 1) + (r & 1).
inline __m128i LwfLanesQuarter(__m128i a, __m128i b) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i r = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(a, 1), _mm_srai_epi16(b, 1)),
                                  _mm_and_si128(_mm_and_si128(a, b), one));
  return _mm_add_epi16(_mm_srai_epi16(r, 1), _mm_and_si128(r, one));
}

inline __m128i LwfLanesLoad(const INT16* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void LwfLanesStore(INT16* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// A pixel of four samples in the low four lanes.
inline __m128i LwfLanesLoad4(const INT16* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void LwfLanesStore4(INT16* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
