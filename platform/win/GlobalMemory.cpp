// Fixed global blocks come from the ordinary low heap; moveable ones are
// entries of a handle table whose memory is allocated the same way.
#include "platform/win/GlobalMemory.h"

#include <sys/sysinfo.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/LowMemory.h"

namespace {

// Moveable handles are odd values 0x80000001 + 2*i: never a fixed address
// (low-heap data is 16-byte aligned and below 2 GiB).
struct Moveable {
  void* data = nullptr;
  uint32_t flags = 0;
  int32_t locks = 0;
  bool used = false;
};
// The mutex and the table below are allocated once and never deleted, so calls made while static
// objects are being destroyed still find them.
std::mutex& TableLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<Moveable>& Table() {
  static std::vector<Moveable>* t = new std::vector<Moveable>;
  return *t;
}
// Live fixed blocks (moveable ones are the table's used entries).
std::atomic<int64_t> g_liveFixedBlocks{0};

// Tests the top and bottom bits together: 0x80000003 passes, while a 16-byte aligned address below
// 2 GiB has neither bit set.
bool IsMoveable(HGLOBAL h) { return (h & 0x80000001u) == 0x80000001u; }
// Turns the handle back into an index (0x80000005 gives 2) and answers null for an entry out of
// range or unused. Call with TableLock held and drop the pointer before releasing it, since growth
// of the vector can move the entries.
Moveable* Find(HGLOBAL h) {
  uint32_t i = (h - 0x80000001u) / 2;
  auto& t = Table();
  return i < t.size() && t[i].used ? &t[i] : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  void* p = platform::LowAlloc(bytes);  // always zeroed
  if (!p) return 0;
  if (!(flags & GMEM_MOVEABLE)) {
    ++g_liveFixedBlocks;
    return static_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(p));
  }
  std::lock_guard<std::mutex> g(TableLock());
  auto& t = Table();
  // The lowest unused entry is taken first, so a freed handle's value can be given out again for a
  // later block.
  size_t i = 0;
  while (i < t.size() && t[i].used) ++i;
  if (i == t.size()) t.emplace_back();
  t[i] = Moveable{p, flags, 0, true};
  return 0x80000001u + 2 * static_cast<uint32_t>(i);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t bytes, uint32_t) {
  if (!IsMoveable(h)) {
    void* p = platform::LowRealloc(reinterpret_cast<void*>(static_cast<uintptr_t>(h)), bytes);
    return p ? static_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(p)) : 0;
  }
  std::lock_guard<std::mutex> g(TableLock());
  Moveable* m = Find(h);
  // A locked block is not resized: its data could move while a caller still holds the address from
  // GlobalLock.
  if (!m || m->locks) return 0;
  void* p = platform::LowRealloc(m->data, bytes);
  if (!p) return 0;
  // Only the entry's address changes, so the caller's handle stays good. A failed resize returns
  // earlier and leaves the entry as it was.
  m->data = p;
  return h;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return 0;
  if (!IsMoveable(h)) {
    platform::LowFree(reinterpret_cast<void*>(static_cast<uintptr_t>(h)));
    --g_liveFixedBlocks;
    return 0;
  }
  std::lock_guard<std::mutex> g(TableLock());
  Moveable* m = Find(h);
  if (!m) return h;
  platform::LowFree(m->data);
  *m = Moveable{};
  return 0;
}

void* GlobalLock(HGLOBAL h) {
  if (!h) return nullptr;
  if (!IsMoveable(h)) return reinterpret_cast<void*>(static_cast<uintptr_t>(h));
  std::lock_guard<std::mutex> g(TableLock());
  Moveable* m = Find(h);
  if (!m) return nullptr;
  // Locks nest: each successful call here needs its own GlobalUnlock before GlobalReAlloc accepts
  // the block again.
  ++m->locks;
  return m->data;
}

int32_t GlobalUnlock(HGLOBAL h) {
  if (!IsMoveable(h)) return 0;
  std::lock_guard<std::mutex> g(TableLock());
  Moveable* m = Find(h);
  if (!m || m->locks == 0) return 0;
  // After two locks, the first unlock answers 1 and the second 0. A handle with no locks left also
  // answers 0, and its count never goes negative.
  return --m->locks;
}

size_t GlobalSize(HGLOBAL h) {
  if (!h) return 0;
  if (!IsMoveable(h)) return platform::LowAllocSize(reinterpret_cast<void*>(static_cast<uintptr_t>(h)));
  std::lock_guard<std::mutex> g(TableLock());
  Moveable* m = Find(h);
  return m ? platform::LowAllocSize(m->data) : 0;
}

uint32_t GlobalFlags(HGLOBAL h) {
  if (!IsMoveable(h)) return 0;
  std::lock_guard<std::mutex> g(TableLock());
  Moveable* m = Find(h);
  // Other bits given at allocation are masked out: 0x2042 is reported as 0x2002.
  return m ? (m->flags & (GMEM_SHARE | GMEM_MOVEABLE)) : 0;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  struct sysinfo si;
  std::memset(status, 0, sizeof(*status));
  status->dwLength = sizeof(*status);
  // On failure the caller sees zeros in every field but dwLength.
  if (sysinfo(&si) != 0) return;
  // sysinfo counts memory in units of mem_unit bytes; zero is taken as 1.
  uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  status->dwTotalPhys = si.totalram * unit;
  status->dwAvailPhys = (si.freeram + si.bufferram) * unit;
  status->dwTotalPageFile = si.totalswap * unit;
  status->dwAvailPageFile = si.freeswap * unit;
  status->dwTotalVirtual = uint64_t(2) << 30;
  status->dwAvailVirtual = status->dwTotalVirtual;
  // Guards the division. With 8 units in total and 3 available, 300 / 8 truncates to 37 and the
  // load is 63.
  if (status->dwTotalPhys)
    status->dwMemoryLoad = static_cast<uint32_t>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys);
}

namespace platform {

GlobalBlockCounts LiveGlobalBlocks() {
  // The fixed count is read before the lock is taken, so the two counts need not describe the same
  // instant while other threads allocate.
  GlobalBlockCounts counts{g_liveFixedBlocks.load(), 0};
  std::lock_guard<std::mutex> g(TableLock());
  for (const Moveable& m : Table())
    if (m.used) ++counts.moveable;
  return counts;
}

}  // namespace platform
