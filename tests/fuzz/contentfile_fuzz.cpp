// libFuzzer target for content, web and stream files: the fuzz bytes are
// stored as a file and loaded at once through KepFile::PreloadStreamFile
// (which skips an accepted 'KENC', 'KWC2' or 'KWS2' header and a content
// file's dependency block, then inflates the pool) and through
// KepFile::LoadPoolFile (a whole compressed pool file); the tagged records of
// FileTable::FindTaggedRecord are looked up over the whole bytes and over the
// dependency block that the header names. Loads may fail or raise; nothing
// may read or write outside its buffers, a pool loaded keeps the rule of a
// loaded pool (LoadedPoolCheck.h), a record found must lie inside the bytes
// it was looked up in, and each input leaves the heap with exactly the live
// blocks it had before.
//
// Engine code runs on a low stack: one platform::LowThread, started with the
// first input, makes the host (every built-in service and the authoring
// classes) and runs every input while the fuzzer's thread waits. The loads
// go through the host's context 0, which owns no stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files/FileTable.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/LoadedPoolCheck.h"
#include "tests/support/TestHost.h"

namespace {

typedef std::vector<UINT8> Bytes;

// A loaded pool that the file may have taken: out of the file and destroyed.
void Drop(Pool* pool) {
  if (!pool) return;
  pool->file = nullptr;
  pool->refCount = 1;
  pool->vtbl->Release(pool);
}

// Looks the dependency tag and a tag of the bytes themselves up in a copy
// of exactly the n bytes at `at` (so that a read past them is caught).
void FindRecords(FileTable* oft, const Bytes& bytes, size_t at, size_t n) {
  Bytes copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
             bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  UINT32 own = 0;
  if (n >= 4) std::memcpy(&own, copy.data(), 4);
  for (UINT32 tag : {kDependencyTag, own}) {
    auto* found =
        static_cast<UINT8*>(oft->Ops()->FindTaggedRecord(oft, copy.data(), static_cast<UINT32>(n), tag));
    if (!found) continue;
    FuzzCheck(found >= copy.data() + 8 && found <= copy.data() + n, "a record found lies inside the bytes");
    UINT32 length = 0, recordTag = 0;
    std::memcpy(&recordTag, found - 8, 4);
    std::memcpy(&length, found - 4, 4);
    FuzzCheck(recordTag == tag && length <= static_cast<size_t>(copy.data() + n - found),
              "a record found has the tag and fits the bytes");
  }
}

void RunOne(const Bytes& bytes) {
  FuzzEngine& e = TheFuzzEngine("contentfile-fuzz-", ".kwc");
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  mmSys* mm = e.host->GetMmSys();
  FileTable* oft = e.host->GetFiletbl();
  KepFile* ctx = FileTable::HostContext(e.host);
  const INT32 before = LiveBlocks(mm);

  oftPreloadRec request{};
  request.mode = kPreloadAtOnce;
  request.file = ctx;
  BOOL started = FALSE;
  RaisedCode([&] { started = KepFile::PreloadStreamFile(ctx, &request, e.enginePath.c_str()); });
  if (started && request.pool) AbortOnLoadedPoolFault(request.pool, "stream file pool");
  if (started) Drop(request.pool);
  FuzzCheck(request.stream.get() == nullptr || !started, "a finished load keeps no stream");

  Pool* pool = nullptr;
  RaisedCode([&] { pool = KepFile::LoadPoolFile(ctx, e.enginePath.c_str()); });
  if (pool) {
    FuzzCheck(pool->file.get() == nullptr, "a pool file's pool belongs to no file");
    AbortOnLoadedPoolFault(pool, "pool file pool");
    pool->vtbl->Release(pool);
  }
  FuzzCheck(LiveBlocks(mm) == before, "the heap has the live blocks it had before");

  FindRecords(oft, bytes, 0, bytes.size());
  // The dependency block that a content header names: its records follow
  // the total length word at the header length.
  if (bytes.size() >= kKepHeaderSize) {
    UINT32 headerLength = 0, total = 0;
    std::memcpy(&headerLength, bytes.data() + 8, 4);
    if (headerLength <= bytes.size() - 4) {
      std::memcpy(&total, bytes.data() + headerLength, 4);
      const size_t left = bytes.size() - headerLength - 4;
      FindRecords(oft, bytes, headerLength + 4, total < left ? total : left);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const Bytes bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
