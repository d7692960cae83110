// The registry of method tables (length and slot infos by table address)
// and the words of texts. The registry is an open-addressed table written
// only under a lock and read with atomics: the script machine looks up a
// table on every call.
#include "core/kernel/spSlots.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spTableRegistry.h"
#include "platform/LowMemory.h"
#include "platform/ProgramImage.h"

namespace {

// Keys of entries that hold no table: never used, and forgotten. A
// forgotten entry is not taken again (only a rebuild drops it), so an
// entry's key changes at most twice and a reader that finds its key
// unchanged after reading the values has read that table's values.
constexpr uintptr_t kNoTableKey = 0;
constexpr uintptr_t kForgottenKey = 1;

struct spTableEntry {
  std::atomic<uintptr_t> key;
  std::atomic<UINT32> slots;
  std::atomic<const spSlotInfo*> infos;
  // What makes the infos at their first reading, for a table recorded with
  // it instead of with them (MakeStaticTable); they are then kept in infos.
  std::atomic<spSlotInfosMaker> makeInfos;
};

struct spTableMap {
  UINT32 capacity;  // a power of two
  UINT32 taken;     // entries with a key, forgotten ones included
  UINT32 live;
  spTableEntry* entries;
};

// The current map; a rebuilt one replaces it and the old one is kept, since
// a reader may still walk it. The kept maps stay listed, so they are still
// reachable (a leak check at exit sees them as kept, not lost).
constinit std::atomic<spTableMap*> g_spTableMap{nullptr};
constinit std::mutex g_spTableLock;
std::vector<spTableMap*>* g_spRetiredMaps = nullptr;  // made with the first rebuild; kept for good
std::vector<spTableMap*>& spRetiredMaps() {
  if (!g_spRetiredMaps) g_spRetiredMaps = new std::vector<spTableMap*>;
  return *g_spRetiredMaps;
}

UINT32 spTableHash(uintptr_t key, UINT32 capacity) {
  return static_cast<UINT32>((static_cast<uint64_t>(key >> 3) * 0x9E3779B97F4A7C15ull) >> 32) &
         (capacity - 1);
}

// The entry of key in m, or null.
spTableEntry* spFindEntry(spTableMap* m, uintptr_t key) {
  if (!m) return nullptr;
  UINT32 i = spTableHash(key, m->capacity);
  for (UINT32 n = 0; n < m->capacity; ++n, i = (i + 1) & (m->capacity - 1)) {
    spTableEntry& e = m->entries[i];
    const uintptr_t k = e.key.load(std::memory_order_acquire);
    if (k == kNoTableKey) return nullptr;
    if (k == key) return &e;
  }
  return nullptr;
}

bool spReadTable(const void* table, UINT32* slots, const spSlotInfo** infos,
                 spSlotInfosMaker* makeInfos = nullptr, spTableEntry** entry = nullptr) {
  const auto key = reinterpret_cast<uintptr_t>(table);
  if (key <= kForgottenKey) return false;
  spTableMap* m = g_spTableMap.load(std::memory_order_acquire);
  if (!m) return false;
  UINT32 i = spTableHash(key, m->capacity);
  for (UINT32 n = 0; n < m->capacity; ++n, i = (i + 1) & (m->capacity - 1)) {
    spTableEntry& e = m->entries[i];
    const uintptr_t k = e.key.load(std::memory_order_acquire);
    if (k == kNoTableKey) return false;
    if (k != key) continue;
    const UINT32 s = e.slots.load(std::memory_order_relaxed);
    const spSlotInfo* in = e.infos.load(std::memory_order_relaxed);
    const spSlotInfosMaker make = e.makeInfos.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Forgotten meanwhile: a new record of the table lies further on.
    if (e.key.load(std::memory_order_relaxed) != key) continue;
    *slots = s;
    *infos = in;
    if (makeInfos) *makeInfos = make;
    if (entry) *entry = &e;
    return true;
  }
  return false;
}

// A new map for at least `live` tables and room to grow, holding every
// live entry of the old one. Under the lock.
spTableMap* spRebuildMap(spTableMap* old, UINT32 live) {
  UINT32 capacity = 256;
  while (capacity < live * 4) capacity *= 2;
  auto* m = new spTableMap{capacity, 0, 0, new spTableEntry[capacity]()};
  if (old)
    for (UINT32 i = 0; i < old->capacity; ++i) {
      const spTableEntry& e = old->entries[i];
      const uintptr_t k = e.key.load(std::memory_order_relaxed);
      if (k <= kForgottenKey) continue;
      UINT32 j = spTableHash(k, capacity);
      while (m->entries[j].key.load(std::memory_order_relaxed) != kNoTableKey) j = (j + 1) & (capacity - 1);
      m->entries[j].slots.store(e.slots.load(std::memory_order_relaxed), std::memory_order_relaxed);
      m->entries[j].infos.store(e.infos.load(std::memory_order_relaxed), std::memory_order_relaxed);
      m->entries[j].makeInfos.store(e.makeInfos.load(std::memory_order_relaxed), std::memory_order_relaxed);
      m->entries[j].key.store(k, std::memory_order_relaxed);
      ++m->taken;
      ++m->live;
    }
  g_spTableMap.store(m, std::memory_order_release);
  if (old) spRetiredMaps().push_back(old);
  return m;
}

void spFreeMap(spTableMap* m) {
  if (!m) return;
  delete[] m->entries;
  delete m;
}

// The low copies of literal texts, by the literal's address.
struct spLiteralCopies {
  std::mutex lock;
  std::unordered_map<const CHAR*, const CHAR*> copies;
};

spLiteralCopies& LiteralCopies() {
  static spLiteralCopies* copies = new spLiteralCopies;  // kept for good, as the copies are
  return *copies;
}

}  // namespace

void RecordMethodTable(const void* table, UINT32 slots, const spSlotInfo* infos, spSlotInfosMaker makeInfos) {
  const auto key = reinterpret_cast<uintptr_t>(table);
  if (key <= kForgottenKey) return;
  std::lock_guard<std::mutex> g(g_spTableLock);
  spTableMap* m = g_spTableMap.load(std::memory_order_relaxed);
  if (spTableEntry* e = spFindEntry(m, key)) {
    if (e->slots.load(std::memory_order_relaxed) == slots &&
        e->infos.load(std::memory_order_relaxed) == infos &&
        e->makeInfos.load(std::memory_order_relaxed) == makeInfos)
      return;
    e->key.store(kForgottenKey, std::memory_order_release);
    --m->live;
  }
  if (!m || (m->taken + 1) * 4 > m->capacity * 3) m = spRebuildMap(m, m ? m->live + 1 : 1);
  UINT32 i = spTableHash(key, m->capacity);
  while (m->entries[i].key.load(std::memory_order_relaxed) != kNoTableKey) i = (i + 1) & (m->capacity - 1);
  spTableEntry& e = m->entries[i];
  e.slots.store(slots, std::memory_order_relaxed);
  e.infos.store(infos, std::memory_order_relaxed);
  e.makeInfos.store(makeInfos, std::memory_order_relaxed);
  e.key.store(key, std::memory_order_release);
  ++m->taken;
  ++m->live;
}

void ReleaseMethodTableRegistry() {
  std::lock_guard<std::mutex> g(g_spTableLock);
  spFreeMap(g_spTableMap.exchange(nullptr, std::memory_order_acq_rel));
  if (g_spRetiredMaps)
    for (spTableMap* m : *g_spRetiredMaps) spFreeMap(m);
  delete g_spRetiredMaps;
  g_spRetiredMaps = nullptr;
}

std::atomic<UINT32> spTablesForgotten{0};

void ForgetMethodTable(const void* table) {
  const auto key = reinterpret_cast<uintptr_t>(table);
  if (key <= kForgottenKey) return;
  spTablesForgotten.fetch_add(1, std::memory_order_release);
  // What remembers that words passed the argument gate while no block was
  // freed or changed keys on this counter alone: a table forgotten (and
  // freed) moves it too.
  mmBlockChanged();
  std::lock_guard<std::mutex> g(g_spTableLock);
  spTableMap* m = g_spTableMap.load(std::memory_order_relaxed);
  if (spTableEntry* e = spFindEntry(m, key)) {
    e->key.store(kForgottenKey, std::memory_order_release);
    --m->live;
  }
}

BOOL MethodTableSlots(const void* table, UINT32* slots) {
  UINT32 n = 0;
  const spSlotInfo* infos = nullptr;
  if (!spReadTable(table, &n, &infos)) return FALSE;
  if (slots) *slots = n;
  return TRUE;
}

const spSlotInfo* MethodTableInfos(const void* table, UINT32* count) {
  UINT32 n = 0;
  const spSlotInfo* infos = nullptr;
  spSlotInfosMaker make = nullptr;
  spTableEntry* entry = nullptr;
  if (!spReadTable(table, &n, &infos, &make, &entry)) n = 0;
  if (n && !infos && make) {
    // Made once per table type (the maker keeps them), and kept with the
    // entry so that later readings find them there. An entry is never
    // taken for another table, so the store cannot land on another's.
    infos = make();
    entry->infos.store(infos, std::memory_order_release);
  }
  if (!infos) n = 0;
  if (count) *count = n;
  return n ? infos : nullptr;
}

const spSlotInfo* spJoinInfos(const spSlotInfo* base, UINT32 baseCount, const spSlotInfo* own,
                              UINT32 ownCount) {
  auto* infos = static_cast<spSlotInfo*>(
      platform::StaticAlloc(sizeof(spSlotInfo) * (baseCount + ownCount), alignof(spSlotInfo)));
  if (baseCount) std::memcpy(infos, base, sizeof(spSlotInfo) * baseCount);
  std::memcpy(infos + baseCount, own, sizeof(spSlotInfo) * ownCount);
  return infos;
}

UINT32 spLowTextWord(const CHAR* text) {
  if (!text || platform::IsLow(text)) return LowWord(text);
  spLiteralCopies& c = LiteralCopies();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.copies.find(text);
  // A library unloaded and another loaded may put another literal at the
  // same address: the copy must still read the same.
  if (it != c.copies.end() && std::strcmp(it->second, text) == 0) return LowWord(it->second);
  if (!platform::InProgramImage(text)) return LowWord(text);  // aborts as ptr32 does
  const size_t bytes = std::strlen(text) + 1;
  auto* copy = static_cast<CHAR*>(platform::StaticAlloc(bytes, 1));
  std::memcpy(copy, text, bytes);
  c.copies[text] = copy;
  return LowWord(copy);
}

spSlotDispatchProc spInstalledSlotDispatch = nullptr;

spSlotDispatchProc SetSlotDispatch(spSlotDispatchProc dispatch) {
  spSlotDispatchProc previous = spInstalledSlotDispatch;
  spInstalledSlotDispatch = dispatch;
  return previous;
}

void spStoreResult(scCallRecord* record, UINT32 word) {
  if (record->kind & 3u) record->value = word;
}

bool spScriptMayAccess(UINT32 p, uint64_t bytes, bool write) {
  if (bytes == 0) return true;
  if (bytes > 0x100000000ull - p) return false;
  // Headers, free blocks and spare words are never open, so words that are
  // all open lie inside one block.
  if (write) return platform::ScriptRangeWritable(p, static_cast<UINT32>(bytes));
  for (uint64_t done = 0; done < bytes;) {
    const uint64_t address = p + done;
    uint64_t chunk = platform::kPageSize - address % platform::kPageSize;
    if (chunk > bytes - done) chunk = bytes - done;
    if (!platform::ScriptRangeReadable(static_cast<UINT32>(address), static_cast<UINT32>(chunk)))
      return false;
    done += chunk;
  }
  return true;
}
