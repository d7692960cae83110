// auBeCompound, the authoring unit of the engine's BeCompound: a track that
// plays other behaviours one after another. Each key (mdCompoundKey) is a
// start time and a reference, owned by the key, to the behaviour played.
// The unit lays the keys end to end, places new keys where they do not
// overlap, and can flatten the compound into the top behaviour's own
// tracks. The undo commands reach its recomputing through the authoring
// units' operation table (auUnitOps.h), without knowing the unit.
#pragma once

#include "core/objects/spObjRefTable.h"
#include "frame/auBeKey.h"

struct auBeCompound;

// auBeCompound's operations after auBeKey's, in slot order. Names are
// auBehaviorNameSize bytes. The merge of one track's keys into another is
// CopyTrackKeys: a slot of its own beside auBehavior's CopyKeys (the key
// clip), which a declaration of the same name would take over.
struct auBeCompoundMethods : auBeKeyMethods {
  void (*RecomputeKeys)(auBeCompound* self);
  auBehavior* (*FindBehavior)(auBeCompound* self, spObjRef ref);
  REAL (*UINewKey)(auBeCompound* self, REAL time, auBehavior* behavior);
  REAL (*UINewKeyName)(auBeCompound* self, REAL time, const CHAR* name, BOOL memo);
  spObjRef (*CreateRef)(auBeCompound* self, const CHAR* name);
  INT32 (*ConstrainKeyTime)(auBeCompound* self, REAL time, REAL* keyTime);
  void (*Flatten)(auBeCompound* self, BOOL authoring);
  void (*CopyTrackKeys)(auBeCompound* self, BeKey* source, BeKey* destination, REAL start);
  void (*GetNamePair)(auBeCompound* self, REAL time, REAL* t1, CHAR* name1, REAL* t2, CHAR* name2);
};
constexpr INT32 methNumauBeCompoundOwn = 9;
static_assert(sizeof(auBeCompoundMethods) == sizeof(auBeKeyMethods) + methNumauBeCompoundOwn * 8);
// Names out are buffers a script's word cannot vouch for.
SP_NATIVE_SLOT(auBeCompoundMethods, GetNamePair);
SP_SLOT_LIST(auBeCompoundMethods, auBeKeyMethods, RecomputeKeys, FindBehavior, UINewKey, UINewKeyName,
             CreateRef, ConstrainKeyTime, Flatten, CopyTrackKeys, GetNamePair);

// The message Flatten shows, once, for a curve transform track.
constexpr const CHAR* auCompoundCurveMessage = "Cannot flatten curve tracks in %s";
// The message Flatten shows when the compounds it reaches play each other.
constexpr const CHAR* auCompoundCycleMessage = "Cannot flatten %s: its behaviours play each other";

struct auBeCompound : auBeKey {
  // The unit's table as auBeCompound's: its own when it holds
  // auBeCompound's slots, else auBeCompound's.
  const auBeCompoundMethods* CompoundOps() const;
  // auBeCompound's table: auBeKey's with the replacements below, then the
  // compound's own operations.
  static const auBeCompoundMethods* Methods();

  // Replaced operations.
  // Messages 32, 33 and 35 are ignored; the others go to auBeKey.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  static INT32 GetKeySize(auBeKey* self);
  // The copy's reference is made anew for dst's track; disposing releases
  // the key's reference.
  static void CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  static void DisposeKey(auBeKey* self, void* key);
  // Compound key times are not scaled with the time base.
  static void ScaleKeys(auBeKey* self, REAL factor);
  static REAL GetMaxAbsTime(auBeKey* self, BOOL withSound);
  // The time (a real), then the played behaviour's name (a string).
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
  static void UISetFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);

  // Operations in slot order.
  // Lays the keys end to end (the RecomputeKeys slot): each key starts
  // where the one before ends at the earliest and lasts its behaviour's time
  // base (0.01 when none is found, or when the behaviour is a compound
  // already being recomputed); the compound's time base becomes the end.
  static void LayKeys(auBeCompound* self);
  // The authoring unit of the behaviour the reference resolves to, or null.
  static auBehavior* FindBehavior(auBeCompound* self, spObjRef ref);
  // Adds a key playing the behaviour at the constrained time (one undo
  // step, selected); answers that absolute time.
  static REAL UINewKey(auBeCompound* self, REAL time, auBehavior* behavior);
  // Adds a key playing the transform track named name + this track's
  // geometry name (with memo as one undo step, else directly); answers the
  // constrained absolute time, or -1 (nothing added) for this track's own
  // root name.
  static REAL UINewKeyName(auBeCompound* self, REAL time, const CHAR* name, BOOL memo);
  // A reference from this track to a Behavior named name.
  static spObjRef CreateRef(auBeCompound* self, const CHAR* name);
  // Where a new key at time may go: the key index, its absolute time in
  // *keyTime.
  static INT32 ConstrainKeyTime(auBeCompound* self, REAL time, REAL* keyTime);
  // Copies the keys of the behaviours played into the top behaviour's own
  // tracks and removes the compound (with authoring: undoable).
  static void Flatten(auBeCompound* self, BOOL authoring);
  // Merges source's keys into destination from start (destination's
  // relative time), dropping those that land on a key already there.
  static void CopyTrackKeys(auBeCompound* self, BeKey* source, BeKey* destination, REAL start);
  // The keys around time (relative): the one before (t1, name1) and the
  // one after (t2, name2), names without this track's geometry name.
  static void GetNamePair(auBeCompound* self, REAL time, REAL* t1, CHAR* name1, REAL* t2, CHAR* name2);

  // Recomputes the keys after one was inserted or removed, as the undo
  // commands do: through the operation table (auUnitOps.h), whose entry
  // calls the unit's RecomputeKeys slot.
  static void RecomputeKeys(auBeCompound* self);

  // TRUE for a unit whose class is auBeCompound or derives from it.
  static BOOL IsCompoundUnit(const frObject* object);
};
static_assert(sizeof(auBeCompound) == 40);

// The descriptor ("auBeCompound" under "auBeKey", editing "BeCompound", 40
// bytes), built on first use; the class registry names it.
spClass* auBeCompoundClass();
