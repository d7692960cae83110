// The content cache's operations on indexes of 1,000 and 10,000 entries
// (60-character keys, a limit no entry reaches): FindEntry of the oldest
// entry (found, locked, moved to the end, saved) and of a key it lacks, and
// CreateEntry + CloseEntry keeping the entry. Every operation that changes
// the index writes it whole, so the floor is one save of the same index
// (a write of its bytes to a new file renamed over the old one), measured in
// the same run.
//
// Printed per operation: "x10k/1k", its time at 10,000 entries over that at
// 1,000 (linear or better: at most 10), and "xsave 1k" / "xsave 10k", its
// time over one save of the same index (goal: at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "core/files/fiCache.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

namespace fs = std::filesystem;

namespace {

using Wall = std::chrono::steady_clock;

double Since(Wall::time_point from) { return std::chrono::duration<double>(Wall::now() - from).count(); }

std::string KeyOf(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "http://content.example.com/worlds/level/package-%010d.kwn", i);
  return text;  // 60 characters
}

void PutWord(std::string& out, UINT32 v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// A cache folder with n entries of 1 byte each and their data files.
void MakeCacheFolder(const fs::path& folder, int n) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string body;
  for (int i = 0; i < n; ++i) {
    const std::string key = KeyOf(i);
    char name[16] = {};
    std::snprintf(name, sizeof name, "%x.kwc", i + 1);
    std::ofstream(folder / name) << 'x';
    PutWord(body, static_cast<UINT32>(CacheEntryLength(static_cast<INT32>(key.size()))));
    PutWord(body, 1);
    PutWord(body, 0);
    body.append(name, 16);
    std::string padded = key;
    padded.resize(static_cast<size_t>(CacheEntryLength(static_cast<INT32>(key.size())) - kCacheEntryFixed),
                  '\0');
    body += padded;
  }
  std::string index = "cach";
  PutWord(index, 16);
  PutWord(index, static_cast<UINT32>(16 + body.size()));
  PutWord(index, 0x7FFFFFFF);
  std::ofstream(folder / "cache.dir", std::ios::binary) << index << body;
}

struct Times {
  double save = 0, findOldest = 0, findMissing = 0, createClose = 0;
};

// The fastest time per operation of each kind on an index of n entries.
Times Measure(spInstance* host, const fs::path& base, int n) {
  const fs::path folder = base / ("n" + std::to_string(n));
  MakeCacheFolder(folder, n);
  void* svc = nullptr;
  CreateFiCache(host, &svc);
  auto* cache = static_cast<fiCache*>(svc);
  const std::string engineFolder = platform::EnginePath(folder.c_str());
  cache->Ops()->AttachFolder(cache, engineFolder.c_str());
  fiSys* fs = host->GetFiSys();
  Times t{1e30, 1e30, 1e30, 1e30};
  constexpr int kRounds = 5, kOps = 40;
  int oldest = 0, created = 0;
  CHAR path[256];
  for (int round = 0; round < kRounds; ++round) {
    // One save: the index's bytes to a new file renamed over it.
    std::ifstream in(folder / "cache.dir", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string temp = engineFolder + "\\cache.new", index = engineFolder + "\\cache.dir";
    Wall::time_point start = Wall::now();
    for (int i = 0; i < kOps; ++i) {
      fiFile* f = fs->Ops()->OpenFile(fs, temp.c_str(), fiModeWrite, 0);
      if (!f) return Times{-1};
      f->vtbl->Write(f, bytes.data(), static_cast<INT32>(bytes.size()), nullptr);
      f->vtbl->Flush(f);
      f->vtbl->Release(f);
      MoveFileExA(temp.c_str(), index.c_str(), MOVEFILE_REPLACE_EXISTING);
      platform::FileStamp stamp;
      platform::GetFileStamp(index.c_str(), &stamp);
    }
    t.save = std::min(t.save, Since(start) / kOps);
    cache->Ops()->GetLimit(cache);  // the rewritten index is read again once, outside the timing

    start = Wall::now();
    for (int i = 0; i < kOps; ++i) cache->Ops()->FindEntry(cache, KeyOf(oldest++ % n).c_str(), path);
    t.findOldest = std::min(t.findOldest, Since(start) / kOps);

    start = Wall::now();
    for (int i = 0; i < kOps; ++i)
      cache->Ops()->FindEntry(cache, "http://content.example.com/missing.kwn", path);
    t.findMissing = std::min(t.findMissing, Since(start) / kOps);

    start = Wall::now();
    for (int i = 0; i < kOps; ++i) {
      fiFile* f = cache->Ops()->CreateEntry(cache, KeyOf(n + created++).c_str());
      if (!f) return Times{};
      f->vtbl->Write(f, "x", 1, nullptr);
      cache->Ops()->CloseEntry(cache, f, TRUE);
    }
    t.createClose = std::min(t.createClose, Since(start) / kOps);
  }
  cache->vtbl->Release(cache);
  return t;
}

void BM_CacheScaling(benchmark::State& state) {
  spInstance* host = TheBenchHost().host;
  std::error_code ec;
  const fs::path tmp = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path base = tmp / ("kemra-cache-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(base / "locks");
  fs::permissions(base / "locks", fs::perms::owner_all);
  platform::SetLockFolder((base / "locks").c_str());
  Times small, large;
  for (auto _ : state) {
    small = Measure(host, base, 1000);
    large = Measure(host, base, 10000);
  }
  if (small.save <= 0 || large.save <= 0) {
    state.SkipWithError(small.save < 0 || large.save < 0 ? "a save's file could not be opened"
                                                         : "the cache refused a new entry");
    return;
  }
  platform::SetLockFolder(nullptr);
  fs::remove_all(base, ec);
  auto report = [&](const char* name, double Times::*op) {
    state.counters[std::string(name) + " x10k/1k"] = large.*op / small.*op;
    state.counters[std::string(name) + " xsave 1k"] = small.*op / small.save;
    state.counters[std::string(name) + " xsave 10k"] = large.*op / large.save;
  };
  report("find oldest", &Times::findOldest);
  report("find missing", &Times::findMissing);
  report("create+close", &Times::createClose);
  state.counters["save 1k us"] = small.save * 1e6;
  state.counters["save 10k us"] = large.save * 1e6;
}
BENCHMARK(BM_CacheScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
