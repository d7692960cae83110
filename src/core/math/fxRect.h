// Integer screen rectangles: INT32[4] left, top, right, bottom in view
// pixels, empty unless left < right and top < bottom. Points are INT32[2]
// x, y. Used by the render devices, the render view and the window framework.
#pragma once

#include "generic/Types.h"

// REAL to INT32, truncated towards zero and saturated at the INT32 range
// (the plain conversion of an out-of-range float is undefined); a value that
// is not a number gives 0, so callers that must tell it apart test first.
inline INT32 fxRectTruncate(REAL v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<INT32>(v);
}

// dst = the overlap of a and b (dst may be a or b); TRUE when it is not empty.
BOOL RectIntersect(const INT32 a[4], const INT32 b[4], INT32 dst[4]);
// dst = the smallest rectangle holding a and b (dst may be a or b).
void RectUnion(const INT32 a[4], const INT32 b[4], INT32 dst[4]);
void RectOffset(INT32 r[4], const INT32 point[2]);
// dst with left <= right and top <= bottom (dst may be src).
void RectNormalize(const INT32 src[4], INT32 dst[4]);
// r shrunk by dx on the left and right and dy on top and bottom; an inset of
// dx >= 0 that reaches across the width puts left and right both on the
// midpoint, the same for dy.
void RectInset(INT32 r[4], INT32 dx, INT32 dy);
// TRUE when left < x < right and top < y < bottom.
BOOL PointInRect(const INT32 point[2], const INT32 r[4]);
// PointInRect of the point truncated towards zero (beyond the INT32 range the
// nearest INT32); a coordinate that is not a number is in no rectangle.
BOOL PointInRectF(const REAL point[2], const INT32 r[4]);
// TRUE when both corners lie inside r by PointInRect.
BOOL RectCornersInRect(const INT32 corner1[2], const INT32 corner2[2], const INT32 r[4]);
// The moving rectangle m, about to move to point, stopped at an edge of r:
// a move along x (same top) at r's height sets m's left to the edge of r it
// comes from; a move along y (same left) at r's width likewise sets m's top.
// FALSE when the point lies inside r's span on the axis of the move.
BOOL RectStopAtEdge(const INT32 r[4], const INT32 point[2], INT32 m[4]);
