// The descriptor of an authoring-unit class: a standard descriptor followed
// by the name of the engine class the unit edits and, once the class table
// has registered the class, that class's descriptor.
#pragma once

#include "core/kernel/spClass.h"

struct auClass : spClass {
  ptr32<const CHAR> engineClassName;  // empty: the unit edits no particular class
  ptr32<spClass> engineClass;         // resolved by name when registered; null for an empty name

  // Standard descriptor construction with the name, base name and size; the
  // engine class stays null until the class table resolves it.
  static void Construct(auClass* self, ptr32<const void>* variable, const CHAR* name, const CHAR* superName,
                        const CHAR* engineClassName, UINT32 instanceSize);
  // An authoring-unit descriptor in the static region with its own
  // method-table variable holding methods.
  static auClass* Create(const void* methods, const CHAR* name, const CHAR* superName,
                         const CHAR* engineClassName, UINT32 instanceSize);
};
static_assert(sizeof(auClass) == 68);

// The name of the base class of every authoring unit; a class that is or
// derives from the class of this name is an authoring-unit descriptor.
constexpr const CHAR* kAuObjectName = "auObject";
