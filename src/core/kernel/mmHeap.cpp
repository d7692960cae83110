// The heap and its block routines: first-fit allocation from per-segment
// free lists kept in address order, freeing with merging of neighbours,
// in-place and moving resize, the block walker, and the mmSys operations
// that only read or walk the heap.
#include "core/kernel/mmHeap.h"

#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "generic/Words.h"
#include "platform/LowMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

std::atomic<UINT32> mmBlocksFreed{0};

namespace {

// Under AddressSanitizer the data of a free block (past its first word, which
// freeing marks) is poisoned, so that reading an engine object after its last
// reference went is reported where it happens instead of reading stale bytes.
// Headers stay readable: the free lists and the block walkers live in them.
// Everything carved, grown into or given back to mmLow is unpoisoned first.
#if defined(__SANITIZE_ADDRESS__)
void PoisonBytes(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void UnpoisonBytes(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void PoisonBytes(const void*, size_t) {}
void UnpoisonBytes(const void*, size_t) {}
#endif

constexpr UINT32 kHeader = sizeof(mmBlockHeader);
constexpr UINT32 kSegHeader = sizeof(mmSegment);

// Data bytes reserved for a request. A request of 0 bytes reserves one word
// (kept in spareWords), so that the first data word, which allocation clears
// and freeing marks, never lies in the next block's header.
UINT32 DataBytes(UINT32 size) { return size == 0 ? 4u : Pad4(size); }

UINT8* SegmentEnd(mmSegment* seg) { return BytesOf(seg) + seg->size; }
mmBlockHeader* FirstBlock(mmSegment* seg) {
  return reinterpret_cast<mmBlockHeader*>(BytesOf(seg) + kSegHeader);
}
// The end of a free block (its size is a multiple of 4, it has no spare words).
mmBlockHeader* FreeEnd(mmBlockHeader* f) {
  return reinterpret_cast<mmBlockHeader*>(BytesOf(f) + kHeader + f->size);
}

// Poisons the data of free block f but its first word.
void PoisonFreeData(mmBlockHeader* f) {
  if (f->size > 4) PoisonBytes(BytesOf(f) + kHeader + 4, f->size - 4);
}

// A free block links to its neighbours in the list through its pool word
// (next) and its tag word (previous).
mmBlockHeader* NextFree(const mmBlockHeader* f) { return FromLowWord<mmBlockHeader>(f->pool.word()); }
mmBlockHeader* PrevFree(const mmBlockHeader* f) { return FromLowWord<mmBlockHeader>(f->tag); }
void SetNextFree(mmBlockHeader* f, mmBlockHeader* n) { f->pool = ptr32<Pool>::FromWord(LowWord(n)); }
void SetPrevFree(mmBlockHeader* f, mmBlockHeader* p) { f->tag = LowWord(p); }

mmLow* LowOf(mmHeap* heap) {
  mmSys* m = heap->manager;
  spInstance* host = m ? m->host.get() : nullptr;
  return host ? host->GetMmLow() : nullptr;
}

mmSegment* FindSegment(mmHeap* heap, const void* p) {
  const UINT8* a = static_cast<const UINT8*>(p);
  for (mmSegment* seg = heap ? heap->segments.get() : nullptr; seg; seg = seg->next)
    if (a >= BytesOf(FirstBlock(seg)) && a + kHeader <= SegmentEnd(seg)) return seg;
  return nullptr;
}

void Unlink(mmSegment* seg, mmBlockHeader* f) {
  mmBlockHeader* n = NextFree(f);
  if (n == f) {
    seg->freeHead = nullptr;
    return;
  }
  mmBlockHeader* p = PrevFree(f);
  SetNextFree(p, n);
  SetPrevFree(n, p);
  if (seg->freeHead.get() == f) seg->freeHead = n;
}

// Puts a block whose header already describes it as free into the list at
// its address, merging it with the free block that ends where it begins and
// the one that begins where it ends; answers the merged block.
mmBlockHeader* InsertFree(mmSegment* seg, mmBlockHeader* h) {
  mmBlockHeader* head = seg->freeHead;
  if (!head) {
    SetNextFree(h, h);
    SetPrevFree(h, h);
    seg->freeHead = h;
    return h;
  }
  mmBlockHeader* succ = head;
  while (succ <= h) {
    succ = NextFree(succ);
    if (succ == head) break;  // nothing lies above h: it goes after the last
  }
  mmBlockHeader* pred = PrevFree(succ);
  if (pred < h && FreeEnd(pred) == h) {
    pred->size += kHeader + h->size;
    h = pred;
  } else {
    SetNextFree(pred, h);
    SetPrevFree(h, pred);
    SetNextFree(h, succ);
    SetPrevFree(succ, h);
    if (h < head) seg->freeHead = h;
  }
  if (succ > h && FreeEnd(h) == succ) {
    Unlink(seg, succ);
    h->size += kHeader + succ->size;
  }
  return h;
}

bool WhollyFree(mmSegment* seg) {
  mmBlockHeader* f = seg->freeHead;
  return f == FirstBlock(seg) && kSegHeader + kHeader + f->size == seg->size;
}

UINT32 SegmentBytes(mmHeap* heap, UINT32 r) {
  UINT32 n = r + mmSegmentOverhead;
  return n < heap->minSegmentSize ? heap->minSegmentSize : n;
}

// The size an mmUnclearedBlock names on this thread, 0 for none.
thread_local UINT32 t_mmUnclearedSize = 0;

// A new newest segment of one free block, or null when mmLow has no room.
// `uncleared`: a block of r bytes that fills the segment alone will be
// written whole, so the segment's pages need no clearing.
mmSegment* AddSegment(mmHeap* heap, UINT32 r, bool uncleared = false) {
  mmLow* low = LowOf(heap);
  if (!low) return nullptr;
  UINT32 bytes = SegmentBytes(heap, r);
  const platform::LowUnclearedAlloc skipClearing(uncleared && bytes == r + mmSegmentOverhead ? bytes : 0);
  UINT32 way = 0;
  void* p = low->vtbl->Alloc(low, bytes);
  if (!p) {
    p = low->vtbl->AllocBlock(low, bytes);
    way = 1;
  }
  if (!p) return nullptr;
  platform::MarkLowSegment(p, bytes, true);
  mmSegment* seg = static_cast<mmSegment*>(p);
  seg->next = heap->segments;
  seg->prev = nullptr;
  if (seg->next) seg->next->prev = seg;
  heap->segments = seg;
  seg->size = bytes;
  seg->obtainedBy = way;
  mmBlockHeader* f = FirstBlock(seg);
  f->magic = mmBlockMagic;
  f->size = bytes - mmSegmentOverhead;
  f->refCount = 0;
  f->spareWords = 0;
  f->flags = 0;
  seg->freeHead = nullptr;
  InsertFree(seg, f);
  PoisonFreeData(f);
  return seg;
}

void ReturnSegment(mmHeap* heap, mmSegment* seg) {
  mmBlocksFreed.fetch_add(1, std::memory_order_relaxed);
  if (seg->prev)
    seg->prev->next = seg->next;
  else
    heap->segments = seg->next;
  if (seg->next) seg->next->prev = seg->prev;
  mmLow* low = LowOf(heap);
  if (!low) return;
  platform::MarkLowSegment(seg, seg->size, false);
  UnpoisonBytes(seg, seg->size);
  if (seg->obtainedBy == 1)
    low->vtbl->FreeBlock(low, seg);
  else
    low->vtbl->Free(low, seg);
}

// Whether mmLow could give a segment for r bytes now; the memory is given back.
bool CanAddSegment(mmHeap* heap, UINT32 r) {
  mmLow* low = LowOf(heap);
  if (!low) return false;
  UINT32 bytes = SegmentBytes(heap, r);
  if (void* p = low->vtbl->Alloc(low, bytes)) {
    low->vtbl->Free(low, p);
    return true;
  }
  if (void* p = low->vtbl->AllocBlock(low, bytes)) {
    low->vtbl->FreeBlock(low, p);
    return true;
  }
  return false;
}

// Makes a live block of size bytes (r reserved) from free block f: carved
// from f's end when f has more than r + 20 bytes, else f as a whole.
void* Carve(mmHeap* heap, mmSegment* seg, mmBlockHeader* f, UINT32 size, UINT32 r, UINT32 tag) {
  mmBlockHeader* h;
  UINT32 bytes;
  if (f->size > r + kHeader) {
    f->size -= r + kHeader;
    h = FreeEnd(f);
    bytes = r;
  } else {
    Unlink(seg, f);
    h = f;
    bytes = f->size;
  }
  UnpoisonBytes(h, kHeader + bytes);
  // Scripts may store into the data (not the spare words); owners close
  // what they must (mmSealBlock, mmMarkObject).
  platform::SetScriptBits(BlockData(h), Pad4(size), true);
  h->magic = mmBlockMagic;
  h->size = size;
  h->refCount = 1;
  h->spareWords = static_cast<UINT8>((bytes - Pad4(size)) / 4);
  h->flags = 0;
  mmSys* m = heap->manager;
  h->pool = m ? m->pool0.get() : nullptr;
  h->tag = tag;
  *static_cast<UINT32*>(BlockData(h)) = 0;
  return BlockData(h);
}

// Frees live block h of seg: marks its first data word, turns its header into
// a free one and merges it into the list. A segment left wholly free returns
// to mmLow when returnSegment is set (the answer is then null); otherwise the
// answer is the free block h merged into.
mmBlockHeader* FreeInSegment(mmHeap* heap, mmSegment* seg, mmBlockHeader* h, bool returnSegment) {
  mmBlocksFreed.fetch_add(1, std::memory_order_relaxed);
  UINT32 bytes = Pad4(h->size) + 4u * h->spareWords;
  platform::SetScriptBits(BlockData(h), bytes, false);
  if (bytes >= 4) *static_cast<UINT32*>(BlockData(h)) = mmFreedWord;
  h->size = bytes;
  h->spareWords = 0;
  h->refCount = 0;
  h->flags = 0;
  PoisonFreeData(h);
  mmBlockHeader* m = InsertFree(seg, h);
  if (returnSegment && WhollyFree(seg)) {
    ReturnSegment(heap, seg);
    return nullptr;
  }
  return m;
}

// The first free block, in segment order (newest first) and address order
// within a segment, of at least r bytes; null when none is.
mmBlockHeader* FirstFit(mmHeap* heap, UINT32 r, mmSegment** segOut) {
  for (mmSegment* seg = heap->segments; seg; seg = seg->next) {
    mmBlockHeader* head = seg->freeHead;
    if (!head) continue;
    mmBlockHeader* f = head;
    do {
      if (f->size >= r) {
        *segOut = seg;
        return f;
      }
      f = NextFree(f);
    } while (f != head);
  }
  return nullptr;
}

// A block that fills its segment alone grows with the segment where a
// move would put it into a new segment of its own: mmLow resizes the
// segment (in place where the address space after it is free, else by
// moving its pages), and the segment becomes the newest, as the new one
// would have been. Segments, free lists and blocks then stand as after the
// move; only the segment's address may differ, and the bytes are not copied.
// Null (nothing changed) when the block does not qualify or mmLow has no room.
void* GrowOwnSegment(mmHeap* heap, mmSegment* seg, mmBlockHeader* h, UINT32 size) {
  const UINT32 c = DataBytes(size);
  const UINT32 bytes = c + mmSegmentOverhead;
  mmLow* low = LowOf(heap);
  mmSegment* unused = nullptr;
  if (!low || h != FirstBlock(seg) || kSegHeader + BlockFootprint(h) != seg->size ||
      SegmentBytes(heap, c) != bytes || FirstFit(heap, c, &unused))
    return nullptr;
  const UINT32 oldSize = seg->size;
  mmSegment* prev = seg->prev;
  mmSegment* next = seg->next;
  auto* grown = static_cast<mmSegment*>(low->vtbl->Realloc(low, seg, bytes));
  if (!grown) return nullptr;
  // Out of the list where it stood (its neighbours still name the old
  // address), then in at the front.
  if (prev)
    prev->next = next;
  else
    heap->segments = next;
  if (next) next->prev = prev;
  grown->next = heap->segments;
  grown->prev = nullptr;
  if (grown->next) grown->next->prev = grown;
  heap->segments = grown;
  grown->size = bytes;
  // The pages it gained are a segment's as its own were (LowRealloc keeps
  // the kind of a run's pages and the script bits of its words).
  UnpoisonBytes(BytesOf(grown) + oldSize, bytes - oldSize);
  // The header the move's new block would have: the whole free block, the
  // persistent flags only.
  mmBlockHeader* nh = FirstBlock(grown);
  nh->size = size;
  nh->spareWords = static_cast<UINT8>((c - Pad4(size)) / 4);
  nh->flags &= mmfObject | mmfMarked | mmfClassCode | mmfScript;
  return BlockData(nh);
}

// The segment and header of the block at data, which must carry the magic;
// raises 2 (answering null) for anything else.
mmBlockHeader* CheckedBlock(mmHeap* heap, const void* data, mmSegment** segOut) {
  mmBlockHeader* h = data ? BlockHeader(data) : nullptr;
  mmSegment* seg = h ? FindSegment(heap, h) : nullptr;
  if (!seg || (BytesOf(h) - BytesOf(seg)) % 4 != 0 || h->magic != mmBlockMagic) {
    exTHROW(exErrMemoryCorrupt);
    return nullptr;
  }
  *segOut = seg;
  return h;
}

}  // namespace

// The heap object.

namespace {

// Compiled classes whose code objects are still live when the heap ends (a
// pool nobody released before its host ended) are unloaded first: a class
// lives outside the heap (its descriptor, method table and what the
// verifier proved of its code, in the low heap) and would be lost with the
// segments. Their objects get no Dispose: the heap goes whole. A heap found
// damaged ends the walk; the segments are given back all the same.
void UnloadClassCode(mmHeap* heap) {
  exTRY {
    mmBlockWalker walk(heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (!h->refCount || !(h->flags & mmfClassCode) || !(h->flags & mmfObject)) continue;
      auto* code = static_cast<spHandle*>(BlockData(h));
      if (IsBytecodeObject(code)) code->vtbl->Unload(code);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

}  // namespace

HRESULT mmHeap::QueryInterface(mmHeap* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 mmHeap::AddRef(mmHeap* self) { return ++self->refCount; }

UINT32 mmHeap::Release(mmHeap* self) {
  if (--self->refCount != 0) return self->refCount;
  UnloadClassCode(self);
  mmLow* low = LowOf(self);
  while (mmSegment* seg = self->segments) ReturnSegment(self, seg);
  if (mmSys* m = self->manager) {
    m->heap = nullptr;
    m->poolTable = nullptr;
    m->poolTableCapacity = 0;
    m->pool0 = nullptr;  // it lived in a segment
  }
  if (low) low->vtbl->Free(low, self);
  return 0;
}

const mmHeapMethods* mmHeap::Methods() {
  static const mmHeapMethods* table = MakeStaticTable(mmHeapMethods{QueryInterface, AddRef, Release});
  return table;
}

mmHeap* mmHeap::Create(mmSys* manager) {
  spInstance* host = manager ? manager->host.get() : nullptr;
  mmLow* low = host ? host->GetMmLow() : nullptr;
  mmHeap* heap = low ? static_cast<mmHeap*>(low->vtbl->Alloc(low, sizeof(mmHeap))) : nullptr;
  if (!heap) return nullptr;
  heap->vtbl = Methods();
  heap->refCount = 0;
  heap->manager = manager;
  heap->minSegmentSize = mmMinSegmentSize;
  heap->segments = nullptr;
  return heap;
}

// Block routines.

void* BlockAlloc(mmHeap* heap, UINT32 size, UINT32 tag) {
  if (size > mmMaxBlockSize) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  UINT32 r = DataBytes(size);
  const bool uncleared = size != 0 && size == t_mmUnclearedSize;
  if (uncleared) t_mmUnclearedSize = 0;
  for (;;) {
    mmSegment* seg = nullptr;
    if (mmBlockHeader* f = FirstFit(heap, r, &seg)) return Carve(heap, seg, f, size, r, tag);
    if ((seg = AddSegment(heap, r, uncleared))) {
      void* data = Carve(heap, seg, seg->freeHead, size, r, tag);
      // The padding to the next word is no byte of the owner's.
      if (uncleared) std::memset(static_cast<UINT8*>(data) + size, 0, r - size);
      return data;
    }
    mmSys* m = heap->manager;
    if (!m || !m->vtbl->FreeMemory(m, r)) {
      exTHROW(exErrOutOfMemory);
      return nullptr;
    }
  }
}

mmUnclearedBlock::mmUnclearedBlock(UINT32 size) { t_mmUnclearedSize = size; }
mmUnclearedBlock::~mmUnclearedBlock() { t_mmUnclearedSize = 0; }

mmBlockHeader* LiveBlockHeader(mmHeap* heap, const void* data) {
  mmSegment* seg;
  mmBlockHeader* h = CheckedBlock(heap, data, &seg);
  if (h && h->refCount == 0) {
    exTHROW(exErrMemoryCorrupt);  // a freed block
    return nullptr;
  }
  return h;
}

UINT32 BlockAddRef(mmHeap* heap, void* data) {
  mmBlockHeader* h = LiveBlockHeader(heap, data);
  if (!h) return 0;
  if (h->refCount == 0xFFFF) {
    exTHROW(exErrRefCountCorrupt);  // the 16-bit count would wrap to 0
    return h->refCount;
  }
  return ++h->refCount;
}

UINT32 BlockRelease(mmHeap* heap, void* data) {
  mmSegment* seg;
  mmBlockHeader* h = CheckedBlock(heap, data, &seg);
  if (!h) return 0;
  if (h->refCount == 0) {
    exTHROW(exErrRefCountCorrupt);
    return 0;
  }
  if (--h->refCount != 0) return h->refCount;
  if (Pool* owner = h->pool) {
    Pool::ClearRoots(owner, data);
    if (owner->bindList) Pool::ClearBindEntry(owner, data);
  }
  FreeInSegment(heap, seg, h, true);
  return 0;
}

void BlockFree(mmHeap* heap, void* data) {
  mmBlockHeader* h = LiveBlockHeader(heap, data);
  if (!h) return;
  FreeInSegment(heap, FindSegment(heap, h), h, true);
}

mmBlockHeader* FreeBlockKeepSegment(mmHeap* heap, mmBlockHeader* h) {
  return FreeInSegment(heap, FindSegment(heap, h), h, false);
}

mmBlockHeader* FindLiveBlock(mmHeap* heap, const void* p) {
  // A word below a header's size is no block (and has no header in front).
  if (reinterpret_cast<uintptr_t>(p) < sizeof(mmBlockHeader)) return nullptr;
  mmBlockHeader* h = BlockHeader(p);
  mmSegment* seg = FindSegment(heap, h);
  if (!seg || (BytesOf(h) - BytesOf(seg)) % 4 != 0 || h->magic != mmBlockMagic || h->refCount == 0)
    return nullptr;
  return h;
}

mmBlockHeader* FindLiveBlockHolding(mmHeap* heap, const void* p) {
  if (!p) return nullptr;
  const UINT8* a = static_cast<const UINT8*>(p);
  for (mmSegment* seg = heap ? heap->segments.get() : nullptr; seg; seg = seg->next) {
    UINT8* end = SegmentEnd(seg);
    if (a < BytesOf(FirstBlock(seg)) || a >= end) continue;
    // The blocks tile the segment: walk them up to the one that covers p.
    // A damaged header ends the search without raising.
    for (UINT8* b = BytesOf(FirstBlock(seg)); b + kHeader <= end;) {
      auto* h = reinterpret_cast<mmBlockHeader*>(b);
      if (h->magic != mmBlockMagic || h->size > mmMaxBlockSize ||
          BlockFootprint(h) > static_cast<UINT32>(end - b))
        return nullptr;
      UINT8* next = b + BlockFootprint(h);
      if (a < next) {
        const UINT8* data = b + kHeader;
        return h->refCount != 0 && a >= data && a < data + h->size ? h : nullptr;
      }
      b = next;
    }
    return nullptr;
  }
  return nullptr;
}

void ReturnFreeSegments(mmHeap* heap) {
  mmSegment* seg = heap->segments;
  while (seg) {
    mmSegment* next = seg->next;
    if (WhollyFree(seg)) ReturnSegment(heap, seg);
    seg = next;
  }
}

void* BlockResize(mmHeap* heap, void* data, UINT32 size) {
  if (size > mmMaxBlockSize) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  mmBlockHeader* h = LiveBlockHeader(heap, data);
  if (!h) return nullptr;
  if (size == h->size) return data;
  mmSegment* seg = FindSegment(heap, h);
  UINT32 c = DataBytes(size);
  UINT32 cap = Pad4(h->size) + 4u * h->spareWords;
  // The words a script may store into keep their state; words the block
  // gains take that of its last word (a sealed block stays sealed).
  const UINT32 oldData = Pad4(h->size);
  const bool open = oldData >= 4 && platform::ScriptBitAt(BytesOf(data) + oldData - 4);
  auto setGained = [&](void* block) {
    if (Pad4(size) > oldData)
      platform::SetScriptBits(BytesOf(block) + oldData, Pad4(size) - oldData, open);
    else
      platform::SetScriptBits(BytesOf(block) + Pad4(size), oldData - Pad4(size), false);
  };

  // Shrink: the tail becomes a free block of its own.
  if (cap >= c + kHeader) {
    mmBlockHeader* tail = reinterpret_cast<mmBlockHeader*>(BytesOf(data) + c);
    tail->magic = mmBlockMagic;
    tail->size = cap - c - kHeader;
    tail->refCount = 0;
    tail->spareWords = 0;
    tail->flags = 0;
    setGained(data);
    h->size = size;
    h->spareWords = static_cast<UINT8>((c - Pad4(size)) / 4);
    PoisonFreeData(tail);
    InsertFree(seg, tail);
    return data;
  }
  // Fits the reserved bytes.
  if (cap >= c) {
    setGained(data);
    h->size = size;
    h->spareWords = static_cast<UINT8>((cap - Pad4(size)) / 4);
    return data;
  }
  // Grow into the free block that follows.
  mmBlockHeader* next = reinterpret_cast<mmBlockHeader*>(BytesOf(data) + cap);
  if (BytesOf(next) + kHeader <= SegmentEnd(seg) && next->magic == mmBlockMagic && next->refCount == 0 &&
      cap + kHeader + next->size >= c) {
    Unlink(seg, next);
    UnpoisonBytes(next, kHeader + next->size);
    UINT32 total = cap + kHeader + next->size;
    UINT32 rest = total - c;
    setGained(data);
    h->size = size;
    if (rest >= kHeader) {
      mmBlockHeader* tail = reinterpret_cast<mmBlockHeader*>(BytesOf(data) + c);
      tail->magic = mmBlockMagic;
      tail->size = rest - kHeader;
      tail->refCount = 0;
      tail->spareWords = 0;
      tail->flags = 0;
      h->spareWords = static_cast<UINT8>((c - Pad4(size)) / 4);
      PoisonFreeData(tail);
      InsertFree(seg, tail);
    } else {
      h->spareWords = static_cast<UINT8>((total - Pad4(size)) / 4);
    }
    return data;
  }
  // A block alone in its segment grows with it.
  if (void* grown = GrowOwnSegment(heap, seg, h, size)) {
    Pool* owner = BlockHeader(grown)->pool;
    setGained(grown);
    if (owner) {
      Pool::ReplaceRoots(owner, data, grown);
      if (owner->bindList) Pool::ClearBindEntry(owner, data);
    }
    return grown;
  }
  // Move: a new block with the old one's owner, tag, count and persistent flags.
  Pool* owner = h->pool;
  UINT32 tag = h->tag;
  UINT16 refs = h->refCount;
  UINT8 keep = h->flags & (mmfObject | mmfMarked | mmfClassCode | mmfScript);
  void* moved;
  {
    PoolHold hold(owner);
    moved = BlockAlloc(heap, size, tag);
  }
  if (!moved) return nullptr;
  mmBlockHeader* nh = BlockHeader(moved);
  nh->pool = owner;
  nh->refCount = refs;
  nh->flags |= keep;
  std::memcpy(moved, data, cap);
  platform::CopyScriptBits(moved, data, oldData < Pad4(size) ? oldData : Pad4(size));
  setGained(moved);
  FreeInSegment(heap, FindSegment(heap, h), h, true);
  if (owner) {
    Pool::ReplaceRoots(owner, data, moved);
    if (owner->bindList) Pool::ClearBindEntry(owner, data);
  }
  return moved;
}

// The walker.

mmBlockWalker::mmBlockWalker(mmHeap* heap)
    : segment(heap ? heap->segments.get() : nullptr), block(segment ? FirstBlock(segment) : nullptr) {}

mmBlockHeader* mmBlockWalker::Next() {
  while (segment) {
    UINT8* end = SegmentEnd(segment);
    if (BytesOf(block) < end) {
      mmBlockHeader* h = block;
      if (BytesOf(h) + kHeader > end || h->magic != mmBlockMagic || h->size > mmMaxBlockSize ||
          BlockFootprint(h) > static_cast<UINT32>(end - BytesOf(h))) {
        segment = nullptr;
        exTHROW(exErrMemoryCorrupt);
        return nullptr;
      }
      block = reinterpret_cast<mmBlockHeader*>(BytesOf(h) + BlockFootprint(h));
      return h;
    }
    segment = segment->next;
    block = segment ? FirstBlock(segment) : nullptr;
  }
  return nullptr;
}

void mmBlockWalker::ResumeAfter(mmBlockHeader* h) {
  block = reinterpret_cast<mmBlockHeader*>(BytesOf(h) + BlockFootprint(h));
}

// mmSys operations over the heap.

UINT32 mmSys::GetHeapSize(mmSys* self) {
  UINT32 n = 0;
  for (mmSegment* seg = self->heap ? self->heap->segments.get() : nullptr; seg; seg = seg->next)
    n += seg->size;
  return n;
}

UINT32 mmSys::GetFreeBytes(mmSys* self) {
  UINT32 n = 0;
  for (mmSegment* seg = self->heap ? self->heap->segments.get() : nullptr; seg; seg = seg->next) {
    mmBlockHeader* head = seg->freeHead;
    if (!head) continue;
    mmBlockHeader* f = head;
    do {
      n += kHeader + f->size;
      f = NextFree(f);
    } while (f != head);
  }
  return n;
}

BOOL mmSys::FreeMemory(mmSys* self, UINT32 n) {
  UINT32 sum = 0;
  for (INT32 i = 1; i < self->poolTableCapacity && self->poolTable; ++i) {
    Pool* p = self->poolTable.get()[i];
    if (!p || p->refCount != 1 || (p->flags & poolfLoading)) continue;
    sum += p->vtbl->GetFootprint(p);
    p->vtbl->Release(p);
    if (sum > n) return TRUE;
  }
  return self->heap && CanAddSegment(self->heap, n);
}

BOOL mmSys::EnumObjects(mmSys* self, EnumArgs* args) {
  spClass* filter = args->classFilter;
  mmBlockWalker walk(self->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || !(h->flags & mmfObject)) continue;
    if (filter) {
      spClass* cls = FromLowWord<spClass>(h->tag);
      if (!cls || !cls->vtbl->IsAEx(cls, filter)) continue;
    }
    spHandle* object = static_cast<spHandle*>(BlockData(h));
    if (!object->vtbl->Enum(object, args)) return FALSE;
  }
  return TRUE;
}

// The sum of the whole words, modulo 2^32 (a trailing part word is not
// counted). Four sums run side by side, so the adds do not wait on each
// other; the order of the adds does not change the result.
UINT32 mmSys::Checksum(mmSys*, const void* buffer, UINT32 n) {
  const UINT8* p = static_cast<const UINT8*>(buffer);
  const UINT32 words = n / 4;
  UINT32 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  UINT32 i = 0;
  for (; i + 4 <= words; i += 4) {
    UINT32 w[4];
    std::memcpy(w, p + 4 * i, 16);
    s0 += w[0];
    s1 += w[1];
    s2 += w[2];
    s3 += w[3];
  }
  for (; i < words; ++i) {
    UINT32 w;
    std::memcpy(&w, p + 4 * i, 4);
    s0 += w;
  }
  return s0 + s1 + s2 + s3;
}

void mmSys::SetBlockTag(mmSys* self, void* data, UINT32 tag) {
  mmBlockHeader* h = LiveBlockHeader(self->heap, data);
  if (!h) return;
  mmBlockChanged();  // what was checked of the block is stale
  h->tag = tag;
  h->flags |= mmfTagReplaced;
}
