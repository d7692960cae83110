// ModelArray: the list of models of a pool (the pool's root 2), each with a
// reference count and an attach count, with lookups of objects by name
// handle, by name and by id across the models.
#pragma once

#include "core/objects/uArray.h"

struct Object;
struct ModelArray;

// One element (12 bytes).
struct PkgModel {
  ptr32<spHandle> hModel;  // the model object
  INT32 refCount;
  INT32 attachCount;
};
static_assert(sizeof(PkgModel) == 12);

// ModelArray's operations after uArray::Truncate, in slot order.
struct ModelArrayMethods : uArrayMethods {
  ModelArray* (*AddModel)(ModelArray* self, spHandle* model);
  void (*RemoveModel)(ModelArray* self, spHandle* model);
  void (*AddRefModel)(ModelArray* self, spHandle* model);
  BOOL (*FindModel)(ModelArray* self, spHandle* model);
  spHandle* (*FindObject)(ModelArray* self, spClass* cls, const CHAR* name);
  spHandle* (*FindObjectId)(ModelArray* self, UINT32 id);
  spHandle* (*FindObjectHandle)(ModelArray* self, spClass* cls, strHandle handle);
};
constexpr INT32 methNumModelArray = methNumuArray + 7;
static_assert(sizeof(ModelArrayMethods) == methNumModelArray * 8);
SP_SLOT_LIST(ModelArrayMethods, uArrayMethods, AddModel, RemoveModel, AddRefModel, FindModel, FindObject,
             FindObjectId, FindObjectHandle);

struct ModelArray : uArray {
  const ModelArrayMethods* Ops() const { return static_cast<const ModelArrayMethods*>(vtbl.get()); }
  PkgModel* Model(INT32 i) { return static_cast<PkgModel*>(GetElemPtr(this, i)); }

  // Replaced operations of spHandle. Save and Load: the model words as a
  // saved pointer chain (SaveElementPointers; the loading rule
  // spHandle::LoadFields with PkgModel elements).
  static BOOL Enum(spHandle* self, EnumArgs* args);
  static void Mark(spHandle* self, MarkArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // Operations in slot order.
  static ModelArray* AddModel(ModelArray* self, spHandle* model);
  static void RemoveModel(ModelArray* self, spHandle* model);
  static void AddRefModel(ModelArray* self, spHandle* model);
  static BOOL FindModel(ModelArray* self, spHandle* model);
  static spHandle* FindObject(ModelArray* self, spClass* cls, const CHAR* name);
  static spHandle* FindObjectId(ModelArray* self, UINT32 id);
  static spHandle* FindObjectHandle(ModelArray* self, spClass* cls, strHandle handle);

  static const ModelArrayMethods* Methods();
};
static_assert(sizeof(ModelArray) == 12);

// The model array classes' descriptor: uArrayClass's operations with New
// replaced.
struct ModelArrayClass : uArrayClass {
  // An empty model array (12-byte elements, growth step 0) in the pool,
  // stored as the pool's root 2.
  static spHandle* New(spClass* self, Pool* pool);

  static const uArrayClassMethods* Methods();
};

// The descriptor of ModelArray ({2EF227B4-11AA-11D2-BA3A-0060081AEDA8}, 12
// bytes, super uArray, variable size), built on first use.
spClass* ModelArrayClassDesc();
