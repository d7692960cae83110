// What the player does differently from the authoring engine, on a started
// core with the recording site: the site's optional clock and allocator
// (absent, present, an allocator that hands out a block above 2 GiB), a
// loaded symbol table handed to an attached debug control, the
// file service without a read worker, full paths copied as given, plain
// writes, the content cache opened in the site's folder, and the URL
// preload's cache branch (a cached content file loads and unlocks its
// entry; a damaged one loses it and goes to the site).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/fiCache.h"
#include "core/files/fiFile.h"
#include "core/files/fiRequest.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spTime.h"
#include "core/net/InetStream.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerSymbolHook.h"
#include "script/scSymbol.h"
#include "support/TestHost.h"
#include "support/TestShellSite.h"

namespace fs = std::filesystem;

namespace {

class PlayerBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
  }
  void TearDown() override {
    platform::ClearFakeClock();
    Stop();
    TestShellSite::Destroy(site_);
  }
  void Stop() {
    if (core_) core_->vtbl->Release(core_);
    core_ = nullptr;
    CoreBindInstance(nullptr);
  }
  // Starts on a content file that is not there: the engine exists afterwards.
  void Start() {
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    b.hardware = 2;
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    CoreBindInstance(player());
  }
  PlayerInstance* player() { return core_->player; }
  fiSys* files() { return player()->GetFiSys(); }
  std::string Engine(const fs::path& p) { return platform::EnginePath(p.c_str()); }

  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
};

TEST_F(PlayerBuildTest, WithoutOptionalInterfacesTheSystemClockAndGlobalMemory) {
  platform::SetFakeClock(5000);
  Start();
  EXPECT_EQ(static_cast<PlayerInstance*>(player())->GetSpTime()->shellTime.get(), nullptr);
  spTime* time = player()->GetSpTime();
  EXPECT_FLOAT_EQ(time->Ops()->GetTime(time), 5.0f);
  EXPECT_TRUE(site_->liveBlocks.empty());
  EXPECT_EQ(site_->allocations, 0);
}

TEST_F(PlayerBuildTest, TheHostClockWithStopAndShift) {
  site_->answerClock = true;
  site_->clockMs = 1000;
  Start();
  spTime* time = player()->GetSpTime();
  ASSERT_NE(time->shellTime.get(), nullptr);
  struct Step {
    const char* what;
    UINT32 clock;
    int stopStart;  // 1 Stop, -1 Start, 0 nothing
    float seconds;
  } steps[] = {
      {"running", 1000, 0, 1.0f},  {"stopped", 1000, 1, 1.0f}, {"still", 3000, 0, 1.0f},
      {"started", 3000, -1, 1.0f}, {"shifted", 4000, 0, 2.0f},
  };
  for (const Step& s : steps) {
    site_->clockMs = s.clock;
    if (s.stopStart > 0) time->Ops()->Stop(time);
    if (s.stopStart < 0) time->Ops()->Start(time);
    EXPECT_FLOAT_EQ(time->Ops()->GetTime(time), s.seconds) << s.what;
  }
  const INT32 before = site_->refCount;
  Stop();
  EXPECT_LT(site_->refCount, before);  // the clock's reference went with the service
}

TEST_F(PlayerBuildTest, TheHostAllocatorSeesEveryBlockComeAndGo) {
  site_->answerAllocator = true;
  Start();
  EXPECT_GT(site_->allocations, 0);
  EXPECT_FALSE(site_->liveBlocks.empty());
  Stop();
  EXPECT_TRUE(site_->liveBlocks.empty());
}

TEST_F(PlayerBuildTest, AHighBlockIsGivenBackAndTheAllocatorLeft) {
  site_->answerAllocator = true;
  site_->allocateHigh = true;  // the first block
  Start();
  EXPECT_EQ(site_->highBlocks, 1);
  EXPECT_EQ(site_->allocations, 1);  // nothing more was asked of it
  EXPECT_TRUE(site_->liveBlocks.empty());
  Stop();
}

// The file service: a read's callback runs before QueueAsyncRead returns,
// names are copied as given, and file streams write bytes as they are.
INT32 g_readCalls = 0;
INT32 RecordRead(fiRequest* r) {
  ++g_readCalls;
  return r->read;
}

TEST_F(PlayerBuildTest, FilesWithoutAWorker) {
  Start();
  fiSys* fs = files();
  EXPECT_EQ(fs->worker, 0u);
  const fs::path dir = site_->root / "files";
  fs::create_directories(dir);
  std::ofstream(dir / "data.bin") << "0123456789";

  fiFile* in = fs->Ops()->OpenFile(fs, Engine(dir / "data.bin").c_str(), fiModeRead, 0);
  ASSERT_NE(in, nullptr);
  char buffer[8] = {};
  fiRequest r{};
  r.stream = in;
  r.position = 2;
  r.buffer = site_->lowCopies.emplace_back(platform::LowAlloc(8));
  r.count = 4;
  r.callback = spCallbackRegistry::Register(&RecordRead);
  g_readCalls = 0;
  EXPECT_EQ(fs->Ops()->QueueAsyncRead(fs, &r), frqSucceeded);
  EXPECT_EQ(g_readCalls, 1);
  std::memcpy(buffer, r.buffer.get(), 4);
  EXPECT_STREQ(buffer, "2345");
  in->vtbl->Release(in);

  CHAR out[256];
  EXPECT_EQ(fs->Ops()->GetFullPath(fs, "rel\\name.kwc", out), 13);
  EXPECT_STREQ(out, "rel\\name.kwc");

  fiFile* w = fs->Ops()->OpenFile(fs, Engine(dir / "plain.bin").c_str(), fiModeWrite, 0);
  ASSERT_NE(w, nullptr);
  w->compressed = TRUE;
  EXPECT_TRUE(w->vtbl->Write(w, "abc", 3, nullptr));
  w->vtbl->Release(w);
  std::ifstream back(dir / "plain.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "abc");
}

INT32 g_preloadCalls = 0;
INT32 RecordPreload(oftPreloadRec*) { return ++g_preloadCalls; }

// The cache lives in the site's folder ("Cache" under the user folder from
// site version 4); the URL preload serves a request from it.
TEST_F(PlayerBuildTest, CachedContentLoadsFromTheCache) {
  Start();
  fiCache* cache = player()->GetCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(fs::exists(fs::path(site_->userFolder) / "Cache" / "cache.dir"));
  const fs::path sample = fs::path(__FILE__).parent_path() / "../data/package/sample.kwc";
  std::ifstream in(sample, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 132u);

  struct Case {
    const char* what;
    std::string data;
    BOOL served;
  } cases[] = {
      {"a cached content file", bytes, TRUE},
      {"a damaged one", bytes.substr(0, 150), FALSE},
  };
  FileTable* table = player()->GetFiletbl();
  const fs::path package = fs::path(__FILE__).parent_path() / "../data/package/sample.kep";
  KepFile* kep = table->Ops()->ReadPackageHeader(table, Engine(package).c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = std::string("http://example.test/") + c.what + ".kwc";
    fiFile* f = cache->Ops()->CreateEntry(cache, key.c_str());
    ASSERT_NE(f, nullptr);
    f->vtbl->Write(f, c.data.data(), static_cast<INT32>(c.data.size()), nullptr);
    ASSERT_EQ(cache->Ops()->CloseEntry(cache, f, TRUE), 1);

    oftPreloadRec r{};
    r.mode = 1;
    r.file = kep;
    r.callerCallback = spCallbackRegistry::Register(&RecordPreload);
    g_preloadCalls = 0;
    EXPECT_EQ(CachePreloadUrl(cache, kep, &r, key.c_str()), c.served);
    EXPECT_EQ(r.callerCallback, spCallbackRegistry::Register(&RecordPreload));  // put back
    CHAR path[256];
    if (c.served) {
      EXPECT_EQ(g_preloadCalls, 1);  // the held callback, once
      EXPECT_NE(r.pool.get(), nullptr);
      ASSERT_EQ(cache->Ops()->FindEntry(cache, key.c_str(), path), 1);  // still cached, was unlocked
      cache->Ops()->UnlockEntry(cache, path);
      if (r.pool) KepFile::ReleasePool(kep, r.pool);
    } else {
      EXPECT_EQ(g_preloadCalls, 0);
      EXPECT_EQ(r.flags & frqDone, 0);
      EXPECT_EQ(cache->Ops()->FindEntry(cache, key.c_str(), path), 0);  // the entry is gone
    }
  }
  // Through the URL preload: a cached package is served without asking the
  // site for it.
  {
    const std::string key = "http://example.test/through the preload.kwc";
    fiFile* f = cache->Ops()->CreateEntry(cache, key.c_str());
    ASSERT_NE(f, nullptr);
    f->vtbl->Write(f, bytes.data(), static_cast<INT32>(bytes.size()), nullptr);
    ASSERT_EQ(cache->Ops()->CloseEntry(cache, f, TRUE), 1);
    oftPreloadRec r{};
    r.mode = 1;
    r.file = kep;
    r.url = const_cast<CHAR*>(site_->Text(key.c_str()));
    r.url2 = r.url;
    r.callerCallback = spCallbackRegistry::Register(&RecordPreload);
    g_preloadCalls = 0;
    site_->requested.clear();
    EXPECT_EQ(KepFile::PreloadUrl(kep, &r), TRUE);
    EXPECT_EQ(g_preloadCalls, 1);
    EXPECT_TRUE(site_->requested.empty());
    ASSERT_NE(r.pool.get(), nullptr);
    KepFile::ReleasePool(kep, r.pool);
  }
  // A damaged cached package loses its entry, and the request goes to the
  // site instead (the URL service's request keeps the record, a pool block).
  {
    const std::string key = "http://example.test/damaged through the preload.kwc";
    fiFile* f = cache->Ops()->CreateEntry(cache, key.c_str());
    ASSERT_NE(f, nullptr);
    f->vtbl->Write(f, bytes.data(), 150, nullptr);
    ASSERT_EQ(cache->Ops()->CloseEntry(cache, f, TRUE), 1);
    Pool* pool = player()->pool;
    auto* r = static_cast<oftPreloadRec*>(pool->vtbl->Alloc(pool, sizeof(oftPreloadRec), 0));
    *r = oftPreloadRec{};
    r->mode = 1;
    r->file = kep;
    r->url = const_cast<CHAR*>(site_->Text(key.c_str()));
    r->url2 = r->url;
    site_->requested.clear();
    EXPECT_EQ(KepFile::PreloadUrl(kep, r), TRUE);
    EXPECT_EQ(site_->requested.size(), 1u);
    CHAR path[256];
    EXPECT_EQ(cache->Ops()->FindEntry(cache, key.c_str(), path), 0);
    if (InetStream* s = r->streamObject) s->vtbl->Release(s);
    pool->vtbl->ReleaseBlock(pool, r);
  }
  EXPECT_FALSE(CachePreloadUrl(cache, kep, nullptr, "x"));
  oftPreloadRec none{};
  EXPECT_FALSE(CachePreloadUrl(cache, kep, &none, "http://example.test/never.kwc"));
  KepFile::Close(kep);
}

// A debug control that records the tables its sixth operation is given.
struct RecordingControl {
  ptr32<const void> vtbl;
  std::vector<void*> tables;
};
RecordingControl* g_control = nullptr;
HRESULT ControlAddSymbolTable(void*, void* table) {
  g_control->tables.push_back(table);
  return S_OK;
}
HRESULT ControlOther(void*) { return S_OK; }

TEST_F(PlayerBuildTest, LoadedSymbolTablesGoToTheDebugControl) {
  Start();
  mmSys* mm = player()->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  scSymbol* table = static_cast<scSymbol*>(scSymbolClassDesc()->vtbl->New(scSymbolClassDesc(), pool));
  ASSERT_NE(table, nullptr);
  PlayerSymbolTableLoaded(table);  // no debug control: nothing happens

  using Slot = void*;
  static Slot* slots = static_cast<Slot*>(platform::StaticAlloc(6 * sizeof(Slot), 8));
  for (int i = 0; i < 5; ++i) slots[i] = reinterpret_cast<Slot>(&ControlOther);
  slots[5] = reinterpret_cast<Slot>(&ControlAddSymbolTable);
  RecordingControl* control = platform::LowNew<RecordingControl>();
  control->vtbl = slots;
  g_control = control;
  core_->vtbl->SetDebugControl(core_, control);
  InstallPlayerSymbolHook();
  EXPECT_EQ(RaisedCode([&] { table->vtbl->Load(table, -1, nullptr); }), exErrNone);
  EXPECT_EQ(control->tables, std::vector<void*>{table});
  core_->vtbl->SetDebugControl(core_, nullptr);
  pool->vtbl->Release(pool);
  platform::LowDelete(control);
}

}  // namespace
