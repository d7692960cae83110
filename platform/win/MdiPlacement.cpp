// The placing rules of tiled and cascaded MDI children (Mdi.h states them).
#include <algorithm>
#include <cmath>

#include "platform/win/Mdi.h"

namespace platform {

// Cuts the area into columns or rows, then cuts each of those into windows. MdiArrange pairs the
// rectangles with its windows by index, so each positive count must give exactly that many.
std::vector<RECT> MdiTileRects(int32_t count, RECT area, uint32_t flags) {
  std::vector<RECT> rects;
  if (count <= 0) return rects;
  const bool rowsFirst = (flags & MDITILE_HORIZONTAL) != 0;
  int32_t lines = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  while (lines * lines < count) ++lines;  // guards the square root's rounding
  while (lines > 1 && (lines - 1) * (lines - 1) >= count) --lines;
  const int32_t base = count / lines;
  // Five windows make three lines with base 1 and longer 2, so the lines hold 1, 2 and 2.
  const int32_t longer = count % lines;  // the last ones hold one more
  // Held in 64 bits so the products with i and j below cannot overflow.
  const int64_t width = area.right - area.left;
  const int64_t height = area.bottom - area.top;
  // Along the lines (columns: width) and across them (along the height).
  const int64_t across = rowsFirst ? height : width;
  const int64_t along = rowsFirst ? width : height;
  for (int32_t i = 0; i < lines; ++i) {
    const int32_t k = base + (i >= lines - longer ? 1 : 0);
    // Neighbours compute their shared edge alike, so rounding leaves no gap: 100 pixels in three
    // lines split at 33 and 66.
    const int32_t from = static_cast<int32_t>(across * i / lines);
    const int32_t to = static_cast<int32_t>(across * (i + 1) / lines);
    for (int32_t j = 0; j < k; ++j) {
      const int32_t start = static_cast<int32_t>(along * j / k);
      const int32_t end = static_cast<int32_t>(along * (j + 1) / k);
      RECT r;
      if (rowsFirst) {
        r = {area.left + start, area.top + from, area.left + end, area.top + to};
      } else {
        r = {area.left + from, area.top + start, area.left + to, area.top + end};
      }
      rects.push_back(r);
    }
  }
  return rects;
}

// MdiCreateChild reads element 0 unchecked, which holds because its count is at least one.
std::vector<RECT> MdiCascadeRects(int32_t count, RECT area, int32_t step) {
  std::vector<RECT> rects;
  if (count <= 0) return rects;
  // Keeps the divisor below above zero.
  step = std::max(step, 1);
  const int32_t width = std::max(area.right - area.left, 0);
  const int32_t height = std::max(area.bottom - area.top, 0);
  const int32_t places = 1 + std::min(width, height) / (2 * step);
  const int32_t used = std::min(count, places);
  const int32_t w = std::max(width - (used - 1) * step, 0);
  const int32_t h = std::max(height - (used - 1) * step, 0);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t fromBack = count - 1 - i;  // the first window is the top one
    // With 400 by 300 and step 20 there are 8 places; of ten windows, the top one has fromBack 9
    // and lands at offset 20.
    const int32_t offset = (fromBack % places) * step;
    rects.push_back({area.left + offset, area.top + offset, area.left + offset + w, area.top + offset + h});
  }
  return rects;
}

}  // namespace platform
