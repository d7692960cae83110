// The object reference table spObjRefTable: a pool's root 1, a uArray of
// 28-byte ObjRefRec entries through which the pool's objects name objects
// of other pools (other packages, streams, files) by name, class and URL.
// A reference (spObjRef) is an entry's index; it binds to its target on
// first use: in the own pool, then among the loaded packages of the same
// document, then by loading packages. Entry 0 exists and is never used.
#pragma once

#include "core/objects/uArray.h"

struct Pool;
struct spClass;
struct trStruct;
struct spObjRefTable;

// An index into a pool's reference table; 0 is the null reference.
using spObjRef = INT32;

// Flags of an entry. Only the bits of orfSaveMask are saved.
enum ObjRefFlags : UINT32 {
  orfLoadImmediate = 1,
  orfPageRelative = 2,
  orfUseContext = 4,    // the name is combined with the name of a context object
  orfContextFirst = 8,  // the context's name comes first
  orfSaveMask = 0xFFFF,
  orfDead = 0x10000000,
  orfSamePackage = 0x20000000,  // bound in the owner's own pool
  orfLoaded = 0x40000000,       // the binding loaded the target's package
  orfLoadFailed = 0x80000000,
};

// One entry (28 bytes, saved inside the pool image). Every text handle
// names the string table of the table's own pool.
struct ObjRefRec {
  UINT32 itsFlags;            // ObjRefFlags
  ptr32<spHandle> itsOwner;   // the object that holds the reference
  ptr32<spHandle> itsHandle;  // the bound target, null while unbound
  strHandle itsClass;         // name of the target's class (0: any class)
  strHandle itsName;          // name of the target; 0 marks a free entry
  strHandle itsURL;           // URL of the target's package (0 when none)
  ptr32<void> preloadPkg;     // a package load started for the target (cleared on saving)
};
static_assert(sizeof(ObjRefRec) == 28);
static_assert(offsetof(ObjRefRec, itsOwner) == 4);
static_assert(offsetof(ObjRefRec, itsHandle) == 8);
static_assert(offsetof(ObjRefRec, itsName) == 16);
static_assert(offsetof(ObjRefRec, preloadPkg) == 24);

// spObjRefTable's operations after uArray::Truncate, in slot order.
struct spObjRefTableMethods : uArrayMethods {
  spObjRef (*NewRef)(spObjRefTable* self, spHandle* owner, const CHAR* name, spClass* theClass);
  spObjRef (*NewRefEx)(spObjRefTable* self, spHandle* owner, const CHAR* name, const CHAR* clsname,
                       UINT32 flags, const CHAR* url);
  spObjRef (*NewHandleRef)(spObjRefTable* self, spHandle* owner, spHandle* theObj);
  void (*ReleaseRef)(spObjRefTable* self, spObjRef ref);
  ObjRefRec* (*GetRefPtr)(spObjRefTable* self, spObjRef ref);
  spObjRef (*CopyRef)(spObjRefTable* self, spObjRef ref, spObjRefTable* toTable, spHandle* owner);
  BOOL (*SameRef)(spObjRefTable* self, spObjRef ref1, spObjRefTable* table2, spObjRef ref2);
  spHandle* (*GetRefObj)(spObjRefTable* self, spObjRef ref);
  spHandle* (*GetRefObjEx)(spObjRefTable* self, spObjRef ref, spHandle* context);
  spHandle* (*BindRef)(spObjRefTable* self, spObjRef ref, spHandle* context, BOOL load);
  void (*UnbindRef)(spObjRefTable* self, spObjRef ref);
  void (*AbortRef)(spObjRefTable* self, spObjRef ref);
  void (*SetRefObj)(spObjRefTable* self, spObjRef ref, spHandle* hnew);
  void (*GetRefName)(spObjRefTable* self, spObjRef ref, CHAR* buffer, INT32 size);
  void (*SetRefName)(spObjRefTable* self, spObjRef ref, const CHAR* newName);
  void (*ChangeRefs)(spObjRefTable* self, spHandle* oldObj, spHandle* newObj);
  void (*ChangeRefNames)(spObjRefTable* self, spClass* theClass, const CHAR* oldName, const CHAR* newName);
  void (*PreloadImmediates)(spObjRefTable* self);
  void (*BindWebRefs)(spObjRefTable* self);
  spClass* (*FindClass)(spObjRefTable* self, strHandle handle);
  spHandle* (*GetRefObjNoBind)(spObjRefTable* self, spObjRef ref);
  void (*LoadRef)(spObjRefTable* self, spObjRef ref);
};
constexpr INT32 methNumspObjRefTable = methNumuArray + 22;
static_assert(sizeof(spObjRefTableMethods) == methNumspObjRefTable * 8);
SP_SLOT_LIST(spObjRefTableMethods, uArrayMethods, NewRef, NewRefEx, NewHandleRef, ReleaseRef, GetRefPtr,
             CopyRef, SameRef, GetRefObj, GetRefObjEx, BindRef, UnbindRef, AbortRef, SetRefObj, GetRefName,
             SetRefName, ChangeRefs, ChangeRefNames, PreloadImmediates, BindWebRefs, FindClass,
             GetRefObjNoBind, LoadRef);

// The table (12 bytes of uArray; ObjRefRec elements follow).
//
// An operation that adds an entry or a text may move the table (the array
// grows) or the pool's string table; the pool's root 1 follows the table,
// so a caller that goes on using the table takes it again from its pool
// (ObjRefTableOfPool) instead of keeping `self`.
struct spObjRefTable : uArray {
  const spObjRefTableMethods* Ops() const { return static_cast<const spObjRefTableMethods*>(vtbl.get()); }

  // Replaced operations of spHandle (uArray's table otherwise).
  static BOOL Enum(spHandle* self, EnumArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static void OnPreload(spHandle* self, Package* package, BOOL success, void* parameters, fiFile* stream);

  // Operations in slot order.
  static spObjRef NewRef(spObjRefTable* self, spHandle* owner, const CHAR* name, spClass* theClass);
  static spObjRef NewRefEx(spObjRefTable* self, spHandle* owner, const CHAR* name, const CHAR* clsname,
                           UINT32 flags, const CHAR* url);
  static spObjRef NewHandleRef(spObjRefTable* self, spHandle* owner, spHandle* theObj);
  static void ReleaseRef(spObjRefTable* self, spObjRef ref);
  static ObjRefRec* GetRefPtr(spObjRefTable* self, spObjRef ref);
  static spObjRef CopyRef(spObjRefTable* self, spObjRef ref, spObjRefTable* toTable, spHandle* owner);
  static BOOL SameRef(spObjRefTable* self, spObjRef ref1, spObjRefTable* table2, spObjRef ref2);
  static spHandle* GetRefObj(spObjRefTable* self, spObjRef ref);
  static spHandle* GetRefObjEx(spObjRefTable* self, spObjRef ref, spHandle* context);
  static spHandle* BindRef(spObjRefTable* self, spObjRef ref, spHandle* context, BOOL load);
  static void UnbindRef(spObjRefTable* self, spObjRef ref);
  static void AbortRef(spObjRefTable* self, spObjRef ref);
  static void SetRefObj(spObjRefTable* self, spObjRef ref, spHandle* hnew);
  static void GetRefName(spObjRefTable* self, spObjRef ref, CHAR* buffer, INT32 size);
  static void SetRefName(spObjRefTable* self, spObjRef ref, const CHAR* newName);
  static void ChangeRefs(spObjRefTable* self, spHandle* oldObj, spHandle* newObj);
  static void ChangeRefNames(spObjRefTable* self, spClass* theClass, const CHAR* oldName,
                             const CHAR* newName);
  static void PreloadImmediates(spObjRefTable* self);
  static void BindWebRefs(spObjRefTable* self);
  static spClass* FindClass(spObjRefTable* self, strHandle handle);
  static spHandle* GetRefObjNoBind(spObjRefTable* self, spObjRef ref);
  static void LoadRef(spObjRefTable* self, spObjRef ref);

  // The text form: a list of the name, the class name, the flags and the
  // URL; a null or invalid reference is a list of one empty string.
  static void WriteRef(spObjRefTable* self, spObjRef ref, trStruct* stream);
  // Reads that list (or a bare identifier or string: a name of class
  // "Object") into a new entry owned by owner; 0 when nothing was stored.
  static spObjRef ReadRef(spObjRefTable* self, spHandle* owner, trStruct* stream);

  // The table of spObjRefTable (uArray's 30 operations, then the 22 above).
  static const spObjRefTableMethods* Methods();
};
static_assert(sizeof(spObjRefTable) == 12);

// The reference table classes' descriptor: uArrayClass's operations with
// New replaced.
struct spObjRefTableClass : uArrayClass {
  // A table of 28-byte elements with one zeroed entry (entry 0) in the
  // pool, stored as the pool's root 1.
  static spHandle* New(spClass* self, Pool* pool);

  static const uArrayClassMethods* Methods();
};

// The descriptor of spObjRefTable ({2EF227B6-11AA-11D2-BA3A-0060081AEDA8},
// 12 bytes, super uArray, variable size), built on first use.
spClass* spObjRefTableClassDesc();

// The pool's reference table (root 1), null when the pool has none.
spObjRefTable* ObjRefTableOfPool(Pool* pool);

// Releases a reference in the pool's table (ReleaseRef); nothing when the
// pool has no table.
void ReleaseObjRef(Pool* pool, UINT32 ref);

// Recreates a reference of the source pool's table in the target pool's
// table for the object `copy` (CopyRef); 0 when either pool has no table.
// The target's table may move; its pool's root 1 follows it.
UINT32 CopyObjRef(UINT32 ref, Pool* from, Pool* to, spHandle* copy);
