// Building object trees in tests.
#pragma once

#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"

// A new object of the class in the pool, named, appended as the last child
// of parent when one is given.
template <class T>
T* NewNamedInTree(spClass* cls, Pool* pool, const char* name, Object* parent = nullptr) {
  auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
  o->Ops()->SetName(o, name);
  if (parent) {
    if (Object* first = parent->hChild)
      o->Ops()->Append(o, first->Ops()->Tail(first));
    else
      o->Ops()->Attach(o, parent);
  }
  return static_cast<T*>(o);
}
