// The flat filler: one colour for the whole run, the colour pixel scaled by
// the run's light intensity, written where the set-up's depth test passed.
#include "core/render/rnSpan.h"

template <class Cell>
void FillFlat(INT32 len, INT32 step, UINT32, const SpanShared* shared, UINT32* pixel, Cell*, const MapLevel*,
              const SpanStart* start, const REAL*) {
  const UINT32 value = FlatSpanPixel(start);
  const UINT8* mask = shared->passMask;
  for (INT32 i = 0; i < len; ++i, pixel += step)
    if (mask[i]) *pixel = value;
}

template void FillFlat<rnInfoCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*,
                                   const MapLevel*, const SpanStart*, const REAL*);
template void FillFlat<rnDepthCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnDepthCell*,
                                    const MapLevel*, const SpanStart*, const REAL*);
