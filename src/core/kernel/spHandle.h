// The root of every engine object: a memory-manager block with the
// engine-object flag whose first word is its method table and whose header
// tag is its class descriptor. The 17 base operations are driven by the
// handle-offset entries of each class in the object's chain (for each class
// from the object's own up through its superclasses, that class's entries
// from the last to the first).
#pragma once

#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClass.h"
#include "generic/Words.h"

struct Pool;
struct spClass;
struct spElementPointer;
struct spHandle;
struct spInstance;
struct uArray;
struct Package;
struct fiFile;

enum spCopyOptions : UINT32 {
  spCOPYOWNED = 1,
  spCOPYCHILDREN = 2,
  spCOPYINSTANCE = 4,
  spCOPYTASK = 8,
  spCOPYMEMO = 16,
};

// The arguments of Copy (32 bytes).
struct CopyArgs {
  UINT32 options;         // spCopyOptions
  ptr32<Pool> toPool;     // target pool
  ptr32<uArray> hBinds;   // 8-byte pairs {source object, copy}
  ptr32<uArray> hFixups;  // 8-byte pairs {object, byte offset of a field}
  ptr32<void> hCopyPools;
  ptr32<void> pCopyPools;
  INT32 poolCount;
  INT32 level;
};
static_assert(sizeof(CopyArgs) == 32);

enum MarkTypeVals : INT32 { mtMarkAll = 0, mtMarkWeb = 1, mtMarkStream = 2 };

// The arguments of Mark (8 bytes).
struct MarkArgs {
  INT32 type;    // MarkTypeVals
  BOOL restart;  // set by an object that marked something an earlier object may need to see
};
static_assert(sizeof(MarkArgs) == 8);

typedef BOOL (*spEnumCallback)(spHandle* object, struct EnumArgs* args);

// Lets an EnumArgs that a script hands to Enum name fn, whose user words
// pass userCheck (null: fn does not follow them). A script cannot make a
// native callback, only hand back a record the engine lent it, so no other
// callback passes the argument gate. Once per callback; idempotent.
void spAllowEnumCallback(spEnumCallback fn, spRecordGate userCheck);

// The arguments of Enum.
struct EnumArgs {
  INT32 mode;               // 0 the object, 1 its object-pointer fields, 2 its spObjRef fields
  spEnumCallback callback;  // native: never stored in engine data
  ptr32<spClass> classFilter;
  ptr32<spHandle> object;  // the object being enumerated
  ptr32<void> field;       // address of the current field
  UINT32 user[4];          // words for the callback's own use
};

struct spHandleMethods {
  HRESULT (*QueryInterface)(spHandle* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(spHandle* self);
  UINT32 (*Release)(spHandle* self);
  void (*Init)(spHandle* self);
  void (*Dispose)(spHandle* self);
  spHandle* (*Copy)(spHandle* self, CopyArgs* args);
  BOOL (*Enum)(spHandle* self, EnumArgs* args);
  void (*Mark)(spHandle* self, MarkArgs* args);
  void (*PreSave)(spHandle* self);
  INT32 (*Save)(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  void (*Load)(spHandle* self, INT32 fixup, uArray* bindList);
  void (*Unload)(spHandle* self);
  void (*OnPreload)(spHandle* self, Package* package, BOOL success, void* parameters, fiFile* stream);
  spInstance* (*GetSpInstance)(spHandle* self);
  spHandle* (*CopyObject)(spHandle* self, Pool* target, UINT32 options);
  spHandle* (*ChangeClass)(spHandle* self, spClass* newClass);
  Package* (*GetPackage)(spHandle* self);
};
constexpr INT32 methNumspHandle = 17;
static_assert(sizeof(spHandleMethods) == methNumspHandle * 8);
SP_SLOT_LIST(spHandleMethods, spNoSlots, QueryInterface, AddRef, Release, Init, Dispose, Copy, Enum, Mark,
             PreSave, Save, Load, Unload, OnPreload, GetSpInstance, CopyObject, ChangeClass, GetPackage);

// A string handle: bits 0..19 the index in a string table, bits 20..31 the
// id of the pool whose table holds it; 0 in the index bits is the empty handle.
typedef UINT32 strHandle;
constexpr UINT32 strIndexMask = 0xFFFFFu;
constexpr INT32 strPoolShift = 20;

struct spHandle {
  ptr32<const spHandleMethods> vtbl;

  // Inline accessors: the class is the block header's tag. Only a block
  // with the engine-object flag has a class: any other block's tag is an
  // allocation tag, so such a block answers no class and is of no class.
  spClass* GetClass() const {
    const mmBlockHeader* h = BlockHeader(this);
    return (h->flags & mmfObject) ? FromLowWord<spClass>(h->tag) : nullptr;
  }
  BOOL IsClass(const spClass* cls) const { return cls && GetClass() == cls; }
  // Walks the superclass links without a call through the descriptor.
  BOOL IsAFast(const spClass* base) const {
    for (const spClass* c = GetClass(); c; c = c->superClass)
      if (c == base) return TRUE;
    return FALSE;
  }
  BOOL IsA(spClass* base) const {
    spClass* c = GetClass();
    return c ? c->vtbl->IsAEx(c, base) : FALSE;
  }

  // The base operations in slot order.
  static HRESULT QueryInterface(spHandle* self, const GUID* iid, void** out);
  static UINT32 AddRef(spHandle* self);
  static UINT32 Release(spHandle* self);
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static BOOL Enum(spHandle* self, EnumArgs* args);
  static void Mark(spHandle* self, MarkArgs* args);
  static void PreSave(spHandle* self);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static void Unload(spHandle* self);
  static void OnPreload(spHandle* self, Package* package, BOOL success, void* parameters, fiFile* stream);
  static spInstance* GetSpInstance(spHandle* self);
  static spHandle* CopyObject(spHandle* self, Pool* target, UINT32 options);
  static spHandle* ChangeClass(spHandle* self, spClass* newClass);
  static Package* GetPackage(spHandle* self);

  // The loading rule that every class's Load follows (spHandle::Load is it
  // for a class whose elements hold no pointers): after its pool is bound,
  // every word that the object's layout, or for an array the element type
  // (`elements`, null when no element holds a pointer), marks as a pointer
  // either names a block of the image that the saved chain reaches, or is 0.
  // Raises 12 and answers FALSE, before any word changes, when an array's
  // header does not describe its block (uArray::CheckLoadedHeader), when its
  // elements are not of the given size, or when the chain steps anywhere
  // but onto a pointer field that the class saves (never a temporary one)
  // or, beyond the instance, onto the pointer word of an element in use. A
  // class that saves no pointers (a string table) thus refuses any chain.
  // Then the chain's words become the blocks of the bind-list entries they
  // name (0 for a position beyond the list), every other pointer word is
  // cleared, the string handles get the pool's id and the loading flag is
  // cleared.
  static BOOL LoadFields(spHandle* self, INT32 fixup, uArray* bindList, const spElementPointer* elements);

  // The one table instance; a derived class copies it and replaces slots.
  static const spHandleMethods* Methods();
};
static_assert(sizeof(spHandle) == 4);

// Calls visit(entry, field) for each handle-offset entry of the object's
// chain: for each class from the object's own up through its superclasses,
// that class's entries from the last to the first. A FALSE from visit stops
// the walk and is answered.
template <class F>
BOOL spForEachHandleEntry(spHandle* self, F&& visit) {
  for (spClass* c = self->GetClass(); c; c = c->superClass) {
    const spHandleOffset* entries = c->handleOffsets;
    for (INT32 i = c->numHandleOffsets - 1; i >= 0; --i) {
      UINT32* field = reinterpret_cast<UINT32*>(BytesOf(self) + HandleOffsetWord(entries[i]) * 4u);
      if (!visit(entries[i], field)) return FALSE;
    }
  }
  return TRUE;
}

// The saved pointer chain of a pool image. A kept pointer field is saved as
// a chain word: the 0-based position of its target in the saving bind list
// (4-byte block addresses) in bits 16..31, and the distance in words to the
// next kept field of the object (0 for the last) in bits 0..15. Save visits
// the fields from the highest offset down, so the field chained before is
// the next one up; the lowest kept field's offset is the chain's fixup.

// Where the elements of a pointer-array class keep their object pointer:
// elements of elemSize bytes, the pointer at byte `at` of each. The saved
// chain of such a class runs over these words (SaveElementPointers), and
// spHandle::LoadFields lets it step onto nothing else beyond the instance.
struct spElementPointer {
  INT32 elemSize;
  UINT32 at;
};

// The position of a block address in a saving bind list (the first one
// when it stands there twice), or -1. The one lookup every saver uses: while
// SavePool runs, the save's index answers it (SaveBindIndex.h); any other
// list is searched.
INT32 BindListIndex(uArray* bindList, UINT32 word);

// The chain word of a kept field at byte offset `offset` whose target has
// bind position `index`; `fixup` is the offset of the field chained before
// (-1: none). Index and step have 16 bits each in the chain: a value beyond
// them would load as another block, so such an object is refused rather
// than saved wrong: raises 4 and answers FALSE.
BOOL ChainWord(INT32 index, INT32 offset, INT32 fixup, UINT32* word);

// Copies the text of a handle of the source pool into the target pool's
// string table (StrTable::CopyString) and answers the new handle; 0 when
// the target has no table. A table that moves while growing stays the
// target's root 0.
strHandle CopyStringToPool(strHandle h, Pool* source, Pool* target);

// The descriptor of spHandle ({2EF227A0-11AA-11D2-BA3A-0060081AEDA8},
// instance size 4, no superclass), built on first use.
spClass* spHandleClass();
