// Shared by the behaviour state's files and the geometry's attach: how the
// state reaches the track classes and their operations. The track classes
// come with their own modules; until then they are registered without
// them, sharing spHandle's table, so a track operation is called only when
// the track's table really carries its slot.
#pragma once

#include <cmath>

#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/scene/behaviors/BeState.h"

// The object's table when it carries at least `slots` slots, else null.
template <class M>
const M* BeTrackOps(const void* object, INT32 slots) {
  if (!object) return nullptr;
  const void* table = static_cast<const spHandle*>(object)->vtbl.get();
  UINT32 n = 0;
  if (!MethodTableSlots(table, &n) || n < static_cast<UINT32>(slots)) return nullptr;
  return static_cast<const M*>(table);
}

inline const BehaviorMethods* BehaviorOpsOf(const void* behave) {
  return BeTrackOps<BehaviorMethods>(behave, methNumBehavior);
}

// The class registered under the name in the host of the object's pool.
inline spClass* BeFindClass(spHandle* object, const CHAR* name) {
  spInstance* host = object ? spHandle::GetSpInstance(object) : nullptr;
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// The clock service's time (seconds) in the host of the object's pool; 0
// when the host has no clock.
inline REAL BeClockNow(spHandle* object) {
  spInstance* host = object ? spHandle::GetSpInstance(object) : nullptr;
  spTime* clock = host ? host->GetSpTime() : nullptr;
  return clock ? clock->Ops()->GetTime(clock) : 0.0f;
}

inline BOOL BeIsA(const void* object, spClass* cls) {
  return object && cls && static_cast<const spHandle*>(object)->IsA(cls);
}

// Whether a behaviour's duration gives finite times. Loaded content may
// hold any bit pattern: a behaviour with a zero, negative, infinite or NaN
// timeBase counts as ended instead of producing NaN or infinite times.
inline bool BeTimeBaseOk(const Behavior* behave) { return behave && behave->HasUsableTimeBase(); }

// The BeScript that follows s in its sibling list, skipping other tracks.
inline Behavior* BeNextScript(Behavior* s, spClass* scriptClass) {
  for (Object* o = s ? s->hNext.get() : nullptr; o; o = o->hNext)
    if (BeIsA(o, scriptClass)) return static_cast<Behavior*>(o);
  return nullptr;
}
