// auBeCompound, the authoring unit of the engine's BeCompound: a track that
// plays other behaviours one after another. Its recomputing goes through
// the authoring units' operation table (auUnitOps.h), so the undo commands
// reach it without knowing the unit.
#pragma once

#include "frame/auBeKey.h"

struct auBeCompound : auBeKey {
  // Recomputes the compound track's keys after one was inserted or removed.
  static void RecomputeKeys(auBeCompound* self);
  static BOOL IsCompoundUnit(const frObject* object);
};
