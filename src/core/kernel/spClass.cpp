// Class descriptors: construction of the four kinds, the twelve operations
// of the descriptor interface, and the initialisation and disposal chains
// that compare method-table entries along the superclass chain.
#include "core/kernel/spClass.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spClassInit.h"
#include "core/kernel/spHandle.h"

namespace {

GUID* StaticGuid(const GUID* guid) {
  if (!guid || platform::StaticContains(guid)) return const_cast<GUID*>(guid);
  GUID* copy = static_cast<GUID*>(platform::StaticAlloc(sizeof(GUID), 4));
  *copy = *guid;
  return copy;
}

// The class's own Init and Dispose, as its method table holds them.
const spHandleMethods* HandleMethods(const spClass* cls) {
  return static_cast<const spHandleMethods*>(cls->MethodTable());
}

void ConstructFields(spClass* self, const spClassMethods* ops, ptr32<const void>* variable, const CHAR* name,
                     const CHAR* superName, UINT32 instanceSize, const GUID* guid) {
  std::memset(static_cast<void*>(self), 0, sizeof(spClass));
  self->vtbl = ops;
  self->singleton = variable;
  self->className = name;
  self->superName = superName;
  self->instanceSize = instanceSize;
  self->guid = StaticGuid(guid);
}

}  // namespace

const CHAR* StaticName(const CHAR* text) {
  if (!text || platform::StaticContains(text)) return text;
  size_t n = std::strlen(text) + 1;
  CHAR* copy = static_cast<CHAR*>(platform::StaticAlloc(n, 1));
  std::memcpy(copy, text, n);
  return copy;
}

ptr32<const void>* NewMethodVariable(const void* methods) {
  auto* variable = static_cast<ptr32<const void>*>(platform::StaticAlloc(sizeof(ptr32<const void>), 4));
  *variable = methods;
  return variable;
}

void spClass::Construct(spClass* self, ptr32<const void>* variable, const CHAR* name, const CHAR* superName,
                        UINT32 instanceSize) {
  ConstructFields(self, Methods(), variable, StaticName(name), StaticName(superName ? superName : ""),
                  instanceSize, nullptr);
}

void spClass::ConstructWithGuid(spClass* self, ptr32<const void>* variable, const CHAR* name,
                                const CHAR* superName, UINT32 instanceSize, const GUID* guid) {
  ConstructFields(self, Methods(), variable, StaticName(name), StaticName(superName ? superName : ""),
                  instanceSize, guid);
}

void spClass::ConstructVariable(spClass* self, const spClassMethods* ops, ptr32<const void>* variable,
                                const CHAR* name, const CHAR* superName, UINT32 instanceSize,
                                const GUID* guid) {
  ConstructFields(self, ops, variable, StaticName(name), StaticName(superName ? superName : ""), instanceSize,
                  guid);
  self->flags = spfVariable;
}

void spClass::ConstructRuntime(spRuntimeClass* self, ptr32<const void>* variable, const CHAR* name,
                               const CHAR* superName, UINT32 instanceSize, const GUID* guid) {
  // The superclass name of a script class lies in its compiled image, a low
  // block that lives as long as the class: it is kept where it is.
  const CHAR* super =
      superName && platform::IsLow(superName) ? superName : StaticName(superName ? superName : "");
  ConstructFields(self, Methods(), variable, nullptr, super, instanceSize, nullptr);
  std::memset(&self->ownGuid, 0, sizeof(self->ownGuid));
  std::memset(self->nameBuffer, 0, sizeof(self->nameBuffer));
  size_t n = name ? strnlen(name, kIdentSize - 1) : 0;
  if (n) std::memcpy(self->nameBuffer, name, n);
  self->className = self->nameBuffer;
  if (guid) {
    self->ownGuid = *guid;
    self->guid = &self->ownGuid;
  }
}

spClass* spClass::Create(const void* methods, const CHAR* name, const CHAR* superName, UINT32 instanceSize,
                         const GUID* guid) {
  auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  ConstructWithGuid(self, NewMethodVariable(methods), name, superName, instanceSize, guid);
  return self;
}

void spClass::SetClassInfo(spClass* self, spClassInfo* info) {
  // A record in a block (a compiled class's, one derived from declarations)
  // is closed to scripts: the handle offsets say which words native code follows.
  if (info && InHeapSegments(info)) mmSealBlock(info);
  self->hClassInfo = info;
  self->numMethods = info->numMethods;
  self->numHandleOffsets = info->numHandleOffsets;
  self->swapInfoLen = info->swapInfoLen;
  self->handleOffsets = info->HandleOffsets();
  self->swapInfo = info->SwapInfo();
}

HRESULT spClass::QueryInterface(spClass* self, const GUID* iid, void** out) {
  if (iid && *iid == IID_spClass) {
    *out = self;
    self->vtbl->AddRef(self);
    return S_OK;
  }
  return QueryUnknownOnly(self, iid, out, AddRef);
}

// Descriptors are static and not counted.
UINT32 spClass::AddRef(spClass*) { return 1; }
UINT32 spClass::Release(spClass*) { return 0; }

// An Init that fails frees the object's block and passes the error on
// (Poly, Skindef). Where a raise returns to its caller (the innermost frame
// already holds an error: New called from a handler), that Init would come
// back here with the block freed; there Init runs inside a frame of its
// own, and a raise in it answers null, the block released if Init left it.
spHandle* spInitOrRelease(spClass* self, spHandle* object, spClass* base, Pool* pool) {
  if (exGetErrorCode() == exErrNone) {
    self->vtbl->PerformInit(self, object, base);
    return object;
  }
  bool failed = false;
  exTRY {
    self->vtbl->PerformInit(self, object, base);
    exPopTry(FALSE);
  }
  exCATCH {
    failed = true;
    exPopTry(FALSE);
  }
  exEND
  if (!failed) return object;
  if (pool && FindLiveBlock(pool->heap, object)) pool->vtbl->ReleaseBlock(pool, object);
  return nullptr;
}

spHandle* spClass::New(spClass* self, Pool* pool) {
  spHandle* object = self->vtbl->Alloc(self, pool);
  if (!object) return nullptr;
  return spInitOrRelease(self, object, nullptr, pool);
}

BOOL spClass::HasBaseOperations(const spClass* self) {
  const void* table = self->MethodTable();
  if (!table) return FALSE;
  if (!self->byteCode) return TRUE;  // native tables are complete
  UINT32 slots = 0;
  if (!MethodTableSlots(table, &slots) || slots < static_cast<UINT32>(methNumspHandle)) return FALSE;
  const void* const* entries = static_cast<const void* const*>(table);
  for (INT32 i = 0; i < methNumspHandle; ++i)
    if (!entries[i]) return FALSE;
  return TRUE;
}

spHandle* spClass::Alloc(spClass* self, Pool* pool) {
  if (!HasBaseOperations(self)) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  // The first word is written whatever the declared size: a descriptor that
  // declares fewer than 4 bytes still gets a block that holds it.
  UINT32 size = self->instanceSize < sizeof(spHandle) ? sizeof(spHandle) : self->instanceSize;
  void* data = pool->vtbl->Alloc(pool, size, LowWord(self));
  if (!data) return nullptr;  // the pool raised 1 into a frame that already held an error
  std::memset(data, 0, size);
  mmMarkObject(data);
  spHandle* object = static_cast<spHandle*>(data);
  object->vtbl = HandleMethods(self);
  return object;
}

void spClass::GetName(spClass* self, CHAR* ident) {
  if (!ident) return;
  const CHAR* name = self->className ? self->className.get() : "";
  size_t n = strnlen(name, kIdentSize - 1);
  std::memcpy(ident, name, n);
  ident[n] = 0;
}

BOOL spClass::IsAEx(spClass* self, spClass* base) {
  for (spClass* c = self; c; c = c->superClass)
    if (c == base) return TRUE;
  return FALSE;
}

spClass* spClass::GetBuiltinBaseClass(spClass* self) {
  for (spClass* c = self; c; c = c->superClass)
    if (c->flags & spfBuiltin) return c;
  return nullptr;
}

// Each class's own Init runs once, the root-most first; the classes at and
// above base are skipped, and a class without superclass runs nothing.
void spClass::PerformInit(spClass* self, spHandle* instance, spClass* base) {
  spClass* super = self->superClass;
  if (!super) return;
  if (super != base) super->vtbl->PerformInit(super, instance, base);
  auto init = HandleMethods(self)->Init;
  if (init != HandleMethods(super)->Init) init(instance);
}

// Each distinct Dispose of the classes below base runs once, this class's
// first: a Dispose is called when a class further up turns out to have
// another one, or when the chain ends.
void spClass::PerformDispose(spClass* self, spHandle* instance, spClass* base) {
  auto pending = HandleMethods(self)->Dispose;
  for (spClass* c = self->superClass; c; c = c->superClass) {
    auto own = HandleMethods(c)->Dispose;
    if (own != pending) {
      pending(instance);
      pending = own;
    }
    if (c == base) return;
  }
  pending(instance);
}

spClass* spClass::GetCommonBaseClass(spClass* self, spClass* other) {
  if (!other) return nullptr;
  for (spClass* c = self; c; c = c->superClass)
    if (other->vtbl->IsAEx(other, c)) return c;
  return nullptr;
}

void spClass::GetUuid(spClass* self, GUID* out) {
  if (!out) return;
  if (self->guid)
    *out = *self->guid;
  else
    std::memset(out, 0, sizeof(GUID));
}

const spClassMethods* spClass::Methods() {
  static const spClassMethods* table = MakeStaticTable(
      spClassMethods{QueryInterface, AddRef, Release, New, Alloc, GetName, IsAEx, GetBuiltinBaseClass,
                     PerformInit, PerformDispose, GetCommonBaseClass, GetUuid});
  return table;
}
