// The class table service: the class array, registering and removing
// classes, lookups, and the layout records of the 'Info' resource and the
// layout file. The layout builders are in spClassLayouts.cpp.
#include "core/kernel/spClassTable.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "platform/win/Resources.h"

namespace {

constexpr INT32 kArrayRoom = 32;  // elements the class array has room for before it grows

// The resource of type 'Info', id 1, of the host's module (0: the program
// itself): its bytes and size, or null when the module has none.
const UINT8* FindInfoResource(spInstance* host, UINT32* size) {
  *size = 0;
  HMODULE module = host ? host->appInstance.word() : 0;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), "Info");
  const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
  if (bytes) *size = SizeofResource(module, found);
  return static_cast<const UINT8*>(bytes);
}

// The static area that records from the 'Info' resource are copied into,
// back to back, and how much of it is taken. The area is never reused: a
// second load appends after the records the descriptors already point at.
UINT8* g_infoArea = nullptr;
UINT32 g_infoUsed = 0;

UINT8* InfoArea() {
  if (!g_infoArea) g_infoArea = static_cast<UINT8*>(platform::StaticAlloc(kInfoResourceMax, 4));
  return g_infoArea;
}

// A record of the area with the same bytes as record (length bytes), or
// null. Every start-up of a host loads the program's records again for the
// classes whose built records were dropped; sharing an equal record (they
// are read-only) keeps those loads from filling the area.
UINT8* FindInfoCopy(const UINT8* record, UINT32 length) {
  for (UINT32 at = 0; at < g_infoUsed;) {
    UINT8* copy = InfoArea() + at;
    const auto* header = reinterpret_cast<const spClassInfo*>(copy);
    const UINT32 copyLength = ClassInfoLength(header->numHandleOffsets, header->swapInfoLen);
    if (copyLength == length && std::memcmp(copy, record, length) == 0) return copy;
    at += copyLength;
  }
  return nullptr;
}

// Whether cls is an authoring-unit descriptor: it, or a class up the chain
// that starts at super, is the base class of the authoring units.
bool IsAuthoringUnit(const spClass* cls, spClass* super) {
  if (cls->className && std::strcmp(cls->className, kAuObjectName) == 0) return true;
  for (spClass* c = super; c; c = c->superClass)
    if (c->className && std::strcmp(c->className, kAuObjectName) == 0) return true;
  return false;
}

// Resolves a class name as AddClass does: an empty name gives null, an
// unknown one raises 4 (answered as FALSE).
bool ResolveName(spClassTable* self, const CHAR* name, spClass** out) {
  *out = nullptr;
  if (!name || !name[0]) return true;
  *out = self->vtbl->FindClassByName(self, name);
  if (*out) return true;
  exTHROW(exErrInvalidParam);
  return false;
}

// Every object of a loaded pool names its class, so the same few names are
// looked up again and again: a small memo per thread remembers where the
// table's search found a name. Any change to the entries of any table makes
// every memo line stale, so a line answers exactly what the search would
// (the first entry of that name).
std::atomic<UINT32> g_classEntryChanges{0};

struct ClassNameMemoLine {
  const spClassTable* table;
  UINT32 changes;  // g_classEntryChanges when the line was filled
  UINT32 hash;
  INT32 index;
};
constexpr UINT32 kClassNameMemoLines = 64;  // a power of 2
thread_local ClassNameMemoLine g_classNameMemo[kClassNameMemoLines];

void ClassEntriesChanged() { g_classEntryChanges.fetch_add(1, std::memory_order_relaxed); }

UINT32 ClassNameHash(const CHAR* name) {
  UINT32 h = 2166136261u;  // FNV-1a
  for (const CHAR* p = name; *p; ++p) h = (h ^ static_cast<UINT8>(*p)) * 16777619u;
  return h;
}

void RefreshElems(spClassTable* self) {
  uArray* a = self->classes;
  self->elems = static_cast<ptr32<spClass>*>(a->Ops()->GetElemPtr(a, 0));
  self->count = a->numElems;
}

const spClassLayoutBuilder* g_layoutBuilder = nullptr;

}  // namespace

UINT32 ClassEntryChangeCount() { return g_classEntryChanges.load(std::memory_order_relaxed); }

const spClassLayoutBuilder* SetClassLayoutBuilder(const spClassLayoutBuilder* builder) {
  const spClassLayoutBuilder* previous = g_layoutBuilder;
  g_layoutBuilder = builder;
  return previous;
}

// The layout slots hand over to the installed builders.
spClassInfo* spClassTable::BuildClassLayout(spClassTable* self, const CHAR* className, TypeModel* types,
                                            Pool* pool) {
  return g_layoutBuilder ? g_layoutBuilder->BuildClassLayout(self, className, types, pool) : nullptr;
}

void spClassTable::BuildClassLayouts(spClassTable* self, TypeModel* types, Pool* pool, BOOL rebuild) {
  if (g_layoutBuilder) g_layoutBuilder->BuildClassLayouts(self, types, pool, rebuild);
}

void spClassTable::DropBuiltLayouts(spClassTable* self) {
  if (g_layoutBuilder) g_layoutBuilder->DropBuiltLayouts(self);
}

void spClassTable::BuildFieldLayout(spClassTable* self, TypeModel* types, UINT32 declaredType, INT32 offset,
                                    spClassInfo* record, UINT8* swapBuffer) {
  if (g_layoutBuilder)
    g_layoutBuilder->BuildFieldLayout(self, types, declaredType, offset, record, swapBuffer);
}

void spClassTable::BuildStructLayout(spClassTable* self, TypeModel* types, UINT32 type, INT32 offset,
                                     spClassInfo* record, UINT8* swapBuffer) {
  if (g_layoutBuilder) g_layoutBuilder->BuildStructLayout(self, types, type, offset, record, swapBuffer);
}

spClassInfo* spClassTable::BuildKeyLayout(spClassTable* self, Bytecode* code, TypeModel* types) {
  return g_layoutBuilder ? g_layoutBuilder->BuildKeyLayout(self, code, types) : nullptr;
}

void spClassTable::PadSwapRuns(spClassTable* self, spClassInfo* record, UINT8* swapBuffer, INT32 alignClass) {
  if (g_layoutBuilder) g_layoutBuilder->PadSwapRuns(self, record, swapBuffer, alignClass);
}

UINT32 spClassTable::Release(spService* s) {
  auto* self = reinterpret_cast<spClassTable*>(s);
  if (self->refCount == 1 && self->classes) {
    DropBuiltLayouts(self);
    ClassEntriesChanged();
    uArray* a = self->classes;
    self->classes = nullptr;
    self->elems = nullptr;
    self->count = 0;
    a->vtbl->Release(a);
  }
  return spService::Release(s);
}

void spClassTable::CreateTable(spClassTable* self, Pool* pool) {
  ClassEntriesChanged();
  if (self->classes) {
    uArray* old = self->classes;
    self->classes = nullptr;
    self->elems = nullptr;
    self->count = 0;
    old->vtbl->Release(old);
  }
  self->builtinCount = 0;
  uArray* a = NewArray(uArrayClassDesc(), pool, kArrayRoom, sizeof(ptr32<spClass>), 0);
  if (!a) return;
  ptr32<spClass> none = nullptr;
  INT32 at = 0;
  a = a->Ops()->AddElems(a, &none, 1, &at);
  if (!a) return;
  // The descriptors native code looks classes up in: never a script's to
  // write (the array keeps this as it grows).
  mmSealBlock(a);
  self->classes = a;
  RefreshElems(self);
}

void spClassTable::InitAuthoringClasses(spClassTable* self) {
  RegisterDefaultClasses(spService::GetInst(self->AsService()));
}

void spClassTable::AddClass(spClassTable* self, spClass* cls) {
  if (!self->classes || !cls) {
    exTHROW(exErrInvalidParam);
    return;
  }
  // Both names are resolved before anything changes, so an unknown name
  // leaves the table and the descriptor as they were.
  spClass* super = nullptr;
  if (!ResolveName(self, cls->superName, &super)) return;
  // Only a registered authoring-unit descriptor carries the engine class's
  // name after its fields; a script class (its byteCode set) under one does
  // not, and is entered as a plain class.
  const bool unit = !cls->byteCode && IsAuthoringUnit(cls, super);
  spClass* engine = nullptr;
  if (unit && !ResolveName(self, static_cast<auClass*>(cls)->engineClassName, &engine)) return;
  cls->superClass = super;
  if (unit) static_cast<auClass*>(cls)->engineClass = engine;

  ClassEntriesChanged();
  INT32 index = 0;
  for (INT32 i = 1; i < self->count; ++i) {
    if (!self->Entry(i)) {
      index = i;
      break;
    }
  }
  if (index) {
    self->elems.get()[index] = cls;
  } else {
    ptr32<spClass> entry = cls;
    bool appended = false;
    exTRY {
      uArray* a = self->classes;
      a = a->Ops()->AddElems(a, &entry, 1, &index);
      if (a) {
        self->classes = a;
        RefreshElems(self);
        appended = true;
      }
      exPopTry(FALSE);
    }
    exCATCH {
      exRethrow();
    }
    exEND
    if (!appended) return;
  }
  if ((cls->flags & spfBuiltin) && index > self->builtinCount) self->builtinCount = index;
  if (!cls->hClassInfo) {
    cls->numHandleOffsets = 0;
    cls->swapInfoLen = 0;
    cls->handleOffsets = nullptr;
    cls->swapInfo = nullptr;
  }
}

// Built-in classes are never removed: the search starts after them.
void spClassTable::RemoveClass(spClassTable* self, spClass* cls) {
  if (!cls) return;
  INT32 index = 0;
  for (INT32 i = self->builtinCount + 1; i < self->count; ++i) {
    if (self->Entry(i) == cls) {
      index = i;
      break;
    }
  }
  if (!index) return;
  ClassEntriesChanged();
  for (INT32 i = self->builtinCount + 1; i < self->count; ++i) {
    spClass* c = self->Entry(i);
    if (i != index && c && c->vtbl->IsAEx(c, cls)) self->elems.get()[i] = nullptr;
  }
  self->elems.get()[index] = nullptr;
}

spClass* spClassTable::FindClassByName(spClassTable* self, const CHAR* name) {
  if (!name) return nullptr;
  const UINT32 hash = ClassNameHash(name);
  const UINT32 changes = g_classEntryChanges.load(std::memory_order_relaxed);
  ClassNameMemoLine& line = g_classNameMemo[hash & (kClassNameMemoLines - 1)];
  if (line.table == self && line.changes == changes && line.hash == hash && line.index < self->count) {
    spClass* c = self->Entry(line.index);
    if (c && c->className && std::strcmp(c->className, name) == 0) return c;
  }
  for (INT32 i = 1; i < self->count; ++i) {
    spClass* c = self->Entry(i);
    if (c && c->className && std::strcmp(c->className, name) == 0) {
      line = ClassNameMemoLine{self, changes, hash, i};
      return c;
    }
  }
  return nullptr;
}

spClass* spClassTable::FindClassByGuid(spClassTable* self, const GUID* guid) {
  if (!guid) return nullptr;
  for (INT32 i = 1; i < self->count; ++i) {
    spClass* c = self->Entry(i);
    if (c && c->guid && *c->guid == *guid) return c;
  }
  return nullptr;
}

BOOL spClassTable::HasInfoResource(spInstance* host) {
  UINT32 size = 0;
  return FindInfoResource(host, &size) ? TRUE : FALSE;
}

void spClassTable::LoadInfoResource(spClassTable* self, Pool* pool) {
  spInstance* host = pool && pool->manager ? HostOfPool(pool) : spService::GetInst(self->AsService());
  UINT32 size = 0;
  const UINT8* bytes = FindInfoResource(host, &size);
  if (!bytes) {
    exTHROW(exErrReadFailed);
    return;
  }
  LoadInfoRecords(self, bytes, size);
}

void spClassTable::LoadInfoRecords(spClassTable* self, const UINT8* bytes, UINT32 size) {
  if (size > kInfoResourceMax) {
    exTHROW(exErrInvalidParam);
    return;
  }
  UINT32 at = 0;
  for (INT32 i = 1; i < self->count && at < size; ++i) {
    spClass* c = self->Entry(i);
    if (!c || !(c->flags & spfRuntime)) continue;
    // The record's header and length are checked against what is left, so a
    // bad record never makes the walk read or copy past the resource.
    spClassInfo header;
    if (size - at < sizeof(header)) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    std::memcpy(&header, bytes + at, sizeof(header));
    UINT32 left = size - at;
    if (header.numHandleOffsets < 0 || header.swapInfoLen < 0 ||
        static_cast<UINT32>(header.numHandleOffsets) > left / 4 ||
        static_cast<UINT32>(header.swapInfoLen) > left ||
        ClassInfoLength(header.numHandleOffsets, header.swapInfoLen) > left) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    UINT32 length = ClassInfoLength(header.numHandleOffsets, header.swapInfoLen);
    if (!c->hClassInfo) {
      if (UINT8* shared = FindInfoCopy(bytes + at, length)) {
        spClass::SetClassInfo(c, reinterpret_cast<spClassInfo*>(shared));
        at += length;
        continue;
      }
      if (length > kInfoResourceMax - g_infoUsed) {
        exTHROW(exErrInvalidParam);
        return;
      }
      UINT8* copy = InfoArea() + g_infoUsed;
      std::memcpy(copy, bytes + at, length);
      g_infoUsed += length;
      spClass::SetClassInfo(c, reinterpret_cast<spClassInfo*>(copy));
    }
    at += length;
  }
}

namespace {

// The record a run-time class contributes to the layout file: its class
// information, or, for a class without, an empty record (no entries, no
// swap runs, no methods). The reader takes one record for every run-time
// class in table order, so skipping a class would hand every later class
// the record of the one before it; an empty record gives the class what it
// had, no layout.
const spClassInfo* WrittenRecord(const spClass* c, UINT32* length) {
  static const spClassInfo kEmpty{};
  const auto* info = c->hClassInfo ? static_cast<const spClassInfo*>(c->hClassInfo.get()) : &kEmpty;
  *length = ClassInfoLength(info->numHandleOffsets, info->swapInfoLen);
  return info;
}

}  // namespace

UINT32 spClassTable::CollectClassLayouts(spClassTable* self, UINT8* buffer, UINT32 capacity) {
  UINT32 total = 0;
  for (INT32 i = 1; i < self->count; ++i) {
    spClass* c = self->Entry(i);
    if (!c || !(c->flags & spfRuntime)) continue;
    UINT32 length = 0;
    const spClassInfo* info = WrittenRecord(c, &length);
    if (buffer && total < capacity)
      std::memcpy(buffer + total, info, length < capacity - total ? length : capacity - total);
    total += length;
  }
  return total;
}

// The records are collected and written in one piece; a file that cannot
// be created or written answers FALSE.
BOOL spClassTable::WriteClassLayouts(spClassTable* self, const CHAR* fileName) {
  spInstance* host = spService::GetInst(self->AsService());
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!fileName || !fileName[0]) fileName = kClassLayoutFile;
  fiFile* stream = files ? files->Ops()->OpenFile(files, fileName, fiModeWrite, 0) : nullptr;
  if (!stream) return FALSE;
  std::vector<UINT8> records(CollectClassLayouts(self, nullptr, 0));
  CollectClassLayouts(self, records.data(), static_cast<UINT32>(records.size()));
  BOOL ok = stream->vtbl->Write(stream, records.data(), static_cast<INT32>(records.size()), nullptr);
  stream->vtbl->Release(stream);
  return ok;
}

const spClassTableMethods* spClassTable::Methods() {
  static const spClassTableMethods* table = [] {
    spClassTableMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.CreateTable = CreateTable;
    t.InitAuthoringClasses = InitAuthoringClasses;
    t.AddClass = AddClass;
    t.RemoveClass = RemoveClass;
    t.FindClassByName = FindClassByName;
    t.FindClassByGuid = FindClassByGuid;
    t.LoadInfoResource = LoadInfoResource;
    t.BuildClassLayout = BuildClassLayout;
    t.BuildClassLayouts = BuildClassLayouts;
    t.WriteClassLayouts = WriteClassLayouts;
    t.BuildFieldLayout = BuildFieldLayout;
    t.BuildStructLayout = BuildStructLayout;
    t.BuildKeyLayout = BuildKeyLayout;
    t.PadSwapRuns = PadSwapRuns;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateSpClassTable(spInstance* host, void** out) {
  spClassTable* table = nullptr;
  bool made = false;
  exTRY {
    table = reinterpret_cast<spClassTable*>(NewService(host, sizeof(spClassTable), spClassTable::Methods()));
    if (table) {
      table->classes = nullptr;
      table->elems = nullptr;
      table->builtinCount = 0;
      table->count = 0;
      spClassTable::CreateTable(table, host->pool);
      made = table->classes ? true : false;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!made) {
    if (table) spClassTable::Release(table->AsService());
    return -1;
  }
  *out = table;
  return 0;
}
