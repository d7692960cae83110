// Makes an engine object of a class in a pool and names it, for the scenes
// the render tests build by hand.
#pragma once

#include "core/kernel/spClassTable.h"

struct Pool;

template <class T>
T* NewNamed(spClass* cls, Pool* pool, const CHAR* name) {
  auto* o = static_cast<T*>(cls->vtbl->New(cls, pool));
  o->Ops()->SetName(o, name);
  return o;
}
