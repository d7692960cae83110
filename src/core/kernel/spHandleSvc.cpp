// The handle service: releasing and copying handles of any kind, the copy
// and fix-up lists of a copy operation, binding loaded objects to their
// classes by name, and the fields a script class adds to its built-in base.
#include "core/kernel/spHandleSvc.h"

#include <cstddef>
#include <cstring>

#include "core/kernel/ListWordIndex.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "generic/Words.h"

namespace {

// A pair of hBinds ({source, copy}) or hFixups ({object, byte offset}).
struct CopyPair {
  UINT32 first;
  UINT32 second;
};
static_assert(sizeof(CopyPair) == 8);

// The pairs from which a full hBinds doubles its room (below, it grows by
// its own step).
constexpr INT32 kBindsDoubleFrom = 256;

// The script-added fields of an object: the start (the built-in base's
// instance size) and the length; FALSE when the object has no class or no
// built-in base, or adds nothing.
BOOL OwnFields(spHandle* object, spClass** base, INT32* own) {
  spClass* cls = object->GetClass();
  spClass* b = cls ? cls->vtbl->GetBuiltinBaseClass(cls) : nullptr;
  if (!b) return FALSE;
  *base = b;
  *own = static_cast<INT32>(cls->instanceSize - b->instanceSize);
  return *own > 0;
}

}  // namespace

UINT32 spHandleSvc::FreeHandle(spHandleSvc*, void* handle) {
  if (!handle) return 0;
  if (BlockHeader(handle)->flags & mmfObject) {
    spHandle* object = static_cast<spHandle*>(handle);
    return object->vtbl->Release(object);
  }
  Pool* pool = BlockHeader(handle)->pool;
  return pool->vtbl->ReleaseBlock(pool, handle);
}

void* spHandleSvc::CopyHandle(spHandleSvc* self, void* handle, CopyArgs* args) {
  if (!handle) return nullptr;
  if (void* copy = FindCopy(self, handle, args)) {
    Pool* pool = BlockHeader(copy)->pool;
    pool->vtbl->AddRefBlock(pool, copy);
    return copy;
  }
  if (BlockHeader(handle)->flags & mmfObject) {
    spHandle* object = static_cast<spHandle*>(handle);
    return object->vtbl->Copy(object, args);
  }
  Pool* pool = BlockHeader(handle)->pool;
  void* copy = pool->vtbl->CopyBlock(pool, handle, args->toPool);
  if (!copy) return nullptr;
  exTRY {
    AddBind(args, handle, copy);
    exPopTry(FALSE);
  }
  exCATCH {
    Pool* to = args->toPool;
    to->vtbl->ReleaseBlock(to, copy);
    exRethrow();
    return nullptr;
  }
  exEND
  return copy;
}

void* spHandleSvc::FindCopy(spHandleSvc*, void* handle, CopyArgs* args) {
  uArray* binds = args->hBinds;
  if (!handle || !binds) return nullptr;
  // The operation's index when CopyObject made one, else a search.
  const INT32 at = ListWordIndex::Lookup(args, binds, offsetof(CopyPair, first), LowWord(handle));
  if (at < 0) return nullptr;
  return FromLowWord<void>(static_cast<const CopyPair*>(uArray::GetElemPtr(binds, at))->second);
}

void spHandleSvc::AddFixup(spHandleSvc*, spHandle* object, INT32 offset, CopyArgs* args) {
  if (!args->hFixups || offset < 0) return;
  UINT32 value = *reinterpret_cast<const UINT32*>(BytesOf(object) + offset);
  if (value == 0) return;
  const mmBlockHeader* target = BlockHeader(FromLowWord<void>(value));
  if (target->magic != mmBlockMagic || target->pool.get() != BlockHeader(object)->pool.get()) return;
  CopyPair pair{LowWord(object), static_cast<UINT32>(offset)};
  args->hFixups = uArray::AddElems(args->hFixups, &pair, 1, nullptr);
}

void spHandleSvc::ApplyFixups(spHandleSvc* self, CopyArgs* args) {
  uArray* fixups = args->hFixups;
  if (!fixups) return;
  for (INT32 i = 0, n = fixups->GetNumElements(); i < n; ++i) {
    const CopyPair* p = static_cast<const CopyPair*>(uArray::GetElemPtr(fixups, i));
    UINT32* field = reinterpret_cast<UINT32*>(FromLowWord<UINT8>(p->first) + p->second);
    *field = LowWord(FindCopy(self, FromLowWord<void>(*field), args));
  }
}

void spHandleSvc::AddBind(CopyArgs* args, void* source, void* copy) {
  uArray* binds = args->hBinds;
  if (!binds) return;
  // A full list first gets room for as many pairs again: growing by its
  // own step of a few pairs would copy a large copy's list over and over
  // (and move it to a fresh segment each time once it outgrows one). A
  // list that cannot get that room grows by its step as before.
  const INT32 n = binds->numElems;
  if (n >= kBindsDoubleFrom && BlockHeader(binds)->size < uArray::GetElemOffset(binds, n + 1) &&
      uArray::GetElemOffset(binds, 2 * n) < mmMaxBlockSize / 2) {
    uArray* roomy = binds;
    exTRY {
      roomy = binds->Ops()->Resize(binds, 2 * n);
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
    if (roomy && roomy != binds) {
      ListWordIndex::Moved(args, binds, roomy);
      args->hBinds = binds = roomy;
    }
  }
  CopyPair pair{LowWord(source), LowWord(copy)};
  uArray* grown = uArray::AddElems(binds, &pair, 1, nullptr);
  if (grown != binds) ListWordIndex::Moved(args, binds, grown);
  args->hBinds = grown;
}

void spHandleSvc::ForgetBind(CopyArgs* args, const void* copy) {
  uArray* binds = args->hBinds;
  if (!binds || !copy) return;
  UINT32 w = LowWord(copy);
  for (INT32 i = binds->GetNumElements() - 1; i >= 0; --i) {
    auto* p = static_cast<CopyPair*>(uArray::GetElemPtr(binds, i));
    if (p->second == w) {
      p->first = 0;  // no source is at address 0, so FindCopy never answers it
      return;
    }
  }
}

spHandle* spHandleSvc::BindClassByName(spHandleSvc* self, spHandle* object, Pool* pool) {
  CHAR name[kIdentSize];
  // The tag's index names a text of the pool's own table; one that names
  // none reads as an empty name, which no class bears (error 22).
  if (object == static_cast<void*>(pool->root0.get()))
    std::strcpy(name, "StrTable");
  else
    PoolStringText(pool, BlockHeader(object)->tag & strIndexMask, name, kIdentSize);
  if (std::strcmp(name, "Sprite") == 0) std::strcpy(name, "mdSprite");
  return BindClassNamed(self, object, pool, name);
}

spHandle* spHandleSvc::BindClassNamed(spHandleSvc*, spHandle* object, Pool* pool, const CHAR* name) {
  mmBlockHeader* h = BlockHeader(object);
  spInstance* host = HostOfPool(pool);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  spClass* cls = table ? table->Ops()->FindClassByName(table, name) : nullptr;
  if (!cls) {
    mmBlockChanged();
    h->tag = 0;
    exSetErrorMessage(name);
    exTHROW(exErrClassMissing);
    return object;
  }
  return BindToClass(object, cls);
}

spHandle* spHandleSvc::BindToClass(spHandle* object, spClass* cls) {
  mmBlockHeader* h = BlockHeader(object);
  // The size comes from the file. A variable-size class (an array) may be
  // longer than its instance size but never shorter: its own fields must
  // lie inside the block. A class whose table lacks base operations (a
  // script class's) has no objects.
  bool fits = (cls->flags & spfVariable) ? h->size >= cls->instanceSize : h->size == cls->instanceSize;
  mmBlockChanged();
  if (!fits || !spClass::HasBaseOperations(cls)) {
    h->tag = 0;
    exTHROW(exErrFileCorrupt);
    return object;
  }
  object->vtbl = static_cast<const spHandleMethods*>(cls->MethodTable());
  h->tag = LowWord(cls);
  return object;
}

// The table is the pool's live root 0 (its pool gives the handle's pool bits).
spClass* spHandleSvc::StoreClassName(spHandleSvc*, spHandle* object, StrTable* table) {
  spClass* cls = object->GetClass();
  mmBlockChanged();
  BlockHeader(object)->tag = cls && table ? table->Ops()->Find(table, cls->className) : 0;
  object->vtbl = nullptr;
  return cls;
}

INT32 spHandleSvc::GetOwnFieldsSize(spHandleSvc*, spHandle* object) {
  spClass* base;
  INT32 own;
  return OwnFields(object, &base, &own) ? own : 0;
}

void spHandleSvc::SetOwnFields(spHandleSvc*, spHandle* object, const void* source, INT32 n) {
  spClass* base;
  INT32 own;
  if (!OwnFields(object, &base, &own) || own > kOwnFieldsBuffer || n <= 0) return;
  INT32 count = n < own ? n : own;
  UINT8 buffer[kOwnFieldsBuffer] = {};
  std::memcpy(buffer, source, static_cast<UINT32>(count));
  // Reference fields keep the object's current values.
  UINT32 start = base->instanceSize;
  for (spClass* c = object->GetClass(); c && c != base; c = c->superClass) {
    for (INT32 i = 0; i < c->numHandleOffsets; ++i) {
      UINT32 at = HandleOffsetWord(c->handleOffsets.get()[i]) * 4u;
      if (at < start || at - start > kOwnFieldsBuffer - 4u) continue;
      std::memcpy(buffer + (at - start), BytesOf(object) + at, 4);
    }
  }
  std::memcpy(BytesOf(object) + start, buffer, static_cast<UINT32>(count));
}

void spHandleSvc::GetOwnFields(spHandleSvc*, spHandle* object, void* destination, INT32 n) {
  spClass* base;
  INT32 own;
  if (!OwnFields(object, &base, &own) || n <= 0) return;
  INT32 count = n < own ? n : own;
  std::memcpy(destination, BytesOf(object) + base->instanceSize, static_cast<UINT32>(count));
}

const spHandleSvcMethods* spHandleSvc::Methods() {
  static const spHandleSvcMethods* table = [] {
    spHandleSvcMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.FreeHandle = FreeHandle;
    t.CopyHandle = CopyHandle;
    t.FindCopy = FindCopy;
    t.AddFixup = AddFixup;
    t.ApplyFixups = ApplyFixups;
    t.BindClassByName = BindClassByName;
    t.StoreClassName = StoreClassName;
    t.GetOwnFieldsSize = GetOwnFieldsSize;
    t.SetOwnFields = SetOwnFields;
    t.GetOwnFields = GetOwnFields;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateSpHandleSvc(spInstance* host, void** out) {
  *out = NewService(host, sizeof(spHandleSvc), spHandleSvc::Methods());
  return 0;
}
