// libFuzzer target for package files: the fuzz bytes are stored as a file and
// opened read-only through the file table service; every chunk of the table
// is loaded at once, then the file is closed. The same bytes, with a content
// file's gates made right, are opened as a player's main content file, from
// the file and from memory (its header strings, the credits among them,
// kept as texts that end inside it). Three rounds per input: the
// bytes as they are; with the header's gates made right (magic, version,
// record length, header size) and the directory image's total size and
// checksum made to match its region, so that the chunk table is reached;
// and with every chunk region's image made to match as well, so that the
// chunk loads are reached. A region is made to match either exactly or as
// writers of the format store images, its last 4 bytes after the image (a
// bit of the header's reserved byte 24 chooses, per region). Opening and
// loading may raise; nothing may read or write outside its buffers, the
// directory pool and every chunk pool loaded keep the rule of a loaded pool
// (LoadedPoolCheck.h), and each round leaves the heap with exactly the live
// blocks it had before and no stream open.
//
// Engine code runs on a low stack: one platform::LowThread, started with the
// first input, makes the host (every built-in service and the authoring
// classes) and runs every input while the fuzzer's thread waits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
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
typedef std::vector<std::pair<UINT32, UINT32>> Regions;  // file offset, size

UINT32 WordAt(const Bytes& b, size_t at) {
  UINT32 w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
void SetWordAt(Bytes& b, size_t at, UINT32 w) { std::memcpy(b.data() + at, &w, 4); }

// Makes the pool image in the region [at, at + n) whole: its total size n,
// or n - 4 when `trail` leaves the region's last 4 bytes after the image,
// and its checksum the sum of its words.
void FixImage(Bytes& b, uint64_t at, UINT32 n, bool trail) {
  if (trail && n >= kPoolImageHeader + kPoolImageTrail) n -= kPoolImageTrail;
  if (n < kPoolImageHeader || n % 4 != 0 || at + n > b.size()) return;
  SetWordAt(b, at + 4, n);
  SetWordAt(b, at + 8, 0);
  UINT32 sum = 0;
  for (UINT32 i = 0; i < n; i += 4) sum += WordAt(b, at + i);
  SetWordAt(b, at + 8, sum);
}

// Opens the stored bytes, loads every chunk of the table and closes; fills
// the stored regions of the chunks when the file opened.
void Round(const Bytes& bytes, Regions* regions) {
  FuzzEngine& e = TheFuzzEngine("kepfile-fuzz-", ".kep");
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  mmSys* mm = e.host->GetMmSys();
  FileTable* oft = e.host->GetFiletbl();
  const INT32 before = LiveBlocks(mm);
  KepFile* kep = nullptr;
  const INT32 code =
      RaisedCode([&] { kep = oft->Ops()->ReadPackageHeader(oft, e.enginePath.c_str(), nullptr, 0, TRUE); });
  FuzzCheck((code == exErrNone) == (kep != nullptr),
            "an open answers a context exactly when it raises nothing");
  if (kep) {
    FuzzCheck(kep->stream.get() && kep->chunkTable.get() && kep->directoryPool->file.get() == kep,
              "an open context has its stream, chunk table and directory pool");
    AbortOnLoadedPoolFault(kep->directoryPool, "directory pool");
    std::vector<UINT32> ids;
    UINT32 running = kep->headerSize;
    for (INT32 i = 0; i < kep->NumEntries(); ++i) {
      const ChunkEntry* entry = kep->Entry(i);
      if (entry->IsLive()) ids.push_back(entry->Id());
      if (!entry->IsStored()) continue;
      if (regions && entry->Id() != 0) regions->push_back({running, entry->Size()});
      if (!(kep->flags & kfWebFiles)) running += entry->Size();
    }
    for (UINT32 id : ids) {
      Pool* pool = nullptr;
      RaisedCode([&] { pool = KepFile::LoadChunkSync(kep, id); });
      if (pool && pool != kep->directoryPool.get()) {
        FuzzCheck(pool->file.get() == kep, "a loaded chunk belongs to its file");
        AbortOnLoadedPoolFault(pool, "chunk pool");
        KepFile::ReleasePool(kep, pool);
      }
    }
    FuzzCheck(KepFile::Close(kep) == 0, "closing answers 0");
  }
  FuzzCheck(oft->contexts[1].stream.get() == nullptr, "no stream stays open");
  FuzzCheck(LiveBlocks(mm) == before, "the heap has the live blocks it had before");
}

// Opens the bytes as a player's main content file, from the stored file and
// from memory, and closes it again.
void ContentRound(const Bytes& bytes) {
  FuzzEngine& e = TheFuzzEngine("kepfile-fuzz-", ".kep");
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  mmSys* mm = e.host->GetMmSys();
  FileTable* oft = e.host->GetFiletbl();
  for (bool memory : {false, true}) {
    const INT32 before = LiveBlocks(mm);
    KepFile* kep = nullptr;
    const INT32 code = RaisedCode([&] {
      kep = memory ? FileTable::ReadContentFile(oft, nullptr, bytes.data(), static_cast<UINT32>(bytes.size()))
                   : FileTable::ReadContentFile(oft, e.enginePath.c_str(), nullptr, 0);
    });
    FuzzCheck((code == exErrNone) == (kep != nullptr),
              "a content open answers a context exactly when it raises nothing");
    if (kep) {
      FuzzCheck(kep->stream.get() && kep->chunkTable.get() && kep->document.get() &&
                    kep->directoryPool->file.get() == kep,
                "an open content file has its stream, chunk table, document and pool");
      AbortOnLoadedPoolFault(kep->directoryPool, "content pool");
      // The header's strings (the credits 5 to 7 among them) are null or
      // texts that end inside the header's string bytes.
      for (const ptr32<CHAR>& text : kep->strings)
        FuzzCheck(!text || std::strlen(text.get()) < bytes.size(), "a header string ends inside the header");
      FuzzCheck(KepFile::Close(kep) == 0, "closing answers 0");
    }
    FuzzCheck(oft->contexts[1].stream.get() == nullptr, "no stream stays open");
    FuzzCheck(LiveBlocks(mm) == before, "the heap has the live blocks it had before");
  }
}

void RunOne(const Bytes& bytes) {
  Round(bytes, nullptr);
  if (bytes.size() >= kKepHeaderSize) {
    // The content file's gates made right, so that its strings, dependency
    // block and pool are reached.
    Bytes content = bytes;
    SetWordAt(content, 0, kContentMagic);
    SetWordAt(content, 4, kContentDependencyVersion - (content[24] & 1));
    SetWordAt(content, 20, kKepRecordLength);
    SetWordAt(content, 60, kKepHeaderSize);
    ContentRound(content);
  }
  if (bytes.size() < kKepHeaderSize) return;
  Bytes fixed = bytes;
  SetWordAt(fixed, 0, kKepMagic);
  SetWordAt(fixed, 4, kKepVersion);
  SetWordAt(fixed, 20, kKepRecordLength);
  SetWordAt(fixed, 60, kKepHeaderSize);
  const UINT8 trails = fixed[24];  // bit 0 the directory, bit 1 + i % 7 region i
  FixImage(fixed, WordAt(fixed, 8), WordAt(fixed, 16), trails & 1);
  Regions regions;
  Round(fixed, &regions);
  if (regions.empty()) return;
  // The directory is one of the regions; making it whole again keeps the
  // table that named the others.
  for (size_t i = 0; i < regions.size(); ++i)
    FixImage(fixed, regions[i].first, regions[i].second, (trails >> (1 + i % 7)) & 1);
  FixImage(fixed, WordAt(fixed, 8), WordAt(fixed, 16), trails & 1);
  Round(fixed, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const Bytes bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
