// The cue track: named cue points whose script text the authoring unit
// compiles into one function per cue. The engine class only finds and runs
// cues through operations that script classes replace.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeCue;
struct Bytecode;

// The text of cue i's compiled function, for the authoring unit: i for %d,
// the cue's source for %s.
constexpr const CHAR* kBeCueFunctionFormat = "void Cue%d(Geometry *geom, INT32 index, pVOID data) { %s};";

// BeCue's two operations after BeKey's 57.
struct BeCueMethods : BeKeyMethods {
  INT32 (*FindCue)(BeCue* self, STRING name);
  void (*EvalCue)(BeCue* self, Geometry* geom, INT32 cueIndex, void* data);
};
constexpr INT32 methNumBeCue = 59;
static_assert(sizeof(BeCueMethods) == methNumBeCue * 8);
SP_SLOT_LIST(BeCueMethods, BeKeyMethods, FindCue, EvalCue);

// The cue track (72 bytes).
struct BeCue : BeKey {
  ptr32<Bytecode> code;        // the compiled cue functions, or null
  ptr32<spHandle> patchBeCue;  // reserved, always 0

  const BeCueMethods* Ops() const { return static_cast<const BeCueMethods*>(vtbl.get()); }

  // Replaced operations.
  static INT32 GetKeySize(BeKey* self);
  // A key's source word is an address of this process: a save writes it as
  // 0 in the image's keys.
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  // A loaded key's source word is no text of this process: it is cleared,
  // for the authoring unit to supply the text again.
  static void LoadKeys(BeKey* self, INT32 index, INT32 count);

  // Operations in slot order.
  static INT32 FindCue(BeCue* self, STRING name);  // -1: script classes find cues
  static void EvalCue(BeCue* self, Geometry* geom, INT32 cueIndex, void* data);

  static const BeCueMethods* Methods();
};
static_assert(sizeof(BeCue) == 72);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeCue, code) == 64 && offsetof(BeCue, patchBeCue) == 68);
#pragma GCC diagnostic pop

// The descriptor of BeCue ({28B02D80-15A8-11D3-84E8-935D93B6F334}, 72 bytes, super BeKey).
spClass* BeCueClass();
