// Script: the scene-side object of one compiled script source. It owns the
// chain of Bytecode objects compiled from that source (hFirst, linked
// through each one's nextCode), so the compiled classes travel in the
// package's object list, are saved and loaded with it, and go away with it.
#pragma once

#include "core/objects/Object.h"

struct Bytecode;
struct Script;

// Object's 44 operations, then Script's own two.
struct ScriptMethods : ObjectMethods {
  BOOL (*Bind)(Script* self);
  void (*Unbind)(Script* self);
};
static_assert(sizeof(ScriptMethods) == (methNumObject + 2) * 8);
SP_SLOT_LIST(ScriptMethods, ObjectMethods, Bind, Unbind);

// 44 bytes: Object's fields, then the chain.
struct Script : Object {
  ptr32<Bytecode> hFirst;  // first Bytecode of the chain; not a counted reference of the generic walk

  const ScriptMethods* Ops() const { return static_cast<const ScriptMethods*>(vtbl.get()); }

  // Replaced operations of spHandle.
  static void Init(spHandle* self);  // nothing
  // Takes the chain from hFirst, clears hFirst, then releases every
  // Bytecode of the chain in order, reading its nextCode first; each one's
  // Dispose removes its class from the class table.
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);  // null: a Script is never copied
  // Web and stream marks leave out a Script whose authoring unit's builder
  // item exists and is not used; every other mark is Object's.
  static void Mark(spHandle* self, MarkArgs* args);

  // Hooks of the interface without effect at run time.
  static BOOL Bind(Script* self);  // FALSE
  static void Unbind(Script* self);

  // Makes chain (a compile's result, null for none) the object's chain.
  // A chain it held before must have been released (Dispose).
  static void SetChain(Script* self, Bytecode* chain);

  static const ScriptMethods* Methods();
};
static_assert(sizeof(Script) == 44);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Script, hFirst) == 40);
#pragma GCC diagnostic pop

// The descriptor ("Script" under "Object", {2EF227C0-11AA-11D2-BA3A-0060081AEDA8}),
// built on first use; the class registry names it.
spClass* ScriptClass();
