// Pools as the memory manager keeps them: ids and the pool table, destruction
// with its blocks, making room under memory pressure, finding and unloading
// pools by file, copying blocks and enumerating engine objects.
#include "core/kernel/Pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "support/TestHost.h"

namespace {

// Engine objects and class descriptors made by hand. A fake object's word 1
// is its one object-pointer field; its Unload records the object.
std::vector<spHandle*> g_unloaded;

BOOL FakeEnum(spHandle* self, EnumArgs* args) {
  args->object = self;
  if (args->mode == 0) return args->callback(self, args);
  if (args->mode == 1 && reinterpret_cast<UINT32*>(self)[1] != 0) {
    args->field = reinterpret_cast<UINT32*>(self) + 1;
    return args->callback(self, args);
  }
  return TRUE;
}
void FakeUnload(spHandle* self) { g_unloaded.push_back(self); }

const spHandleMethods* FakeObjectMethods() {
  static const spHandleMethods* table = [] {
    spHandleMethods t{};
    t.Enum = FakeEnum;
    t.Unload = FakeUnload;
    return MakeStaticTable(t);
  }();
  return table;
}

BOOL FakeIsAEx(spClass* self, spClass* base) {
  for (spClass* c = self; c; c = c->superClass)
    if (c == base) return TRUE;
  return FALSE;
}
spClass* NewFakeClass(spClass* super) {
  static const spClassMethods* table = [] {
    spClassMethods t{};
    t.IsAEx = FakeIsAEx;
    return MakeStaticTable(t);
  }();
  spClass* c = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  c->vtbl = table;
  c->superClass = super;
  return c;
}

spHandle* NewFakeObject(Pool* pool, spClass* cls, UINT8 extraFlags = 0) {
  spHandle* object = static_cast<spHandle*>(pool->vtbl->Alloc(pool, 8, cls ? LowWord(cls) : 0));
  object->vtbl = FakeObjectMethods();
  BlockHeader(object)->flags |= mmfObject | extraFlags;
  return object;
}
void SetField(spHandle* object, void* target) {
  reinterpret_cast<UINT32*>(object)[1] = target ? LowWord(target) : 0;
}
void* Field(spHandle* object) { return FromLowWord<void>(reinterpret_cast<UINT32*>(object)[1]); }

// An mmLow whose Alloc and AllocBlock give only a set number of further
// blocks; every block freed makes room for one more.
INT32 g_blocksLeft = 0;
void* LimitedAlloc(mmLow* self, UINT32 n) {
  if (g_blocksLeft <= 0) return nullptr;
  --g_blocksLeft;
  return mmLow::Alloc(self, n);
}
BOOL LimitedFree(mmLow* self, void* block) {
  BOOL ok = mmLow::Free(self, block);
  if (ok) ++g_blocksLeft;
  return ok;
}
class LimitedLow {
 public:
  LimitedLow(mmLow* low, INT32 blocks) : low_(low), saved_(low->vtbl) {
    static const mmLowMethods* table = [] {
      mmLowMethods t = *mmLow::Methods();
      t.Alloc = t.AllocBlock = LimitedAlloc;
      t.Free = t.FreeBlock = LimitedFree;
      return MakeStaticTable(t);
    }();
    g_blocksLeft = blocks;
    low_->vtbl = table;
  }
  ~LimitedLow() { low_->vtbl = saved_; }

 private:
  mmLow* low_;
  const mmLowMethods* saved_;
};

class PoolTest : public testing::Test {
 protected:
  void SetUp() override { g_unloaded.clear(); }
  // A new pool that the caller holds (refCount 2), or that only the table holds.
  Pool* NewPool(bool held = true) {
    Pool* p = mm_->vtbl->NewPool(mm_);
    if (held) p->vtbl->AddRef(p);
    return p;
  }
  Pool* Entry(INT32 id) const { return mm_->poolTable.get()[id]; }
  bool Alive(Pool* p, INT32 id) const { return id < mm_->poolTableCapacity && Entry(id) == p; }

  TestHost host_;
  mmSys* mm_ = host_.mm();
  mmHeap* heap_ = mm_->heap;
};

TEST_F(PoolTest, NewPoolIsAZeroedRecordInTheTable) {
  Pool* p = mm_->vtbl->NewPool(mm_);
  mmBlockHeader* h = BlockHeader(p);
  EXPECT_EQ(h->size, 72u);
  EXPECT_EQ(h->tag, FourCC("Pool"));
  EXPECT_EQ(p->vtbl.get(), Pool::Methods());
  EXPECT_EQ(p->version, 224u);
  EXPECT_EQ(p->poolId, 2);  // pool 0 has entry 1
  EXPECT_EQ(p->refCount, 1u);
  EXPECT_EQ(p->manager.get(), mm_);
  EXPECT_EQ(p->heap.get(), heap_);
  for (UINT32 w : {p->totalSize, p->checksum, p->imageSize, p->flags, p->chunkId}) EXPECT_EQ(w, 0u);
  EXPECT_FALSE(p->file || p->bindList || p->root0 || p->root1 || p->root2 || p->root3 || p->root4);
  EXPECT_EQ(Entry(2), p);
  EXPECT_EQ(p->vtbl->GetFootprint(p), 72u);
  void* block = p->vtbl->Alloc(p, 10, 0);
  EXPECT_EQ(BlockHeader(block)->pool.get(), p);
  EXPECT_EQ(p->vtbl->GetFootprint(p), 72u + 20 + 12);
  EXPECT_EQ(p->vtbl->Release(p), 0u);
  EXPECT_EQ(Entry(2), nullptr);
}

TEST_F(PoolTest, FullTableGrowsBy16WhenEveryPoolIsHeld) {
  std::vector<Pool*> pools;
  for (INT32 id = 2; id < 256; ++id) {
    pools.push_back(NewPool());
    EXPECT_EQ(pools.back()->poolId, id);
  }
  EXPECT_EQ(mm_->poolTableCapacity, 256);
  Pool* p = NewPool();
  EXPECT_EQ(p->poolId, 256);
  EXPECT_EQ(mm_->poolTableCapacity, 272);
  for (INT32 id = 257; id < 272; ++id) EXPECT_EQ(Entry(id), nullptr);
  EXPECT_EQ(BlockHeader(mm_->poolTable)->size, 272u * 4);
  EXPECT_EQ(BlockHeader(mm_->poolTable)->pool.get(), mm_->pool0.get());
  EXPECT_EQ(Entry(100), pools[98]);
  pools.push_back(p);
  for (Pool* q : pools) {
    q->vtbl->Release(q);
    q->vtbl->Release(q);
  }
}

TEST_F(PoolTest, FullTableReusesTheEntryOfAPoolOnlyTheTableHolds) {
  std::vector<Pool*> pools(256, nullptr);
  for (INT32 id = 2; id < 256; ++id) pools[id] = NewPool(id != 40 && id != 70);
  pools[40]->flags |= poolfLoading;  // only the table holds it, but it is loading
  Pool* p = NewPool();
  EXPECT_EQ(p->poolId, 70);
  EXPECT_EQ(mm_->poolTableCapacity, 256);
  EXPECT_TRUE(Alive(pools[40], 40));
  pools[40]->flags = 0;
  pools[70] = p;
  for (INT32 id = 2; id < 256; ++id)
    while (Alive(pools[id], id)) pools[id]->vtbl->Release(pools[id]);
}

TEST_F(PoolTest, GrowPoolTableKeeps256EntriesAndEveryEntryInUse) {
  struct Case {
    INT32 ask;
    INT32 capacity;
  };
  std::vector<Pool*> pools;
  for (INT32 id = 2; id < 262; ++id) pools.push_back(NewPool());  // ids up to 261; 272 entries
  pools.back()->vtbl->Release(pools.back());
  pools.back()->vtbl->Release(pools.back());
  pools.pop_back();  // entry 261 empty, 260 in use
  const Case cases[] = {
      // ask  capacity
      {300, 300},
      {10, 261},  // never below the last entry in use
      {200, 261},
  };
  for (const Case& c : cases) {
    mm_->vtbl->GrowPoolTable(mm_, c.ask);
    EXPECT_EQ(mm_->poolTableCapacity, c.capacity) << c.ask;
    EXPECT_EQ(Entry(260), pools.back());
  }
  for (Pool* q : pools) {
    q->vtbl->Release(q);
    q->vtbl->Release(q);
  }
  mm_->vtbl->GrowPoolTable(mm_, 10);
  EXPECT_EQ(mm_->poolTableCapacity, 256);
}

TEST_F(PoolTest, ReleaseAtZeroFreesEveryBlockOfThePoolAndReturnsItsSegments) {
  mmLow* low = host_.low();
  const INT32 lowBlocks = low->liveBlocks;
  const UINT32 freeBytes = mm_->GetFreeBytes(mm_);
  Pool* p = NewPool();
  void* other = mm_->pool0->vtbl->Alloc(mm_->pool0, 30, 0);
  void* a = p->vtbl->Alloc(p, 10, 0);
  p->vtbl->Alloc(p, 700000, 0);  // a segment of its own
  void* c = p->vtbl->Alloc(p, 0, 0);
  p->vtbl->AddRefBlock(p, a);  // a block's own count does not keep it
  EXPECT_EQ(p->vtbl->GetFootprint(p), 72u + (20 + 12) + (20 + 700000) + (20 + 4));
  EXPECT_EQ(low->liveBlocks, lowBlocks + 1);
  EXPECT_EQ(p->vtbl->Release(p), 1u);
  EXPECT_EQ(p->vtbl->Release(p), 0u);
  EXPECT_EQ(Entry(2), nullptr);
  EXPECT_EQ(low->liveBlocks, lowBlocks);
  for (void* gone : {a, c}) EXPECT_EQ(BlockHeader(gone)->refCount, 0);
  EXPECT_EQ(BlockHeader(other)->refCount, 1);
  BlockRelease(heap_, other);
  EXPECT_EQ(mm_->GetFreeBytes(mm_), freeBytes);
}

TEST_F(PoolTest, DestructionUnloadsEngineObjectsAndClassCodeObjectsLast) {
  Pool* p = NewPool();
  spHandle* code = NewFakeObject(p, nullptr, mmfClassCode);
  spHandle* object = NewFakeObject(p, nullptr);
  p->vtbl->Alloc(p, 16, 0);  // a plain block: freed, never unloaded
  spHandle* elsewhere = NewFakeObject(mm_->pool0, nullptr);
  p->vtbl->Release(p);
  p->vtbl->Release(p);
  EXPECT_EQ(g_unloaded, (std::vector<spHandle*>{object, code}));
  EXPECT_EQ(BlockHeader(code)->refCount, 0);
  EXPECT_EQ(BlockHeader(elsewhere)->refCount, 1);
  BlockFree(heap_, elsewhere);
}

TEST_F(PoolTest, DestructionWithoutPoolTableRaises4) {
  Pool* p = NewPool(false);
  ptr32<ptr32<Pool>> table = mm_->poolTable;
  mm_->poolTable = nullptr;
  EXPECT_EQ(RaisedCode([&] { p->vtbl->Release(p); }), exErrInvalidParam);
  mm_->poolTable = table;
  EXPECT_EQ(Entry(2), p);
  p->refCount = 1;
  p->vtbl->Release(p);
  EXPECT_EQ(Entry(2), nullptr);
}

TEST_F(PoolTest, FindPoolAndUnloadPoolsGoByFileAndChunk) {
  KepFile* fileA = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  KepFile* fileB = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  struct Case {
    KepFile* file;
    UINT32 chunk;
    INT32 extraRefs;
  };
  const Case cases[] = {
      // file  chunk  extra references
      {fileA, 7, 0},
      {fileA, 8, 3},
      {fileB, 7, 1},
      {nullptr, 7, 1},
  };
  std::vector<Pool*> pools;
  for (const Case& c : cases) {
    Pool* p = NewPool(false);
    p->file = c.file;
    p->chunkId = c.chunk;
    for (INT32 i = 0; i < c.extraRefs; ++i) p->vtbl->AddRef(p);
    pools.push_back(p);
  }
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, fileA, 8), pools[1]);
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, fileB, 7), pools[2]);
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, nullptr, 7), pools[3]);
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, fileB, 8), nullptr);

  mm_->vtbl->UnloadPools(mm_, nullptr);  // never the pools without a file
  EXPECT_TRUE(Alive(pools[3], pools[3]->poolId));
  EXPECT_TRUE(Alive(mm_->pool0, 1));

  mm_->vtbl->UnloadPools(mm_, fileA);  // whatever references they hold
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, fileA, 7), nullptr);
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, fileA, 8), nullptr);
  EXPECT_EQ(mm_->vtbl->FindPool(mm_, fileB, 7), pools[2]);
  EXPECT_EQ(pools[2]->flags & poolfUnloading, 0u);
  mm_->vtbl->UnloadPools(mm_, fileB);
  pools[3]->vtbl->Release(pools[3]);
  pools[3]->vtbl->Release(pools[3]);
}

TEST_F(PoolTest, FreeMemoryReleasesPoolsOnlyTheTableHoldsUntilEnoughIsFreed) {
  struct Case {
    bool held;
    bool loading;
    UINT32 blockSize;
  };
  const Case cases[] = {
      // held   loading  block
      {true, false, 4000},
      {false, true, 4000},
      {false, false, 1000},
      {false, false, 1000},
  };
  std::vector<Pool*> pools;
  for (const Case& c : cases) {
    Pool* p = NewPool(c.held);
    if (c.loading) p->flags |= poolfLoading;
    p->vtbl->Alloc(p, c.blockSize, 0);
    pools.push_back(p);
  }
  // The first releasable pool frees 72 + 1020 bytes: more than 1000.
  EXPECT_TRUE(mm_->vtbl->FreeMemory(mm_, 1000));
  EXPECT_FALSE(Alive(pools[2], 4));
  EXPECT_TRUE(Alive(pools[3], 5));
  // Releasing the last one is not enough, and no segment of 1.75 GB can be had.
  EXPECT_FALSE(mm_->vtbl->FreeMemory(mm_, 0x70000000));
  EXPECT_FALSE(Alive(pools[3], 5));
  EXPECT_TRUE(Alive(pools[0], 2));
  EXPECT_TRUE(Alive(pools[1], 3));
  // Nothing to release, but a segment could be added.
  EXPECT_TRUE(mm_->vtbl->FreeMemory(mm_, 4096));
  pools[0]->vtbl->Release(pools[0]);
  pools[0]->vtbl->Release(pools[0]);
  pools[1]->flags = 0;
  pools[1]->vtbl->Release(pools[1]);
}

TEST_F(PoolTest, AllocationMakesRoomByReleasingPoolsOnlyTheTableHolds) {
  Pool* idle = NewPool(false);
  idle->vtbl->Alloc(idle, 800000, 0);
  LimitedLow limit(host_.low(), 0);
  // Releasing the idle pool gives back 800,092 bytes, a segment's worth.
  void* data = BlockAlloc(heap_, 700000, 0);
  EXPECT_FALSE(Alive(idle, 2));
  EXPECT_EQ(BlockHeader(data)->size, 700000u);
  // 100,092 bytes are not enough and no segment can be added: error 1.
  Pool* small = NewPool(false);
  small->vtbl->Alloc(small, 100000, 0);
  EXPECT_EQ(RaisedCode([&] { BlockAlloc(heap_, 900000, 0); }), exErrOutOfMemory);
  EXPECT_FALSE(Alive(small, 2));
  BlockRelease(heap_, data);
}

// A block that moves while its pool is held by the table alone: making room
// for the new block must not release that pool, or the copy would read freed data.
TEST_F(PoolTest, MovingABlockKeepsItsPoolThroughFreeMemory) {
  Pool* owner = NewPool(false);
  owner->vtbl->Alloc(owner, 16, 0);  // a live neighbour after the block
  void* data = owner->vtbl->Alloc(owner, 10, 0);
  std::memcpy(data, "0123456789", 10);
  Pool* idle = NewPool(false);
  idle->vtbl->Alloc(idle, 800000, 0);
  LimitedLow limit(host_.low(), 0);
  void* moved = owner->vtbl->ResizeBlock(owner, data, 600000);
  EXPECT_TRUE(Alive(owner, 2));
  EXPECT_EQ(owner->refCount, 1u);
  EXPECT_FALSE(Alive(idle, 3));
  EXPECT_EQ(BlockHeader(moved)->pool.get(), owner);
  EXPECT_EQ(std::memcmp(moved, "0123456789", 10), 0);
  owner->vtbl->Release(owner);
}

TEST_F(PoolTest, CopyBlockCopiesSizeTagBytesAndEngineObjectFlag) {
  Pool* source = NewPool();
  Pool* target = NewPool();
  spHandle* object = NewFakeObject(source, nullptr, mmfMarked);
  reinterpret_cast<UINT32*>(object)[1] = 0x11223344;
  BlockAddRef(heap_, object);
  void* copy = source->vtbl->CopyBlock(source, object, target);
  mmBlockHeader* h = BlockHeader(copy);
  EXPECT_EQ(h->size, 8u);
  EXPECT_EQ(h->tag, BlockHeader(object)->tag);
  EXPECT_EQ(h->pool.get(), target);
  EXPECT_EQ(h->refCount, 1);
  EXPECT_EQ(h->flags, mmfObject);
  EXPECT_EQ(std::memcmp(copy, object, 8), 0);
  for (Pool* p : {source, target}) {
    p->vtbl->Release(p);
    p->vtbl->Release(p);
  }
}

// Pointers that objects of other pools hold into a dying pool become null,
// and the holders' pools are marked changed; unless a file unloads the pool.
TEST_F(PoolTest, DestructionClearsOtherPoolsPointersIntoIt) {
  struct Case {
    UINT32 dyingFlags;
    bool holderLoading;  // the holder of the pointer to an object is loading
    bool objectCleared;
    bool plainCleared;
  };
  const Case cases[] = {
      // dying pool flags   loading  object  plain
      {0, false, true, true},
      {poolfUnloading, false, false, false},
      {0, true, false, true},
  };
  for (const Case& c : cases) {
    Pool* dying = NewPool();
    Pool* holders = NewPool();
    spHandle* target = NewFakeObject(dying, nullptr);
    void* plainTarget = dying->vtbl->Alloc(dying, 4, 0);
    spHandle* intoObject = NewFakeObject(holders, nullptr, c.holderLoading ? mmfLoading : 0);
    spHandle* intoPlain = NewFakeObject(holders, nullptr);
    spHandle* intoOwnPool = NewFakeObject(holders, nullptr);
    spHandle* local = NewFakeObject(dying, nullptr);  // the dying pool's own pointers do not matter
    SetField(intoObject, target);
    SetField(intoPlain, plainTarget);
    SetField(intoOwnPool, intoPlain);
    SetField(local, target);
    dying->flags |= c.dyingFlags;
    dying->vtbl->Release(dying);
    dying->vtbl->Release(dying);
    EXPECT_EQ(Field(intoObject) == nullptr, c.objectCleared);
    EXPECT_EQ(Field(intoPlain) == nullptr, c.plainCleared);
    EXPECT_EQ(Field(intoOwnPool), intoPlain);
    EXPECT_EQ((holders->flags & poolfChanged) != 0, c.plainCleared);
    holders->vtbl->Release(holders);
    holders->vtbl->Release(holders);
  }
}

std::vector<spHandle*> g_seen;
spHandle* g_stopAt = nullptr;
BOOL RecordObject(spHandle* object, EnumArgs*) {
  g_seen.push_back(object);
  return object != g_stopAt;
}

TEST_F(PoolTest, EnumObjectsVisitsLiveEngineObjectsOfTheClassAndStopsAtFalse) {
  Pool* p = NewPool();
  // A segment of their own, walked first, keeps these objects apart from any others.
  p->vtbl->Alloc(p, 400000, 0);
  spClass* base = NewFakeClass(nullptr);
  spClass* derived = NewFakeClass(base);
  spClass* other = NewFakeClass(nullptr);
  spHandle* a = NewFakeObject(p, base);
  spHandle* b = NewFakeObject(p, derived);
  spHandle* c = NewFakeObject(p, other);  // carved from the end: c, b, a in address order
  spHandle* dead = NewFakeObject(p, base);
  p->vtbl->ReleaseBlock(p, dead);
  p->vtbl->Alloc(p, 8, LowWord(base));  // a plain block is no engine object
  struct Case {
    spClass* filter;
    spHandle* stopAt;
    BOOL result;
    std::vector<spHandle*> seen;
  };
  const Case cases[] = {
      // filter  stop at  result  seen
      {base, nullptr, TRUE, {b, a}}, {derived, nullptr, TRUE, {b}},  {other, nullptr, TRUE, {c}},
      {nullptr, b, FALSE, {c, b}},   {nullptr, a, FALSE, {c, b, a}},
  };
  for (const Case& k : cases) {
    g_seen.clear();
    g_stopAt = k.stopAt;
    EnumArgs args{};
    args.mode = 0;
    args.callback = RecordObject;
    args.classFilter = k.filter;
    EXPECT_EQ(mm_->vtbl->EnumObjects(mm_, &args), k.result);
    EXPECT_EQ(g_seen, k.seen);
  }
  p->vtbl->Release(p);
  p->vtbl->Release(p);
}

}  // namespace
