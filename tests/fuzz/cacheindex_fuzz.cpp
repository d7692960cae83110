// libFuzzer target for the content cache's shared index: the fuzz bytes
// become "cache.dir" in a scratch cache folder holding a few data files,
// which the cache then opens (AttachFolder), searches (FindEntry, also of the
// first key the bytes name), adds to (CreateEntry and CloseEntry) and limits
// (SetLimit). Nothing outside the folder may change (a ".kwc" file beside
// it, and the folder above listing nothing new), and the index the cache
// leaves behind must be sound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzRunner.h"
#include "core/files/fiCache.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "platform/Paths.h"
#include "platform/win/Sync.h"
#include "tests/support/TestHost.h"

namespace fs = std::filesystem;

namespace {

struct Engine {
  spInstance* host = nullptr;
  fiCache* cache = nullptr;
  fs::path base, folder;
  std::string enginePath;
};

void Add(spInstance* host, INT32 index, spServiceFactory factory) {
  void* svc = nullptr;
  if (factory(host, &svc) != 0) std::abort();
  host->SetService(index, svc);
}

Engine& TheEngine() {
  static Engine e = [] {
    Engine e;
    e.base = FuzzScratchPath("cacheindex-fuzz-");
    e.folder = e.base / "Cache";
    fs::create_directories(e.base / "locks");
    fs::permissions(e.base / "locks", fs::perms::owner_all);
    platform::SetLockFolder((e.base / "locks").c_str());
    e.host = spInstance::Create();
    e.host->Init(MemoryFactoryTable());
    Add(e.host, spSvcTIME, CreateSpTime);
    Add(e.host, spSvcFILE, CreateFiSys);
    Add(e.host, spSvcCACHE, CreateFiCache);
    e.cache = e.host->GetCache();
    e.enginePath = platform::EnginePath(e.folder.c_str());
    return e;
  }();
  return e;
}

// The first entry's key, when the bytes get that far.
std::string FirstKey(const uint8_t* data, size_t size) {
  if (size <= 16 + 28) return "";
  size_t end = 16 + 28;
  while (end < size && data[end]) ++end;
  return std::string(reinterpret_cast<const char*>(data + 16 + 28), end - (16 + 28));
}

void Run(const uint8_t* data, size_t size) {
  Engine& e = TheEngine();
  std::error_code ec;
  fs::remove_all(e.folder, ec);
  fs::create_directories(e.folder);
  for (const char* name : {"1.kwc", "a.kwc", "ff.kwc", "other.txt"}) std::ofstream(e.folder / name) << name;
  std::ofstream(e.base / "victim.kwc") << "outside";
  std::ofstream(e.folder / "cache.dir", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  fiCache* c = e.cache;
  const fiCacheMethods* ops = c->Ops();
  ops->AttachFolder(c, e.enginePath.c_str());
  CHAR path[256];
  if (ops->FindEntry(c, FirstKey(data, size).c_str(), path)) ops->UnlockEntry(c, path);
  ops->FindEntry(c, "http://host/a.kwn", path);
  if (fiFile* f = ops->CreateEntry(c, "http://host/new.kwn")) {
    f->vtbl->Write(f, data, static_cast<INT32>(size < 64 ? size : 64), nullptr);
    ops->CloseEntry(c, f, size & 1);
  }
  ops->SetLimit(c, size > 4 ? static_cast<INT32>(data[size - 1]) * 8 : 0);
  ops->Clear(c);

  // Nothing outside the folder changed.
  if (!fs::exists(e.base / "victim.kwc")) std::abort();
  for (const auto& entry : fs::directory_iterator(e.base)) {
    std::string name = entry.path().filename().string();
    if (name != "Cache" && name != "locks" && name != "victim.kwc") std::abort();
  }
  if (!fs::exists(e.folder / "other.txt")) std::abort();
  // What the cache left is sound.
  std::ifstream in(e.folder / "cache.dir", std::ios::binary);
  std::string index((std::istreambuf_iterator<char>(in)), {});
  if (CacheIndexFault(reinterpret_cast<const UINT8*>(index.data()), static_cast<int64_t>(index.size())))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  Runner().Run([&] { Run(data, size); });
  return 0;
}
