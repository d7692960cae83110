// The compound track: starts other behaviours at its keys' times and merges
// their keys into a key search. Only its method table is declared here (its
// key search is BeKey's GetKeyPair slot); the class comes with its module.
#pragma once

#include "core/scene/Behavior.h"

struct BeCompound;

// BeCompound's two operations after BeKey's 57.
struct BeCompoundMethods : BeKeyMethods {
  Behavior* (*FindBehavior)(BeCompound* self, spObjRef ref);
  void (*GetChildPair)(BeCompound* self, Behavior* child, REAL time, REAL startTime, BeKeyPair* pair);
};
constexpr INT32 methNumBeCompound = 59;
static_assert(sizeof(BeCompoundMethods) == methNumBeCompound * 8);
SP_SLOT_LIST(BeCompoundMethods, BeKeyMethods, FindBehavior, GetChildPair);
