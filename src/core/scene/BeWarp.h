// The time-warp track: maps the behaviour's relative time through a curve.
// Only its method table is declared here; the class comes with its module.
#pragma once

#include "core/scene/Behavior.h"

struct BeWarp;

// BeWarp's one operation after BeKey's 57: the warped time of time into
// *warp.
struct BeWarpMethods : BeKeyMethods {
  INT32 (*SetRelTime)(BeWarp* self, REAL time, REAL* warp);
};
constexpr INT32 methNumBeWarp = 58;
static_assert(sizeof(BeWarpMethods) == methNumBeWarp * 8);
SP_SLOT_LIST(BeWarpMethods, BeKeyMethods, SetRelTime);
