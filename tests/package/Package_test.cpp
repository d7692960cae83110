// Packages of a package file written and opened again: loading and unloading
// chunks with their pool references, preloads through the worker (one read
// for every waiter, notifications, reloads, refusals), aborting waiters and
// the request in flight, models with their reference and attach counts,
// disposing a package's data, the package of an object, and a chunk whose
// pool fails the check of the bound pool.
#include "core/files/Package.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "PackageHostKit.h"
#include "core/kernel/mmHeap.h"
#include "core/net/InetStream.h"
#include "core/objects/ModelArray.h"
#include "support/ByteStream.h"

namespace {

using namespace pkgdoc;

class PackageTest : public testing::Test {
 protected:
  PackageTest() : file_(h_.Write("scene.kep", {{"a0", "a1"}, {"b0"}, {"c0"}})) {}

  Package* Pkg(INT32 i) const { return PackageHost::PackageAt(file_, i); }
  Object* Model(Package* pkg, const CHAR* name) const {
    return static_cast<Object*>(pkg->Ops()->FindModel(pkg, nullptr, name));
  }

  PackageHost h_;
  KepFile* file_;
};

TEST_F(PackageTest, OpensWithEveryChunkUnloaded) {
  ASSERT_NE(file_, nullptr);
  for (INT32 i = 0; i < 3; ++i) {
    Package* pkg = Pkg(i);
    ASSERT_NE(pkg, nullptr);
    EXPECT_TRUE(pkg->IsA(PackageClass()));
    EXPECT_EQ(pkg->pool.get(), nullptr);
    EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
    EXPECT_EQ(Package::GetModelArray(pkg), nullptr);
  }
}

// Each LoadChunk adds a pool reference; UnloadChunk gives one back and
// forgets the pool when only the file's reference remains.
TEST_F(PackageTest, LoadAndUnloadCountPoolReferences) {
  Package* pkg = Pkg(0);
  Pool* pool = pkg->Ops()->LoadChunk(pkg);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pkg->pool.get(), pool);
  EXPECT_EQ(pool->file.get(), file_);
  EXPECT_EQ(pool->chunkId, pkg->chunk);
  EXPECT_EQ(pool->refCount, 2u);
  EXPECT_NE(Model(pkg, "a1"), nullptr);

  EXPECT_EQ(pkg->Ops()->LoadChunk(pkg), pool) << "a loaded chunk is not read again";
  EXPECT_EQ(pool->refCount, 3u);
  pkg->Ops()->UnloadChunk(pkg);
  EXPECT_EQ(pool->refCount, 2u);
  EXPECT_EQ(pkg->pool.get(), pool);
  pkg->Ops()->UnloadChunk(pkg);
  EXPECT_EQ(pkg->pool.get(), nullptr);
  pkg->Ops()->UnloadChunk(pkg);  // nothing left to unload
  EXPECT_EQ(pkg->pool.get(), nullptr);
}

// A holder outside the package keeps the pool past the package's unloads:
// the package gives back only its own reference, however often it unloads,
// so the holder still reads the pool while the cache frees memory, and the
// cache frees it only once the holder has let go.
TEST_F(PackageTest, AnotherHolderKeepsThePoolPastThePackagesUnloads) {
  Package* pkg = Pkg(0);
  Pool* pool = pkg->Ops()->LoadChunk(pkg);
  ASSERT_NE(pool, nullptr);
  mmSys* mm = pool->manager;
  const INT32 id = pool->poolId;
  auto live = [&] { return mm->poolTable.get()[id].get() == pool; };
  pool->vtbl->AddRef(pool);  // the holder's
  pkg->Ops()->UnloadChunk(pkg);
  EXPECT_EQ(pkg->pool.get(), nullptr) << "its only reference went";
  pkg->Ops()->UnloadChunk(pkg);
  EXPECT_EQ(pool->refCount, 2u) << "the file's and the holder's";
  mm->vtbl->FreeMemory(mm, 0xFFFFFFFFu);
  ASSERT_TRUE(live());
  ModelArray* models = pool->root2;
  ASSERT_NE(models, nullptr);
  EXPECT_NE(models->Ops()->FindObject(models, nullptr, "a1"), nullptr) << "the holder still reads it";
  file_->vtbl->ReleasePool(file_, pool);  // the holder lets go
  EXPECT_TRUE(live()) << "cached by its file";
  mm->vtbl->FreeMemory(mm, 0xFFFFFFFFu);
  EXPECT_FALSE(live());
}

TEST_F(PackageTest, ThreePreloadsBeforeCompletionShareOneRead) {
  Package* pkg = Pkg(1);
  spHandle* listeners[3] = {h_.Listener(), h_.Listener(), h_.Listener()};
  h_.fi()->Ops()->PauseWorker(h_.fi(), TRUE);
  PendingPreload* requests[3];
  for (INT32 i = 0; i < 3; ++i) {
    oftPreloadRec parms = QueuedRequest();
    requests[i] = pkg->Ops()->PreloadEx(pkg, &parms, listeners[i], 0, Data(10 + i));
    ASSERT_NE(requests[i], nullptr);
  }
  EXPECT_EQ(pkg->pendingRequest.get(), requests[0]);
  EXPECT_EQ(requests[0]->next.get(), requests[1]);
  EXPECT_EQ(requests[1]->next.get(), requests[2]);
  EXPECT_EQ(h_.Queued(), 1) << "only the first request is read";
  EXPECT_TRUE(HeardLog().empty());

  h_.fi()->Ops()->ResumeWorker(h_.fi());
  h_.PollUntilDone(pkg);
  ASSERT_EQ(pkg->pendingRequest.get(), nullptr);
  ASSERT_NE(pkg->pool.get(), nullptr);
  EXPECT_EQ(pkg->pool->refCount, 2u);
  ASSERT_EQ(HeardLog().size(), 3u);
  for (INT32 i = 0; i < 3; ++i) {
    EXPECT_EQ(HeardLog()[i].listener, listeners[i]);
    EXPECT_EQ(HeardLog()[i].package, pkg);
    EXPECT_TRUE(HeardLog()[i].success);
    EXPECT_EQ(HeardLog()[i].data, Data(10 + i));
  }
  EXPECT_NE(Model(pkg, "b0"), nullptr);
}

TEST_F(PackageTest, PreloadOfALoadedChunkAnswersAtOnceUnlessReloading) {
  Package* pkg = Pkg(0);
  Pool* pool = pkg->Ops()->LoadChunk(pkg);
  ASSERT_NE(pool, nullptr);
  spHandle* listener = h_.Listener();
  oftPreloadRec parms = QueuedRequest();
  EXPECT_EQ(pkg->Ops()->PreloadEx(pkg, &parms, listener, 0, Data(7)), nullptr);
  ASSERT_EQ(HeardLog().size(), 1u) << "told synchronously";
  EXPECT_TRUE(HeardLog()[0].success);
  EXPECT_EQ(HeardLog()[0].data, Data(7));
  EXPECT_EQ(pool->refCount, 3u);
  EXPECT_EQ(pkg->pendingRequest.get(), nullptr);

  h_.fi()->Ops()->PauseWorker(h_.fi(), TRUE);
  oftPreloadRec reload = QueuedRequest(kPreloadReload);
  PendingPreload* r = pkg->Ops()->PreloadEx(pkg, &reload, listener, 0, Data(8));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pkg->pendingRequest.get(), r);
  EXPECT_EQ(h_.Queued(), 1);
  EXPECT_EQ(HeardLog().size(), 1u);
  h_.fi()->Ops()->ResumeWorker(h_.fi());
  h_.PollUntilDone(pkg);
  ASSERT_EQ(HeardLog().size(), 2u);
  EXPECT_TRUE(HeardLog()[1].success);
  EXPECT_EQ(HeardLog()[1].data, Data(8));
}

// A load at once completes inside PreloadEx: the waiter hears of it once and
// nothing stays pending (a damaged chunk fails its checksum).
TEST_F(PackageTest, PreloadAtOnceCompletesBeforeItAnswers) {
  for (bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged chunk" : "sound chunk");
    HeardLog().clear();
    Package* pkg = Pkg(damaged ? 2 : 1);
    UINT32 offset = 0;
    const ChunkEntry* e = KepFile::FindChunk(file_, pkg->chunk, &offset);
    ASSERT_NE(e, nullptr);
    if (damaged) {
      std::fstream f(h_.HostPath("scene.kep"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(offset + e->Size() - 1);
      f.put('\x5A');
    }
    spHandle* listener = h_.Listener();
    const INT32 blocks = h_.LiveBlocks();
    oftPreloadRec parms{};
    parms.mode = kPreloadAtOnce;
    EXPECT_EQ(pkg->Ops()->PreloadEx(pkg, &parms, listener, 0, Data(5)), nullptr);
    ASSERT_EQ(HeardLog().size(), 1u);
    EXPECT_EQ(HeardLog()[0].success, damaged ? FALSE : TRUE);
    EXPECT_EQ(HeardLog()[0].data, Data(5));
    EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
    EXPECT_EQ(pkg->pool.get() != nullptr, !damaged);
    if (damaged) {
      EXPECT_EQ(h_.LiveBlocks(), blocks);
      EXPECT_EQ(pkg->Ops()->LoadChunk(pkg), nullptr);
    }
  }
}

// A chunk whose pool binds but fails the check of the bound pool (a model's
// child that is its own next and previous sibling) is refused (12, raised
// after the waiters have heard, as every binding error is) on each road of a
// chunk load: at once, through the worker, and by a search that loads it.
// The package keeps no pool and nothing of the pool is left behind.
TEST(PackageChunkCheckTest, AChunkWhoseTreeLoopsIsRefusedOnEveryRoad) {
  PackageHost h;
  KepFile* file = h.Write("loop.kep", {{"a0"}, {"b0"}}, [](Pool* pool, size_t i) {
    if (i != 1) return;
    auto* model = static_cast<Object*>(pool->root2->Model(0)->hModel.get());
    Object* child = model->GetChild();
    child->hNext = child;
    child->hPrev = child;
  });
  ASSERT_NE(file, nullptr);
  Package* sound = PackageHost::PackageAt(file, 0);
  Package* looping = PackageHost::PackageAt(file, 1);
  spHandle* listener = h.Listener();
  for (UINT16 mode : {kPreloadAtOnce, fiRequestQueued}) {
    SCOPED_TRACE(mode);
    HeardLog().clear();
    const INT32 blocks = h.LiveBlocks();
    oftPreloadRec parms = QueuedRequest();
    parms.mode = mode;
    const INT32 code = RaisedCode([&] {
      looping->Ops()->PreloadEx(looping, &parms, listener, 0, Data(4));
      h.PollUntilDone(looping);
    });
    EXPECT_EQ(code, exErrFileCorrupt);
    ASSERT_EQ(HeardLog().size(), 1u);
    EXPECT_FALSE(HeardLog()[0].success);
    EXPECT_EQ(looping->pool.get(), nullptr);
    EXPECT_EQ(looping->pendingRequest.get(), nullptr);
    EXPECT_EQ(h.LiveBlocks(), blocks);
  }
  Document* doc = file->document;
  const INT32 blocks = h.LiveBlocks();
  spHandle* found = nullptr;
  EXPECT_EQ(RaisedCode([&] { found = doc->Ops()->LoadObject(doc, looping->chunk, nullptr, "b0"); }),
            exErrFileCorrupt);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(looping->pool.get(), nullptr);
  EXPECT_EQ(h.LiveBlocks(), blocks);
  EXPECT_NE(doc->Ops()->LoadObject(doc, sound->chunk, nullptr, "a0"), nullptr) << "the sound chunk loads";
}

TEST_F(PackageTest, PreloadOfAChunkNotInTheFileLeavesNothingPending) {
  Package* pkg = Pkg(2);
  pkg->chunk = 999;
  spHandle* listener = h_.Listener();
  for (UINT16 mode : {fiRequestQueued, kPreloadAtOnce}) {
    oftPreloadRec parms = QueuedRequest();
    parms.mode = mode;
    EXPECT_EQ(pkg->Ops()->PreloadEx(pkg, &parms, listener, 0, Data(1)), nullptr) << mode;
    EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
    EXPECT_EQ(pkg->pool.get(), nullptr);
  }
  EXPECT_EQ(pkg->Ops()->LoadChunk(pkg), nullptr);
  EXPECT_EQ(h_.Queued(), 0);
}

// Aborting the only request in flight withdraws its read from the worker:
// after the worker runs again nothing reads into the freed request, no
// completion arrives, and the pool the loader had made is given back.
TEST_F(PackageTest, AbortOfTheOnlyRequestInFlightWithdrawsItsRead) {
  Package* pkg = Pkg(0);
  spHandle* listener = h_.Listener();
  const INT32 blocksBefore = h_.LiveBlocks();
  h_.fi()->Ops()->PauseWorker(h_.fi(), TRUE);
  oftPreloadRec parms = QueuedRequest();
  ASSERT_NE(pkg->Ops()->PreloadEx(pkg, &parms, listener, 0, Data(3)), nullptr);
  ASSERT_EQ(h_.Queued(), 1);

  pkg->Ops()->AbortPreload(pkg, nullptr, nullptr);
  EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
  EXPECT_EQ(h_.Queued(), 0) << "the read is withdrawn before the request is freed";
  ASSERT_EQ(HeardLog().size(), 1u);
  EXPECT_FALSE(HeardLog()[0].success);
  EXPECT_EQ(HeardLog()[0].data, Data(3));

  h_.fi()->Ops()->ResumeWorker(h_.fi());
  h_.fi()->Ops()->FlushRequests(h_.fi(), TRUE);
  h_.fi()->Ops()->PollRequests(h_.fi());
  EXPECT_EQ(HeardLog().size(), 1u);
  EXPECT_EQ(pkg->pool.get(), nullptr);
  EXPECT_EQ(h_.LiveBlocks(), blocksBefore);

  EXPECT_NE(pkg->Ops()->LoadChunk(pkg), nullptr) << "the package loads again afterwards";
}

// The stream that delivers the only request in flight is told to abort
// when that request goes; a request in flight kept for followers keeps it.
TEST_F(PackageTest, AbortOfTheOnlyRequestInFlightAbortsItsStream) {
  Package* pkg = Pkg(0);
  h_.fi()->Ops()->PauseWorker(h_.fi(), TRUE);
  auto* stream = h_.New<InetStream>(InetStreamClass(), h_.HostPool());
  spHandle* listener = h_.Listener();
  for (uintptr_t data : {1, 2}) {
    oftPreloadRec parms = QueuedRequest();
    parms.streamObject = stream;
    pkg->Ops()->PreloadEx(pkg, &parms, listener, 0, Data(data));
  }
  // The request in flight (1) stays for its follower; then the follower goes.
  for (uintptr_t data : {1, 2}) {
    pkg->Ops()->AbortPreload(pkg, listener, Data(data));
    EXPECT_FALSE(stream->abort) << data;
    EXPECT_FALSE(stream->IsStalled());
  }
  ASSERT_NE(pkg->pendingRequest.get(), nullptr);
  pkg->Ops()->AbortPreload(pkg, nullptr, nullptr);
  EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
  EXPECT_TRUE(stream->abort);
  EXPECT_TRUE(stream->IsStalled());
  h_.fi()->Ops()->ResumeWorker(h_.fi());
  stream->vtbl->Release(stream);
}

// A package disposed while its chunk loads withdraws the read in flight and
// frees its requests: nothing completes into it afterwards.
TEST_F(PackageTest, DisposeWhileLoadingWithdrawsTheRead) {
  Package* pkg = Pkg(0);
  h_.fi()->Ops()->PauseWorker(h_.fi(), TRUE);
  for (uintptr_t data : {1, 2}) {
    oftPreloadRec parms = QueuedRequest();
    pkg->Ops()->PreloadEx(pkg, &parms, h_.Listener(), 0, Data(data));
  }
  ASSERT_EQ(h_.Queued(), 1);
  ASSERT_NE(pkg->pendingRequest.get(), nullptr);

  Package::Dispose(pkg);
  EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
  EXPECT_EQ(h_.Queued(), 0);
  h_.fi()->Ops()->ResumeWorker(h_.fi());
  h_.fi()->Ops()->FlushRequests(h_.fi(), TRUE);
  h_.fi()->Ops()->PollRequests(h_.fi());
  EXPECT_TRUE(HeardLog().empty());
  EXPECT_EQ(pkg->pool.get(), nullptr);
}

// Which waiters an abort takes: those of the object with that data (any
// data for 0), or all. The request in flight stays for its followers.
TEST_F(PackageTest, AbortTakesTheMatchingWaiters) {
  struct Case {
    const char* what;
    INT32 byListener;  // index of the listener aborted, -1 for none
    uintptr_t data;
    std::vector<INT32> toldFalse;  // waiters (by index) told FALSE by the abort
  };
  const Case cases[] = {
      {"one object and data", 0, 2, {1}},
      {"one object, any data", 0, 0, {0, 1}},
      {"another object", 1, 0, {2}},
      {"everyone", -1, 0, {0, 1, 2}},
  };
  Package* pkg = Pkg(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeardLog().clear();
    spHandle* listeners[2] = {h_.Listener(), h_.Listener()};
    const struct {
      INT32 listener;
      uintptr_t data;
    } waiters[3] = {{0, 1}, {0, 2}, {1, 1}};
    h_.fi()->Ops()->PauseWorker(h_.fi(), TRUE);
    for (const auto& w : waiters) {
      oftPreloadRec parms = QueuedRequest(kPreloadReload);
      ASSERT_NE(pkg->Ops()->PreloadEx(pkg, &parms, listeners[w.listener], 0, Data(w.data)), nullptr);
    }
    pkg->Ops()->AbortPreload(pkg, c.byListener < 0 ? nullptr : listeners[c.byListener], Data(c.data));
    ASSERT_EQ(HeardLog().size(), c.toldFalse.size());
    for (size_t i = 0; i < c.toldFalse.size(); ++i) {
      EXPECT_EQ(HeardLog()[i].listener, listeners[waiters[c.toldFalse[i]].listener]);
      EXPECT_EQ(HeardLog()[i].data, Data(waiters[c.toldFalse[i]].data));
      EXPECT_FALSE(HeardLog()[i].success);
    }
    ASSERT_NE(pkg->pendingRequest.get(), nullptr) << "the first request stays in flight";
    EXPECT_EQ(h_.Queued(), 1);

    HeardLog().clear();
    h_.fi()->Ops()->ResumeWorker(h_.fi());
    h_.PollUntilDone(pkg);
    EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
    EXPECT_EQ(HeardLog().size(), 3 - c.toldFalse.size()) << "the others hear of the completion";
    for (const Heard& heard : HeardLog()) EXPECT_TRUE(heard.success);
  }
}

TEST_F(PackageTest, ComponentPackageLeavesTheDocumentWhenLoaded) {
  Package* pkg = Pkg(2);
  pkg->SetComponent();
  pkg->vtbl->AddRef(pkg);  // kept alive to look at it afterwards
  oftPreloadRec parms = QueuedRequest();
  ASSERT_NE(pkg->Ops()->PreloadEx(pkg, &parms, nullptr, 0, nullptr), nullptr);
  h_.PollUntilDone(pkg);
  EXPECT_EQ(pkg->GetParent(), nullptr);
  EXPECT_EQ(file_->document->Ops()->FindPackage(file_->document, pkg->chunk), nullptr);
  EXPECT_EQ(BlockHeader(pkg)->refCount, 1u);
}

TEST_F(PackageTest, ModelReferenceCounts) {
  Package* pkg = Pkg(0);
  ASSERT_NE(pkg->Ops()->LoadChunk(pkg), nullptr);
  Object* a0 = Model(pkg, "a0");
  Object* a1 = Model(pkg, "a1");
  ASSERT_TRUE(a0 && a1);
  PkgModel* e0 = pkg->Ops()->GetModelElemPtr(pkg, a0);
  PkgModel* e1 = pkg->Ops()->GetModelElemPtr(pkg, a1);
  ASSERT_TRUE(e0 && e1);
  EXPECT_EQ(e0->hModel.get(), a0);
  EXPECT_EQ(pkg->Ops()->GetModelElemPtr(pkg, a0->GetChild()), nullptr) << "a child is no model";

  pkg->Ops()->AddRefModel(pkg, nullptr);
  pkg->Ops()->AddRefModel(pkg, a1);
  EXPECT_EQ(e0->refCount, 1);
  EXPECT_EQ(e1->refCount, 2);

  // Releasing a model keeps it; any other object is released.
  const UINT32 refs = BlockHeader(a0)->refCount;
  pkg->Ops()->ReleaseModel(pkg, a0);
  EXPECT_EQ(BlockHeader(a0)->refCount, refs);
  Object* other = h_.NewNamed(ModelClass(), pkg->pool, "other");
  pkg->Ops()->AddModel(pkg, other);
  pkg->Ops()->AddModel(pkg, other);  // once only
  EXPECT_EQ(Package::GetModelArray(pkg)->numElems, 3);
  Object* loose = h_.NewNamed(ModelClass(), pkg->pool, "loose");
  loose->vtbl->AddRef(loose);
  pkg->Ops()->ReleaseModel(pkg, loose);
  EXPECT_EQ(BlockHeader(loose)->refCount, 1u);

  EXPECT_EQ(pkg->Ops()->CopyModel(pkg, loose), nullptr) << "not a model";
  auto* copy = static_cast<Object*>(pkg->Ops()->CopyModel(pkg, a0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(BlockHeader(copy)->pool.get(), pkg->pool.get());
  ASSERT_NE(copy->GetChild(), nullptr) << "copied with its children";
  EXPECT_TRUE(copy->GetChild()->Ops()->IsNamed(copy->GetChild(), "a0.child"));
}

TEST_F(PackageTest, AttachCountsAttachAndDetachEachModelOnce) {
  Package* pkg = Pkg(0);
  ASSERT_NE(pkg->Ops()->LoadChunk(pkg), nullptr);
  Object* a0 = Model(pkg, "a0");
  Object* a1 = Model(pkg, "a1");
  Object* world = h_.NewNamed(ModelClass(), h_.HostPool(), "world");
  auto events = [] {
    std::string s;
    for (auto& [o, c] : AttachLog()) {
      CHAR name[kIdentSize];
      o->Ops()->GetName(o, name);
      s += std::string(1, c) + name + " ";
    }
    AttachLog().clear();
    return s;
  };

  pkg->Ops()->AttachModel(pkg, nullptr, world);
  EXPECT_EQ(events(), "+a0 +a0.child +a1 +a1.child ");
  pkg->Ops()->AttachModel(pkg, nullptr, world);
  EXPECT_EQ(events(), "") << "the second attach only counts";
  EXPECT_EQ(a0->GetParent(), world);
  EXPECT_EQ(a1->GetParent(), world);
  EXPECT_EQ(pkg->Ops()->GetModelElemPtr(pkg, a0)->attachCount, 2);

  pkg->Ops()->DetachModel(pkg, nullptr);
  EXPECT_EQ(events(), "");
  EXPECT_EQ(a0->GetParent(), world);
  pkg->Ops()->DetachModel(pkg, nullptr);
  EXPECT_EQ(events(), "-a0 -a0.child -a1 -a1.child ");
  EXPECT_EQ(a0->GetParent(), nullptr);
  EXPECT_EQ(world->GetChild(), nullptr);

  // One model: moved from wherever it is; the world itself stays.
  pkg->Ops()->AttachModel(pkg, a0, a1);
  EXPECT_EQ(events(), "+a0 +a0.child ");
  pkg->Ops()->AttachModel(pkg, a0, world);
  EXPECT_EQ(events(), "-a0 -a0.child +a0 +a0.child ");
  EXPECT_EQ(a0->GetParent(), world);
  ASSERT_NE(a1->GetChild(), nullptr);
  EXPECT_EQ(a1->GetChild()->GetNext(), nullptr) << "only a1's own child is left under it";
  pkg->Ops()->AttachModel(pkg, world, world);
  EXPECT_EQ(events(), "");
  pkg->Ops()->DetachModel(pkg, a0);
  EXPECT_EQ(events(), "-a0 -a0.child ");
  EXPECT_EQ(a0->GetParent(), nullptr);
}

TEST_F(PackageTest, DisposeDataDeletesTheChunk) {
  Package* pkg = Pkg(1);
  const UINT32 id = pkg->chunk;
  ASSERT_NE(pkg->Ops()->LoadChunk(pkg), nullptr);
  pkg->Ops()->DisposeData(pkg);
  EXPECT_EQ(pkg->pool.get(), nullptr);
  UINT32 offset = 0;
  EXPECT_EQ(KepFile::FindChunk(file_, id, &offset), nullptr);
  EXPECT_EQ(pkg->Ops()->LoadChunk(pkg), nullptr);
}

TEST_F(PackageTest, AnObjectKnowsItsPackage) {
  Package* pkg = Pkg(2);
  ASSERT_NE(pkg->Ops()->LoadChunk(pkg), nullptr);
  Object* c0 = Model(pkg, "c0");
  EXPECT_EQ(c0->vtbl->GetPackage(c0), pkg);
  EXPECT_EQ(c0->GetChild()->vtbl->GetPackage(c0->GetChild()), pkg);
  spHandle* listener = h_.Listener();
  EXPECT_EQ(listener->vtbl->GetPackage(listener), nullptr) << "the host's pool has no document";
  EXPECT_EQ(pkg->vtbl->GetPackage(pkg), nullptr) << "the directory is no package's pool";
}

// A pool image whose package's saved chain starts on its loaded-pool field
// (temporary: Save never chains it) and names the package's URL block there.
// Refused with 12 and nothing of the pool left behind, so no LoadChunk can
// call through the file's word.
TEST(PackageImage, AChainOntoTheLoadedPoolFieldIsRefused) {
  PackageHost h;
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../data/package/package_temp_pool.pool",
                   std::ios::binary);
  const std::vector<UINT8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(image.empty());
  const INT32 blocks = h.LiveBlocks();
  ByteStream stream(image);
  EXPECT_EQ(RaisedCode([&] { h.mm()->vtbl->LoadPool(h.mm(), &stream, nullptr, 0, nullptr); }),
            exErrFileCorrupt);
  EXPECT_EQ(h.LiveBlocks(), blocks);
}

}  // namespace
