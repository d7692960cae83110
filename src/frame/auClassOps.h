// What an authoring-unit descriptor (auClass) makes: a unit together with
// its engine object. The descriptor lies in the kernel, which knows no
// units; its two operations that make units live here, with the frame.
#pragma once

#include "core/kernel/auClass.h"
#include "frame/auObject.h"

struct Pool;

struct auClassOps {
  // A unit of the class with an engine object of modelClass (null: the
  // class's engine class) in pool (null: the parent's pool), linked both
  // ways; attached last under parent, or without one entered into the
  // pool's list of top-level objects; named (UniqueName) and initialised;
  // with a parent bound and told update 11. An error while the unit or its
  // engine object is made (4 when there is no engine class or pool, 1 when
  // memory runs out) releases both and is raised again; null then.
  static auObject* NewUnit(auClass* self, frObject* parent, Pool* pool, spClass* modelClass);
  // The same without naming, binding and update.
  static auObject* NewUnitPlain(auClass* self, frObject* parent, Pool* pool, spClass* modelClass);
};
