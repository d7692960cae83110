// Where a pixel lies against a convex screen quadrilateral, for the render
// tests that compare a frame with projected corners worked out elsewhere.
#pragma once

#include <cmath>

#include "generic/Types.h"

// The signed distance in pixels of (x, y) from the quad's nearest edge:
// positive inside, negative outside; q's corners run either way round.
inline REAL QuadEdgeDistance(const REAL (*q)[2], REAL x, REAL y) {
  REAL area = 0;
  for (INT32 i = 0; i < 4; ++i) area += q[i][0] * q[(i + 1) % 4][1] - q[(i + 1) % 4][0] * q[i][1];
  const REAL sign = area > 0 ? 1.0f : -1.0f;
  REAL nearest = 1e30f;
  for (INT32 i = 0; i < 4; ++i) {
    const REAL* a = q[i];
    const REAL* b = q[(i + 1) % 4];
    const REAL ex = b[0] - a[0], ey = b[1] - a[1];
    const REAL len = std::sqrt(ex * ex + ey * ey);
    if (len <= 0) continue;
    nearest = std::fmin(nearest, sign * (ex * (y - a[1]) - ey * (x - a[0])) / len);
  }
  return nearest;
}

// Whether the point (x, y) lies inside the quad at least margin pixels from
// each edge.
inline bool InsideBy(const REAL (*q)[2], REAL x, REAL y, REAL margin) {
  return QuadEdgeDistance(q, x, y) >= margin;
}
