// The memory manager's heap and block routines: a randomized workload checked
// block by block, the sizes and layouts of allocation and resize, reference
// counts, and the errors raised for bad pointers, bad magics and bad sizes.
#include "core/kernel/mmSys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "generic/Words.h"
#include "support/TestHost.h"

namespace {

UINT32 Capacity(const mmBlockHeader* h) { return Pad4(h->size) + 4u * h->spareWords; }
mmBlockHeader* NextFree(const mmBlockHeader* f) { return FromLowWord<mmBlockHeader>(f->pool.word()); }
mmBlockHeader* PrevFree(const mmBlockHeader* f) { return FromLowWord<mmBlockHeader>(f->tag); }

INT32 SegmentCount(mmHeap* heap) {
  INT32 n = 0;
  for (mmSegment* s = heap->segments; s; s = s->next) ++n;
  return n;
}

// Checks every segment: its blocks tile it exactly and carry the magic, no
// two free blocks touch, the free list holds exactly the free blocks in
// address order with consistent links, and every live block reserves at
// least its padded size (one word for size 0) and at most 24 spare bytes.
testing::AssertionResult HeapIsIntact(mmHeap* heap) {
  for (mmSegment* seg = heap->segments; seg; seg = seg->next) {
    if (seg->next && seg->next->prev.get() != seg) return testing::AssertionFailure() << "segment links";
    std::vector<mmBlockHeader*> freeBlocks;
    UINT8* p = BytesOf(seg) + sizeof(mmSegment);
    UINT8* end = BytesOf(seg) + seg->size;
    bool lastFree = false;
    while (p < end) {
      mmBlockHeader* h = reinterpret_cast<mmBlockHeader*>(p);
      if (h->magic != mmBlockMagic) return testing::AssertionFailure() << "bad magic at " << (void*)h;
      if (h->refCount == 0) {
        if (lastFree) return testing::AssertionFailure() << "two free blocks touch at " << (void*)h;
        if (h->size % 4 || h->spareWords) return testing::AssertionFailure() << "free block header";
        freeBlocks.push_back(h);
      } else {
        UINT32 minimum = h->size == 0 ? 4 : Pad4(h->size);
        if (Capacity(h) < minimum || Capacity(h) - Pad4(h->size) > 24)
          return testing::AssertionFailure() << "size " << h->size << " spare " << int(h->spareWords);
      }
      lastFree = h->refCount == 0;
      p += BlockFootprint(h);
    }
    if (p != end) return testing::AssertionFailure() << "blocks overrun their segment";
    mmBlockHeader* f = seg->freeHead;
    for (size_t i = 0; i < freeBlocks.size(); ++i) {
      if (f != freeBlocks[i]) return testing::AssertionFailure() << "free list order";
      if (NextFree(PrevFree(f)) != f) return testing::AssertionFailure() << "free list links";
      f = NextFree(f);
    }
    if (freeBlocks.empty() ? f != nullptr : f != freeBlocks[0])
      return testing::AssertionFailure() << "free list length";
  }
  return testing::AssertionSuccess();
}

class MmSysTest : public testing::Test {
 protected:
  TestHost host_;
  mmSys* mm_ = host_.mm();
  mmHeap* heap_ = mm_->heap;
};

TEST_F(MmSysTest, StartsWithHeapPoolTableAndPool0) {
  ASSERT_NE(heap_, nullptr);
  EXPECT_EQ(heap_->refCount, 1u);
  EXPECT_EQ(heap_->minSegmentSize, 524288u);
  EXPECT_EQ(mm_->poolTableCapacity, 256);
  Pool* pool0 = mm_->pool0;
  ASSERT_NE(pool0, nullptr);
  EXPECT_EQ(pool0->poolId, 1);
  EXPECT_GE(pool0->refCount, 2u);  // the table's and the manager's
  EXPECT_EQ(mm_->poolTable.get()[1].get(), pool0);
  EXPECT_EQ(BlockHeader(mm_->poolTable)->pool.get(), pool0);
  EXPECT_EQ(BlockHeader(mm_->poolTable)->size, 1024u);
  EXPECT_EQ(mm_->GetHeapSize(mm_), 524288u);
  EXPECT_TRUE(HeapIsIntact(heap_));
}

// 10,000 allocations, resizes and frees of random sizes (fixed seed): the
// heap stays intact, data survives, every block is low, and at the end every
// segment the workload took is back with mmLow.
TEST_F(MmSysTest, RandomWorkloadKeepsHeapIntactAndReturnsEverySegment) {
  struct Live {
    void* data;
    UINT32 size;
    UINT8 fill;
  };
  auto holds = [](const Live& b) {
    const UINT8* p = static_cast<const UINT8*>(b.data);
    for (UINT32 i = 0; i < b.size; ++i)
      if (p[i] != b.fill) return false;
    return true;
  };
  mmLow* low = host_.low();
  const INT32 lowBlocks = low->liveBlocks;
  const UINT32 freeBytes = mm_->GetFreeBytes(mm_);
  std::mt19937 rng(20240611);
  auto randomSize = [&rng]() -> UINT32 {
    UINT32 kind = rng() % 100;
    if (kind < 70) return rng() % 64;
    if (kind < 97) return rng() % 4096;
    return 400000 + rng() % 400000;  // some need segments of their own
  };
  std::vector<Live> live;
  for (INT32 step = 0; step < 10000; ++step) {
    UINT32 op = rng() % 10;
    if (live.empty() || op < 4) {
      Live b{nullptr, randomSize(), static_cast<UINT8>(rng())};
      b.data = BlockAlloc(heap_, b.size, FourCC("test"));
      ASSERT_TRUE(platform::IsLow(b.data));
      ASSERT_LT(reinterpret_cast<uintptr_t>(b.data), 0x80000000u);
      mmBlockHeader* h = BlockHeader(b.data);
      ASSERT_EQ(h->size, b.size);
      ASSERT_EQ(h->refCount, 1);
      ASSERT_EQ(h->tag, FourCC("test"));
      ASSERT_EQ(h->pool.get(), mm_->pool0.get());
      std::memset(b.data, b.fill, b.size);
      live.push_back(b);
    } else if (op < 7) {
      Live& b = live[rng() % live.size()];
      ASSERT_TRUE(holds(b));
      UINT32 size = randomSize();
      b.data = BlockResize(heap_, b.data, size);
      ASSERT_LT(reinterpret_cast<uintptr_t>(b.data), 0x80000000u);
      ASSERT_EQ(BlockHeader(b.data)->size, size);
      if (size > b.size) std::memset(BytesOf(b.data) + b.size, b.fill, size - b.size);
      b.size = size;
      ASSERT_TRUE(holds(b));
    } else {
      size_t i = rng() % live.size();
      ASSERT_TRUE(holds(live[i]));
      ASSERT_EQ(BlockRelease(heap_, live[i].data), 0u);
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 250 == 0) {
      ASSERT_TRUE(HeapIsIntact(heap_)) << "step " << step;
    }
  }
  ASSERT_TRUE(HeapIsIntact(heap_));
  for (const Live& b : live) {
    ASSERT_TRUE(holds(b));
    BlockRelease(heap_, b.data);
  }
  EXPECT_TRUE(HeapIsIntact(heap_));
  EXPECT_EQ(SegmentCount(heap_), 1);
  EXPECT_EQ(low->liveBlocks, lowBlocks);
  EXPECT_EQ(mm_->GetFreeBytes(mm_), freeBytes);
}

// Fresh blocks carved from a large free block: size as asked, data reserved
// in whole words, spare words only where the size is not itself reserved.
TEST_F(MmSysTest, AllocationRecordsSizeAndReservesWholeWords) {
  struct Case {
    UINT32 size;
    UINT32 reserved;
    UINT8 spareWords;
  };
  const Case cases[] = {
      // size  reserved  spare
      {1, 4, 0},       {4, 4, 0},
      {5, 8, 0},       {0, 4, 1},  // one word is reserved so the first data word lies inside the block
      {1000, 1000, 0},
  };
  for (const Case& c : cases) {
    void* data = BlockAlloc(heap_, c.size, FourCC("edge"));
    mmBlockHeader* h = BlockHeader(data);
    EXPECT_EQ(h->magic, mmBlockMagic);
    EXPECT_EQ(h->size, c.size);
    EXPECT_EQ(Capacity(h), c.reserved) << c.size;
    EXPECT_EQ(h->spareWords, c.spareWords) << c.size;
    EXPECT_EQ(h->refCount, 1);
    EXPECT_EQ(h->flags, 0);
    EXPECT_EQ(*static_cast<UINT32*>(data), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4, 0u);
    BlockRelease(heap_, data);
  }
  EXPECT_TRUE(HeapIsIntact(heap_));
}

TEST_F(MmSysTest, WholeFreeBlockIsTakenWithSpareWordsWhenSplittingWouldLeaveTooLittle) {
  // Blocks a, b, c side by side, carved from the end of the first free block;
  // a filler then leaves that free block 16 bytes, and b becomes a hole of 100.
  void* c = BlockAlloc(heap_, 64, 0);
  void* b = BlockAlloc(heap_, 100, 0);
  void* a = BlockAlloc(heap_, 64, 0);
  ASSERT_EQ(BytesOf(b) + 100 + 20, BytesOf(c));
  mmBlockHeader* first = heap_->segments->freeHead;
  void* filler = BlockAlloc(heap_, first->size - 36, 0);
  ASSERT_EQ(first->size, 16u);
  BlockRelease(heap_, b);
  struct Case {
    UINT32 size;
    void* at;
    UINT8 spareWords;
  };
  const Case cases[] = {
      // size  taken            spare
      {90, b, 2},                // 92 reserved; 100 is not more than 92 + 20
      {8, BlockData(first), 2},  // 16 is not more than 8 + 20
  };
  std::vector<void*> taken;
  for (const Case& c : cases) {
    void* data = BlockAlloc(heap_, c.size, 0);
    EXPECT_EQ(data, c.at) << c.size;
    EXPECT_EQ(BlockHeader(data)->size, c.size);
    EXPECT_EQ(BlockHeader(data)->spareWords, c.spareWords) << c.size;
    taken.push_back(data);
  }
  EXPECT_EQ(heap_->segments->freeHead.get(), nullptr);
  EXPECT_TRUE(HeapIsIntact(heap_));
  for (void* p : taken) BlockRelease(heap_, p);
  for (void* p : {a, c, filler}) BlockRelease(heap_, p);
  EXPECT_TRUE(HeapIsIntact(heap_));
}

TEST_F(MmSysTest, LargeRequestGetsSegmentOfPaddedSizePlus40AndFreeingReturnsIt) {
  mmLow* low = host_.low();
  const INT32 lowBlocks = low->liveBlocks;
  const UINT32 heapSize = mm_->GetHeapSize(mm_);
  struct Case {
    UINT32 size;
    UINT32 segmentSize;
  };
  const Case cases[] = {
      // size              segment
      {524288 - 40 + 1, 524292},
      {600001, 600044},
      {524288 - 40, 524288},  // does not fit the first segment's remainder
  };
  for (const Case& c : cases) {
    void* data = BlockAlloc(heap_, c.size, 0);
    mmSegment* seg = heap_->segments;
    EXPECT_EQ(seg->size, c.segmentSize) << c.size;
    EXPECT_EQ(mm_->GetHeapSize(mm_), heapSize + c.segmentSize);
    EXPECT_EQ(BytesOf(data), BytesOf(seg) + 40);
    EXPECT_EQ(low->liveBlocks, lowBlocks + 1);
    EXPECT_TRUE(HeapIsIntact(heap_));
    EXPECT_EQ(BlockRelease(heap_, data), 0u);  // the only live block of its segment
    EXPECT_EQ(low->liveBlocks, lowBlocks);
    EXPECT_EQ(mm_->GetHeapSize(mm_), heapSize);
  }
}

TEST_F(MmSysTest, FreeingMergesWithBothNeighboursAndMarksTheData) {
  void* c = BlockAlloc(heap_, 40, 0);
  void* b = BlockAlloc(heap_, 40, 0);
  void* a = BlockAlloc(heap_, 40, 0);
  void* guard = BlockAlloc(heap_, 40, 0);  // keeps a apart from the big free block
  const UINT32 freeBytes = mm_->GetFreeBytes(mm_);
  BlockRelease(heap_, a);
  EXPECT_EQ(*static_cast<UINT32*>(a), mmFreedWord);
  EXPECT_EQ(BlockHeader(a)->refCount, 0);
  BlockRelease(heap_, c);
  BlockRelease(heap_, b);  // joins a and c into one free block of 3 x 60 - 20 bytes
  mmBlockHeader* merged = BlockHeader(a);
  EXPECT_EQ(merged->size, 160u);
  EXPECT_EQ(mm_->GetFreeBytes(mm_), freeBytes + 180);
  EXPECT_TRUE(HeapIsIntact(heap_));
  BlockRelease(heap_, guard);
}

TEST_F(MmSysTest, ReferenceCountOf2SurvivesOneRelease) {
  void* data = BlockAlloc(heap_, 16, 0);
  EXPECT_EQ(BlockAddRef(heap_, data), 2u);
  EXPECT_EQ(BlockRelease(heap_, data), 1u);
  EXPECT_EQ(BlockHeader(data)->magic, mmBlockMagic);
  EXPECT_EQ(BlockHeader(data)->refCount, 1);
  EXPECT_EQ(BlockRelease(heap_, data), 0u);
  EXPECT_EQ(BlockHeader(data)->refCount, 0);
}

TEST_F(MmSysTest, ResizeToOwnSizeChangesNothing) {
  for (UINT32 size : {0u, 1u, 90u, 4096u}) {
    void* data = BlockAlloc(heap_, size, 0);
    mmBlockHeader before = *BlockHeader(data);
    const UINT32 freeBytes = mm_->GetFreeBytes(mm_);
    EXPECT_EQ(BlockResize(heap_, data, size), data);
    EXPECT_EQ(std::memcmp(&before, BlockHeader(data), sizeof(before)), 0) << size;
    EXPECT_EQ(mm_->GetFreeBytes(mm_), freeBytes);
    BlockRelease(heap_, data);
  }
}

// In-place resizes of a 100-byte block whose neighbour after it is live.
TEST_F(MmSysTest, ShrinkingBy20OrMoreLeavesFreeBlockBehind) {
  struct Case {
    UINT32 to;
    bool freeBehind;
    UINT32 freeSize;  // data bytes of the free block behind
    UINT8 spareWords;
  };
  const Case cases[] = {
      // to  free   size  spare
      {80, true, 0, 0}, {40, true, 40, 0}, {81, false, 0, 4}, {96, false, 0, 1}, {0, true, 76, 1},
  };
  for (const Case& c : cases) {
    void* after = BlockAlloc(heap_, 32, 0);
    void* data = BlockAlloc(heap_, 100, 0);
    ASSERT_EQ(BytesOf(data) + 100 + 20, BytesOf(after));
    EXPECT_EQ(BlockResize(heap_, data, c.to), data);
    mmBlockHeader* h = BlockHeader(data);
    EXPECT_EQ(h->size, c.to);
    EXPECT_EQ(h->spareWords, c.spareWords) << c.to;
    mmBlockHeader* next = reinterpret_cast<mmBlockHeader*>(BytesOf(data) + Capacity(h));
    EXPECT_EQ(next->refCount == 0, c.freeBehind) << c.to;
    if (c.freeBehind) {
      EXPECT_EQ(next->size, c.freeSize) << c.to;
    }
    EXPECT_TRUE(HeapIsIntact(heap_));
    BlockRelease(heap_, data);
    BlockRelease(heap_, after);
  }
}

// Growing a 40-byte block into the free block of 60 data bytes after it.
TEST_F(MmSysTest, GrowingTakesTheFreeBlockAfterIt) {
  struct Case {
    UINT32 to;
    bool freeBehind;
    UINT32 freeSize;
    UINT8 spareWords;
  };
  const Case cases[] = {
      // to   free   size  spare
      {60, true, 40, 0},   // a remainder of 20 bytes or more stays free
      {101, false, 0, 4},  // 120 bytes in all; a smaller remainder becomes spare words
      {120, false, 0, 0},
  };
  for (const Case& c : cases) {
    void* guard = BlockAlloc(heap_, 16, 0);
    void* hole = BlockAlloc(heap_, 60, 0);
    void* data = BlockAlloc(heap_, 40, 0);
    BlockRelease(heap_, hole);
    EXPECT_EQ(BlockResize(heap_, data, c.to), data) << c.to;
    mmBlockHeader* h = BlockHeader(data);
    EXPECT_EQ(h->size, c.to);
    EXPECT_EQ(h->spareWords, c.spareWords) << c.to;
    mmBlockHeader* next = reinterpret_cast<mmBlockHeader*>(BytesOf(data) + Capacity(h));
    EXPECT_EQ(next->refCount == 0, c.freeBehind) << c.to;
    if (c.freeBehind) {
      EXPECT_EQ(next->size, c.freeSize) << c.to;
    }
    EXPECT_EQ(next == BlockHeader(guard), !c.freeBehind) << c.to;
    EXPECT_TRUE(HeapIsIntact(heap_));
    BlockRelease(heap_, data);
    BlockRelease(heap_, guard);
  }
}

TEST_F(MmSysTest, GrowingPastALiveNeighbourMovesTheBlockWithItsHeaderAndRoots) {
  Pool* pool = mm_->NewPool(mm_);
  pool->vtbl->AddRef(pool);
  pool->vtbl->Alloc(pool, 16, 0);  // a live neighbour after the block
  void* data = pool->vtbl->Alloc(pool, 10, FourCC("move"));
  std::memcpy(data, "0123456789", 10);
  BlockAddRef(heap_, data);
  BlockHeader(data)->flags = mmfObject | mmfMarked | mmfClassCode | mmfLoading | mmfTagReplaced;
  pool->root1 = static_cast<spObjRefTable*>(data);
  pool->root4 = data;
  void* moved = pool->vtbl->ResizeBlock(pool, data, 5000);
  ASSERT_NE(moved, data);
  mmBlockHeader* h = BlockHeader(moved);
  EXPECT_EQ(h->size, 5000u);
  EXPECT_EQ(h->refCount, 2);
  EXPECT_EQ(h->tag, FourCC("move"));
  EXPECT_EQ(h->pool.get(), pool);
  EXPECT_EQ(h->flags, mmfObject | mmfMarked | mmfClassCode);  // loading and tag-replaced are not kept
  EXPECT_EQ(std::memcmp(moved, "0123456789", 10), 0);
  EXPECT_EQ(BlockHeader(data)->refCount, 0);  // the old block is free
  EXPECT_EQ(pool->root1.get(), moved);
  EXPECT_EQ(pool->root4.get(), moved);
  EXPECT_TRUE(HeapIsIntact(heap_));
  BlockHeader(moved)->flags = 0;
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
}

// A block alone in its segment that outgrows it grows with the segment
// (in place or by moving its pages), leaving the heap as a move into a new
// segment would: the segment is the newest, the header keeps what a move
// keeps, the roots follow, and the bytes and script bits stay; a block
// that fits a free block elsewhere still moves there.
TEST_F(MmSysTest, ABlockAloneInItsSegmentGrowsWithIt) {
  mmLow* low = host_.low();
  Pool* pool = mm_->NewPool(mm_);
  pool->vtbl->AddRef(pool);
  UINT32 size = 600000;
  void* data = pool->vtbl->Alloc(pool, size, FourCC("grow"));
  for (UINT32 i = 0; i < size; ++i) BytesOf(data)[i] = static_cast<UINT8>(i * 13 + 1);
  platform::SetScriptBits(BytesOf(data) + 400, 800, false);  // a closed run inside
  BlockAddRef(heap_, data);
  BlockHeader(data)->flags = mmfObject | mmfMarked | mmfTagReplaced;
  pool->root4 = data;
  void* newer = BlockAlloc(heap_, 700000, 0);  // a newer segment before it in the list
  const INT32 segments = SegmentCount(heap_);
  const INT32 lowBlocks = low->liveBlocks;
  std::vector<void*> others;
  for (int step = 0; step < 60; ++step) {
    if (step % 20 == 10) others.push_back(BlockAlloc(heap_, 530000, 0));  // may stand after it
    const UINT32 grown = size + 4096 + (step % 5) * 3;
    void* moved = pool->vtbl->ResizeBlock(pool, data, grown);
    ASSERT_NE(moved, nullptr);
    mmBlockHeader* h = BlockHeader(moved);
    EXPECT_EQ(heap_->segments.get(), reinterpret_cast<mmSegment*>(BytesOf(h) - sizeof(mmSegment))) << step;
    EXPECT_EQ(heap_->segments->size, Pad4(grown) + 40) << step;
    EXPECT_EQ(h->size, grown);
    EXPECT_EQ(h->spareWords, 0);
    EXPECT_EQ(h->refCount, 2);
    EXPECT_EQ(h->tag, FourCC("grow"));
    EXPECT_EQ(h->pool.get(), pool);
    EXPECT_EQ(h->flags, mmfObject | mmfMarked);  // tag-replaced is not kept, as by a move
    EXPECT_EQ(pool->root4.get(), moved);
    for (UINT32 i = 0; i < size; i += 997) ASSERT_EQ(BytesOf(moved)[i], static_cast<UINT8>(i * 13 + 1)) << i;
    for (UINT32 i = size; i < grown; ++i) ASSERT_EQ(BytesOf(moved)[i], 0) << i;
    EXPECT_TRUE(platform::ScriptBitAt(BytesOf(moved) + 396));
    EXPECT_FALSE(platform::ScriptBitAt(BytesOf(moved) + 400) || platform::ScriptBitAt(BytesOf(moved) + 1196));
    EXPECT_TRUE(platform::ScriptBitAt(BytesOf(moved) + 1200) &&
                platform::ScriptBitAt(BytesOf(moved) + Pad4(grown) - 4));
    EXPECT_FALSE(platform::ScriptBitAt(h));  // headers stay closed
    EXPECT_TRUE(InHeapSegments(BytesOf(moved) + grown - 1));
    ASSERT_TRUE(HeapIsIntact(heap_)) << step;
    EXPECT_EQ(SegmentCount(heap_), segments + static_cast<INT32>(others.size()));
    EXPECT_EQ(low->liveBlocks, lowBlocks + static_cast<INT32>(others.size()));
    for (UINT32 i = size; i < grown; ++i) BytesOf(moved)[i] = static_cast<UINT8>(i * 13 + 1);
    data = moved;
    size = grown;
  }
  // A free block large enough elsewhere takes it, as before.
  void* room = BlockAlloc(heap_, size + 100000, 0);
  room = BlockResize(heap_, room, 16);  // the rest of its segment is one free block
  mmSegment* roomSegment = heap_->segments;
  void* moved = pool->vtbl->ResizeBlock(pool, data, size + 4096);
  // Carved from the end of that free block.
  EXPECT_EQ(BytesOf(moved) + Pad4(size + 4096), BytesOf(roomSegment) + roomSegment->size);
  EXPECT_EQ(BytesOf(moved)[size - 1], static_cast<UINT8>((size - 1) * 13 + 1));
  EXPECT_TRUE(HeapIsIntact(heap_));
  BlockHeader(moved)->flags = 0;
  for (void* p : others) BlockRelease(heap_, p);
  BlockRelease(heap_, room);
  BlockRelease(heap_, newer);
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
}

TEST_F(MmSysTest, ReleaseClearsOwningPoolsRootsAndBindEntry) {
  Pool* pool = mm_->NewPool(mm_);
  pool->vtbl->AddRef(pool);
  void* kept = pool->vtbl->Alloc(pool, 8, 0);
  void* dying = pool->vtbl->Alloc(pool, 8, 0);
  // A bind list as a loaded image has it: a uArray of {fixup, block} entries.
  UINT32* list = static_cast<UINT32*>(BlockAlloc(heap_, 12 + 2 * 8, FourCC("bind")));
  list[1] = 2;  // numElems
  PoolBindEntry* entries = reinterpret_cast<PoolBindEntry*>(list + 3);
  entries[0] = PoolBindEntry{8, kept};
  entries[1] = PoolBindEntry{-1, dying};
  pool->bindList = reinterpret_cast<uArray*>(list);
  pool->root0 = static_cast<StrTable*>(dying);
  pool->root2 = static_cast<ModelArray*>(kept);
  pool->root3 = static_cast<scSymbol*>(dying);

  EXPECT_EQ(pool->vtbl->ReleaseBlock(pool, dying), 0u);
  EXPECT_EQ(pool->root0.get(), nullptr);
  EXPECT_EQ(pool->root2.get(), kept);
  EXPECT_EQ(pool->root3.get(), nullptr);
  EXPECT_EQ(entries[0].block.get(), kept);
  EXPECT_EQ(entries[1].block.get(), nullptr);
  EXPECT_EQ(entries[1].fixup, 0);

  pool->bindList = nullptr;
  BlockRelease(heap_, list);
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
}

TEST_F(MmSysTest, ReferenceCountWrapRaises3AndKeepsTheCount) {
  void* data = BlockAlloc(heap_, 4, 0);
  for (INT32 i = 1; i < 0xFFFF; ++i) BlockAddRef(heap_, data);
  EXPECT_EQ(BlockHeader(data)->refCount, 0xFFFF);
  EXPECT_EQ(RaisedCode([&] { BlockAddRef(heap_, data); }), exErrRefCountCorrupt);
  EXPECT_EQ(BlockHeader(data)->refCount, 0xFFFF);
  BlockHeader(data)->refCount = 1;
  BlockRelease(heap_, data);
}

TEST_F(MmSysTest, BadPointersAndFreedBlocksRaise) {
  void* data = BlockAlloc(heap_, 32, 0);
  void* freed = BlockAlloc(heap_, 32, 0);
  BlockRelease(heap_, freed);
  UINT32 outside[8] = {};
  struct Case {
    const char* what;
    void (*call)(mmHeap* heap, void* p);
    void* p;
    INT32 code;
  };
  auto release = [](mmHeap* heap, void* p) { BlockRelease(heap, p); };
  auto freeBlock = [](mmHeap* heap, void* p) { BlockFree(heap, p); };
  auto addRef = [](mmHeap* heap, void* p) { BlockAddRef(heap, p); };
  auto resize = [](mmHeap* heap, void* p) { BlockResize(heap, p, 64); };
  const Case cases[] = {
      {"release outside every segment", release, outside + 5, exErrMemoryCorrupt},
      {"release of null", release, nullptr, exErrMemoryCorrupt},
      {"release in the middle of a block", release, BytesOf(data) + 8, exErrMemoryCorrupt},
      {"release of a freed block", release, freed, exErrRefCountCorrupt},
      {"free of a freed block", freeBlock, freed, exErrMemoryCorrupt},
      {"add-ref of a freed block", addRef, freed, exErrMemoryCorrupt},
      {"resize of a freed block", resize, freed, exErrMemoryCorrupt},
      {"resize outside every segment", resize, outside + 5, exErrMemoryCorrupt},
  };
  for (const Case& c : cases) EXPECT_EQ(RaisedCode([&] { c.call(heap_, c.p); }), c.code) << c.what;
  // A bad magic is met before anything in the header is touched.
  BlockHeader(data)->magic = 0x12345678;
  EXPECT_EQ(RaisedCode([&] { BlockRelease(heap_, data); }), exErrMemoryCorrupt);
  EXPECT_EQ(RaisedCode([&] { BlockFree(heap_, data); }), exErrMemoryCorrupt);
  EXPECT_EQ(BlockHeader(data)->refCount, 1);
  BlockHeader(data)->magic = mmBlockMagic;
  BlockRelease(heap_, data);
  EXPECT_TRUE(HeapIsIntact(heap_));
}

TEST_F(MmSysTest, WalkerVisitsEveryBlockAndRaises2AtABadMagic) {
  auto count = [this](INT32* live) {
    INT32 visited = 0;
    *live = 0;
    mmBlockWalker walk(heap_);
    while (mmBlockHeader* h = walk.Next()) {
      ++visited;
      if (h->refCount) ++*live;
    }
    return visited;
  };
  INT32 liveBefore, liveAfter;
  const INT32 before = count(&liveBefore);
  void* a = BlockAlloc(heap_, 10, 0);
  void* big = BlockAlloc(heap_, 700000, 0);  // a second segment, walked first
  EXPECT_EQ(count(&liveAfter), before + 2);
  EXPECT_EQ(liveAfter, liveBefore + 2);
  BlockHeader(a)->magic = 0;
  INT32 seen = 0;
  EXPECT_EQ(RaisedCode([&] {
              mmBlockWalker w(heap_);
              while (w.Next()) ++seen;
            }),
            exErrMemoryCorrupt);
  EXPECT_EQ(seen, 2);  // big in the newest segment, then the first segment's free block
  BlockHeader(a)->magic = mmBlockMagic;
  BlockRelease(heap_, a);
  BlockRelease(heap_, big);
}

// The block holding a pointer, also into its middle: nothing in a header,
// in the padding after the requested size, in a freed block or outside.
TEST_F(MmSysTest, FindLiveBlockHoldingAnswersTheBlockAroundAnInteriorPointer) {
  auto* a = static_cast<UINT8*>(BlockAlloc(heap_, 10, 0));
  auto* b = static_cast<UINT8*>(BlockAlloc(heap_, 8, 0));
  auto* freed = static_cast<UINT8*>(BlockAlloc(heap_, 16, 0));
  auto* big = static_cast<UINT8*>(BlockAlloc(heap_, 700000, 0));  // a segment of its own
  BlockRelease(heap_, freed);
  UINT32 outside[4] = {};
  const struct {
    const void* p;
    mmBlockHeader* want;
  } cases[] = {
      {a, BlockHeader(a)},
      {a + 9, BlockHeader(a)},
      {a + 10, nullptr},  // padding
      {b, BlockHeader(b)},
      {b - 1, nullptr},
      {b + 7, BlockHeader(b)},
      {freed + 4, nullptr},
      {big + 699999, BlockHeader(big)},
      {outside, nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindLiveBlockHolding(heap_, c.p), c.want) << c.p;
  BlockRelease(heap_, a);
  BlockRelease(heap_, b);
  BlockRelease(heap_, big);
}

TEST_F(MmSysTest, OversizedRequestsRaise1BeforeAnythingIsTaken) {
  const UINT32 heapSize = mm_->GetHeapSize(mm_);
  void* data = BlockAlloc(heap_, 16, 0);
  for (UINT32 size : {mmMaxBlockSize + 1, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
    EXPECT_EQ(RaisedCode([&] { BlockAlloc(heap_, size, 0); }), exErrOutOfMemory) << size;
    EXPECT_EQ(RaisedCode([&] { BlockResize(heap_, data, size); }), exErrOutOfMemory) << size;
  }
  EXPECT_EQ(BlockHeader(data)->size, 16u);
  EXPECT_EQ(mm_->GetHeapSize(mm_), heapSize);
  BlockRelease(heap_, data);
}

TEST_F(MmSysTest, ChecksumSumsWholeWords) {
  const UINT32 words[] = {1, 2, 0xFFFFFFFF, 0x10};
  struct Case {
    UINT32 n;
    UINT32 sum;
  };
  const Case cases[] = {{0, 0}, {3, 0}, {4, 1}, {11, 3}, {12, 2}, {16, 0x12}};
  for (const Case& c : cases) EXPECT_EQ(mm_->vtbl->Checksum(mm_, words, c.n), c.sum) << c.n;
  UINT8 unaligned[9] = {0, 1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(mm_->vtbl->Checksum(mm_, unaligned + 1, 8), 3u);
}

TEST_F(MmSysTest, SetBlockTagReplacesTheTagAndSetsFlag0x10) {
  void* data = BlockAlloc(heap_, 8, FourCC("old "));
  mm_->vtbl->SetBlockTag(mm_, data, FourCC("new "));
  EXPECT_EQ(BlockHeader(data)->tag, FourCC("new "));
  EXPECT_EQ(BlockHeader(data)->flags, mmfTagReplaced);
  BlockRelease(heap_, data);
}

TEST_F(MmSysTest, QueryInterfaceAnswersIUnknownOnly) {
  void* out = nullptr;
  EXPECT_EQ(mm_->vtbl->QueryInterface(mm_, &IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, mm_);
  EXPECT_EQ(mm_->refCount, 2u);
  mm_->vtbl->Release(mm_);
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(mm_->vtbl->QueryInterface(mm_, &other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
