// The time-warp track: bends the behaviour's relative time along a curve
// (ease in and out). Its keys are curve points; the warped time stays in
// [0, 0.99] until the real relative time reaches 1.0, from which the time
// passes unchanged.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeWarp;

// BeWarp's one operation after BeKey's 57: the warped time of time into
// *warp.
struct BeWarpMethods : BeKeyMethods {
  INT32 (*SetRelTime)(BeWarp* self, REAL time, REAL* warp);
};
constexpr INT32 methNumBeWarp = 58;
static_assert(sizeof(BeWarpMethods) == methNumBeWarp * 8);
SP_SLOT_LIST(BeWarpMethods, BeKeyMethods, SetRelTime);

// The time-warp track (68 bytes).
struct BeWarp : BeKey {
  ptr32<spHandle> patchBeWarp;  // reserved, always 0

  const BeWarpMethods* Ops() const { return static_cast<const BeWarpMethods*>(vtbl.get()); }

  // Replaced operations.
  // Init: BF_CURVE and BF_CURVE50 set.
  static void Init(spHandle* self);
  // Load: the key array checked as curve points; 12-byte points widened.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static INT32 GetKeySize(BeKey* self);  // 16

  // Operations in slot order.
  // The warped time of time into *warp; answers the index of the point that
  // starts the segment used (-1 before the first point or without points;
  // the last index from the last point on or from time 1.0 on).
  static INT32 SetRelTime(BeWarp* self, REAL time, REAL* warp);

  static const BeWarpMethods* Methods();
};
static_assert(sizeof(BeWarp) == 68);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeWarp, patchBeWarp) == 64);
#pragma GCC diagnostic pop

// The descriptor of BeWarp ({2EF227A5-...}, 68 bytes, super BeKey).
spClass* BeWarpClass();
