// The find record of the picking requests (FIND_SUBPART_BY_BOUND and the
// other subpart requests of HFind and Find): what the model window hands
// every unit it asks, in this order.
#pragma once

#include <cstddef>

#include "core/math/fxMat4.h"
#include "generic/ptr32.h"

struct rnRender;

struct auFindRecord {
  fxMat4 viewMat;          // world to view
  ptr32<rnRender> render;  // projects and tells the view's shape
  INT32 rect[4];           // the pick rectangle: left, top, right, bottom
  REAL bestDepth;          // the best hit so far; a hit counts only when nearer, and lowers it
  ptr32<REAL> hitPos;      // an fxVect3 for the hit position, or null
};
static_assert(sizeof(auFindRecord) == 76 && offsetof(auFindRecord, rect) == 52 &&
              offsetof(auFindRecord, bestDepth) == 68);
