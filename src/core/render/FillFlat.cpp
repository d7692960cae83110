// The flat filler: one colour for the whole run, the colour pixel scaled by
// the run's light intensity, written where the set-up's depth test passed.
#include "core/render/rnSpan.h"

template <class Cell>
void FillFlat(INT32 len, INT32 step, UINT32, const SpanShared* shared, UINT32* pixel, Cell*, const MapLevel*,
              const SpanStart* start, const REAL*) {
  // The intensity is attribute n - 2; a vertex too short to carry one
  // draws the colour unscaled.
  const INT32 n = start->count;
  const INT32 level =
      n >= 2 && n - 2 < kMaxSpanAttributes ? SpanTruncate(start->values[n - 2] * 255.0f) : 255;
  const UINT32 c = start->color;
  // Bits 8 to 15 of the 32-bit product (it wraps as the processor's does).
  auto scale = [level](UINT32 channel) { return (channel * static_cast<UINT32>(level) >> 8) & 0xFFu; };
  const UINT32 value =
      (c & 0xFF000000u) | scale((c >> 16) & 0xFF) << 16 | scale((c >> 8) & 0xFF) << 8 | scale(c & 0xFF);
  const UINT8* mask = shared->passMask;
  for (INT32 i = 0; i < len; ++i, pixel += step)
    if (mask[i]) *pixel = value;
}

template void FillFlat<rnInfoCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*,
                                   const MapLevel*, const SpanStart*, const REAL*);
template void FillFlat<rnDepthCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnDepthCell*,
                                    const MapLevel*, const SpanStart*, const REAL*);
