// The content cache on a scratch folder: indexes written here byte by byte
// from the file layout (not by the cache), the eviction and orphan rules as
// one table, the entry operations, a busy lock, damaged indexes, and two
// processes sharing one folder.
#include "core/files/fiCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/spTime.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "support/ChildProcess.h"
#include "support/TestHost.h"

namespace fs = std::filesystem;

namespace {

// One entry of a hand-made index.
struct Entry {
  std::string key;
  INT32 size;
  bool locked;
  std::string name;  // data file name; empty: "<n>.kwc" by position
  bool file = true;  // whether its data file exists
};

void PutWord(std::string& out, UINT32 v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// The index bytes of the file layout: header, then each entry's length,
// size, flags, 16-byte name and the key padded to a multiple of 4.
std::string IndexBytes(INT32 limit, const std::vector<Entry>& entries) {
  std::string body;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::string name = e.name.empty() ? std::to_string(i + 1) + ".kwc" : e.name;
    size_t length = (28 + e.key.size() + 1 + 3) / 4 * 4;
    PutWord(body, static_cast<UINT32>(length));
    PutWord(body, static_cast<UINT32>(e.size));
    PutWord(body, e.locked ? 1 : 0);
    name.resize(16, '\0');
    body += name;
    std::string key = e.key;
    key.resize(length - 28, '\0');
    body += key;
  }
  std::string out = "cach";
  PutWord(out, 16);
  PutWord(out, static_cast<UINT32>(16 + body.size()));
  PutWord(out, static_cast<UINT32>(limit));
  return out + body;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

UINT32 WordAt(const std::string& s, size_t at) {
  UINT32 v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// What an index file holds, read from its bytes: (key, size, locked) per entry.
struct Seen {
  std::string key;
  INT32 size;
  bool locked;
  std::string name;
  bool operator==(const Seen& o) const { return key == o.key && size == o.size && locked == o.locked; }
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.key << ", " << s.size << (s.locked ? ", locked}" : "}");
}

std::vector<Seen> EntriesOf(const std::string& index) {
  std::vector<Seen> out;
  for (size_t at = 16; at + 28 <= index.size();) {
    UINT32 length = WordAt(index, at);
    if (length < 28) break;
    out.push_back({std::string(index.c_str() + at + 28), static_cast<INT32>(WordAt(index, at + 4)),
                   (WordAt(index, at + 8) & 1) != 0, std::string(index.c_str() + at + 12)});
    at += length;
  }
  return out;
}

class CacheTest : public testing::Test {
 protected:
  CacheTest() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("kemra-cache-" + std::to_string(tick));
    folder_ = root_ / "Cache";
    fs::create_directories(root_ / "locks");
    fs::permissions(root_ / "locks", fs::perms::owner_all);
    platform::SetLockFolder((root_ / "locks").c_str());
    Add(spSvcTIME, CreateSpTime);
    Add(spSvcFILE, CreateFiSys);
    Add(spSvcCACHE, CreateFiCache);
    cache_ = host()->GetCache();
  }
  ~CacheTest() override {
    platform::ClearFakeClock();
    host()->SetService(spSvcCACHE, nullptr);
    cache_->vtbl->Release(cache_);
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Add(INT32 index, spServiceFactory factory) {
    void* svc = nullptr;
    ASSERT_EQ(factory(host(), &svc), 0);
    host()->SetService(index, svc);
  }
  spInstance* host() const { return host_.host(); }
  const fiCacheMethods* ops() const { return cache_->Ops(); }
  std::string Folder() const { return platform::EnginePath(folder_.c_str()); }
  INT32 Attach() { return ops()->AttachFolder(cache_, Folder().c_str()); }

  // A cache folder holding this index and the data files of its entries.
  void Prepare(INT32 limit, const std::vector<Entry>& entries) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "cache.dir", std::ios::binary) << IndexBytes(limit, entries);
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].file)
        std::ofstream(folder_ / (entries[i].name.empty() ? std::to_string(i + 1) + ".kwc" : entries[i].name))
            << std::string(static_cast<size_t>(entries[i].size), 'd');
  }
  std::string Index() const { return ReadAll(folder_ / "cache.dir"); }
  std::vector<Seen> Entries() const { return EntriesOf(Index()); }

  // Adds an entry with `bytes` of data through the cache.
  INT32 Put(const std::string& key, const std::string& bytes, BOOL keep = TRUE) {
    fiFile* f = ops()->CreateEntry(cache_, key.c_str());
    if (!f) return -1;
    f->vtbl->Write(f, bytes.data(), static_cast<INT32>(bytes.size()), nullptr);
    return ops()->CloseEntry(cache_, f, keep);
  }

  TestHost host_;
  fiCache* cache_ = nullptr;
  fs::path root_, folder_;
};

TEST_F(CacheTest, SlotOrderAndRecord) {
  const fiCacheMethods* t = ops();
  auto At = [&](const void* slot) {
    return static_cast<size_t>(static_cast<const char*>(slot) - reinterpret_cast<const char*>(t));
  };
  EXPECT_EQ(At(&t->AttachFolder), 18u * 8);
  EXPECT_EQ(At(&t->FindEntry), 21u * 8);
  EXPECT_EQ(At(&t->Clear), 26u * 8);
  EXPECT_EQ(ops()->GetLimit(cache_), 0);  // no folder, no index
  EXPECT_EQ(ops()->CreateEntry(cache_, "k"), nullptr);
}

// The rules of the index as one table on a scratch folder. Sizes of the
// entries left, in order, are what each row expects.
TEST_F(CacheTest, IndexRules) {
  enum Action { kAttach, kRoom300, kRoom600, kLimit0, kClear };
  const std::vector<Entry> three = {{"a", 400, false, ""}, {"b", 300, true, ""}, {"c", 200, false, ""}};
  struct Case {
    const char* what;
    std::vector<Entry> entries;  // none: no index at all
    Action action;
    INT32 result;
    std::vector<INT32> sizesLeft;
    bool orphanLeft;  // an unnamed "abc.kwc" in the folder
  } cases[] = {
      {"new folder", {}, kAttach, 1, {}, false},
      {"unchanged index keeps an orphan", three, kAttach, 0, {400, 300, 200}, true},
      {"MakeRoom(300)", three, kRoom300, 1, {300, 200}, true},
      {"MakeRoom(600)", three, kRoom600, 1, {300}, true},
      {"SetLimit(0)", three, kLimit0, 0, {300}, true},  // the locked 300 stays: no room
      {"Clear with a locked sized entry", three, kClear, 0, {300}, true},
      {"two missing files, orphan deleted",
       {{"a", 400, false, "", false}, {"b", 300, true, ""}, {"c", 200, false, "", false}},
       kAttach,
       1,
       {300},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    if (!c.entries.empty()) Prepare(1000, c.entries);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "abc.kwc") << "orphan";
    INT32 result = Attach();
    switch (c.action) {
      case kAttach:
        break;
      case kRoom300:
        result = fiCache::MakeRoom(cache_, 300);
        break;
      case kRoom600:
        result = fiCache::MakeRoom(cache_, 600);
        break;
      case kLimit0:
        result = ops()->SetLimit(cache_, 0);
        break;
      case kClear:
        result = ops()->Clear(cache_);
        break;
    }
    EXPECT_EQ(result, c.result);
    std::vector<INT32> sizes;
    for (const Seen& s : Entries()) {
      sizes.push_back(s.size);
      EXPECT_TRUE(fs::exists(folder_ / s.name)) << s.name;
    }
    EXPECT_EQ(sizes, c.sizesLeft);
    EXPECT_EQ(fs::exists(folder_ / "abc.kwc"), c.orphanLeft);
    if (c.entries.empty()) {
      EXPECT_EQ(Index(), IndexBytes(10000000, {}));
    }
  }
}

TEST_F(CacheTest, EntriesAreMadeFoundAndClosed) {
  ASSERT_EQ(Attach(), 1);
  const std::string key40(40, 'k');
  fiFile* f = ops()->CreateEntry(cache_, key40.c_str());
  ASSERT_NE(f, nullptr);
  std::string index = Index();
  EXPECT_EQ(index.size(), 16u + 72u);  // the 40-character key's entry is 72 bytes
  EXPECT_EQ(EntriesOf(index), (std::vector<Seen>{{key40, 0, true, ""}}));
  f->vtbl->Write(f, "12345", 5, nullptr);
  EXPECT_EQ(ops()->CloseEntry(cache_, f, TRUE), 1);
  EXPECT_EQ(Entries(), (std::vector<Seen>{{key40, 5, false, ""}}));

  // Dropped: the entry and its file go.
  f = ops()->CreateEntry(cache_, "dropped");
  CHAR name[256];
  ASSERT_TRUE(f->vtbl->GetName(f, name));
  std::string dropped = Entries().back().name;
  EXPECT_EQ(ops()->CloseEntry(cache_, f, FALSE), 0);
  EXPECT_FALSE(fs::exists(folder_ / dropped));
  EXPECT_EQ(Entries().size(), 1u);

  ASSERT_EQ(Put("second", "abc"), 1);
  // Found (without regard to case): locked and moved to the end, its path given.
  CHAR path[256];
  ASSERT_EQ(ops()->FindEntry(cache_, std::string(40, 'K').c_str(), path), 1);
  EXPECT_EQ(Entries(), (std::vector<Seen>{{"second", 3, false, ""}, {key40, 5, true, ""}}));
  std::string hostPath;
  ASSERT_TRUE(platform::HostPath(path, &hostPath));
  EXPECT_EQ(ReadAll(hostPath), "12345");
  EXPECT_EQ(ops()->FindEntry(cache_, "missing", path), 0);
  EXPECT_STREQ(path, "");
  ASSERT_EQ(ops()->FindEntry(cache_, key40.c_str(), path), 1);
  EXPECT_EQ(ops()->UnlockEntry(cache_, path), 1);
  EXPECT_FALSE(Entries().back().locked);
  std::string file = Entries().back().name;
  EXPECT_EQ(ops()->RemoveEntry(cache_, path), 0);
  EXPECT_EQ(Entries(), (std::vector<Seen>{{"second", 3, false, ""}}));
  EXPECT_FALSE(fs::exists(folder_ / file));

  // A stopped clock gives the same time to every new name: the next numbers are used.
  spTime* time = host()->GetSpTime();
  time->Ops()->Stop(time);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Put("same" + std::to_string(i), "x"), 1);
  time->Ops()->Start(time);
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_EQ(ops()->GetLimit(cache_), 10000000);
}

TEST_F(CacheTest, ABusyLockRefusesAfterItsWait) {
  ASSERT_EQ(Attach(), 1);
  std::atomic<int> stage{0};
  std::thread holder([&] {
    HANDLE m = CreateMutexA(nullptr, FALSE, "KemraPlayerCacheMutex");
    WaitForSingleObject(m, INFINITE);
    stage = 1;
    while (stage != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ReleaseMutex(m);
    CloseHandle(m);
  });
  while (stage != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  platform::SetFakeClock(1000);  // the 5000 ms wait runs on the real clock all the same
  EXPECT_EQ(ops()->GetLimit(cache_), 0);
  EXPECT_EQ(ops()->CreateEntry(cache_, "k"), nullptr);
  stage = 2;
  holder.join();
  EXPECT_EQ(ops()->GetLimit(cache_), 10000000);
}

// Each of these faults makes an index that is treated as missing: a fresh
// one takes its place and nothing outside the folder is touched.
TEST_F(CacheTest, DamagedIndexesAreReplaced) {
  struct Fault {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Entry> one = {{"key", 5, false, "1.kwc"}};
  const Fault faults[] = {
      {"wrong magic", [](std::string& s) { s[0] = 'C'; }},
      {"first entry 20", [](std::string& s) { s[4] = 20; }},
      {"used length not the size", [](std::string& s) { s += "pad!"; }},
      {"used length below 16", [](std::string& s) { s[8] = 8; }},
      {"entry length 24", [](std::string& s) { s[16] = 24; }},
      {"entry length not a multiple of 4", [](std::string& s) { s[16] = 34; }},
      {"entry past the end", [](std::string& s) { s[16] = 64; }},
      {"key not terminated", [](std::string& s) { std::memset(&s[16 + 28], 'k', 4); }},
      {"negative size", [](std::string& s) { s[16 + 7] = '\x80'; }},
      {"name leaves the folder", [](std::string& s) { std::memcpy(&s[16 + 12], "..\\o.kwc", 9); }},
      {"name not hex", [](std::string& s) { std::memcpy(&s[16 + 12], "zz.kwc", 7); }},
      {"name not terminated", [](std::string& s) { std::memset(&s[16 + 12], '1', 16); }},
      {"shorter than a header", [](std::string& s) { s.resize(12); }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    fs::remove_all(folder_);
    Prepare(1000, one);
    std::ofstream(root_ / "o.kwc") << "outside";
    std::string bytes = IndexBytes(1000, one);
    f.damage(bytes);
    std::ofstream(folder_ / "cache.dir", std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_NE(CacheIndexFault(reinterpret_cast<const UINT8*>(bytes.data()), bytes.size()), nullptr);
    EXPECT_EQ(Attach(), 1);
    EXPECT_EQ(Index(), IndexBytes(10000000, {}));
    EXPECT_FALSE(fs::exists(folder_ / "1.kwc"));  // the old data file went with the clean-up
    EXPECT_EQ(ReadAll(root_ / "o.kwc"), "outside");
  }
  std::string sound = IndexBytes(1000, one);
  EXPECT_EQ(CacheIndexFault(reinterpret_cast<const UINT8*>(sound.data()), sound.size()), nullptr);
}

// Another process's changes are seen even when they keep the index's size.
TEST_F(CacheTest, AnIndexOfTheSameSizeIsReadAgain) {
  Prepare(1000, {{"a", 5, false, "1.kwc"}});
  ASSERT_EQ(Attach(), 0);
  std::string bytes = IndexBytes(1000, {{"b", 5, false, "1.kwc"}});
  std::ofstream(folder_ / "other", std::ios::binary) << bytes;
  fs::rename(folder_ / "other", folder_ / "cache.dir");
  CHAR path[256];
  EXPECT_EQ(ops()->FindEntry(cache_, "a", path), 0);
  EXPECT_EQ(ops()->FindEntry(cache_, "b", path), 1);
}

// Adds 200 entries named after the prefix, looking each up after adding it,
// then waits (at most a minute) until every entry of both sides is found:
// 0 when all were, else 1.
int CacheAddAndSee(fiCache* cache, const char* prefix, const char* other) {
  const fiCacheMethods* ops = cache->Ops();
  CHAR path[256];
  for (int i = 0; i < 200; ++i) {
    std::string key = std::string("http://host/") + prefix + std::to_string(i) + ".kwc";
    fiFile* f = nullptr;
    for (int tries = 0; !f && tries < 100; ++tries) f = ops->CreateEntry(cache, key.c_str());
    if (!f) return 1;
    f->vtbl->Write(f, key.data(), static_cast<INT32>(key.size()), nullptr);
    if (ops->CloseEntry(cache, f, TRUE) != 1) return 1;
    if (!ops->FindEntry(cache, key.c_str(), path) || !ops->UnlockEntry(cache, path)) return 1;
  }
  for (int round = 0; round < 6000; ++round) {
    int found = 0;
    for (const char* side : {prefix, other})
      for (int i = 0; i < 200; ++i) {
        std::string key = std::string("http://host/") + side + std::to_string(i) + ".kwc";
        if (ops->FindEntry(cache, key.c_str(), path) && ops->UnlockEntry(cache, path)) ++found;
      }
    if (found == 400) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 1;
}

// The other side of the two-process tests: adds 200 entries and then waits
// to see all 400 (exit 0), or holds the mutex until killed.
TEST(DISABLED_CacheChild, Run) {
  const char* mode = std::getenv("KEMRA_CACHE_MODE");
  if (!mode) return;
  platform::SetLockFolder(std::getenv("KEMRA_CACHE_LOCKS"));
  if (std::strcmp(mode, "hold") == 0) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "KemraPlayerCacheMutex");
    if (WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) std::_Exit(2);
    std::ofstream(std::getenv("KEMRA_CACHE_READY")) << "held";
    for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::_Exit(0);
  }
  TestHost host;
  void* svc = nullptr;
  CreateSpTime(host.host(), &svc);
  host.host()->SetService(spSvcTIME, svc);
  CreateFiSys(host.host(), &svc);
  host.host()->SetService(spSvcFILE, svc);
  CreateFiCache(host.host(), &svc);
  auto* cache = static_cast<fiCache*>(svc);
  cache->Ops()->AttachFolder(cache, std::getenv("KEMRA_CACHE_FOLDER"));
  std::_Exit(CacheAddAndSee(cache, "child", "parent"));
}

TEST_F(CacheTest, TwoProcessesShareOneFolder) {
  ASSERT_EQ(Attach(), 1);
  ChildProcess child("DISABLED_CacheChild.Run", {{"KEMRA_CACHE_MODE", "add"},
                                                 {"KEMRA_CACHE_LOCKS", (root_ / "locks").string()},
                                                 {"KEMRA_CACHE_FOLDER", Folder()}});
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(CacheAddAndSee(cache_, "parent", "child"), 0);
  EXPECT_EQ(child.Wait(), 0);
  // No data file lost or orphaned: the entries and the ".kwc" files agree.
  std::set<std::string> named, files;
  for (const Seen& s : Entries()) named.insert(s.name);
  for (const auto& e : fs::directory_iterator(folder_))
    if (e.path().extension() == ".kwc") files.insert(e.path().filename().string());
  EXPECT_EQ(named.size(), 400u);
  EXPECT_EQ(named, files);
}

TEST_F(CacheTest, AKilledHolderLeavesTheMutexAbandoned) {
  ASSERT_EQ(Attach(), 1);
  std::string ready = (root_ / "ready").string();
  ChildProcess holder("DISABLED_CacheChild.Run", {{"KEMRA_CACHE_MODE", "hold"},
                                                  {"KEMRA_CACHE_LOCKS", (root_ / "locks").string()},
                                                  {"KEMRA_CACHE_READY", ready}});
  ASSERT_TRUE(holder.WaitForFile(ready, 20000));
  platform::SetFakeClock(1000);
  EXPECT_EQ(ops()->GetLimit(cache_), 0);  // busy
  holder.Kill();
  HANDLE m = CreateMutexA(nullptr, FALSE, "KemraPlayerCacheMutex");
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
  EXPECT_EQ(ReleaseMutex(m), 1);  // clears the marker
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ReleaseMutex(m), 1);
  CloseHandle(m);
  EXPECT_EQ(ops()->GetLimit(cache_), 10000000);
}

}  // namespace
