// The memory module (service 24) as scripts reach it: each call goes through
// an assembled script method and the machine's method-count check, so the
// slot numbers are the ones compiled scripts use.
#include "script/scMemory.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <cstring>
#include <vector>

#include "core/files/KepFile.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/Object.h"
#include "support/BuiltinCallHost.h"
#include "support/TestHost.h"

namespace {

constexpr UINT32 kMemHandlePool = 18, kMemPoolUnload = 19, kMemNew = 20, kMemDelete = 21, kMemGetSize = 22,
                 kMemResize = 23;

class MemoryHost : public BuiltinCallHost {
 public:
  scMemory* memory() const { return static_cast<scMemory*>(svc()->builtin.Mem.get()); }
  BuiltinOutcome Call(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Call(kBuiltinMem, slot, kind, std::move(args));
  }
  UINT32 Answer(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Answer(kBuiltinMem, slot, kind, std::move(args));
  }
  INT32 Fault(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Fault(kBuiltinMem, slot, kind, std::move(args));
  }
  mmHeap* heap() const { return host()->GetMmSys()->heap; }
};

TEST(scMemory, IsService24WithItsSlotCountInItsTag) {
  MemoryHost h;
  scMemory* memory = h.memory();
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(h.host()->GetService(spSvcMEMORY), memory);
  EXPECT_EQ(BlockHeader(memory)->tag, scMemoryNumMethods);
  EXPECT_EQ(BlockHeader(memory)->size, 12u);
  // The last slot answers; the slot equal to the count stops the machine.
  EXPECT_EQ(h.Answer(kMemResize, kInt, {0, 8}), 0u);
  EXPECT_EQ(h.Call(scMemoryNumMethods, kInt, {0, 8}).error, exErrBadAddress);
  EXPECT_FALSE(h.svc()->running);
}

// Fills the data of every free block of the heap past its first word (the
// freed mark), so that memory handed out from now on shows what the engine
// left there unless it is cleared.
// Under AddressSanitizer that data is poisoned: it is opened for the fill
// and closed again.
void MemDirtyFreeBlocks(mmHeap* heap) {
  mmBlockWalker walk(heap);
  while (mmBlockHeader* b = walk.Next())
    if (b->refCount == 0 && b->size > 4) {
      UINT8* data = static_cast<UINT8*>(BlockData(b)) + 4;
#if defined(__SANITIZE_ADDRESS__)
      ASAN_UNPOISON_MEMORY_REGION(data, b->size - 4);
#endif
      std::memset(data, 0xCD, b->size - 4);
#if defined(__SANITIZE_ADDRESS__)
      ASAN_POISON_MEMORY_REGION(data, b->size - 4);
#endif
    }
}

// A block a script makes is cleared even where the engine's memory was
// used before, carries the script tag, and lives through GetSize, Resize
// (which keeps its bytes and clears what it gains) and Delete.
TEST(scMemory, BlocksAreMadeClearedMeasuredResizedAndFreed) {
  MemoryHost h;
  // The callers of the slots first: making them takes memory.
  const UINT32 first = h.Answer(kMemNew, kInt, {8});
  h.Answer(kMemResize, kInt, {first, 8});
  h.Answer(kMemGetSize, kInt, {first});
  h.Answer(kMemHandlePool, kInt, {first});
  h.Answer(kMemDelete, kVoid, {first});
  MemDirtyFreeBlocks(h.heap());

  auto* p = reinterpret_cast<UINT8*>(static_cast<uintptr_t>(h.Answer(kMemNew, kInt, {40})));
  ASSERT_NE(p, nullptr);
  mmBlockHeader* header = FindLiveBlock(h.heap(), p);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->tag, FourCC("sMem"));
  EXPECT_EQ(header->pool.get(), h.host()->pool.get());
  EXPECT_EQ(std::vector<UINT8>(p, p + 40), std::vector<UINT8>(40, 0));
  EXPECT_EQ(h.Answer(kMemGetSize, kInt, {h.W(p)}), 40u);
  EXPECT_EQ(h.Answer(kMemHandlePool, kInt, {h.W(p)}), h.W(h.host()->pool.get()));

  std::memset(p, 0x5A, 40);
  auto* q = reinterpret_cast<UINT8*>(static_cast<uintptr_t>(h.Answer(kMemResize, kInt, {h.W(p), 4000})));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(h.Answer(kMemGetSize, kInt, {h.W(q)}), 4000u);
  EXPECT_EQ(std::vector<UINT8>(q, q + 40), std::vector<UINT8>(40, 0x5A));
  EXPECT_EQ(std::vector<UINT8>(q + 40, q + 4000), std::vector<UINT8>(3960, 0));

  h.Answer(kMemDelete, kVoid, {h.W(q)});
  EXPECT_EQ(FindLiveBlock(h.heap(), q), nullptr);
}

// Null keeps its answers; every other word must be the data start of a
// live block, and a block not made for scripts (objects, services, pools,
// the script stack, the manager's tables, data) may be measured but not
// changed.
TEST(scMemory, AddressesThatAreNoLiveBlockRaise17) {
  MemoryHost h;
  EXPECT_EQ(h.Answer(kMemHandlePool, kInt, {0}), 0u);
  EXPECT_EQ(h.Answer(kMemGetSize, kInt, {0}), 0u);
  EXPECT_EQ(h.Answer(kMemResize, kInt, {0, 16}), 0u);
  h.Answer(kMemDelete, kVoid, {0});

  Pool* pool = h.pool();
  auto* block = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 32, 0));
  void* freed = pool->vtbl->Alloc(pool, 32, 0);
  pool->vtbl->ReleaseBlock(pool, freed);
  spHandle* object = h.New(ObjectClass());
  ASSERT_NE(object, nullptr);
  UINT32 stackWord = 0;  // a local on the engine thread's low stack
  struct Bad {
    const char* what;
    UINT32 word;
    bool objectOnly;  // only Delete and Resize refuse it
  };
  const Bad bad[] = {
      {"an interior pointer", h.W(block + 4), false},
      {"a freed block", h.W(freed), false},
      {"a stack word", h.W(&stackWord), false},
      {"a low word no memory holds", 0x10u, false},
      {"an engine object", h.W(object), true},
      {"a service", h.W(h.svc()->builtin.Math.get()), true},
      {"a pool record", h.W(pool), true},
      {"the script stack", h.W(h.svc()->stackBase.get()), true},
      {"the memory manager's pool table", h.W(h.host()->GetMmSys()->poolTable.get()), true},
      {"a data block not made for scripts", h.W(block), true},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    if (b.objectOnly) {
      EXPECT_EQ(h.Answer(kMemGetSize, kInt, {b.word}), BlockHeader(FromLowWord<void>(b.word))->size);
      EXPECT_EQ(h.Answer(kMemHandlePool, kInt, {b.word}), h.W(BlockHeader(FromLowWord<void>(b.word))->pool));
    } else {
      EXPECT_EQ(h.Fault(kMemGetSize, kInt, {b.word}), 17);
      EXPECT_EQ(h.Fault(kMemHandlePool, kInt, {b.word}), 17);
    }
    EXPECT_EQ(h.Fault(kMemDelete, kVoid, {b.word}), 17);
    EXPECT_EQ(h.Fault(kMemResize, kInt, {b.word, 8}), 17);
  }
  EXPECT_NE(FindLiveBlock(h.heap(), object), nullptr);
  EXPECT_NE(FindLiveBlock(h.heap(), h.svc()->stackBase.get()), nullptr);
  EXPECT_EQ(BlockHeader(block)->size, 32u);
}

// PoolUnload hands a pool to the package file that holds it and answers
// what the file answers; a pool of no file answers 0, a word that is no
// pool of the host raises 17.
UINT32 g_memReleaseAnswer = 0;
Pool* g_memReleased = nullptr;
INT32 MemRecordRelease(KepFile*, Pool* pool) {
  g_memReleased = pool;
  return static_cast<INT32>(g_memReleaseAnswer);
}

TEST(scMemory, PoolUnloadHandsThePoolToItsFile) {
  MemoryHost h;
  Pool* pool = h.pool();
  const UINT32 refs = pool->refCount;
  EXPECT_EQ(h.Answer(kMemPoolUnload, kInt, {0}), 0u);
  EXPECT_EQ(h.Answer(kMemPoolUnload, kInt, {h.W(pool)}), 0u);
  EXPECT_EQ(pool->refCount, refs);

  KepFileMethods methods = *KepFile::Methods();
  methods.ReleasePool = MemRecordRelease;
  auto* file = static_cast<KepFile*>(pool->vtbl->Alloc(pool, sizeof(KepFile), 0));
  file->vtbl = MakeStaticTable(methods);
  pool->file = file;
  g_memReleaseAnswer = 7;
  EXPECT_EQ(h.Answer(kMemPoolUnload, kInt, {h.W(pool)}), 7u);
  EXPECT_EQ(g_memReleased, pool);
  pool->file = nullptr;

  void* notPool = pool->vtbl->Alloc(pool, sizeof(Pool), FourCC("Pool"));
  EXPECT_EQ(h.Fault(kMemPoolUnload, kInt, {h.W(notPool)}), 17);
}

}  // namespace
