// The cue track: named cue points whose script text the authoring unit
// compiles into one function per cue. The engine class finds and runs cues
// by name only through operations that script classes replace; a playing
// behaviour runs each cue's compiled function as its time passes the key.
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

// The cue pass of a state's per-frame advance: each cue track among the
// attached behaviour's children (unless disabled) runs, in key order, the
// compiled function of every key with a method whose time the state passed
// since its last pass, with the state's geometry, the key's index and null.
// A pass runs from after the time the last one reached up to the state's
// relTime; a new run (after an attach or a start from the beginning) and a
// time that went back (a loop starting over) begin before the key at the
// start. While the state does not play, the keys are passed over unrun.
void ApplyCueKeys(BeState* state);
// The state's cues start over: after an attach, a start from the beginning,
// and when the state goes.
void BeCueForgetState(const BeState* state);
