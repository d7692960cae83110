// The script module that finds things of the scene (service 25, Mdl of the
// script machine's built-in modules): a pool's model array and reference
// table, a reference's target, behaviours by name, key letter or transform
// name, objects by name and class, and tasks. A bare 12-byte service whose
// block tag holds its slot count, 27; every object, pool and text a script
// passes is proved to be one before it is used (error 17 otherwise).
#pragma once

#include "core/kernel/spHandle.h"
#include "core/kernel/spService.h"

struct scModel;
struct Pool;
struct ModelArray;
struct spObjRefTable;
struct Object;
struct Behavior;
struct BeTask;

// {4F99AFC4-F3E8-11D2-84E8-9B2186A32D34}
constexpr GUID IID_scModel = {0x4F99AFC4, 0xF3E8, 0x11D2, {0x84, 0xE8, 0x9B, 0x21, 0x86, 0xA3, 0x2D, 0x34}};

// The slot count kept in the block tag.
constexpr UINT32 scModelNumMethods = 27;

// The slots after the 18 of spService; their numbers are stored in compiled
// scripts' call instructions. `ref` is an spObjRef.
struct scModelMethods : spServiceMethods {
  ModelArray* (*GetModelArray)(scModel* self, Pool* thePool);  // 18
  spObjRefTable* (*GetRefTable)(scModel* self, spHandle* obj);
  spHandle* (*GetRefObj)(scModel* self, spHandle* obj, INT32 ref, Object* context);  // 20
  Behavior* (*FindBehavior)(scModel* self, Object* obj, Pool* thePool, strHandle bename);
  Behavior* (*FindKeyBehavior)(scModel* self, Object* obj, Pool* thePool, INT32 keyChar);
  Behavior* (*FindStrBehavior)(scModel* self, Object* obj, Pool* thePool, const CHAR* bename);
  Object* (*HFind)(scModel* self, Object* obj, strHandle name, strHandle className);
  Object* (*HFindRoot)(scModel* self, Object* obj, strHandle name, strHandle className);  // 25
  BeTask* (*FindTask)(scModel* self, BeTask* root, const CHAR* name);
};
static_assert(sizeof(scModelMethods) == scModelNumMethods * 8);
SP_SLOT_LIST(scModelMethods, spServiceMethods, GetModelArray, GetRefTable, GetRefObj, FindBehavior,
             FindKeyBehavior, FindStrBehavior, HFind, HFindRoot, FindTask);

struct scModel : spService {
  const scModelMethods* Ops() const { return static_cast<const scModelMethods*>(vtbl.get()); }
  static const scModelMethods* Methods();
};
static_assert(sizeof(scModel) == 12);

// The factory of service 25.
INT32 CreateScModel(spInstance* host, void** out);
