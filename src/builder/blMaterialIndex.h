// blMaterialIndex, a registered record of two words beside a material: which
// material and which of its maps. The class is registered so that records
// saved with it load; nothing in the builder makes one.
#pragma once

#include "core/kernel/spHandle.h"

struct blMaterialIndex : spHandle {
  UINT32 material;  // the material
  INT32 index;      // the map of it
};
static_assert(sizeof(blMaterialIndex) == 12);

// The descriptor ("blMaterialIndex" under "spHandle"), built on first use.
spClass* blMaterialIndexClass();
