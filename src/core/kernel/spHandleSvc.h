// The handle service (service 11): operations on engine handles that belong
// to no one class: releasing any handle, copying handles inside one copy
// operation and fixing up the references between the copies, binding a
// loaded object to its class by name and storing that name when saving, and
// reading or writing the fields a script class adds to its built-in base.
#pragma once

#include "core/kernel/spService.h"

struct Pool;
struct spClass;
struct spHandle;
struct spHandleSvc;
struct StrTable;
struct CopyArgs;

// Operations after the 18 of spService, in slot order.
struct spHandleSvcMethods : spServiceMethods {
  UINT32 (*FreeHandle)(spHandleSvc* self, void* handle);
  void* (*CopyHandle)(spHandleSvc* self, void* handle, CopyArgs* args);
  void* (*FindCopy)(spHandleSvc* self, void* handle, CopyArgs* args);
  void (*AddFixup)(spHandleSvc* self, spHandle* object, INT32 offset, CopyArgs* args);
  void (*ApplyFixups)(spHandleSvc* self, CopyArgs* args);
  spHandle* (*BindClassByName)(spHandleSvc* self, spHandle* object, Pool* pool);
  spClass* (*StoreClassName)(spHandleSvc* self, spHandle* object, StrTable* table);
  INT32 (*GetOwnFieldsSize)(spHandleSvc* self, spHandle* object);
  void (*SetOwnFields)(spHandleSvc* self, spHandle* object, const void* source, INT32 n);
  void (*GetOwnFields)(spHandleSvc* self, spHandle* object, void* destination, INT32 n);
};
SP_SLOT_LIST(spHandleSvcMethods, spServiceMethods, FreeHandle, CopyHandle, FindCopy, AddFixup, ApplyFixups,
             BindClassByName, StoreClassName, GetOwnFieldsSize, SetOwnFields, GetOwnFields);
constexpr INT32 spHandleSvcNumMethods = spServiceNumMethods + 10;
static_assert(sizeof(spHandleSvcMethods) == spHandleSvcNumMethods * 8);

// The most bytes SetOwnFields writes: the script-added fields pass through a
// buffer of this size.
constexpr INT32 kOwnFieldsBuffer = 256;

// A plain service (12 bytes) in the host's scratch pool.
struct spHandleSvc : spService {
  // Releases a handle: an engine object through its Release, any other block
  // drops one reference through its pool. Answers the count left; 0 for null.
  static UINT32 FreeHandle(spHandleSvc* self, void* handle);
  // The copy of handle made in this copy operation (one more reference), or
  // a new one: an engine object through its Copy, any other block copied
  // into the target pool and recorded in hBinds.
  static void* CopyHandle(spHandleSvc* self, void* handle, CopyArgs* args);
  // The copy hBinds records for handle, or null.
  static void* FindCopy(spHandleSvc* self, void* handle, CopyArgs* args);
  // Records {object, offset} in hFixups when the field at offset (bytes)
  // points at a block of the object's own pool.
  static void AddFixup(spHandleSvc* self, spHandle* object, INT32 offset, CopyArgs* args);
  // Points every recorded field at the copy of its value, or null.
  static void ApplyFixups(spHandleSvc* self, CopyArgs* args);
  // Binds a loaded object to its class by the name its tag names; raises 12
  // for a size that does not fit the class and 22 (the name as message) for
  // a name no registered class bears.
  static spHandle* BindClassByName(spHandleSvc* self, spHandle* object, Pool* pool);
  // Replaces an image copy's class by the handle of its class name in the
  // string table and clears its method-table word; answers the class.
  static spClass* StoreClassName(spHandleSvc* self, spHandle* object, StrTable* table);
  static INT32 GetOwnFieldsSize(spHandleSvc* self, spHandle* object);
  static void SetOwnFields(spHandleSvc* self, spHandle* object, const void* source, INT32 n);
  static void GetOwnFields(spHandleSvc* self, spHandle* object, void* destination, INT32 n);

  // Steps 2 to 5 of BindClassByName for a name already read: look it up in
  // the host's class table, check the size, set the method table and tag.
  static spHandle* BindClassNamed(spHandleSvc* self, spHandle* object, Pool* pool, const CHAR* name);
  // Steps 3 to 5 for a class already found: raises 12 when the object's
  // size does not fit it or it has no objects, else binds the object.
  static spHandle* BindToClass(spHandle* object, spClass* cls);
  // Appends the pair {source, copy} to the operation's hBinds (nothing when
  // the operation keeps no list); the array may move.
  static void AddBind(CopyArgs* args, void* source, void* copy);
  // Makes the latest pair whose copy is `copy` name no source any more (a
  // copy that failed and was released).
  static void ForgetBind(CopyArgs* args, const void* copy);

  static const spHandleSvcMethods* Methods();
};
static_assert(sizeof(spHandleSvc) == 12);

// The operations of a handle service. Every operation of the service is
// stateless, so with no service (a host that has not made service 11) the
// base table serves, called with a null self.
inline const spHandleSvcMethods* HandleSvcOps(spHandleSvc* svc) {
  return svc ? static_cast<const spHandleSvcMethods*>(svc->vtbl.get()) : spHandleSvc::Methods();
}

// The factory of service 11: the service with one reference; no initialisation.
INT32 CreateSpHandleSvc(spInstance* host, void** out);
