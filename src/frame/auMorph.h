// auMorph, the morph unit: a morph target of a mesh. Morph units hang under
// a mesh unit; the first holds the base shape, every other one the offsets
// of a target shape from it. A target's weight is the x component of the
// translation of the unit's relative matrix (y and z carry the same value),
// which the player blends by. Its table is auGeometry's with Init, Copy,
// Read and HandleMessage replaced, then its own operations.
#pragma once

#include "frame/auGeometry.h"

struct Morph;
struct auMorph;

// The morph unit's own operations after auGeometry's, in slot order.
struct auMorphMethods : auGeometryMethods {
  // Stores the mesh's current shape: absolute positions on the base morph,
  // offsets from the base's on any other; undoable.
  void (*UIUpdateMorph)(auMorph* self);
  // The view's weight keys '1' to '4' (message 50).
  void (*UIHandleMorphKey)(auMorph* self, INT32 key);
};
constexpr INT32 methNumauMorphOwn = 2;
static_assert(sizeof(auMorphMethods) == sizeof(auGeometryMethods) + methNumauMorphOwn * 8);
SP_SLOT_LIST(auMorphMethods, auGeometryMethods, UIUpdateMorph, UIHandleMorphKey);

// The message of a weight key; its data's first word is the key code.
constexpr INT32 auMsgMorphKey = 50;

struct auMorph : auGeometry {
  const auMorphMethods* MorphOps() const { return static_cast<const auMorphMethods*>(vtbl.get()); }
  static const auMorphMethods* Methods();

  // The edited engine Morph, or null.
  Morph* GetMdMorph() const;
  // The weight: the x component of the relative matrix's translation.
  REAL GetWeight();
};
static_assert(sizeof(auMorph) == 284);

// The descriptor ("auMorph" under "auGeometry", editing "Morph", 284
// bytes), built on first use; the class registry names it.
spClass* auMorphClass();
