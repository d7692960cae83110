// The time service (service 10): the engine's pausable clock in seconds.
// Stops nest: the clock stands still while more Stops than Starts were made,
// and the time it stood still is left out of the engine time.
#pragma once

#include "core/kernel/spService.h"

struct spTime;
struct IShellTime;  // an outside time source; this configuration reads timeGetTime instead

// Operations after the 18 of spService, in slot order.
struct spTimeMethods : spServiceMethods {
  REAL (*GetTime)(spTime* self);
  void (*Start)(spTime* self);
  void (*Stop)(spTime* self);
  void (*Reset)(spTime* self);
  REAL (*GetRealTime)(spTime* self);
};
SP_SLOT_LIST(spTimeMethods, spServiceMethods, GetTime, Start, Stop, Reset, GetRealTime);
constexpr INT32 spTimeNumMethods = spServiceNumMethods + 5;
static_assert(sizeof(spTimeMethods) == spTimeNumMethods * 8);

struct spTime : spService {
  INT32 timeStopCount;          // stopped while above 0
  INT32 timeStopped;            // the millisecond reading at which the clock stopped
  INT32 timeShift;              // milliseconds: the total time the clock stood still
  INT32 timeBase;               // cleared, never read
  ptr32<IShellTime> shellTime;  // cleared by the factory, never read

  const spTimeMethods* Ops() const { return static_cast<const spTimeMethods*>(vtbl.get()); }

  // Seconds of engine time: the system time less the stopped spans.
  static REAL GetTime(spTime* self);
  static void Start(spTime* self);
  static void Stop(spTime* self);
  // Forgets every stop: engine time equals system time again.
  static void Reset(spTime* self);
  // Seconds of system time (timeGetTime).
  static REAL GetRealTime(spTime* self);

  static const spTimeMethods* Methods();
};
static_assert(sizeof(spTime) == 32);

// The factory of service 10: the service with one reference and a running clock.
INT32 CreateSpTime(spInstance* host, void** out);
