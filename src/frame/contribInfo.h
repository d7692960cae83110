// One sampled contribution point of a bone (16 bytes): a point in the
// bone's own space and the share of the bone there. Arrays of them are the
// link unit's and the Maq box unit's contribution arrays.
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"

struct contribInfo {
  fxVect3 point;
  REAL contrib;
};
static_assert(sizeof(contribInfo) == 16 && offsetof(contribInfo, contrib) == 12);
