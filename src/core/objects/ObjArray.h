// ObjArray: an array of 4-byte object pointers that saves its pointers in
// the saved-pointer-chain format and enumerates them. Also the chain over an
// array's elements that ModelArray shares.
#pragma once

#include "core/objects/uArray.h"

struct ObjArray : uArray {
  // Replaced operations of spHandle. Load: the header checked as every
  // array's (uArray::CheckLoadedHeader) with 4-byte elements, then the
  // elements as LoadElementPointers binds them (error 12 otherwise).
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

// Saves the pointer in the first word of each element as a saved pointer
// chain, visiting the elements from the last to the first: a pointer whose
// target is not in the bind list (4-byte block addresses) is saved as 0.
// Answers the fixup: the byte offset of the lowest kept word, or -1.
INT32 SaveElementPointers(uArray* self, uArray* bindList);

// Loads what SaveElementPointers saved, for an array whose header has been
// checked (uArray::CheckLoadedHeader): the chain from `fixup` may step only
// through the first words of the elements in use (error 12, FALSE
// otherwise, before any word changes); each word on it becomes the block of
// the bind-list entry it names (null beyond the list), and every element's
// first word that the chain does not reach becomes 0, so that no element
// keeps a word of the file as an address.
BOOL LoadElementPointers(uArray* self, INT32 fixup, uArray* bindList);
