// Low regions: reserved with mmap at a fixed hint (MAP_FIXED_NOREPLACE) below
// 2 GiB, falling back to MAP_32BIT; pages are committed as runs are taken.
// Several engine copies may live in one process (a shell loads a core, a core
// loads a component): each copy of this code reserves regions of its own, so
// a taken hint moves on to the next free range.
#include "platform/LowMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

namespace lowmap {
std::atomic<uintptr_t> heapBase{0};
std::atomic<uint8_t> pageBits[kHeapPages];
std::atomic<uintptr_t> staticBase{0}, staticCommitted{0};
std::atomic<uint64_t*> scriptBits{nullptr};
}  // namespace lowmap

namespace {

constexpr size_t kHeapReserve = kHeapRegionBytes;    // heap region
constexpr size_t kStaticReserve = size_t(32) << 20;  // static region

size_t RoundPages(size_t n) { return (n + kPageSize - 1) & ~(kPageSize - 1); }

// Reserves size bytes below the low limit, trying hints from `from` upwards.
void* ReserveLow(size_t size, uintptr_t from) {
  for (uintptr_t hint = from; hint + size <= kLowLimit; hint += size_t(64) << 20) {
    void* p = mmap(reinterpret_cast<void*>(hint), size, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (reinterpret_cast<uintptr_t>(p) == hint) return p;
    munmap(p, size);  // an old kernel took the flag as a mere hint
  }
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
  if (p != MAP_FAILED && reinterpret_cast<uintptr_t>(p) + size <= kLowLimit) return p;
  if (p != MAP_FAILED) munmap(p, size);
  return nullptr;
}

// Freed runs that keep their pages stay writable (see ReleaseLocked);
// under AddressSanitizer their bytes are poisoned until they are taken
// again, so that a use after the free is still reported where it happens.
#if defined(__SANITIZE_ADDRESS__)
void PoisonRun(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void UnpoisonRun(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void PoisonRun(const void*, size_t) {}
void UnpoisonRun(const void*, size_t) {}
#endif

[[noreturn]] void Fatal(const char* what) {
  std::fprintf(stderr, "low memory: %s\n", what);
  std::abort();
}

// The heap region: address-ordered free runs, first fit, merged on free.
struct HeapRegion {
  std::mutex lock;
  uintptr_t base = 0, end = 0;
  std::map<uintptr_t, size_t> freeRuns;  // start -> bytes
  std::map<uintptr_t, size_t> usedRuns;  // start -> bytes
  size_t inUse = 0;

  // KEMRA_DECOMMIT_FREED_PAGES set (and not "0"): every run given back is
  // decommitted and made inaccessible at once, never kept resident or
  // warm, so that a use after the free faults where it happens. A debugging
  // aid (slow: each free and take changes the pages' protection), read once
  // when the region is reserved; off, it costs one test per release.
  bool decommitFreed = false;

  void EnsureReserved() {
    if (base) return;
    const char* decommit = std::getenv("KEMRA_DECOMMIT_FREED_PAGES");
    decommitFreed = decommit && *decommit && std::strcmp(decommit, "0") != 0;
    void* p = ReserveLow(kHeapReserve, 0x30000000u);
    if (!p) Fatal("cannot reserve the heap region below 2 GiB");
    // The script side table: a bit per word, zero pages until written.
    void* bits = mmap(nullptr, kHeapReserve / 32, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (bits == MAP_FAILED) Fatal("cannot reserve the script side table");
    lowmap::scriptBits.store(static_cast<uint64_t*>(bits), std::memory_order_relaxed);
    base = reinterpret_cast<uintptr_t>(p);
    end = base + kHeapReserve;
    freeRuns[base] = kHeapReserve;
    lowmap::heapBase.store(base, std::memory_order_release);
  }

  // Sets the page bytes of a run; lock held.
  void SetPages(uintptr_t at, size_t bytes, uint8_t bits) {
    for (size_t i = (at - base) / kPageSize, n = (at + bytes - base) / kPageSize; i < n; ++i)
      lowmap::pageBits[i].store(bits, std::memory_order_relaxed);
  }

  // The last large run given back, kept resident and writable: a block
  // of a megabyte or more (a texture's pixels, a pool's image) is often
  // freed and taken again at the same size, and clearing resident pages
  // costs a fraction of decommitting them and faulting fresh ones in page
  // by page. It lies outside the free map, so other requests (the small
  // ones made between a free and the next load) leave it; one that the
  // free map cannot serve decommits it first, and so does the next large
  // run given back.
  uintptr_t warmAt = 0;
  size_t warmBytes = 0;
  static constexpr size_t kWarmFromBytes = size_t(1) << 20;
  static constexpr size_t kWarmMostBytes = size_t(64) << 20;

  // Runs given back whose pages stay resident (writable, holding their
  // old bytes) instead of being decommitted: a block that grows step by
  // step moves into a larger run again and again and frees the one it
  // left, so freed space is soon taken again, and clearing resident pages
  // costs a fraction of faulting fresh ones in. What a Take lands on is
  // cleared there; beyond kResidentMostBytes runs are decommitted as before.
  std::map<uintptr_t, size_t> residentRuns;  // start -> bytes, none overlapping
  size_t residentBytes = 0;
  static constexpr size_t kResidentMostBytes = size_t(128) << 20;

  // A freed run that still holds its pages: kept resident (and writable),
  // or decommitted and made inaccessible; lock held.
  void Decommit(uintptr_t at, size_t bytes) {
    if (residentBytes + bytes <= kResidentMostBytes) {
      residentRuns[at] = bytes;
      residentBytes += bytes;
      return;
    }
    madvise(reinterpret_cast<void*>(at), bytes, MADV_DONTNEED);
    mprotect(reinterpret_cast<void*>(at), bytes, PROT_NONE);  // nothing left to read
  }

  // Clears whatever resident runs lie in [at, at + bytes), which is now
  // accessible, and forgets them there; the first `unclearedBytes` are only
  // forgotten (pages are about to be moved over them); lock held.
  void ClearResident(uintptr_t at, size_t bytes, size_t unclearedBytes = 0) {
    if (residentRuns.empty()) return;
    const uintptr_t stop = at + bytes;
    auto it = residentRuns.lower_bound(at);
    if (it != residentRuns.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second > at) it = prev;
    }
    while (it != residentRuns.end() && it->first < stop) {
      const uintptr_t from = it->first, to = from + it->second;
      const uintptr_t a = from > at ? from : at, b = to < stop ? to : stop;
      const uintptr_t keep = at + unclearedBytes;
      if (b > keep) std::memset(reinterpret_cast<void*>(a > keep ? a : keep), 0, b - (a > keep ? a : keep));
      residentBytes -= it->second;
      it = residentRuns.erase(it);
      if (from < a) {
        residentRuns[from] = a - from;
        residentBytes += a - from;
      }
      if (b < to) {
        it = residentRuns.emplace(b, to - b).first;
        residentBytes += to - b;
        ++it;
      }
    }
  }

  // Decommits the warm run into the free map; lock held.
  void DropWarm() {
    if (!warmBytes) return;
    Decommit(warmAt, warmBytes);
    Give(warmAt, warmBytes);
    warmAt = 0;
    warmBytes = 0;
  }
  // Takes the warm run for a request of exactly its size, cleared past its
  // first `unclearedBytes`; lock held.
  void* TakeWarm(size_t bytes, size_t unclearedBytes) {
    if (!warmBytes || warmBytes != bytes) return nullptr;
    void* p = reinterpret_cast<void*>(warmAt);
    UnpoisonRun(p, bytes);
    if (unclearedBytes < bytes)
      std::memset(static_cast<char*>(p) + unclearedBytes, 0, bytes - unclearedBytes);
    warmAt = 0;
    warmBytes = 0;
    return p;
  }

  // A run of `bytes`, cleared past its first `unclearedBytes`.
  void* Take(size_t bytes, size_t unclearedBytes = 0) {
    std::lock_guard<std::mutex> g(lock);
    return TakeLocked(bytes, unclearedBytes);
  }

  // Take with the lock held; the first `unclearedBytes` of the run are not
  // cleared (the caller moves pages over them, or writes them all).
  void* TakeLocked(size_t bytes, size_t unclearedBytes) {
    EnsureReserved();
    bytes = RoundPages(bytes ? bytes : 1);
    if (void* p = TakeWarm(bytes, unclearedBytes)) {
      usedRuns[reinterpret_cast<uintptr_t>(p)] = bytes;
      inUse += bytes;
      SetPages(reinterpret_cast<uintptr_t>(p), bytes, lowmap::kCommitted);
      return p;
    }
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        if (!warmBytes) break;
        DropWarm();
      }
      for (auto it = freeRuns.begin(); it != freeRuns.end(); ++it) {
        if (it->second < bytes) continue;
        uintptr_t at = it->first;
        size_t left = it->second - bytes;
        freeRuns.erase(it);
        if (left) freeRuns[at + bytes] = left;
        void* p = reinterpret_cast<void*>(at);
        // Resident parts are writable already: the call changes only the
        // pages that are not (a range whose protection stays is not walked).
        if (mprotect(p, bytes, PROT_READ | PROT_WRITE) != 0) {
          Give(at, bytes);
          return nullptr;
        }
        UnpoisonRun(p, bytes);
        ClearResident(at, bytes, unclearedBytes);
        usedRuns[at] = bytes;
        inUse += bytes;
        SetPages(at, bytes, lowmap::kCommitted);
        return p;
      }
    }
    return nullptr;
  }

  // Returns a run to the free map, merging with its neighbours; lock held.
  void Give(uintptr_t at, size_t bytes) {
    auto next = freeRuns.lower_bound(at);
    if (next != freeRuns.end() && at + bytes == next->first) {
      bytes += next->second;
      next = freeRuns.erase(next);
    }
    if (next != freeRuns.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second == at) {
        prev->second += bytes;
        return;
      }
    }
    freeRuns[at] = bytes;
  }

  // `discard`: the pages are decommitted at once and the run goes to the
  // free map, neither warm nor resident.
  bool Release(void* p, size_t bytes, bool discard = false) {
    std::lock_guard<std::mutex> g(lock);
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    auto it = usedRuns.find(at);
    if (it == usedRuns.end() || it->second != RoundPages(bytes ? bytes : 1)) return false;
    if (discard) madvise(p, it->second, MADV_DONTNEED);
    ReleaseLocked(it, discard);
    return true;
  }

  // Gives a used run back; `emptied`: its pages were moved away, so it
  // holds nothing and goes straight to the free map; lock held.
  void ReleaseLocked(std::map<uintptr_t, size_t>::iterator it, bool emptied) {
    const uintptr_t at = it->first;
    const size_t bytes = it->second;
    void* p = reinterpret_cast<void*>(at);
    usedRuns.erase(it);
    inUse -= bytes;
    SetPages(at, bytes, 0);
    SetScriptBits(p, bytes, false);
    if (emptied || decommitFreed) {
      if (!emptied) madvise(p, bytes, MADV_DONTNEED);
      mprotect(p, bytes, PROT_NONE);
      Give(at, bytes);
      return;
    }
    // A run that keeps its pages keeps its protection too. On a virtual
    // machine with shadow page tables every page whose protection changes
    // costs more than a microsecond, twice (at the free and at the next
    // take), and a page made inaccessible faults again at its first touch
    // after the take: many times the cost of clearing the page, which is
    // what keeping runs resident is for. The page bytes (pageBits) still
    // tell the run free to every check of an address; AddressSanitizer
    // builds poison it.
    PoisonRun(p, bytes);
    if (bytes >= kWarmFromBytes && bytes <= kWarmMostBytes) {
      DropWarm();
      warmAt = at;
      warmBytes = bytes;
      return;
    }
    // Decommitted (or kept resident): the pages read as zero when taken again.
    Decommit(at, bytes);
    Give(at, bytes);
  }

  // Takes [at, at + bytes) from the free map when it lies wholly in one
  // free run, accessible and cleared; lock held.
  bool TakeAt(uintptr_t at, size_t bytes) {
    auto it = freeRuns.upper_bound(at);
    if (it == freeRuns.begin()) return false;
    --it;
    const uintptr_t runAt = it->first, runEnd = it->first + it->second;
    if (runEnd < at + bytes) return false;
    freeRuns.erase(it);
    if (runAt < at) freeRuns[runAt] = at - runAt;
    if (runEnd > at + bytes) freeRuns[at + bytes] = runEnd - (at + bytes);
    if (mprotect(reinterpret_cast<void*>(at), bytes, PROT_READ | PROT_WRITE) != 0) {
      Give(at, bytes);
      return false;
    }
    UnpoisonRun(reinterpret_cast<void*>(at), bytes);
    ClearResident(at, bytes);
    return true;
  }

  // Makes the used run at p (of `bytes`) `newBytes` long, keeping its bytes,
  // the script bits of its words and the kind of its pages (the pages it
  // gains take its first page's): extended where it lies when the pages
  // after it are free, else its pages move to a new run (the page tables
  // move, the bytes are not copied) and the old run is given back. Null when
  // p is no run of ours or no room was found; the run is then as it was.
  void* Grow(void* p, size_t bytes, size_t newBytes) {
    std::lock_guard<std::mutex> g(lock);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    auto it = usedRuns.find(at);
    const size_t old = RoundPages(bytes ? bytes : 1), want = RoundPages(newBytes);
    if (it == usedRuns.end() || it->second != old || want < old) return nullptr;
    if (want == old) return p;
    const uint8_t kind = lowmap::pageBits[(at - base) / kPageSize].load(std::memory_order_relaxed);
    if (TakeAt(at + old, want - old)) {
      it->second = want;
      inUse += want - old;
      SetPages(at + old, want - old, kind);
      return p;
    }
    void* q = TakeLocked(want, old);
    if (!q) return nullptr;
    it = usedRuns.find(at);  // the map changed
    const uintptr_t to = reinterpret_cast<uintptr_t>(q);
    // A taken run never overlaps a used one. Where the kernel cannot move
    // these pages (an older kernel, a run split across mappings), they are copied.
    const bool moved = mremap(p, old, old, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, q) != MAP_FAILED;
    if (!moved) std::memcpy(q, p, old);
    // The script bits: both runs start on a page, so a page's words keep
    // their places within the table's 64-bit words. A word is written only
    // when it changes (pages of the table nobody set stay shared zero pages).
    if (uint64_t* bitsTable = lowmap::scriptBits.load(std::memory_order_relaxed)) {
      const uint64_t* from = bitsTable + (at - base) / 4 / 64;
      uint64_t* dest = bitsTable + (to - base) / 4 / 64;
      for (size_t k = 0, n = old / 4 / 64; k < n; ++k)
        if (dest[k] != from[k]) dest[k] = from[k];
    }
    ReleaseLocked(it, moved);
    SetPages(to, want, kind);
    return q;
  }

  bool Contains(const void* p) {
    std::lock_guard<std::mutex> g(lock);
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    auto it = usedRuns.upper_bound(a);
    if (it == usedRuns.begin()) return false;
    --it;
    return a < it->first + it->second;
  }
};

HeapRegion& Heap() {
  static HeapRegion* heap = new HeapRegion;  // never destroyed: used until exit
  return *heap;
}

// The ordinary low heap: a 16-byte header before each allocation; small
// sizes are served from per-class free lists carved from 64 KiB runs, large
// ones get a page run of their own.
struct LowHeapState {
  std::mutex lock;
  static constexpr size_t kClasses = 8;  // 16, 32, ... 2048 bytes with header
  void* freeList[kClasses] = {};
  // The part of each class's newest run not yet handed out: cells are cut
  // from it one at a time, so that a run's pages are touched only as its
  // cells are taken (a class used for a handful of cells no longer faults
  // in all 16 pages of its run).
  char* carveAt[kClasses] = {};
  char* carveEnd[kClasses] = {};
};
LowHeapState& LowHeap() {
  static LowHeapState* s = new LowHeapState;
  return *s;
}

struct LowHeader {
  uint64_t size;   // bytes the caller asked for
  uint32_t cls;    // size class, or kLarge
  uint32_t magic;  // tells our allocations from stray pointers
};
static_assert(sizeof(LowHeader) == 16);
constexpr uint32_t kLarge = 0xFFFFFFFFu;
constexpr uint32_t kLowMagic = 0x4C6F7748u;

size_t ClassBytes(uint32_t c) { return size_t(16) << c; }

// The static region: bump pointer over committed pages. Pages are made
// accessible kStaticCommitStep at a time (one call instead of one per page
// as classes register); `committed`, what the address checks see, still
// ends at the page after the last record.
struct StaticRegion {
  std::mutex lock;
  uintptr_t base = 0, next = 0, committed = 0, accessible = 0, end = 0;
};
constexpr size_t kStaticCommitStep = size_t(64) << 10;
StaticRegion& Static() {
  static StaticRegion* s = new StaticRegion;
  return *s;
}

}  // namespace

void* LowPagesAlloc(size_t bytes) { return Heap().Take(bytes); }
bool LowPagesFree(void* p, size_t bytes) { return Heap().Release(p, bytes); }
bool LowPagesDiscard(void* p, size_t bytes) { return Heap().Release(p, bytes, true); }
size_t LowPagesInUse() {
  std::lock_guard<std::mutex> g(Heap().lock);
  return Heap().inUse;
}
bool LowPagesContain(const void* p) { return Heap().Contains(p); }

void MarkLowSegment(const void* p, size_t bytes, bool on) {
  HeapRegion& h = Heap();
  std::lock_guard<std::mutex> g(h.lock);
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (!h.base || a < h.base || bytes == 0 || a + bytes > h.end) return;
  uint8_t bits = lowmap::kCommitted | (on ? lowmap::kSegment : 0);
  for (size_t i = (a - h.base) / kPageSize, n = (a + bytes - 1 - h.base) / kPageSize; i <= n; ++i)
    lowmap::pageBits[i].store(bits, std::memory_order_relaxed);
  // A segment starts, and ends, with no word open to scripts.
  SetScriptBits(p, bytes, false);
}

void MarkLowStack(const void* p, size_t bytes, bool on) {
  HeapRegion& h = Heap();
  std::lock_guard<std::mutex> g(h.lock);
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (!h.base || a < h.base || bytes == 0 || a + bytes > h.end) return;
  uint8_t bits = lowmap::kCommitted | (on ? lowmap::kStack : 0);
  for (size_t i = (a - h.base) / kPageSize, n = (a + bytes - 1 - h.base) / kPageSize; i <= n; ++i)
    lowmap::pageBits[i].store(bits, std::memory_order_relaxed);
}

// The script side table.

namespace {

// The table and the index of the word at p, or null when p lies outside
// the heap region.
uint64_t* ScriptWord(const void* p, uintptr_t* index) {
  uint64_t* bits = lowmap::scriptBits.load(std::memory_order_relaxed);
  uintptr_t off = reinterpret_cast<uintptr_t>(p) - lowmap::heapBase.load(std::memory_order_relaxed);
  if (!bits || off >= kHeapRegionBytes) return nullptr;
  *index = off >> 2;
  return bits;
}

// Clears the table's whole pages in [from, to) (page-aligned addresses):
// each resident page is cleared in place, 64 bytes at a time where any of
// them is set (a clear line is left unwritten, so a shared zero page stays
// one); a page that is not resident reads as zero already and is left
// untouched. Where residency cannot be asked, the pages are dropped.
void ClearResidentTablePages(uintptr_t from, uintptr_t to) {
  constexpr size_t kAsk = 256;  // pages asked about per call
  unsigned char resident[kAsk];
  for (uintptr_t at = from; at < to;) {
    const size_t pages = std::min<size_t>(kAsk, (to - at) / kPageSize);
    if (mincore(reinterpret_cast<void*>(at), pages * kPageSize, resident) != 0) {
      madvise(reinterpret_cast<void*>(at), to - at, MADV_DONTNEED);
      return;
    }
    for (size_t i = 0; i < pages; ++i, at += kPageSize) {
      if (!(resident[i] & 1)) continue;
      auto* line = reinterpret_cast<uint64_t*>(at);
      for (auto* const end = line + kPageSize / 8; line != end; line += 8) {
        if ((line[0] | line[1] | line[2] | line[3] | line[4] | line[5] | line[6] | line[7]) != 0)
          std::memset(line, 0, 64);
      }
    }
  }
}

void SetBitRange(uint64_t* bits, uintptr_t first, uintptr_t count, bool on) {
  // A word whose bits are all clear already is left unwritten, so that a
  // page of the table nobody set stays a shared zero page.
  auto apply = [&](uint64_t& w, uint64_t mask) {
    if (on)
      w |= mask;
    else if (w & mask)
      w &= ~mask;
  };
  const uintptr_t at = first & 63;
  if (at != 0) {  // the first word's bits from `at` on
    const uintptr_t n = 64 - at < count ? 64 - at : count;
    apply(bits[first >> 6], (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << at);
    first += n;
    count -= n;
  }
  // Whole words.
  uint64_t* w = bits + (first >> 6);
  uint64_t* const stop = w + (count >> 6);
  if (on) {
    for (; w != stop; ++w) *w = ~uint64_t{0};
  } else {
    // Whole pages of the table (the bits of 128 KiB of the region each)
    // are read only where they are resident: a page nobody touched reads
    // as zero and is not faulted in just to be found clear (a thread's
    // stack of 8 MiB has 64 such pages). A resident page is cleared in
    // place and stays: the bits of a large block freed and taken again
    // (a pool's image) are then set again without faulting its pages in
    // anew, as they were when such pages were dropped at every free.
    constexpr uintptr_t kTablePage = kPageSize;
    const uintptr_t pageFirst = (reinterpret_cast<uintptr_t>(w) + kTablePage - 1) & ~(kTablePage - 1);
    const uintptr_t pageEnd = reinterpret_cast<uintptr_t>(stop) & ~(kTablePage - 1);
    if (pageEnd > pageFirst) {
      for (uint64_t* const head = reinterpret_cast<uint64_t*>(pageFirst); w != head; ++w)
        if (*w) *w = 0;
      ClearResidentTablePages(pageFirst, pageEnd);
      w = reinterpret_cast<uint64_t*>(pageEnd);
    }
    for (; w != stop; ++w)
      if (*w) *w = 0;
  }
  if (count & 63) apply(*w, (uint64_t{1} << (count & 63)) - 1);
}

}  // namespace

void SetScriptBits(const void* p, size_t bytes, bool on) {
  uintptr_t first;
  uint64_t* bits = ScriptWord(p, &first);
  if (!bits || bytes == 0) return;
  uintptr_t last =
      (reinterpret_cast<uintptr_t>(p) + bytes - 1 - lowmap::heapBase.load(std::memory_order_relaxed)) >> 2;
  if (last >= kHeapRegionBytes / 4) last = kHeapRegionBytes / 4 - 1;
  SetBitRange(bits, first, last - first + 1, on);
}

bool ScriptRangeWritable(uint32_t addr, uint32_t bytes) {
  uintptr_t first;
  const uint64_t* bits = ScriptWord(reinterpret_cast<const void*>(uintptr_t(addr)), &first);
  if (!bits || bytes == 0) return bits != nullptr;
  uintptr_t off = uintptr_t(addr) - lowmap::heapBase.load(std::memory_order_relaxed);
  if (off + bytes > kHeapRegionBytes) return false;
  for (uintptr_t w = first, last = (off + bytes - 1) >> 2; w <= last; ++w)
    if (!lowmap::ScriptBit(w, bits)) return false;
  return true;
}

bool ScriptRangeReadable(uint32_t addr, uint32_t bytes) {
  if (bytes == 0) return true;
  uintptr_t first = addr, last = first + bytes - 1;
  const bool stack = lowmap::PageHas(first, lowmap::kStack) || lowmap::PageHas(last, lowmap::kStack);
  if (!stack) return LowRangeReadable(addr, bytes);
  return ScriptRangeWritable(addr, bytes);
}

bool ScriptBitAt(const void* p) {
  uintptr_t i;
  const uint64_t* bits = ScriptWord(p, &i);
  return bits && lowmap::ScriptBit(i, bits);
}

namespace {

// The `count` (1 to 64) bits from bit `first`, lowest first.
uint64_t GetBits(const uint64_t* bits, uintptr_t first, uintptr_t count) {
  const uintptr_t at = first & 63;
  uint64_t v = bits[first >> 6] >> at;
  if (at != 0 && at + count > 64) v |= bits[(first >> 6) + 1] << (64 - at);
  return count == 64 ? v : v & ((uint64_t{1} << count) - 1);
}

// Sets the `count` (1 to 64) bits from bit `first` to v's lowest bits. A
// word is written only when it changes, so that a page of the table nobody
// set stays a shared zero page.
void PutBits(uint64_t* bits, uintptr_t first, uintptr_t count, uint64_t v) {
  while (count) {
    const uintptr_t at = first & 63, n = 64 - at < count ? 64 - at : count;
    const uint64_t mask = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << at;
    uint64_t& w = bits[first >> 6];
    const uint64_t changed = (w & ~mask) | ((v << at) & mask);
    if (changed != w) w = changed;
    v = n == 64 ? 0 : v >> n;
    first += n;
    count -= n;
  }
}

}  // namespace

// Up to 64 bits at a time, in the direction that reads every source bit
// before an overlapping destination overwrites it.
void CopyScriptBits(const void* to, const void* from, size_t bytes) {
  uintptr_t t, f;
  uint64_t* bits = ScriptWord(to, &t);
  if (!bits || !ScriptWord(from, &f) || bytes < 4) return;
  uintptr_t n = bytes / 4;
  if (f + n > kHeapRegionBytes / 4 || t + n > kHeapRegionBytes / 4) return;
  if (t < f) {
    for (uintptr_t k = 0; k < n; k += 64) {
      const uintptr_t m = n - k < 64 ? n - k : 64;
      PutBits(bits, t + k, m, GetBits(bits, f + k, m));
    }
  } else {
    for (uintptr_t end = n; end > 0;) {
      const uintptr_t m = end < 64 ? end : 64;
      end -= m;
      PutBits(bits, t + end, m, GetBits(bits, f + end, m));
    }
  }
}

void ScriptLoan::Lend(const void* p, size_t bytes) {
  End();
  uintptr_t first;
  uint64_t* bits = ScriptWord(p, &first);
  if (!bits || bytes == 0 || bytes > kMaxLoanBytes) return;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (lowmap::PageHas(a, lowmap::kSegment) || lowmap::PageHas(a + bytes - 1, lowmap::kSegment)) return;
  if (!lowmap::PageHas(a, lowmap::kCommitted) || !lowmap::PageHas(a + bytes - 1, lowmap::kCommitted)) return;
  uintptr_t last = (a + bytes - 1 - lowmap::heapBase.load(std::memory_order_relaxed)) >> 2;
  first_ = first;
  words_ = static_cast<uint32_t>(last - first + 1);
  for (uint32_t k = 0; k < words_; ++k)
    if (lowmap::ScriptBit(first + k, bits)) saved_[k >> 6] |= uint64_t{1} << (k & 63);
  SetBitRange(bits, first, words_, true);
}

void ScriptLoan::End() {
  if (!words_) return;
  uint64_t* bits = lowmap::scriptBits.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < words_; ++k) SetBitRange(bits, first_ + k, 1, (saved_[k >> 6] >> (k & 63)) & 1u);
  for (uint64_t& w : saved_) w = 0;
  words_ = 0;
}

namespace {
// The size LowUnclearedAlloc names on this thread, 0 for none.
thread_local size_t t_lowUnclearedBytes = 0;
}  // namespace

LowUnclearedAlloc::LowUnclearedAlloc(size_t bytes) { t_lowUnclearedBytes = bytes; }
LowUnclearedAlloc::~LowUnclearedAlloc() { t_lowUnclearedBytes = 0; }

void* LowAlloc(size_t bytes) {
  size_t total = bytes + sizeof(LowHeader);
  uint32_t cls = 0;
  while (cls < LowHeapState::kClasses && ClassBytes(cls) < total) ++cls;
  LowHeader* h;
  if (cls == LowHeapState::kClasses) {
    // The header is written below; the caller writes the rest.
    const bool uncleared = bytes != 0 && bytes == t_lowUnclearedBytes;
    if (uncleared) t_lowUnclearedBytes = 0;
    h = static_cast<LowHeader*>(Heap().Take(total, uncleared ? total : 0));
    if (!h) return nullptr;
    h->cls = kLarge;
  } else {
    LowHeapState& s = LowHeap();
    std::lock_guard<std::mutex> g(s.lock);
    void** cell = static_cast<void**>(s.freeList[cls]);
    if (cell) {
      s.freeList[cls] = *cell;
    } else {
      if (s.carveAt[cls] == s.carveEnd[cls]) {
        constexpr size_t kChunk = 64 * 1024;
        char* run = static_cast<char*>(LowPagesAlloc(kChunk));
        if (!run) return nullptr;
        s.carveAt[cls] = run;
        s.carveEnd[cls] = run + kChunk / ClassBytes(cls) * ClassBytes(cls);
      }
      cell = reinterpret_cast<void**>(s.carveAt[cls]);
      s.carveAt[cls] += ClassBytes(cls);
    }
    std::memset(cell, 0, ClassBytes(cls));
    h = reinterpret_cast<LowHeader*>(cell);
    h->cls = cls;
  }
  h->size = bytes;
  h->magic = kLowMagic;
  return h + 1;
}

void LowFree(void* p) {
  if (!p) return;
  LowHeader* h = static_cast<LowHeader*>(p) - 1;
  if (h->magic != kLowMagic) Fatal("LowFree of a pointer the low heap did not make");
  h->magic = 0;
  if (h->cls == kLarge) {
    LowPagesFree(h, h->size + sizeof(LowHeader));
    return;
  }
  LowHeapState& s = LowHeap();
  std::lock_guard<std::mutex> g(s.lock);
  void** cell = reinterpret_cast<void**>(h);
  *cell = s.freeList[h->cls];
  s.freeList[h->cls] = cell;
}

size_t LowAllocSize(const void* p) { return p ? static_cast<const LowHeader*>(p)[-1].size : 0; }

void* LowRealloc(void* p, size_t bytes) {
  if (!p) return LowAlloc(bytes);
  LowHeader* h = static_cast<LowHeader*>(p) - 1;
  size_t old = h->size;
  if (h->cls == kLarge && bytes > old) {
    // A page run of its own grows in place or moves its pages.
    if (auto* grown =
            static_cast<LowHeader*>(Heap().Grow(h, old + sizeof(LowHeader), bytes + sizeof(LowHeader)))) {
      // What the old run held past the old size, up to its last page's end, reads zero.
      char* data = reinterpret_cast<char*>(grown + 1);
      const size_t oldEnd = RoundPages(old + sizeof(LowHeader)) - sizeof(LowHeader);
      std::memset(data + old, 0, (oldEnd < bytes ? oldEnd : bytes) - old);
      grown->size = bytes;
      return data;
    }
  }
  void* q = LowAlloc(bytes);
  if (!q) return nullptr;
  const size_t kept = old < bytes ? old : bytes;
  std::memcpy(q, p, kept);
  CopyScriptBits(q, p, kept);
  SetScriptBits(p, old, false);
  LowFree(p);
  return q;
}

void* StaticAlloc(size_t bytes, size_t align) {
  StaticRegion& s = Static();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.base) {
    void* p = ReserveLow(kStaticReserve, 0x20000000u);
    if (!p) Fatal("cannot reserve the static region below 2 GiB");
    s.base = s.next = s.committed = s.accessible = reinterpret_cast<uintptr_t>(p);
    s.end = s.base + kStaticReserve;
    lowmap::staticCommitted.store(s.base, std::memory_order_relaxed);
    lowmap::staticBase.store(s.base, std::memory_order_relaxed);
  }
  uintptr_t at = (s.next + align - 1) & ~(uintptr_t(align) - 1);
  if (at + bytes > s.end) Fatal("static region exhausted");
  if (at + bytes > s.committed) {
    if (at + bytes > s.accessible) {
      const uintptr_t want = RoundPages(at + bytes);
      const uintptr_t to =
          std::min<uintptr_t>(s.end, std::max<uintptr_t>(want, s.accessible + kStaticCommitStep));
      if (mprotect(reinterpret_cast<void*>(s.accessible), to - s.accessible, PROT_READ | PROT_WRITE) != 0)
        Fatal("cannot commit static pages");
      s.accessible = to;
    }
    s.committed = RoundPages(at + bytes);
    lowmap::staticCommitted.store(s.committed, std::memory_order_relaxed);
  }
  s.next = at + bytes;
  return reinterpret_cast<void*>(at);
}

bool StaticContains(const void* p) {
  StaticRegion& s = Static();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return s.base && a >= s.base && a < s.next;
}

}  // namespace platform
