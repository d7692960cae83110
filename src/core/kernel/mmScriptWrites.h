// What scripts may store into the memory manager's blocks, as the side
// table of the platform (a bit per 4-byte word, platform/LowMemory.h) says:
// the heap opens the data of every block it carves and closes it again when
// the block is freed; the owners of records that native code trusts close
// them here. A script's store into a closed word is refused, except a store
// into a pointer field of an engine object that names what the field may
// name (ScriptPointerStoreAllowed), which the machine checks on its slow path.
#pragma once

#include <cstdint>

#include "core/kernel/mmHeap.h"

struct mmHeap;
struct spClass;
struct spInstance;

// Closes the whole data of a block to scripts: the memory manager's and the
// services' records, compiled code, class-information records. A block
// keeps this when it is resized or moved.
void mmSealBlock(void* data);
// Opens the whole data of a block to scripts (as the heap does for a block
// it carves), a small block's within one word of the side table inline.
void mmOpenBlockData(void* data);
// Makes a block an engine object (the flag) and closes its method word and
// every pointer field its class chain lays out; a block of a sealed class
// is sealed whole.
void mmMarkObject(void* data);
// Closes the method word and pointer fields of a block that already is an
// engine object (again after its class got its layout).
void mmCloseObjectWords(void* data);
// mmCloseObjectWords for many objects in turn (a loaded pool's): what a
// class closes (sealed whole, or its method word and the pointer fields of
// its chain) is gathered once per class. No class may change its layout or
// be registered as sealed while it lives.
class mmObjectWordCloser {
 public:
  mmObjectWordCloser();
  ~mmObjectWordCloser();
  mmObjectWordCloser(const mmObjectWordCloser&) = delete;
  mmObjectWordCloser& operator=(const mmObjectWordCloser&) = delete;
  void Close(void* data);

 private:
  struct ClassWords;
  const ClassWords& WordsOf(spClass* cls);
  struct Classes;
  Classes* classes_;
  const spClass* lastClass_ = nullptr;
  const ClassWords* last_ = nullptr;
};
// Objects of this class and of the classes derived from it are sealed
// whole (compiled script classes: their code was proved before it ran and
// must stay as proved; arrays whose elements are objects native code
// follows). mmIsSealedClass answers for cls and its superclasses.
void mmRegisterSealedClass(const spClass* cls);
bool mmIsSealedClass(const spClass* cls);
// Objects of this class and of the classes derived from it keep the words
// of `words` (bit i: data word i, below 64) closed besides the method word
// and the pointer fields: counts and sizes native code trusts (an array's
// element count and size). Registered once, before any such object lives.
void mmRegisterClosedWords(const spClass* cls, uint64_t words);
// After an engine object's block grew from holding only its first `from`
// bytes: the words from there to its end open, unless its class seals its
// objects whole (the heap gives the words a block gains the state of its
// old last word, which was a closed field).
void mmOpenObjectTail(void* data, UINT32 from);

// Marks a block as made for a script (mmfScript), the one kind a script may
// free or resize.
inline void mmMarkScriptBlock(void* data) {
  if (data) BlockHeader(data)->flags |= mmfScript;
}
// The engine takes a block made through a script's module over (a native
// owner keeping what it had a module make): no longer a script's to free.
inline void mmAdoptScriptBlock(void* data) {
  if (data) BlockHeader(data)->flags &= static_cast<UINT8>(~mmfScript);
}
// Whether a live block is one a script made and owns: marked, and no
// engine object.
inline bool mmIsScriptBlock(const mmBlockHeader* h) {
  return (h->flags & (mmfScript | mmfObject)) == mmfScript;
}

// Whether a script of host may store the word value at address although the
// word is closed: address is a pointer field (the pointer kind of a
// handle-offset entry) of a live engine object of the host's heap, not its
// method word nor a field of a sealed object, and value is 0 or the data
// address of a live block of that heap; where the pointer-class table
// declares the field's class, the block must be an engine object of that
// class (else a script could make native code call through a table it
// built in a block of its own).
bool ScriptPointerStoreAllowed(spInstance* host, UINT32 address, UINT32 value);
