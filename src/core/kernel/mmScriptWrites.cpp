// The closing of block words to scripts and the check of a script's store
// into a pointer field (see mmScriptWrites.h).
#include "core/kernel/mmScriptWrites.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spPointerClasses.h"
#include "generic/Words.h"
#include "platform/LowMemory.h"

namespace {

struct SealedClasses {
  std::mutex lock;
  std::vector<const spClass*> classes;
};
SealedClasses& Sealed() {
  static SealedClasses* s = new SealedClasses;  // used until exit
  return *s;
}

// Whether the handle-offset entry e of some class of the object's chain
// lays out a pointer field at word `word`.
bool IsPointerField(spClass* cls, UINT32 word) {
  for (spClass* c = cls; c; c = c->superClass) {
    const spHandleOffset* entries = c->handleOffsets;
    for (INT32 i = 0; entries && i < c->numHandleOffsets; ++i)
      if (HandleOffsetKind(entries[i]) == hoKindPointer && HandleOffsetWord(entries[i]) == word) return true;
  }
  return false;
}

// The pointer-class table of a host, its names resolved, kept for the
// engine thread while the host and its class table stay the same.
struct DeclaredField {
  const spClass* holder;
  UINT32 offset;
  spClass* target;  // null: the table names a class that is not registered
};
struct DeclaredFields {
  spInstance* host = nullptr;
  spClassTable* table = nullptr;
  INT32 tableCount = -1;
  std::vector<DeclaredField> fields;
};

const std::vector<DeclaredField>& DeclaredFieldsOf(spInstance* host) {
  thread_local DeclaredFields cache;
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  const INT32 count = table ? table->count : -1;
  if (cache.host != host || cache.table != table || cache.tableCount != count) {
    cache.host = host;
    cache.table = table;
    cache.tableCount = count;
    cache.fields.clear();
    if (table)
      for (const spPointerClassEntry& e : HostPointerClasses(host))
        if (spClass* holder = table->vtbl->FindClassByName(table, e.className.c_str()))
          cache.fields.push_back({holder, e.offset, table->vtbl->FindClassByName(table, e.targetName.c_str())});
  }
  return cache.fields;
}

}  // namespace

void mmSealBlock(void* data) {
  if (!data) return;
  mmBlockHeader* h = BlockHeader(data);
  platform::SetScriptBits(data, Pad4(h->size), false);
}

void mmRegisterSealedClass(const spClass* cls) {
  SealedClasses& s = Sealed();
  std::lock_guard<std::mutex> g(s.lock);
  if (std::find(s.classes.begin(), s.classes.end(), cls) == s.classes.end()) s.classes.push_back(cls);
}

bool mmIsSealedClass(const spClass* cls) {
  SealedClasses& s = Sealed();
  std::lock_guard<std::mutex> g(s.lock);
  return std::find(s.classes.begin(), s.classes.end(), cls) != s.classes.end();
}

void mmCloseObjectWords(void* data) {
  mmBlockHeader* h = BlockHeader(data);
  if (!(h->flags & mmfObject)) return;
  spClass* cls = FromLowWord<spClass>(h->tag);
  if (cls && mmIsSealedClass(cls)) {
    mmSealBlock(data);
    return;
  }
  const UINT32 words = Pad4(h->size) / 4;
  platform::SetScriptBits(data, 4, false);  // the method word
  for (spClass* c = cls; c; c = c->superClass) {
    const spHandleOffset* entries = c->handleOffsets;
    for (INT32 i = 0; entries && i < c->numHandleOffsets; ++i) {
      const UINT32 word = HandleOffsetWord(entries[i]);
      if (HandleOffsetKind(entries[i]) == hoKindPointer && word < words)
        platform::SetScriptBits(BytesOf(data) + 4u * word, 4, false);
    }
  }
}

void mmMarkObject(void* data) {
  if (!data) return;
  BlockHeader(data)->flags |= mmfObject;
  mmCloseObjectWords(data);
}

bool ScriptPointerStoreAllowed(spInstance* host, UINT32 address, UINT32 value) {
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmHeap* heap = mm ? mm->heap.get() : nullptr;
  if (!heap || (address & 3u) || !InHeapSegments(FromLowWord<void>(address))) return false;
  mmBlockHeader* h = FindLiveBlockHolding(heap, FromLowWord<void>(address));
  if (!h || !(h->flags & mmfObject)) return false;
  const UINT32 offset = address - LowWord(BlockData(h));
  spClass* cls = FromLowWord<spClass>(h->tag);
  if (offset == 0 || !cls || mmIsSealedClass(cls) || !IsPointerField(cls, offset / 4)) return false;
  if (value == 0) return true;
  mmBlockHeader* target = FindLiveBlock(heap, FromLowWord<void>(value));
  if (!target) return false;
  for (spClass* c = cls; c; c = c->superClass)
    for (const DeclaredField& f : DeclaredFieldsOf(host)) {
      if (f.holder != c || f.offset != offset) continue;
      // A declared class: an engine object of it, whose method word the
      // engine wrote (scripts cannot write a method word).
      spClass* named = (target->flags & mmfObject) ? FromLowWord<spClass>(target->tag) : nullptr;
      return named && f.target && named->vtbl->IsAEx(named, f.target);
    }
  return true;
}
