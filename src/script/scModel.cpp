// The script module that finds things of the scene (service 25). Each slot
// hands its work to the pool's roots, the model array, the reference table
// or the object tree. Scripts pass 32-bit words they may have made up, so
// every object is proved to be a live engine object of the kind the slot
// calls through, every pool a pool of the memory manager's table and every
// text zero-terminated inside engine memory before it is used; anything else
// raises 17, as the machine does for its own bad addresses. Null keeps its
// answer: nothing is found.
#include "script/scModel.h"

#include <cstdint>
#include <cstring>

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/text/spString.h"
#include "script/scModules.h"

namespace {

constexpr INT32 kScModelBeNameSize = 256;   // FindBehavior's name buffer
constexpr INT32 kScModelStrNameSize = 128;  // FindStrBehavior's combined name
constexpr INT32 kScModelTextSize = 64;      // texts of string handles otherwise

// Behavior's fields after Object's 40 bytes: beFlags, tag, geomTag,
// timeBase, patchBehavior (4 bytes each, 60 in all). geomTag is the name
// handle of the geometry the behaviour animates.
constexpr UINT32 kScModelGeomTagOffset = sizeof(Object) + 8;

spInstance* scModelHost(scModel* self) { return spService::GetInst(self); }

// The checks of a script's words. Each answers true when the word can be
// used, false for null (nothing raised) and false after raising 17 for
// anything else.
bool scModelHandle(scModel* self, const spHandle* obj) {
  if (!obj) return false;
  return scIsEngineObject(scModelHost(self), obj) || scArgFault();
}
// An Object: the slots call Object operations through its method table.
bool scModelObject(scModel* self, const Object* obj) {
  if (!obj) return false;
  return (scIsEngineObject(scModelHost(self), obj) && HasObjectOperations(obj)) || scArgFault();
}
bool scModelPool(scModel* self, const Pool* pool) {
  if (!pool) return false;
  return scIsHostPool(scModelHost(self), pool) || scArgFault();
}
bool scModelText(scModel* self, const CHAR* text) {
  if (!text) return false;
  return scTextReadable(scModelHost(self), text) || scArgFault();
}

// The text of a string handle through the pool's string table, cut to fit
// size bytes; empty when the pool has no table. A handle that names no
// text raises 4 in the table.
void scModelHandleText(Pool* pool, strHandle handle, CHAR* buffer, INT32 size) {
  buffer[0] = 0;
  StrTable* strings = pool ? pool->root0.get() : nullptr;
  if (strings) strings->Ops()->Get(strings, handle, buffer, size);
}

spClass* scModelClass(scModel* self, const CHAR* name) {
  spClassTable* classes = scModelHost(self)->GetSpClassTable();
  return classes ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// Behaviours and tasks are Object subclasses (single inheritance: the same
// address).
Behavior* scModelBehavior(spHandle* found) { return reinterpret_cast<Behavior*>(found); }

// HFind of the texts of name and className (through the host's pool) from
// start, when the class exists and the name is not empty.
Object* scModelHFindFrom(scModel* self, Object* start, strHandle name, strHandle className) {
  Pool* strings = scModelHost(self)->pool;
  CHAR classText[kScModelTextSize];
  scModelHandleText(strings, className, classText, kScModelTextSize);
  spClass* cls = scModelClass(self, classText);
  if (!cls) return nullptr;
  CHAR nameText[kScModelTextSize];
  scModelHandleText(strings, name, nameText, kScModelTextSize);
  if (!nameText[0]) return nullptr;
  return start->Ops()->HFind(start, nameText, cls);
}

ModelArray* scModelGetModelArray(scModel* self, Pool* thePool) {
  if (!scModelPool(self, thePool)) return nullptr;
  return thePool->root2;
}

spObjRefTable* scModelGetRefTable(scModel* self, spHandle* obj) {
  if (!scModelHandle(self, obj)) return nullptr;
  return PoolOf(obj)->root1;
}

spHandle* scModelGetRefObj(scModel* self, spHandle* obj, INT32 ref, Object* context) {
  const bool haveObj = scModelHandle(self, obj);
  if (context && !scModelObject(self, context)) return nullptr;
  spObjRefTable* table = haveObj ? PoolOf(obj)->root1.get() : nullptr;
  if (!table) return nullptr;
  return table->Ops()->GetRefObjEx(table, ref, context);
}

// The behaviour named by bename's text directly followed by the object's
// name. The text alone may fill the buffer: the name is appended with
// StrCatFit, which cuts the text so that the whole name fits, and nothing is
// written past the buffer.
Behavior* scModelFindBehavior(scModel* self, Object* obj, Pool* thePool, strHandle bename) {
  const bool haveObj = scModelObject(self, obj);
  const bool havePool = scModelPool(self, thePool);
  if (!haveObj || !havePool) return nullptr;
  ModelArray* models = thePool->root2;
  spClass* behavior = scModelClass(self, "Behavior");
  if (!models || !behavior) return nullptr;
  CHAR name[kScModelBeNameSize];
  scModelHandleText(thePool, bename, name, kScModelBeNameSize);
  CHAR objName[kIdentSize];
  obj->Ops()->GetName(obj, objName);
  StrCatFit(name, kScModelBeNameSize, objName);
  return scModelBehavior(models->Ops()->FindObject(models, behavior, name));
}

// ASCII upper case, as the key letters of behaviours are written.
INT32 scModelUpper(INT32 c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The first behaviour of the model array that animates obj and whose name
// starts with the key letter, either case.
Behavior* scModelFindKeyBehavior(scModel* self, Object* obj, Pool* thePool, INT32 keyChar) {
  const bool haveObj = scModelObject(self, obj);
  const bool havePool = scModelPool(self, thePool);
  if (!haveObj || !havePool) return nullptr;
  ModelArray* models = thePool->root2;
  spClass* behavior = scModelClass(self, "Behavior");
  if (!models || !behavior) return nullptr;
  const INT32 key = scModelUpper(keyChar);
  for (INT32 i = 0; i < models->numElems; ++i) {
    spHandle* model = models->Model(i)->hModel;
    if (!model || !model->IsA(behavior) || !HasObjectOperations(model)) continue;
    strHandle geomTag;
    std::memcpy(&geomTag, reinterpret_cast<const UINT8*>(model) + kScModelGeomTagOffset, sizeof(geomTag));
    if (geomTag != obj->hName) continue;
    auto* be = static_cast<Object*>(model);
    CHAR name[kIdentSize];
    be->Ops()->GetName(be, name);
    if (scModelUpper(static_cast<UINT8>(name[0])) == key) return scModelBehavior(model);
  }
  return nullptr;
}

// The transform track of bename for obj: in the object's pool (or the pool
// given) the combined name first, then bename alone; then in each other
// package of the object's document that holds a pool, bename alone first,
// then the combined name.
Behavior* scModelFindStrBehavior(scModel* self, Object* obj, Pool* thePool, const CHAR* bename) {
  const bool haveObj = scModelObject(self, obj);
  const bool havePool = !thePool || scModelPool(self, thePool);
  const bool haveText = scModelText(self, bename);
  if (!haveObj || !havePool || !haveText) return nullptr;
  Pool* searched = thePool ? thePool : PoolOf(obj);
  spClass* xform = scModelClass(self, "BeXform");
  if (!xform) return nullptr;

  CHAR combined[kScModelStrNameSize];
  const size_t length = std::strlen(bename);
  const size_t kept = length < kScModelStrNameSize - 1 ? length : kScModelStrNameSize - 1;
  std::memcpy(combined, bename, kept);
  combined[kept] = 0;
  CHAR objName[kIdentSize];
  obj->Ops()->GetName(obj, objName);
  StrCatFit(combined, kScModelStrNameSize, objName);

  auto look = [&](Pool* pool, const CHAR* first, const CHAR* second) -> spHandle* {
    ModelArray* models = pool->root2;
    if (!models) return nullptr;
    if (spHandle* found = models->Ops()->FindObject(models, xform, first)) return found;
    return models->Ops()->FindObject(models, xform, second);
  };
  if (spHandle* found = look(searched, combined, bename)) return scModelBehavior(found);

  Package* own = obj->Ops()->GetPackage(obj);
  Object* document = own ? own->GetParent() : nullptr;
  spClass* package = PackageClass();
  for (Object* o = document ? document->GetChild() : nullptr; o; o = o->GetNext()) {
    if (!o->IsA(package)) continue;
    Pool* pool = static_cast<Package*>(o)->pool;
    if (!pool || pool == searched) continue;
    if (spHandle* found = look(pool, bename, combined)) return scModelBehavior(found);
  }
  return nullptr;
}

Object* scModelHFind(scModel* self, Object* obj, strHandle name, strHandle className) {
  if (!scModelObject(self, obj)) return nullptr;
  return scModelHFindFrom(self, obj, name, className);
}

Object* scModelHFindRoot(scModel* self, Object* obj, strHandle name, strHandle className) {
  if (!scModelObject(self, obj)) return nullptr;
  Object* root = obj->Ops()->Root(obj);
  if (!HasObjectOperations(root)) return nullptr;
  return scModelHFindFrom(self, root, name, className);
}

BeTask* scModelFindTask(scModel* self, BeTask* root, const CHAR* name) {
  auto* start = reinterpret_cast<Object*>(root);
  const bool haveRoot = scModelObject(self, start);
  const bool haveName = scModelText(self, name);
  if (!haveRoot || !haveName) return nullptr;
  spClass* task = scModelClass(self, "BeTask");
  if (!task) return nullptr;
  return reinterpret_cast<BeTask*>(start->Ops()->HFind(start, name, task));
}

}  // namespace

const scModelMethods* scModel::Methods() {
  static const scModelMethods* table = [] {
    scModelMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.GetModelArray = scModelGetModelArray;
    m.GetRefTable = scModelGetRefTable;
    m.GetRefObj = scModelGetRefObj;
    m.FindBehavior = scModelFindBehavior;
    m.FindKeyBehavior = scModelFindKeyBehavior;
    m.FindStrBehavior = scModelFindStrBehavior;
    m.HFind = scModelHFind;
    m.HFindRoot = scModelHFindRoot;
    m.FindTask = scModelFindTask;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateScModel(spInstance* host, void** out) {
  return NewScriptModule(host, sizeof(scModel), scModel::Methods(), scModelNumMethods, out);
}
