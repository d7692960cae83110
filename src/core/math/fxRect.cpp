// Integer rectangle routines.
#include "core/math/fxRect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// One axis of RectInset: lo and hi moved inwards by d, or both onto their
// midpoint when 2 x d reaches across. Sums in 64 bits so that no coordinate
// pair overflows.
void fxRectInsetAxis(INT32& lo, INT32& hi, INT32 d) {
  const int64_t span = static_cast<int64_t>(hi) - lo;
  if (d >= 0 && 2 * static_cast<int64_t>(d) >= span) {
    lo = hi = static_cast<INT32>((static_cast<int64_t>(lo) + hi) / 2);
    return;
  }
  lo = static_cast<INT32>(std::clamp<int64_t>(static_cast<int64_t>(lo) + d, INT32_MIN, INT32_MAX));
  hi = static_cast<INT32>(std::clamp<int64_t>(static_cast<int64_t>(hi) - d, INT32_MIN, INT32_MAX));
}

// Within lo and hi, strictly, as PointInRect counts inside.
bool fxRectWithin(INT32 v, INT32 lo, INT32 hi) { return lo < v && v < hi; }

}  // namespace

BOOL RectIntersect(const INT32 a[4], const INT32 b[4], INT32 dst[4]) {
  const INT32 left = std::max(a[0], b[0]);
  const INT32 top = std::max(a[1], b[1]);
  const INT32 right = std::min(a[2], b[2]);
  const INT32 bottom = std::min(a[3], b[3]);
  dst[0] = left;
  dst[1] = top;
  dst[2] = right;
  dst[3] = bottom;
  return left < right && top < bottom;
}

void RectUnion(const INT32 a[4], const INT32 b[4], INT32 dst[4]) {
  const INT32 left = std::min(a[0], b[0]);
  const INT32 top = std::min(a[1], b[1]);
  const INT32 right = std::max(a[2], b[2]);
  const INT32 bottom = std::max(a[3], b[3]);
  dst[0] = left;
  dst[1] = top;
  dst[2] = right;
  dst[3] = bottom;
}

// Engine arithmetic: coordinates wrap at 32 bits.
void RectOffset(INT32 r[4], const INT32 point[2]) {
  for (INT32 i = 0; i < 4; ++i)
    r[i] = static_cast<INT32>(static_cast<UINT32>(r[i]) + static_cast<UINT32>(point[i & 1]));
}

void RectNormalize(const INT32 src[4], INT32 dst[4]) {
  const INT32 left = std::min(src[0], src[2]);
  const INT32 top = std::min(src[1], src[3]);
  const INT32 right = std::max(src[0], src[2]);
  const INT32 bottom = std::max(src[1], src[3]);
  dst[0] = left;
  dst[1] = top;
  dst[2] = right;
  dst[3] = bottom;
}

void RectInset(INT32 r[4], INT32 dx, INT32 dy) {
  fxRectInsetAxis(r[0], r[2], dx);
  fxRectInsetAxis(r[1], r[3], dy);
}

BOOL PointInRect(const INT32 point[2], const INT32 r[4]) {
  return fxRectWithin(point[0], r[0], r[2]) && fxRectWithin(point[1], r[1], r[3]);
}

BOOL PointInRectF(const REAL point[2], const INT32 r[4]) {
  if (std::isnan(point[0]) || std::isnan(point[1])) return FALSE;
  const INT32 p[2] = {fxRectTruncate(point[0]), fxRectTruncate(point[1])};
  return PointInRect(p, r);
}

BOOL RectCornersInRect(const INT32 corner1[2], const INT32 corner2[2], const INT32 r[4]) {
  return PointInRect(corner1, r) && PointInRect(corner2, r);
}

BOOL RectStopAtEdge(const INT32 r[4], const INT32 point[2], INT32 m[4]) {
  // Axis 0 moves along x at fixed top, axis 1 along y at fixed left; `moved`
  // is m's edge on the axis of the move (left or top).
  for (INT32 axis = 0; axis < 2; ++axis) {
    const INT32 other = 1 - axis;
    const bool moves = axis == 0 ? point[0] != m[0] && point[1] == m[1] : point[0] == m[0];
    if (!moves || !fxRectWithin(point[other], r[other], r[other + 2])) continue;
    const INT32 lo = r[axis], hi = r[axis + 2];
    INT32& moved = m[axis];
    if (fxRectWithin(point[axis], lo, hi)) return FALSE;
    if (point[axis] >= hi && moved < hi)
      moved = hi;
    else if (point[axis] <= lo && lo < moved)
      moved = lo;
    return TRUE;
  }
  return TRUE;
}
