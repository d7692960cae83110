// ObjArray: an array of 4-byte object pointers that saves its pointers in
// the saved-pointer-chain format and enumerates them. Also the chain over
// the pointer words of an array's elements, which ModelArray and
// spObjRefTable share.
#pragma once

#include "core/objects/uArray.h"

struct ObjArray : uArray {
  // Replaced operations of spHandle. Load: the loading rule
  // (spHandle::LoadFields) with 4-byte elements that are all pointers.
  static BOOL Enum(spHandle* self, EnumArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // uArray's table with Enum, Save and Load replaced.
  static const uArrayMethods* Methods();
};
static_assert(sizeof(ObjArray) == 12);

// The descriptor of ObjArray (no identifier, 12 bytes, super uArray,
// variable size), a uArrayClass built on first use.
spClass* ObjArrayClassDesc();

// Saves the pointer word of each element (elements of the array's size, the
// word at `pointer.at`) as a saved pointer chain, visiting the elements from
// the last to the first: a pointer whose target is not in the bind list
// (4-byte block addresses) is saved as 0. Answers the fixup: the byte offset
// of the lowest kept word, or -1. spHandle::LoadFields loads it back.
INT32 SaveElementPointers(uArray* self, uArray* bindList, const spElementPointer& pointer);
