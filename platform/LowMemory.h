// Address space below 2 GiB for engine data. Engine structures keep 32-bit
// pointer fields, so everything they point at is placed in low regions
// reserved here: the heap region (memory-manager segments, the ordinary low
// heap, engine thread stacks) and the static region (class descriptors,
// method tables and other tables filled while classes register).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// Highest address (exclusive) that low memory may use: AddressSanitizer's
// shadow memory begins at 0x7fff8000, and 32-bit fields must stay positive.
constexpr uintptr_t kLowLimit = 0x7FFF0000u;
constexpr size_t kPageSize = 4096;
// Bytes of address space the heap region reserves.
constexpr size_t kHeapRegionBytes = size_t(512) << 20;

// Page runs from the heap region, committed and zeroed; null when none is left.
void* LowPagesAlloc(size_t bytes);
// Gives a run back; bytes must be what was asked. False when p is no run of ours.
// A run given back may stay resident and writable until it is taken again;
// with KEMRA_DECOMMIT_FREED_PAGES set in the environment (read once) every
// run is decommitted and made inaccessible at once, so that a use after the
// free faults (a debugging aid).
bool LowPagesFree(void* p, size_t bytes);
// LowPagesFree for a run whose pages were mostly never touched (a thread's
// stack): its pages are decommitted now, so a run taken over it later
// faults in only what it touches instead of having every page cleared.
bool LowPagesDiscard(void* p, size_t bytes);
// Bytes currently handed out as page runs (page-rounded).
size_t LowPagesInUse();
// True when p lies inside a page run that is handed out.
bool LowPagesContain(const void* p);

// The ordinary low heap: like malloc, but below 2 GiB. Memory is zeroed.
void* LowAlloc(size_t bytes);
void LowFree(void* p);
// LowRealloc keeps the bytes and the script bits of the words it keeps;
// gained bytes read zero. An allocation with a page run of its own grows
// where it lies while the pages after it are free, else its pages move to a
// new run (no copy); the pages keep their kind (a segment's stay a segment's).
void* LowRealloc(void* p, size_t bytes);
size_t LowAllocSize(const void* p);

// While one lives, the calling thread's next LowAlloc of exactly `bytes`
// that gets a page run of its own leaves those bytes as the run held them
// (old bytes of a run taken again, zero on fresh pages) instead of clearing
// them; the rest of the run's last page is cleared as always. For a caller
// that writes every byte before any is read, such as a decoder's output of
// megabytes, whose clearing would cost a good part of the decoding itself.
class LowUnclearedAlloc {
 public:
  explicit LowUnclearedAlloc(size_t bytes);
  ~LowUnclearedAlloc();
  LowUnclearedAlloc(const LowUnclearedAlloc&) = delete;
  LowUnclearedAlloc& operator=(const LowUnclearedAlloc&) = delete;
};

// The static region: bump allocation, never freed, for records filled while
// classes register. Zeroed. Aborts when the region is exhausted.
void* StaticAlloc(size_t bytes, size_t align = 8);
// True when p lies in the static region.
bool StaticContains(const void* p);

// Address checks without a lock, for code that follows 32-bit addresses
// taken from untrusted data (the script machine's memory instructions): a
// byte per page of the heap region, kept by the page runs' taking and giving
// back, and the committed range of the static region.
namespace lowmap {
constexpr uint8_t kCommitted = 1;  // the page belongs to a run that is handed out
constexpr uint8_t kSegment = 2;    // ... and to a segment of a memory-manager heap
constexpr uint8_t kStack = 4;      // ... and to the stack of a thread that runs engine code
constexpr size_t kHeapPages = kHeapRegionBytes / kPageSize;
extern std::atomic<uintptr_t> heapBase;  // 0 until the region is reserved
extern std::atomic<uint8_t> pageBits[kHeapPages];
extern std::atomic<uintptr_t> staticBase, staticCommitted;
// The script side table: a bit per 4-byte word of the heap region, set where
// a script may store (and, on a stack page, also read). Reserved with the
// region and committed by the kernel as pages are touched; null until then.
// The memory manager keeps it for its segments (the data words of live
// blocks, less headers, method words, pointer fields and sealed records),
// lending sets it on a native stack for the duration of a call. Every bit
// of a page run is cleared when the run is given back. A page's bits are
// 128 bytes of their own, so threads that own different pages never share
// a table word.
extern std::atomic<uint64_t*> scriptBits;

[[gnu::always_inline]] inline bool PageHas(uintptr_t a, uint8_t bits) {
  uintptr_t off = a - heapBase.load(std::memory_order_relaxed);  // below the base wraps to a huge offset
  return off < kHeapRegionBytes && (pageBits[off / kPageSize].load(std::memory_order_relaxed) & bits) != 0;
}
inline bool InStatic(uintptr_t first, uintptr_t last) {
  return first >= staticBase.load(std::memory_order_relaxed) &&
         last < staticCommitted.load(std::memory_order_relaxed);
}
}  // namespace lowmap

// Whether every byte of [addr, addr + bytes) lies in committed pages of the
// heap region (bytes from 1 to kPageSize). The static region is read-only to
// such code, so writable ranges exclude it.
inline bool LowRangeWritable(uint32_t addr, uint32_t bytes) {
  uintptr_t first = addr, last = first + bytes - 1;
  return lowmap::PageHas(first, lowmap::kCommitted) &&
         (first / kPageSize == last / kPageSize || lowmap::PageHas(last, lowmap::kCommitted));
}
// The same, or every byte inside the committed part of the static region.
inline bool LowRangeReadable(uint32_t addr, uint32_t bytes) {
  uintptr_t first = addr, last = first + bytes - 1;
  return LowRangeWritable(addr, bytes) || lowmap::InStatic(first, last);
}

// --- The script side table ---------------------------------------------------

namespace lowmap {
inline bool ScriptBit(uintptr_t word, const uint64_t* bits) { return (bits[word >> 6] >> (word & 63)) & 1u; }
}  // namespace lowmap

// Whether a script may store bytes (1 to 4) at addr: every word the range
// touches has its bit set. No page look-up: bits are only ever set on
// committed pages.
// Always inlined, as ScriptMayRead is: the script machine checks every load
// and store, and its interpreter is too large a function for the compiler
// to inline them there by itself.
[[gnu::always_inline]] inline bool ScriptMayWrite(uint32_t addr, uint32_t bytes) {
  const uint64_t* bits = lowmap::scriptBits.load(std::memory_order_relaxed);
  uintptr_t off = uintptr_t(addr) - lowmap::heapBase.load(std::memory_order_relaxed);
  if (off > kHeapRegionBytes - 4 || !bits) return false;  // below the base wraps to a huge offset
  uintptr_t first = off >> 2, last = (off + bytes - 1) >> 2;
  return lowmap::ScriptBit(first, bits) && (first == last || lowmap::ScriptBit(last, bits));
}
// Whether a script may load bytes (1 to 4) at addr: committed engine memory
// (the heap region and the static region), but on a stack page only the
// words that were lent to it.
[[gnu::always_inline]] inline bool ScriptMayRead(uint32_t addr, uint32_t bytes) {
  uintptr_t first = addr, last = first + bytes - 1;
  uintptr_t off = first - lowmap::heapBase.load(std::memory_order_relaxed);
  if (off < kHeapRegionBytes && last - first < kPageSize) {
    uintptr_t lastOff = off + (last - first);
    uint8_t a = lowmap::pageBits[off / kPageSize].load(std::memory_order_relaxed);
    uint8_t b = lastOff < kHeapRegionBytes
                    ? lowmap::pageBits[lastOff / kPageSize].load(std::memory_order_relaxed)
                    : uint8_t{0};
    if ((a & b & lowmap::kCommitted) && !((a | b) & lowmap::kStack)) return true;
    if ((a | b) & lowmap::kStack) return ScriptMayWrite(addr, bytes);
    return false;
  }
  return lowmap::InStatic(first, last);
}
// The same for ranges of any length within one page, for native code that
// reads or writes for a script (its modules): every word a write touches
// has its bit; a read lies in committed memory as above, and every word of
// it on a stack page was lent.
bool ScriptRangeWritable(uint32_t addr, uint32_t bytes);
bool ScriptRangeReadable(uint32_t addr, uint32_t bytes);
// Sets (on) or clears the bits of every word [p, p + bytes) touches. The
// words must lie in the heap region; p and bytes need not be multiples of 4.
void SetScriptBits(const void* p, size_t bytes, bool on);
// SetScriptBits(p, 4, false) inline, for the words an engine object closes
// one by one: the bit of the word at p cleared where it is set (a clear one
// is left unwritten).
inline void ClearScriptWord(const void* p) {
  uint64_t* bits = lowmap::scriptBits.load(std::memory_order_relaxed);
  const uintptr_t off = reinterpret_cast<uintptr_t>(p) - lowmap::heapBase.load(std::memory_order_relaxed);
  if (!bits || off >= kHeapRegionBytes) return;
  if (off & 3u) {  // a word across two table bits
    SetScriptBits(p, 4, false);
    return;
  }
  uint64_t& word = bits[off >> 8];
  const uint64_t mask = uint64_t{1} << ((off >> 2) & 63);
  if (word & mask) word &= ~mask;
}
// Whether the word at p has its bit set.
bool ScriptBitAt(const void* p);
// Copies the bits of the words of [from, from + bytes) onto [to, to + bytes)
// (both 4-byte aligned; the ranges may overlap).
void CopyScriptBits(const void* to, const void* from, size_t bytes);

// Marks the pages of [p, p + bytes) as a thread's stack (or no longer): on
// them a script reads only what was lent. The pages must be one run.
void MarkLowStack(const void* p, size_t bytes, bool on);
// Whether p lies on a page marked as a stack.
inline bool InLowStack(const void* p) {
  return lowmap::PageHas(reinterpret_cast<uintptr_t>(p), lowmap::kStack);
}

// Lends [p, p + bytes) to the scripts that run while the loan lives: their
// stores and loads there are allowed. The bits the range had come back when
// the loan ends, so loans nest. Lends nothing outside the heap region, on a
// page of a memory-manager segment (the blocks' own rule holds there) or
// for a range of more than kMaxLoanBytes.
class ScriptLoan {
 public:
  static constexpr size_t kMaxLoanBytes = 4096;
  ScriptLoan() = default;
  ScriptLoan(const void* p, size_t bytes) { Lend(p, bytes); }
  ~ScriptLoan() { End(); }
  ScriptLoan(const ScriptLoan&) = delete;
  ScriptLoan& operator=(const ScriptLoan&) = delete;
  void Lend(const void* p, size_t bytes);
  void End();

 private:
  uintptr_t first_ = 0;  // first word's index in the table; 0 words: no loan
  uint32_t words_ = 0;
  uint64_t saved_[kMaxLoanBytes / 4 / 64 + 2] = {};
};
// Marks the pages of [p, p + bytes) as holding a memory-manager segment, or
// no longer (on false). The pages must be handed out as one run.
void MarkLowSegment(const void* p, size_t bytes, bool on);
// Whether p lies in a page marked as a segment's.
inline bool InLowSegment(const void* p) {
  return lowmap::PageHas(reinterpret_cast<uintptr_t>(p), lowmap::kSegment);
}

// True when p lies below the low limit (any low region or mapping).
inline bool IsLow(const void* p) { return reinterpret_cast<uintptr_t>(p) < kLowLimit; }

template <class T, class... A>
T* LowNew(A&&... a) {
  void* p = LowAlloc(sizeof(T));
  return p ? new (p) T(static_cast<A&&>(a)...) : nullptr;
}
template <class T>
void LowDelete(T* p) {
  if (!p) return;
  p->~T();
  LowFree(p);
}

}  // namespace platform

#include <new>

KEMRA_PLATFORM_API_END
