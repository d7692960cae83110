// The compound track: starts other behaviours at its keys' times and merges
// their keys into a key search, so that the tracks of a chain of behaviours
// take part in the state's class-wide passes. Each key names the behaviour
// that starts at its time through the pool's reference table.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeCompound;

// BeCompound's two operations after BeKey's 57.
struct BeCompoundMethods : BeKeyMethods {
  Behavior* (*FindBehavior)(BeCompound* self, spObjRef ref);
  void (*GetChildPair)(BeCompound* self, Behavior* child, REAL time, REAL startTime, BeKeyPair* pair);
};
constexpr INT32 methNumBeCompound = 59;
static_assert(sizeof(BeCompoundMethods) == methNumBeCompound * 8);
SP_SLOT_LIST(BeCompoundMethods, BeKeyMethods, FindBehavior, GetChildPair);

// The compound track (68 bytes); its keys are mdCompoundKey records.
struct BeCompound : BeKey {
  ptr32<spHandle> patchBeCompound;  // reserved, always 0

  const BeCompoundMethods* Ops() const { return static_cast<const BeCompoundMethods*>(vtbl.get()); }

  // Replaced operations.
  // Each key's reference is the track's own: a copy gets its own in the
  // copy's pool's table (naming the same behaviour there), enumeration of
  // references (mode 2) visits them, and the track's going releases those
  // it holds (a reference of another holder is left alone).
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static BOOL Enum(spHandle* self, EnumArgs* args);
  // Web and stream marking detach a compound that has a parent instead of
  // marking it: compounds never reach web content or streams.
  static void Mark(spHandle* self, MarkArgs* args);
  static INT32 GetKeySize(BeKey* self);  // 8
  // Times are absolute seconds from the compound's start: the pair ends
  // with the latest key at or before time and the earliest after it, taken
  // from the running child behaviour and the next one.
  static void GetKeyPair(BeKey* self, REAL time, BeKeyPair* pair);

  // Operations in slot order.
  // The behaviour the reference names (bound on first use), or null.
  static Behavior* FindBehavior(BeCompound* self, spObjRef ref);
  // Merges into pair the keys around time of the first track of pair's
  // class for pair's geometry in child's tree; child starts at startTime.
  static void GetChildPair(BeCompound* self, Behavior* child, REAL time, REAL startTime, BeKeyPair* pair);

  static const BeCompoundMethods* Methods();
};
static_assert(sizeof(BeCompound) == 68);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeCompound, patchBeCompound) == 64);
#pragma GCC diagnostic pop

// The descriptor of BeCompound ({2EF227A9-...}, 68 bytes, super BeKey).
spClass* BeCompoundClass();
