// Script class code that objects of another file's pool are bound to: the
// pool that holds the code stays while those objects live, whether its file
// closes first or the pool cache releases it, and goes when their pool goes.
#include "core/kernel/PoolHolds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "platform/LowMemory.h"
#include "support/ByteStream.h"
#include "support/EngineProbes.h"
#include "support/ScriptTestClass.h"
#include "support/TestHost.h"

namespace {

constexpr INT32 kObjects = 3;

// Images of pools as package files store them: one holding the compiled
// class "Walker" and one of kObjects objects of it; and a file's two chunks,
// the compiled class "Base" and the compiled class "Runner" beside
// kObjects objects of Base, with a pool of kObjects objects of Runner.
struct Images {
  std::vector<UINT8> code;
  std::vector<UINT8> objects;
  std::vector<UINT8> base;
  std::vector<UINT8> runnerAndBases;
  std::vector<UINT8> runners;
};

std::vector<UINT8> Save(Pool* pool) {
  ByteStream out;
  EXPECT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
  return out.bytes;
}

// A compiled class under Object in the pool; with `field`, a pointer field
// of its own at 40, so that its objects are walked through the class
// information, which lies in the code's pool.
spClass* MakeClass(Pool* pool, const char* name, bool field) {
  UINT32 slots = 0;
  EXPECT_TRUE(MethodTableSlots(ObjectClass()->MethodTable(), &slots));
  const std::string text = std::string(".class \"") + name + "\"\n.super \"Object\"\n.size 44\n.methods " +
                           std::to_string(slots) + "\n.supermethods " + std::to_string(slots) +
                           "\n.uuid {12345678-0001-0002-0304-05060708090a}\nbody: RETURN\n";
  std::string error;
  spClass* cls = DefineScriptClass(pool, text, &error);
  EXPECT_NE(cls, nullptr) << error;
  if (cls && field) {
    auto* bytecode = static_cast<Bytecode*>(cls->byteCode.get());
    auto* info = static_cast<spClassInfo*>(pool->vtbl->Alloc(pool, ClassInfoLength(1, 0), FourCC("Info")));
    *info = spClassInfo{1, 0, static_cast<INT32>(slots)};
    info->HandleOffsets()[0] = 40 / 4 * 16;
    pool->vtbl->ReleaseBlock(pool, bytecode->hClassInfo);
    bytecode->hClassInfo = info;
    bytecode->vtbl->SetClassInfo(bytecode);
  }
  return cls;
}

void MakeObjects(spClass* cls, Pool* pool) {
  for (INT32 i = 0; cls && i < kObjects; ++i) EXPECT_NE(cls->vtbl->New(cls, pool), nullptr);
}

Images MakeImages() {
  Images images;
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  mmSys* mm = host->GetMmSys();
  Pool* pools[5];
  for (Pool*& p : pools) p = mm->vtbl->NewPool(mm);
  MakeObjects(MakeClass(pools[0], "Walker", true), pools[1]);
  MakeObjects(MakeClass(pools[2], "Base", false), pools[3]);
  MakeObjects(MakeClass(pools[3], "Runner", true), pools[4]);
  std::vector<UINT8>* out[] = {&images.code, &images.objects, &images.base, &images.runnerAndBases,
                               &images.runners};
  for (INT32 i = 0; i < 5; ++i) *out[i] = Save(pools[i]);
  for (INT32 i : {4, 3, 1, 0, 2}) pools[i]->vtbl->Release(pools[i]);  // objects before their classes
  host->vtbl->Release(host);
  return images;
}

class PoolHoldsTest : public testing::Test {
 protected:
  PoolHoldsTest() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = classes();
    t->Ops()->InitAuthoringClasses(t);
  }
  ~PoolHoldsTest() override { host_->vtbl->Release(host_); }

  mmSys* mm() const { return host_->GetMmSys(); }
  spClassTable* classes() const { return host_->GetSpClassTable(); }
  spClass* Find(const char* name) const { return classes()->Ops()->FindClassByName(classes(), name); }
  spClass* Walker() const { return Find("Walker"); }

  // A chunk of a file, loaded: the table's reference and its package's.
  Pool* LoadChunk(const std::vector<UINT8>& bytes, KepFile* file) {
    ByteStream in(bytes);
    Pool* pool = nullptr;
    EXPECT_EQ(RaisedCode([&] { pool = mm()->vtbl->LoadPool(mm(), &in, nullptr, 0, nullptr); }), exErrNone);
    if (!pool) return nullptr;
    pool->file = file;
    pool->chunkId = 1;
    pool->vtbl->AddRef(pool);
    return pool;
  }

  bool Alive(const Pool* pool, INT32 id) const {
    return id > 0 && id < mm()->poolTableCapacity && mm()->poolTable.get()[id].get() == pool;
  }

  INT32 LiveBlocks() const {
    INT32 n = 0;
    mmBlockWalker walk(mm()->heap);
    while (mmBlockHeader* h = walk.Next()) n += h->refCount != 0;
    return n;
  }

  // The engine objects of the pool whose block names the class and whose
  // class information (read through the class) gives the field at 40.
  INT32 ObjectsOf(const Pool* pool, const spClass* cls) const {
    INT32 n = 0;
    mmBlockWalker walk(mm()->heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (h->refCount == 0 || h->pool.get() != pool || !(h->flags & mmfObject) ||
          FromLowWord<spClass>(h->tag) != cls)
        continue;
      INT32 fields = 0;
      spForEachHandleEntry(static_cast<spHandle*>(BlockData(h)), [&](spHandleOffset e, UINT32*) {
        fields += HandleOffsetWord(e) == 40 / 4;
        return TRUE;
      });
      n += fields == 1;
    }
    return n;
  }

  // Asks for a pool id while every entry is taken and every pool but
  // `cached` is held by more than the table, so that only `cached` may be
  // released for it. The pools made to fill the table go again.
  void AllocPoolIdReleasing(Pool* cached) {
    mmSys* m = mm();
    std::vector<Pool*> held;
    for (INT32 i = 1; i < m->poolTableCapacity; ++i) {
      Pool* p = m->poolTable.get()[i];
      if (p && p != cached && p->refCount == 1) {
        p->vtbl->AddRef(p);
        held.push_back(p);
      }
    }
    std::vector<Pool*> fill;
    for (INT32 i = 1; i < m->poolTableCapacity; ++i) {
      if (m->poolTable.get()[i]) continue;
      Pool* p = m->vtbl->NewPool(m);
      ASSERT_NE(p, nullptr);
      p->vtbl->AddRef(p);
      fill.push_back(p);
    }
    INT32 id = 0;
    EXPECT_EQ(RaisedCode([&] { id = mmSys::AllocPoolId(m); }), exErrNone);
    EXPECT_GT(id, 0);
    for (Pool* p : fill) {
      p->vtbl->Release(p);
      p->vtbl->Release(p);
    }
    for (Pool* p : held) p->vtbl->Release(p);
  }

  spInstance* host_;
};

// The two files close in either order, and between the cache is asked to
// free memory (FreeMemory) or a pool id (AllocPoolId). Under the sanitizers
// no freed class information is read on any of these roads.
TEST_F(PoolHoldsTest, CodeOfBoundObjectsStaysUntilTheirPoolGoes) {
  const Images images = MakeImages();
  ASSERT_FALSE(images.code.empty());
  ASSERT_FALSE(images.objects.empty());
  KepFile* codeFile = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  KepFile* objectFile = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));

  enum Step { CloseCodeFile, CloseObjectFile, UnloadCodeChunk, FreeMemory, AllocPoolId };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"code file first", {CloseCodeFile, FreeMemory, AllocPoolId, CloseObjectFile}},
      {"objects file first", {CloseObjectFile, FreeMemory, CloseCodeFile}},
      {"code released to the cache, memory freed",
       {UnloadCodeChunk, FreeMemory, CloseObjectFile, CloseCodeFile}},
      {"code released to the cache, a pool id taken",
       {UnloadCodeChunk, AllocPoolId, CloseCodeFile, CloseObjectFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const INT32 before = LiveBlocks();
    Pool* code = LoadChunk(images.code, codeFile);
    ASSERT_NE(code, nullptr);
    spClass* walker = Walker();
    ASSERT_NE(walker, nullptr);
    Pool* objects = LoadChunk(images.objects, objectFile);
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(ObjectsOf(objects, walker), kObjects) << "bound by name to the class of the other file";
    const INT32 codeId = code->poolId, objectsId = objects->poolId;

    bool objectsGone = false;
    bool codeCached = false;  // only the table holds the code pool
    bool codeLetGo = false;   // its file closed, or the cache released it
    for (Step step : c.steps) {
      switch (step) {
        case CloseCodeFile:
          mm()->vtbl->UnloadPools(mm(), codeFile);
          codeLetGo = true;
          break;
        case CloseObjectFile:
          mm()->vtbl->UnloadPools(mm(), objectFile);
          objectsGone = true;
          break;
        case UnloadCodeChunk:
          code->vtbl->Release(code);
          ASSERT_EQ(code->refCount, 1u) << "only the table holds it";
          codeCached = true;
          break;
        case FreeMemory:
          mm()->vtbl->FreeMemory(mm(), 0xFFFFFFFFu);
          codeLetGo = codeLetGo || codeCached;
          break;
        case AllocPoolId:
          AllocPoolIdReleasing(Alive(code, codeId) ? code : nullptr);
          codeLetGo = codeLetGo || codeCached;
          break;
      }
      if (objectsGone) {
        EXPECT_FALSE(Alive(objects, objectsId));
        EXPECT_EQ(Alive(code, codeId), !codeLetGo) << "the code goes with or after the objects";
        EXPECT_EQ(Walker() != nullptr, !codeLetGo);
      } else {
        ASSERT_TRUE(Alive(code, codeId)) << "the code stays while objects are bound to its class";
        ASSERT_EQ(Walker(), walker);
        EXPECT_EQ(ObjectsOf(objects, walker), kObjects);
      }
    }
    EXPECT_EQ(LiveBlocks(), before) << "nothing of either pool is left";
  }
}

// A pool kept for its code counts its holders, and leaves its file: a
// second file's objects add a holder, and each holder's going gives back
// its reference; the last takes the table's with it.
TEST_F(PoolHoldsTest, EachBoundPoolHoldsTheCodeOnce) {
  const Images images = MakeImages();
  KepFile* codeFile = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  KepFile* fileA = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  KepFile* fileB = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  Pool* code = LoadChunk(images.code, codeFile);
  ASSERT_NE(code, nullptr);
  Pool* a = LoadChunk(images.objects, fileA);
  Pool* b = LoadChunk(images.objects, fileB);
  ASSERT_TRUE(a && b);
  const INT32 codeId = code->poolId;

  mm()->vtbl->UnloadPools(mm(), codeFile);
  ASSERT_TRUE(Alive(code, codeId));
  EXPECT_EQ(mmCodePoolHolders(code), 2);
  EXPECT_EQ(code->refCount, 3u) << "the table's and one for each bound pool";
  EXPECT_EQ(code->file.get(), nullptr);
  EXPECT_EQ(mm()->vtbl->FindPool(mm(), codeFile, 1), nullptr);

  mm()->vtbl->UnloadPools(mm(), fileA);
  ASSERT_TRUE(Alive(code, codeId));
  EXPECT_EQ(mmCodePoolHolders(code), 1);
  EXPECT_EQ(code->refCount, 2u);
  EXPECT_NE(Walker(), nullptr);

  mm()->vtbl->UnloadPools(mm(), fileB);
  EXPECT_FALSE(Alive(code, codeId));
  EXPECT_EQ(Walker(), nullptr);
}

// A pool kept for its code may hold objects of a class whose code another
// pool of its file holds: that pool stays with it, and goes after it.
TEST_F(PoolHoldsTest, AKeptPoolKeepsTheCodeOfItsOwnObjects) {
  const Images images = MakeImages();
  KepFile* file = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  KepFile* other = reinterpret_cast<KepFile*>(platform::StaticAlloc(4, 4));
  const INT32 before = LiveBlocks();
  Pool* base = LoadChunk(images.base, file);
  Pool* runnerAndBases = LoadChunk(images.runnerAndBases, file);
  Pool* runners = LoadChunk(images.runners, other);
  ASSERT_TRUE(base && runnerAndBases && runners);
  const INT32 baseId = base->poolId, runnerId = runnerAndBases->poolId;
  ASSERT_EQ(ObjectsOf(runners, Find("Runner")), kObjects);

  mm()->vtbl->UnloadPools(mm(), file);
  ASSERT_TRUE(Alive(runnerAndBases, runnerId)) << "Runner's objects live in the other file";
  ASSERT_TRUE(Alive(base, baseId)) << "the kept pool's own objects are Base's";
  EXPECT_EQ(mmCodePoolHolders(base), 1);
  EXPECT_EQ(mmCodePoolHolders(runnerAndBases), 1);
  EXPECT_NE(Find("Base"), nullptr);
  EXPECT_EQ(ObjectsOf(runners, Find("Runner")), kObjects);

  mm()->vtbl->UnloadPools(mm(), other);
  EXPECT_FALSE(Alive(runnerAndBases, runnerId));
  EXPECT_FALSE(Alive(base, baseId));
  EXPECT_EQ(Find("Runner"), nullptr);
  EXPECT_EQ(Find("Base"), nullptr);
  EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace
