// The memory manager's side table of pool references (PoolHolds.h): which
// pools hold a code pool for their bound objects, the references holder
// blocks count as their own, and the pools that go with their last holder.
// Pools are released only after the lock is let go: a release may destroy
// a pool, which comes back here.
#include "core/kernel/PoolHolds.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"

namespace {

// A holder block's own references on a pool; holderPool is the pool the
// holder lives in, read when the entry is made, so that the entry goes
// with it without reading a freed holder.
struct HeldEntry {
  Pool* pool;
  const Pool* holderPool;
  UINT32 count;
};

struct mmSideTable {
  std::unordered_map<const Pool*, std::vector<Pool*>> codeHeld;  // holding pool → code pools
  std::unordered_map<const Pool*, INT32> codeHolders;            // code pool → pools holding it
  std::unordered_map<const void*, HeldEntry> held;               // holder block → its references
  std::unordered_set<const Pool*> lastHolder;                    // pools that go with their last holder
};

struct mmSideTables {
  std::mutex lock;
  std::unordered_map<const mmSys*, mmSideTable> tables;
};

mmSideTables& SideTables() {
  static mmSideTables* tables = new mmSideTables;  // outlives every host
  return *tables;
}

// Pools marked to go with their last holder, over every manager: Release
// looks the mark up only while there is one.
std::atomic<INT32> g_lastHolderMarks{0};

// The class a live block made, when it is a Bytecode that made one.
const spClass* ClassMadeBy(mmBlockHeader* h) {
  if ((h->flags & (mmfObject | mmfClassCode)) != (mmfObject | mmfClassCode)) return nullptr;
  auto* object = static_cast<spHandle*>(BlockData(h));
  if (!IsBytecodeObject(object)) return nullptr;
  auto* bytecode = reinterpret_cast<Bytecode*>(object);
  const spClass* cls = bytecode->classRec;
  return cls && cls->byteCode.get() == bytecode ? cls : nullptr;
}

// A code pool and the other pools with live objects of its classes.
struct CodeUsers {
  Pool* code;
  std::vector<Pool*> users;
};

// The code pools that `isCode` picks, each with the pools that have live
// engine objects of the classes it made, among those `counts` lets count.
// Two walks of the heap.
template <class IsCode, class Counts>
std::vector<CodeUsers> FindCodeUsers(mmHeap* heap, IsCode isCode, Counts counts) {
  std::unordered_map<const spClass*, Pool*> classes;
  {
    mmBlockWalker walk(heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (h->refCount == 0 || !h->pool || !isCode(h->pool.get())) continue;
      if (const spClass* cls = ClassMadeBy(h)) classes.emplace(cls, h->pool.get());
    }
  }
  std::vector<CodeUsers> found;
  if (classes.empty()) return found;
  mmBlockWalker walk(heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || !(h->flags & mmfObject)) continue;
    Pool* owner = h->pool;
    if (!owner) continue;
    const auto it = classes.find(FromLowWord<spClass>(h->tag));
    if (it == classes.end() || it->second == owner || !counts(owner)) continue;
    auto entry =
        std::find_if(found.begin(), found.end(), [&](const CodeUsers& u) { return u.code == it->second; });
    if (entry == found.end()) entry = found.insert(found.end(), CodeUsers{it->second, {}});
    if (std::find(entry->users.begin(), entry->users.end(), owner) == entry->users.end())
      entry->users.push_back(owner);
  }
  return found;
}

// Keeps the code pool for its users (mmKeepCodePool).
void KeepFor(mmSys* manager, Pool* code, const std::vector<Pool*>& users) {
  INT32 holders = 0;
  {
    mmSideTables& s = SideTables();
    std::lock_guard<std::mutex> g(s.lock);
    mmSideTable& table = s.tables[manager];
    INT32& count = table.codeHolders[code];
    for (Pool* user : users) {
      std::vector<Pool*>& list = table.codeHeld[user];
      if (std::find(list.begin(), list.end(), code) != list.end()) continue;
      list.push_back(code);
      ++count;
    }
    holders = count;
  }
  code->refCount = 1u + static_cast<UINT32>(holders);
  code->file = nullptr;
  code->chunkId = 0;
  code->flags &= ~static_cast<UINT32>(poolfUnloading);
}

}  // namespace

bool mmKeepCodePool(Pool* code) {
  mmSys* manager = code->manager;
  if (!manager || !code->heap) return false;
  const std::vector<CodeUsers> found = FindCodeUsers(
      code->heap, [code](const Pool* p) { return p == code; }, [](const Pool*) { return true; });
  if (found.empty()) return false;
  KeepFor(manager, code, found.front().users);
  return true;
}

void mmKeepCodePoolsOf(mmSys* manager, const KepFile* file) {
  if (!manager || !manager->heap || !file) return;
  // A pool kept leaves the file, and objects of it may be bound to classes
  // of other pools of the file, which then stay too: until none more stays.
  for (;;) {
    const std::vector<CodeUsers> found = FindCodeUsers(
        manager->heap, [file](const Pool* p) { return p->file.get() == file; },
        [file](const Pool* p) { return p->file.get() != file; });
    if (found.empty()) return;
    for (const CodeUsers& u : found) KeepFor(manager, u.code, u.users);
  }
}

INT32 mmCodePoolHolders(const Pool* code) {
  mmSideTables& s = SideTables();
  std::lock_guard<std::mutex> g(s.lock);
  const auto t = s.tables.find(code->manager.get());
  if (t == s.tables.end()) return 0;
  const auto it = t->second.codeHolders.find(code);
  return it == t->second.codeHolders.end() ? 0 : it->second;
}

void mmForgetPool(mmSys* manager, const Pool* pool) {
  std::vector<Pool*> releases;  // one Release each
  {
    mmSideTables& s = SideTables();
    std::lock_guard<std::mutex> g(s.lock);
    const auto t = s.tables.find(manager);
    if (t == s.tables.end()) return;
    mmSideTable& table = t->second;
    if (const auto it = table.codeHeld.find(pool); it != table.codeHeld.end()) {
      for (Pool* code : it->second) {
        releases.push_back(code);
        const auto holders = table.codeHolders.find(code);
        if (holders != table.codeHolders.end() && --holders->second <= 0) {
          table.codeHolders.erase(holders);
          releases.push_back(code);  // the table's reference, which it was kept with
        }
      }
      table.codeHeld.erase(it);
    }
    table.codeHolders.erase(pool);
    if (table.lastHolder.erase(pool)) g_lastHolderMarks.fetch_sub(1);
    for (auto it = table.held.begin(); it != table.held.end();)
      it = it->second.pool == pool || it->second.holderPool == pool ? table.held.erase(it) : std::next(it);
  }
  for (Pool* code : releases) code->vtbl->Release(code);
}

UINT32 mmHeldReferences(const void* holder, const Pool* pool) {
  if (!holder || !pool) return 0;
  mmSideTables& s = SideTables();
  std::lock_guard<std::mutex> g(s.lock);
  const auto t = s.tables.find(pool->manager.get());
  if (t == s.tables.end()) return 0;
  const auto it = t->second.held.find(holder);
  return it != t->second.held.end() && it->second.pool == pool ? it->second.count : 0;
}

void mmSetHeldReferences(const void* holder, Pool* pool, UINT32 count) {
  if (!holder || !pool || !pool->manager) return;
  mmSideTables& s = SideTables();
  std::lock_guard<std::mutex> g(s.lock);
  if (count == 0) {
    const auto t = s.tables.find(pool->manager.get());
    if (t != s.tables.end()) t->second.held.erase(holder);
    return;
  }
  s.tables[pool->manager.get()].held[holder] = HeldEntry{pool, PoolOf(holder), count};
}

void mmReleaseWithLastHolder(Pool* pool) {
  if (!pool || !pool->manager) return;
  mmSideTables& s = SideTables();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.tables[pool->manager.get()].lastHolder.insert(pool).second) g_lastHolderMarks.fetch_add(1);
}

bool mmTakeLastHolderMark(Pool* pool) {
  if (g_lastHolderMarks.load() == 0) return false;
  mmSideTables& s = SideTables();
  std::lock_guard<std::mutex> g(s.lock);
  const auto t = s.tables.find(pool->manager.get());
  if (t == s.tables.end() || !t->second.lastHolder.erase(pool)) return false;
  g_lastHolderMarks.fetch_sub(1);
  return true;
}

void mmForgetManager(const mmSys* manager) {
  mmSideTables& s = SideTables();
  std::lock_guard<std::mutex> g(s.lock);
  const auto t = s.tables.find(manager);
  if (t == s.tables.end()) return;
  g_lastHolderMarks.fetch_sub(static_cast<INT32>(t->second.lastHolder.size()));
  s.tables.erase(t);
}
