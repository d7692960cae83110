// ModelArray: adding, removing and counting models, the lookups of objects
// across the models, and the model words' enumeration, marking, saving and
// loading. The lookups tell the scene classes apart by name (Behavior,
// BeTask, Geometry, World, Proxy and the authoring-unit classes), so they
// work with whichever modules implement those classes.
#include "core/objects/ModelArray.h"

#include <cstddef>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "generic/Words.h"

namespace {

// The model word of each PkgModel element is the array's pointer.
constexpr spElementPointer kModelArrayPointers{sizeof(PkgModel), offsetof(PkgModel, hModel)};

// The model of element i when it is an Object that can be called as one,
// else null (the lookups call Object operations on the models).
Object* ObjectModel(ModelArray* self, INT32 i) {
  spHandle* m = self->Model(i)->hModel;
  return HasObjectOperations(m) ? static_cast<Object*>(m) : nullptr;
}

bool IsKind(const spHandle* object, const CHAR* name) { return IsKindNamed(object->GetClass(), name); }

// HFindHandle on each model of the named kind, in order.
spHandle* FindInModels(ModelArray* self, const CHAR* kind, strHandle handle, const CHAR* text, spClass* cls) {
  for (INT32 i = 0; i < self->numElems; ++i) {
    Object* o = ObjectModel(self, i);
    if (!o || !IsKind(o, kind)) continue;
    if (Object* found = o->Ops()->HFindHandle(o, handle, text, cls)) return found;
  }
  return nullptr;
}

// The first child of a Proxy (no previous sibling, a Proxy parent) is passed
// over by name searches in worlds.
bool IsProxyFirstChild(const Object* o) { return !o->hPrev && o->hParent && IsKind(o->hParent, "Proxy"); }

spHandle* FindGeometry(ModelArray* self, strHandle handle, const CHAR* text, spClass* cls) {
  for (INT32 i = 0; i < self->numElems; ++i) {
    Object* o = ObjectModel(self, i);
    if (!o || !IsKind(o, "Geometry")) continue;
    if (o->IsA(cls) && o->hName == handle) return o;
    if (IsKind(o, "World")) {
      mdTreeWalker walk(o, mdWalkStart | mdWalkChildren, cls);
      while (Object* x = walk.Next())
        if (x->Ops()->IsNamed(x, text) && !IsProxyFirstChild(x)) return x;
    } else if (!o->hParent) {
      if (Object* found = o->Ops()->HFindHandle(o, handle, text, cls)) return found;
    }
  }
  return nullptr;
}

// The first unit named text in the authoring-unit trees of the models of the
// named kind.
spHandle* FindUnit(ModelArray* self, const CHAR* kind, const CHAR* text, spClass* cls) {
  for (INT32 i = 0; i < self->numElems; ++i) {
    Object* o = ObjectModel(self, i);
    if (!o || !o->itsAuObj || !IsKind(o, kind)) continue;
    if (spHandle* unit = AuthoringUnitWalk(o->itsAuObj, mdWalkStart | mdWalkChildren, cls, text, nullptr))
      return unit;
  }
  return nullptr;
}

}  // namespace

ModelArray* ModelArray::AddModel(ModelArray* self, spHandle* model) {
  if (self->Ops()->FindModel(self, model)) return self;
  PkgModel element{model, 0, 0};
  return static_cast<ModelArray*>(self->Ops()->AddElems(self, &element, 1, nullptr));
}

void ModelArray::RemoveModel(ModelArray* self, spHandle* model) {
  for (INT32 i = 0; i < self->numElems; ++i) {
    if (self->Model(i)->hModel.get() != model) continue;
    self->Ops()->RemoveElems(self, i, 1, nullptr);
    return;
  }
}

void ModelArray::AddRefModel(ModelArray* self, spHandle* model) {
  for (INT32 i = 0; i < self->numElems; ++i) {
    PkgModel* m = self->Model(i);
    if (!model) {
      ++m->refCount;
    } else if (m->hModel.get() == model) {
      ++m->refCount;
      return;
    }
  }
}

BOOL ModelArray::FindModel(ModelArray* self, spHandle* model) {
  for (INT32 i = 0; i < self->numElems; ++i)
    if (self->Model(i)->hModel.get() == model) return TRUE;
  return FALSE;
}

spHandle* ModelArray::FindObject(ModelArray* self, spClass* cls, const CHAR* name) {
  strHandle handle = 0;
  if (name && name[0]) {
    handle = PoolStringHandle(BlockHeader(self)->pool, name);
    if (handle == 0) return nullptr;
  }
  return self->Ops()->FindObjectHandle(self, cls, handle);
}

spHandle* ModelArray::FindObjectId(ModelArray* self, UINT32 id) {
  for (INT32 i = 0; i < self->numElems; ++i) {
    Object* o = ObjectModel(self, i);
    if (!o) continue;
    if (Object* found = o->Ops()->HFindId(o, id)) return found;
  }
  return nullptr;
}

spHandle* ModelArray::FindObjectHandle(ModelArray* self, spClass* cls, strHandle handle) {
  if (!cls) cls = ObjectClass();
  const bool unitClass = IsKindNamed(cls, "auObject");
  if (handle == 0) {
    for (INT32 i = 0; i < self->numElems; ++i) {
      spHandle* m = self->Model(i)->hModel;
      if (!m) continue;
      if (!unitClass) {
        if (m->IsA(cls)) return m;
        continue;
      }
      Object* o = ObjectModel(self, i);
      if (o && o->itsAuObj && o->itsAuObj->IsA(cls)) return o;
    }
    return nullptr;
  }
  CHAR text[kIdentSize];
  PoolStringText(BlockHeader(self)->pool, handle, text, kIdentSize);
  if (IsKindNamed(cls, "Behavior")) return FindInModels(self, "Behavior", handle, text, cls);
  if (IsKindNamed(cls, "BeTask")) return FindInModels(self, "BeTask", handle, text, cls);
  if (IsKindNamed(cls, "Geometry")) return FindGeometry(self, handle, text, cls);
  if (IsKindNamed(cls, "Object")) return FindInModels(self, "Object", handle, text, cls);
  if (IsKindNamed(cls, "auGeometry")) return FindUnit(self, "Geometry", text, cls);
  if (IsKindNamed(cls, "auBehavior")) return FindUnit(self, "Behavior", text, cls);
  if (unitClass) {
    for (INT32 i = 0; i < self->numElems; ++i) {
      Object* o = ObjectModel(self, i);
      if (o && o->hName == handle && o->itsAuObj && o->itsAuObj->IsA(cls)) return o->itsAuObj;
    }
  }
  return nullptr;
}

// spHandle operations

BOOL ModelArray::Enum(spHandle* self, EnumArgs* args) {
  auto* a = static_cast<ModelArray*>(self);
  args->object = self;
  if (args->mode == 0) return args->callback(self, args);
  if (args->mode != 1) return TRUE;
  for (INT32 i = 0; i < a->numElems; ++i) {
    PkgModel* m = a->Model(i);
    if (!m->hModel) continue;
    args->field = &m->hModel;
    if (!args->callback(self, args)) return FALSE;
  }
  return TRUE;
}

// Only engine objects are models: a model word that names a plain block
// (whose first word is data, not a method table) is neither marked nor asked
// to mark; a loaded pool never holds one (its load is refused).
void ModelArray::Mark(spHandle* self, MarkArgs* args) {
  auto* a = static_cast<ModelArray*>(self);
  for (INT32 i = 0; i < a->numElems; ++i) {
    spHandle* m = a->Model(i)->hModel;
    if (!m || !m->GetClass()) continue;
    BlockHeader(m)->flags |= mmfMarked;
    m->vtbl->Mark(m, args);
  }
}

INT32 ModelArray::Save(spHandle* self, Pool*, uArray* bindList, uArray*) {
  return SaveElementPointers(static_cast<ModelArray*>(self), bindList, kModelArrayPointers);
}

void ModelArray::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  LoadFields(self, fixup, bindList, &kModelArrayPointers);
}

const ModelArrayMethods* ModelArray::Methods() {
  static const ModelArrayMethods* table = [] {
    ModelArrayMethods t{};
    static_cast<uArrayMethods&>(t) = *uArray::Methods();
    t.Enum = Enum;
    t.Mark = Mark;
    t.Save = Save;
    t.Load = Load;
    t.AddModel = AddModel;
    t.RemoveModel = RemoveModel;
    t.AddRefModel = AddRefModel;
    t.FindModel = FindModel;
    t.FindObject = FindObject;
    t.FindObjectId = FindObjectId;
    t.FindObjectHandle = FindObjectHandle;
    return MakeStaticTable(t);
  }();
  return table;
}

// ModelArrayClass

spHandle* ModelArrayClass::New(spClass* self, Pool* pool) {
  uArray* a = ::NewArray(self, pool, 0, sizeof(PkgModel), 0);
  if (a) pool->root2 = static_cast<ModelArray*>(a);
  return a;
}

const uArrayClassMethods* ModelArrayClass::Methods() {
  static const uArrayClassMethods* table = [] {
    uArrayClassMethods t = *uArrayClass::Methods();
    t.New = New;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* ModelArrayClassDesc() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B4, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<uArrayClass*>(platform::StaticAlloc(sizeof(uArrayClass), 4));
    spClass::ConstructVariable(self, ModelArrayClass::Methods(), NewMethodVariable(ModelArray::Methods()),
                               "ModelArray", "uArray", sizeof(ModelArray), &kGuid);
    // Its elements name the pool's models, which native code follows and
    // counts: never a script's to write.
    mmRegisterSealedClass(self);
    return self;
  }();
  return cls;
}
