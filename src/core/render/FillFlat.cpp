// The flat filler: one colour for the whole run, the colour pixel scaled by
// the run's light intensity, written where the set-up's depth test passed.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/render/rnSpan.h"

namespace {

#if defined(__SSE2__)
// A run of adjacent pixels (step 1 or -1), four at a time: each group of
// four takes the colour where its mask bytes are set and keeps its pixels
// elsewhere (written back unchanged). Answers the pixels done, a multiple
// of four; the caller does the rest one by one.
INT32 FillFlatAdjacent(INT32 len, INT32 step, UINT32 value, const UINT8* mask, UINT32* pixel) {
  // The run's pixels from the lowest address: pixel j is the run's pixel
  // j (step 1) or len - 1 - j (step -1).
  UINT32* const lowest = step > 0 ? pixel : pixel - (len - 1);
  const __m128i colour = _mm_set1_epi32(static_cast<int>(value));
  const __m128i zero = _mm_setzero_si128();
  INT32 j = 0;
  for (; j + 4 <= len; j += 4) {
    UINT32 bytes;  // the mask bytes of pixels j .. j + 3, lowest first
    if (step > 0) {
      std::memcpy(&bytes, mask + j, 4);
    } else {
      std::memcpy(&bytes, mask + (len - 4 - j), 4);
      bytes = __builtin_bswap32(bytes);
    }
    if (bytes == 0) continue;
    __m128i m = _mm_cvtsi32_si128(static_cast<int>(bytes));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);  // each mask byte in all four bytes of its pixel's lane
    const __m128i keep = _mm_cmpeq_epi32(m, zero);
    auto* at = reinterpret_cast<__m128i*>(lowest + j);
    const __m128i old = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, colour)));
  }
  return j;
}
#endif

}  // namespace

template <class Cell>
void FillFlat(INT32 len, INT32 step, UINT32, const SpanShared* shared, UINT32* pixel, Cell*, const MapLevel*,
              const SpanStart* start, const REAL*) {
  const UINT32 value = FlatSpanPixel(start);
  const UINT8* mask = shared->passMask;
  INT32 done = 0;
#if defined(__SSE2__)
  if (step == 1 || step == -1) {
    done = FillFlatAdjacent(len, step, value, mask, pixel);
    if (step < 0) {
      // The pixels left are the run's first ones, at the highest addresses.
      for (INT32 i = 0; i < len - done; ++i, pixel -= 1)
        if (mask[i]) *pixel = value;
      return;
    }
    pixel += done;
  }
#endif
  for (INT32 i = done; i < len; ++i, pixel += step)
    if (mask[i]) *pixel = value;
}

template void FillFlat<rnInfoCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*,
                                   const MapLevel*, const SpanStart*, const REAL*);
template void FillFlat<rnDepthCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnDepthCell*,
                                    const MapLevel*, const SpanStart*, const REAL*);
