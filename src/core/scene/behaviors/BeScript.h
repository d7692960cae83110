// The script track: keys whose values a script class declares, handed to
// that class's code over time. A script class derived from BeScript names
// its key record after itself with "Key" appended; the reference-offset
// list of that record (the extraInfo of its compiled code) tells which key
// words are string handles, references and pointers.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeScript;
struct spClassInfo;

// BeScript's three operations after BeKey's 57.
struct BeScriptMethods : BeKeyMethods {
  void (*SetRelTime)(BeScript* self, BeState* state);
  void (*GetGeomKey)(BeScript* self, Geometry* geom, void* key);
  void (*InterpKeys)(BeScript* self, Geometry* geom, INT32 index, REAL t, void* startKey, void* endKey);
};
constexpr INT32 methNumBeScript = 60;
static_assert(sizeof(BeScriptMethods) == methNumBeScript * 8);
SP_SLOT_LIST(BeScriptMethods, BeKeyMethods, SetRelTime, GetGeomKey, InterpKeys);

// The bounds of a script key record: its time word at least, 128 bytes at most.
constexpr UINT32 kBeScriptKeyMin = 4;
constexpr UINT32 kBeScriptKeyMax = 128;

// The script track (72 bytes).
struct BeScript : BeKey {
  UINT32 keySize;                 // bytes of a key; set up by the script class, never saved
  ptr32<spHandle> patchBeScript;  // reserved, always 0

  const BeScriptMethods* Ops() const { return static_cast<const BeScriptMethods*>(vtbl.get()); }

  // Replaced operations.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static BOOL Enum(spHandle* self, EnumArgs* args);
  static INT32 GetKeySize(BeKey* self);
  static void LoadKeys(BeKey* self, INT32 index, INT32 count);

  // Operations in slot order.
  // The key pair at state's relTime, merged with the compounds' keys, goes
  // to ApplyScriptKeyPair, which calls InterpKeys.
  static void SetRelTime(BeScript* self, BeState* state);
  static void GetGeomKey(BeScript* self, Geometry* geom, void* key);
  static void InterpKeys(BeScript* self, Geometry* geom, INT32 index, REAL t, void* startKey, void* endKey);

  // Non-virtual: script keys are kept as stored.
  static void SwapKeys(uArray* array, void* keys, INT32 count);

  // The key record's reference-offset list: the extraInfo of the compiled
  // code of the nearest class up from the track's own that has one, or null.
  static const spClassInfo* KeyLayout(const BeScript* self);
  // Whether the key array and the key record may be walked: the array's
  // element size is keySize, keySize lies in [4, 128], and every field the
  // list names lies inside a key. A track without keys is always sound.
  static bool KeysSound(const BeScript* self, const spClassInfo* layout);

  static const BeScriptMethods* Methods();
};
static_assert(sizeof(BeScript) == 72);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeScript, keySize) == 64 && offsetof(BeScript, patchBeScript) == 68);
#pragma GCC diagnostic pop

// The descriptor of BeScript ({2EF227C9-...}, 72 bytes, super BeKey).
spClass* BeScriptClass();
