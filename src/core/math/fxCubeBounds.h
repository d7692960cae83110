// An axis-aligned box: minimum x, y, z then maximum x, y, z. The empty box
// has minimum 30000 and maximum -30000 on every axis.
#pragma once

#include <cstddef>

#include "generic/Types.h"

// Binding layout: 24 bytes, stored in engine data.
struct fxCubeBounds {
  REAL minx, miny, minz;
  REAL maxx, maxy, maxz;
};
static_assert(sizeof(fxCubeBounds) == 24 && alignof(fxCubeBounds) == 4);
static_assert(offsetof(fxCubeBounds, minx) == 0 && offsetof(fxCubeBounds, maxx) == 12);
