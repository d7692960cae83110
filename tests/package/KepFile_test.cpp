// Package files: a package written, closed and opened in a fresh host with
// each chunk loaded at once and through the worker; the header of a new
// package; regions reused, moved, freed, split and reverted; the errors of
// opening; regions holding their image and 4 bytes more; the committed state
// surviving a writer killed in the middle of a save; and the mended handling
// of untrusted headers and chunk tables.
#include "core/files/KepFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "KepTestKit.h"
#include "core/files/fiFile.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"
#include "core/sound/midiSvc.h"
#include "platform/Clock.h"
#include "sound/MidiTestKit.h"
#include "support/ChildProcess.h"

namespace {

using namespace pkgtest;

const char* const kPayloads[3] = {"first chunk", "second chunk, a little longer", "third"};

// Writes a package with a document and three chunk pools; answers the
// chunk ids.
std::vector<UINT32> WritePackage(Host& h, const std::string& path) {
  Document* doc = nullptr;
  Pool* dir = h.NewDirectoryPool(&doc);
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), path.c_str(), dir);
  EXPECT_NE(kep, nullptr);
  if (!kep) return {};
  kep->document = doc;
  std::vector<UINT32> ids;
  for (const char* p : kPayloads) {
    Pool* pool = Host::NewChunkPool(kep, p);
    ids.push_back(KepFile::AddChunk(kep, pool));
  }
  KepFile::WriteHeader(kep);
  KepFile::Close(kep);
  return ids;
}

// Opens the package file at path in the host; answers the code raised, the
// package going to *kep (null when none was opened).
INT32 OpenRaising(Host& h, const std::string& path, KepFile** kep) {
  *kep = nullptr;
  return RaisedCode(
      [&] { *kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE); });
}

INT32 LiveBlocks(mmSys* mm) {
  INT32 n = 0;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* b = walk.Next())
    if (b->refCount) ++n;
  return n;
}

std::vector<Pool*> g_loaded;
INT32 Loaded(oftPreloadRec* r) {
  g_loaded.push_back(r->pool);
  return 1;
}

TEST(KepFileTest, ChunksComeBackInAFreshHostAtOnceAndThroughTheWorker) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  std::vector<UINT32> ids;
  {
    Host writer;
    ids = WritePackage(writer, path);
  }
  ASSERT_EQ(ids, (std::vector<UINT32>{2, 3, 4}));  // the directory took id 1
  Host h;
  KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  EXPECT_EQ(kep->directoryChunk, 1u);
  EXPECT_EQ(kep->flags, static_cast<UINT32>(kfReadOnly));
  ASSERT_NE(kep->document.get(), nullptr);
  EXPECT_TRUE(kep->document->IsA(DocumentClass()));
  EXPECT_EQ(kep->directoryPool->file.get(), kep);

  for (size_t i = 0; i < ids.size(); ++i) {
    Pool* pool = KepFile::LoadChunkSync(kep, ids[i]);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Payload(pool), kPayloads[i]);
    EXPECT_EQ(pool->file.get(), kep);
    EXPECT_EQ(pool->chunkId, ids[i]);
    EXPECT_EQ(KepFile::FindChunkPool(kep, ids[i]), pool);
    KepFile::ReleasePool(kep, pool);
  }
  KepFile::Close(kep);

  kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  g_loaded.clear();
  // Queued requests are linked by 32-bit words: they live in low memory.
  Pool* low = h.host()->pool;
  auto* requests = static_cast<oftPreloadRec*>(
      low->vtbl->Alloc(low, static_cast<UINT32>(sizeof(oftPreloadRec) * ids.size()), 0));
  for (size_t i = 0; i < ids.size(); ++i) {
    requests[i] = oftPreloadRec{};
    requests[i].mode = fiRequestQueued;
    requests[i].chunkId = ids[i];
    requests[i].callerCallback = spCallbackRegistry::Register(&Loaded);
    ASSERT_TRUE(KepFile::PreloadChunk(kep, &requests[i]));
  }
  for (int i = 0; i < 20000 && g_loaded.size() < ids.size(); ++i) {
    h.fi()->Ops()->PollRequests(h.fi());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(g_loaded.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(Payload(g_loaded[i]), kPayloads[i]);
    EXPECT_EQ(g_loaded[i]->file.get(), kep);
  }
  low->vtbl->ReleaseBlock(low, requests);
  KepFile::Close(kep);
}

TEST(KepFileTest, NewPackageHeaderAndOpenErrors) {
  TempDir dir;
  const std::string path = dir.Path("empty.kep");
  {
    Host h;
    Document* doc = nullptr;
    KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), path.c_str(), h.NewDirectoryPool(&doc));
    ASSERT_NE(kep, nullptr);
    kep->document = doc;
    KepFile::WriteHeader(kep);
    KepFile::Close(kep);
  }
  const std::vector<UINT8> good = ReadBytes(dir.HostPath("empty.kep"));
  ASSERT_GT(good.size(), 132u);
  EXPECT_EQ(std::string(good.begin(), good.begin() + 4), "2NEK");
  EXPECT_EQ(Word(good, 4), 223u);
  EXPECT_EQ(Word(good, 8), 132u);                  // the directory follows the header
  EXPECT_EQ(Word(good, 16) + 132u, good.size());   // and is all that follows
  EXPECT_EQ(Word(good, 16), Word(good, 132 + 4));  // its stored size is its image's
  EXPECT_EQ(Word(good, 20), 112u);
  EXPECT_EQ(Word(good, 36), 1u);
  EXPECT_EQ(Word(good, 60), 132u);

  struct Case {
    const char* what;
    size_t at;  // a word to change, or the length to cut to (cut)
    UINT32 value;
    bool cut;
    INT32 code;
  };
  const Case cases[] = {
      {"unchanged", 0, 0, false, exErrNone},
      {"version 222", 4, 222, false, exErrIncompatibleVersion},
      {"version 224", 4, 224, false, exErrIncompatibleVersion},
      {"bad magic", 0, kContentMagic, false, exErrFileCorrupt},
      {"short header", 10, 0, true, exErrFileCorrupt},
      {"record length 3", 20, 3, false, exErrFileCorrupt},
      {"directory inside the header", 8, 100, false, exErrFileCorrupt},
      {"directory past the end", 16, 0x7FFFFFF0u, false, exErrFileCorrupt},
      {"directory cut short", 200, 0, true, exErrFileCorrupt},
      {"header size 0", 60, 0, false, exErrFileCorrupt},
      {"chunk table index out of range", 52, 500, false, exErrFileCorrupt},
      {"document index out of range", 56, 0xFFFF, false, exErrFileCorrupt},
  };
  for (const Case& c : cases) {
    std::vector<UINT8> bytes = good;
    if (c.cut)
      bytes.resize(c.at);
    else if (c.at != 0 || c.value != 0)
      SetWord(bytes, c.at, c.value);
    WriteBytes(dir.HostPath("case.kep"), bytes);
    Host h;
    KepFile* kep = nullptr;
    EXPECT_EQ(OpenRaising(h, dir.Path("case.kep"), &kep), c.code) << c.what;
    if (c.code == exErrNone) {
      ASSERT_NE(kep, nullptr);
      KepFile::Close(kep);
    }
    EXPECT_EQ(h.oft()->contexts[1].stream.get(), nullptr) << c.what << ": a failed open keeps no stream";
  }
}

// Offsets, sizes and recorded pool sizes of the chunk table come from the
// file: each is checked against the file (the entry patched inside the
// directory image, whose checksum is made to match again).
TEST(KepFileTest, ChunkTableEntriesAreBoundedByTheFile) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  {
    Host writer;
    WritePackage(writer, path);
  }
  const std::vector<UINT8> good = ReadBytes(dir.HostPath("scene.kep"));
  const size_t image = Word(good, 8);
  // The entry of chunk 2: stored, committed, first region behind the header.
  size_t entry = 0;
  for (size_t i = image; i + 8 <= good.size(); i += 4)
    if (Word(good, i + 4) == 2u && (Word(good, i) & 0x1F) == (ChunkEntry::kStored | 0x08)) entry = i;
  ASSERT_NE(entry, 0u);
  const UINT32 size = Word(good, entry) >> 5;

  struct Case {
    const char* what;
    UINT32 word0, word1;
    INT32 code;
  };
  const Case cases[] = {
      {"as written", Word(good, entry), 2, exErrNone},
      {"region past the end", (0x7FFFFFFu << 5) | 0x0A, 2, exErrFileCorrupt},
      {"recorded pool size below the region", Word(good, entry), 2 | (1u << 12), exErrFileCorrupt},
      {"recorded pool size fits", Word(good, entry), 2 | (((size + 4 + 8) / 16) << 12),
       (size + 12) % 16 ? 12 : 0},
  };
  for (const Case& c : cases) {
    std::vector<UINT8> bytes = good;
    SetWord(bytes, entry, c.word0);
    SetWord(bytes, entry + 4, c.word1);
    FixImageChecksum(bytes, image);
    WriteBytes(dir.HostPath("case.kep"), bytes);
    Host h;
    KepFile* kep = nullptr;
    EXPECT_EQ(OpenRaising(h, dir.Path("case.kep"), &kep), c.code) << c.what;
    if (kep && c.code == exErrNone) KepFile::Close(kep);
  }
}

// The package's bytes with `extra` bytes stored after the image of chunk
// id, as writers of the format store 4 there: its region grows by them (the
// entry inside the directory image, whose checksum is made right again, and
// for the directory the header's size), and the regions after it move.
std::vector<UINT8> WithBytesAfterChunk(const std::string& path, std::vector<UINT8> bytes, UINT32 id,
                                       UINT32 extra) {
  UINT32 at = 0;
  ChunkEntry entry{};
  {
    Host h;
    KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
    EXPECT_NE(kep, nullptr);
    if (!kep) return bytes;
    const ChunkEntry* e = KepFile::FindChunk(kep, id, &at);
    EXPECT_NE(e, nullptr);
    if (e) entry = *e;
    KepFile::Close(kep);
  }
  const size_t directory = Word(bytes, 8), directorySize = Word(bytes, 16);
  size_t found = 0;
  for (size_t i = directory; i + 8 <= directory + directorySize; i += 4)
    if (Word(bytes, i) == entry.word0 && Word(bytes, i + 4) == entry.word1) found = i;
  EXPECT_NE(found, 0u) << "the entry of chunk " << id;
  ChunkEntry grown = entry;
  grown.SetSize(entry.Size() + extra);
  SetWord(bytes, found, grown.word0);
  FixImageChecksum(bytes, directory);
  const UINT8 pattern[4] = {0xAF, 0xDE, 0xAF, 0xDE};
  for (UINT32 i = 0; i < extra; ++i)
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at + entry.Size() + i), pattern[i % 4]);
  if (at == directory) SetWord(bytes, 16, static_cast<UINT32>(directorySize + extra));
  if (at < directory) SetWord(bytes, 8, static_cast<UINT32>(directory + extra));
  return bytes;
}

// Chunk regions that hold their image and the 4 bytes writers of the format
// store after it (the entry records totalSize + 4) load: a chunk through
// the chunk reader, the directory through the package's header. With 8
// bytes after the image the chunk does not load and the package with such
// a directory does not open (12), as before.
TEST(KepFileTest, ARegionOfTotalSizePlusFourLoads) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  std::vector<UINT32> ids;
  {
    Host writer;
    ids = WritePackage(writer, path);
  }
  ASSERT_EQ(ids.size(), 3u);
  const std::vector<UINT8> good = ReadBytes(dir.HostPath("scene.kep"));
  struct Case {
    const char* what;
    UINT32 id, extra;
    bool opens, loads;  // the package opens; chunk `id` loads (the others always do)
  };
  const Case cases[] = {
      // what                              id   extra opens  loads
      {"a chunk, 4 bytes after its image", 3, 4, true, true},
      {"the directory, 4 bytes after", 1, 4, true, true},
      {"a chunk, 8 bytes after its image", 3, 8, true, false},
      {"the directory, 8 bytes after", 1, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<UINT8> bytes = WithBytesAfterChunk(path, good, c.id, c.extra);
    ASSERT_EQ(bytes.size(), good.size() + c.extra);
    WriteBytes(dir.HostPath("case.kep"), bytes);
    Host h;
    KepFile* kep = nullptr;
    ASSERT_EQ(OpenRaising(h, dir.Path("case.kep"), &kep), c.opens ? 0 : 12);
    if (!c.opens) {
      EXPECT_EQ(h.oft()->contexts[1].stream.get(), nullptr);
      continue;
    }
    ASSERT_NE(kep, nullptr);
    const ChunkEntry* e = KepFile::FindChunk(kep, c.id, nullptr);
    ASSERT_NE(e, nullptr);
    if (c.id == kep->directoryChunk) {
      EXPECT_EQ(e->Size(), kep->directoryPool->totalSize + c.extra);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      const INT32 blocks = LiveBlocks(h.mm());
      Pool* pool = KepFile::LoadChunkSync(kep, ids[i]);
      if (ids[i] == c.id && !c.loads) {
        EXPECT_EQ(pool, nullptr);
        EXPECT_EQ(LiveBlocks(h.mm()), blocks);
        continue;
      }
      ASSERT_NE(pool, nullptr) << "chunk " << ids[i];
      EXPECT_EQ(Payload(pool), kPayloads[i]);
      if (ids[i] == c.id) {
        EXPECT_EQ(e->Size(), pool->totalSize + c.extra);
      }
      KepFile::ReleasePool(kep, pool);
    }
    KepFile::Close(kep);
  }
}

// The record's pointer words (URL, header strings) come from the file and
// are never taken: the context's stay null, and closing frees nothing.
TEST(KepFileTest, RecordPointerWordsFromTheFileAreIgnored) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  {
    Host writer;
    WritePackage(writer, path);
  }
  std::vector<UINT8> bytes = ReadBytes(dir.HostPath("scene.kep"));
  for (size_t at : {24u, 28u, 32u, 44u, 48u, 72u, 88u, 92u, 112u}) SetWord(bytes, at, 0x00123450u);
  SetWord(bytes, 64, 777);
  WriteBytes(dir.HostPath("scene.kep"), bytes);
  Host h;
  KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  EXPECT_EQ(kep->url.get(), nullptr);
  for (auto& s : kep->strings) EXPECT_EQ(s.get(), nullptr);
  EXPECT_EQ(kep->objectIdCounter, 777u);
  EXPECT_EQ(kep->owner.get(), h.oft());
  KepFile::Close(kep);
}

// The document's child link, damaged two ways: a word the saved chain does
// not reach is cleared on loading (the package opens without children); a
// chain entry that makes the chunk table (an array, no Object) the
// document's child is refused.
TEST(KepFileTest, DirectoryChildLinksAreClearedOrRefused) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  UINT32 childAt = 0;
  {
    Host writer;
    WritePackage(writer, path);
    Document* doc = nullptr;
    writer.NewDirectoryPool(&doc);
    childAt = static_cast<UINT32>(reinterpret_cast<UINT8*>(&doc->hChild) - reinterpret_cast<UINT8*>(doc));
  }
  const std::vector<UINT8> good = ReadBytes(dir.HostPath("scene.kep"));
  const size_t image = Word(good, 8);
  // The document is the block at its bind position; blocks follow the
  // image's 68-byte header, each a 20-byte header and its padded data.
  size_t block = image + kPoolImageHeader;
  for (UINT32 i = 0; i < Word(good, 56); ++i) block += 20 + ((Word(good, block + 4) + 3) & ~3u);
  ASSERT_EQ(Word(good, block + 20 + childAt), 0u);
  ASSERT_EQ(Word(good, block + 12), 0xFFFFFFFFu);  // no pointer field kept: no chain

  struct Case {
    const char* what;
    UINT32 fixup, child;
    INT32 code;
  };
  const Case cases[] = {
      {"a word off the chain", 0xFFFFFFFFu, 9, exErrNone},
      {"the chunk table as child", childAt, Word(good, 52) << 16, exErrFileCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UINT8> bytes = good;
    SetWord(bytes, block + 12, c.fixup);
    SetWord(bytes, block + 20 + childAt, c.child);
    FixImageChecksum(bytes, image);
    WriteBytes(dir.HostPath("scene.kep"), bytes);
    Host h;
    KepFile* kep = nullptr;
    EXPECT_EQ(OpenRaising(h, path, &kep), c.code);
    if (c.code) {
      EXPECT_EQ(kep, nullptr);
      EXPECT_EQ(h.oft()->contexts[1].stream.get(), nullptr);
    } else {
      ASSERT_NE(kep, nullptr);
      EXPECT_EQ(kep->document->GetChild(), nullptr);
      KepFile::Close(kep);
    }
  }
}

// A stream file whose pool header sizes no pool raises while it loads at
// once: the stream opened for it is given back (it was kept) and the request
// is left as it was.
TEST(KepFileTest, AStreamFileThatRaisesWhileLoadingGivesItsStreamBack) {
  TempDir dir;
  Host h;
  const std::string path = dir.Path("bad.kws");
  fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), path.c_str(), fiModeWrite, 0);
  ASSERT_NE(f, nullptr);
  const KepFileHead head{kStreamMagic, 221, sizeof(KepFileHead), 0, 0};
  f->vtbl->Write(f, &head, sizeof(head), nullptr);
  f->compressed = TRUE;
  UINT32 image[kPoolImageHeader / 4] = {224, 0x7FFFFFF0u};  // version, totalSize
  f->vtbl->Write(f, image, sizeof(image), nullptr);
  f->vtbl->Release(f);

  KepFile* ctx = FileTable::HostContext(h.host());
  const INT32 before = LiveBlocks(h.mm());
  oftPreloadRec r{};
  r.mode = kPreloadAtOnce;
  r.file = ctx;
  EXPECT_EQ(RaisedCode([&] { KepFile::PreloadStreamFile(ctx, &r, path.c_str()); }), exErrFileCorrupt);
  EXPECT_EQ(r.stream.get(), nullptr);
  EXPECT_EQ(r.pool.get(), nullptr);
  EXPECT_EQ(LiveBlocks(h.mm()), before);
}

// When a pool's last use ends (only the file's reference is left) the
// host's MIDI service stops a song that lives in it, and closing the file
// does so for the pools it still holds; the pools themselves stay the
// file's until then.
TEST(KepFileTest, APoolsLastUseStopsItsSong) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  {
    Host writer;
    WritePackage(writer, path);
  }
  platform::SetFakeClock(1000);
  const MidiBytes song = MidiFile(0, 96, {WithEnd({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00})});
  Host h;
  midiSvc* midi = h.host()->GetMidi();
  ASSERT_NE(midi, nullptr);
  KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  for (bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "closing the file" : "releasing the pool");
    Pool* pool = KepFile::LoadChunkSync(kep, 2);
    ASSERT_NE(pool, nullptr);
    UINT8* block = NewSongBlock(pool, song);
    ASSERT_TRUE(midi->Ops()->PlayAndNotify(midi, block, FALSE));
    EXPECT_FALSE(midi->Ops()->IsDone(midi, block));
    if (byClose) {
      KepFile::Close(kep);
    } else {
      KepFile::ReleasePool(kep, pool);
      EXPECT_EQ(pool->refCount, 1u) << "the file keeps the pool";
    }
    EXPECT_TRUE(midi->Ops()->IsDone(midi, block));
    EXPECT_EQ(midi->song, nullptr);
  }
  platform::ClearFakeClock();
}

// A changed pool released on a read-only package is not saved: the release
// raises nothing and the file stays as it was.
TEST(KepFileTest, AChangedPoolReleasedOnAReadOnlyPackageIsNotSaved) {
  TempDir dir;
  const std::string path = dir.Path("scene.kep");
  {
    Host writer;
    WritePackage(writer, path);
  }
  const std::vector<UINT8> written = ReadBytes(dir.HostPath("scene.kep"));
  Host h;
  KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  const INT32 entries = kep->NumEntries();
  Pool* pool = KepFile::LoadChunkSync(kep, 2);
  ASSERT_NE(pool, nullptr);
  pool->flags |= poolfChanged;
  UINT32 size = 1;
  EXPECT_EQ(RaisedCode([&] { size = KepFile::SaveChunk(kep, pool, nullptr); }), exErrNone);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(RaisedCode([&] { KepFile::ReleasePool(kep, pool); }), exErrNone);
  EXPECT_EQ(kep->NumEntries(), entries);
  EXPECT_EQ(KepFile::FindChunk(kep, 2, nullptr)->State(), csCommitted);
  KepFile::Close(kep);
  EXPECT_EQ(ReadBytes(dir.HostPath("scene.kep")), written);
}

class RegionTest : public testing::Test {
 protected:
  RegionTest() : path_(dir_.Path("regions.kep")) {
    Document* doc = nullptr;
    kep_ = h_.oft()->Ops()->CreatePackage(h_.oft(), path_.c_str(), h_.NewDirectoryPool(&doc));
    kep_->document = doc;
    for (const char* p : kPayloads) {
      pools_.push_back(Host::NewChunkPool(kep_, p));
      KepFile::AddChunk(kep_, pools_.back());
    }
    KepFile::WriteHeader(kep_);
  }
  ~RegionTest() override { KepFile::Close(kep_); }

  // {id, state, size, stored} of every entry, and each region's offset.
  struct Row {
    UINT32 id, state;
    bool stored;
    UINT32 offset;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    UINT32 offset = 132;
    for (INT32 i = 0; i < kep_->NumEntries(); ++i) {
      const ChunkEntry* e = kep_->Entry(i);
      rows.push_back({e->Id(), e->State(), e->IsStored(), offset});
      if (e->IsStored()) offset += e->Size();
    }
    return rows;
  }
  UINT32 OffsetOf(UINT32 id) const {
    UINT32 offset = 0;
    KepFile::FindChunk(kep_, id, &offset);
    return offset;
  }
  INT32 FreeRegions() const {
    INT32 n = 0;
    for (const Row& r : Rows()) n += r.stored && r.id == 0;
    return n;
  }

  Host h_;
  TempDir dir_;
  std::string path_;
  KepFile* kep_;
  std::vector<Pool*> pools_;
};

TEST_F(RegionTest, SavingTwiceBeforeACommitReusesTheRegion) {
  const UINT32 first = OffsetOf(2);
  KepFile::SaveChunk(kep_, pools_[0], nullptr);
  const UINT32 second = OffsetOf(2);
  EXPECT_NE(second, first) << "the committed copy is not overwritten";
  KepFile::SaveChunk(kep_, pools_[0], nullptr);
  EXPECT_EQ(OffsetOf(2), second) << "a region written since the commit is taken again";
  // The committed region stays reserved (deleted) until the next commit.
  bool reserved = false;
  for (const Row& r : Rows()) reserved |= r.id == 2 && r.state == csDeleted && r.offset == first;
  EXPECT_TRUE(reserved);
  EXPECT_EQ(FreeRegions(), 0);

  KepFile::WriteHeader(kep_);  // commits: the old region is free now
  EXPECT_GE(FreeRegions(), 1);
  for (const Row& r : Rows()) EXPECT_NE(r.state, static_cast<UINT32>(csDeleted));
}

TEST_F(RegionTest, RevertRestoresDeletedChunksAndFreesNewRegions) {
  const std::vector<Row> committed = Rows();
  KepFile::SaveChunk(kep_, pools_[0], nullptr);
  KepFile::SaveChunk(kep_, pools_[1], nullptr);
  KepFile::DeleteChunk(kep_, 4);
  EXPECT_EQ(KepFile::FindChunk(kep_, 4, nullptr), nullptr);
  KepFile::RevertChunks(kep_);
  for (size_t i = 0; i < 3; ++i) {
    const ChunkEntry* e = KepFile::FindChunk(kep_, committed[i].id, nullptr);
    ASSERT_NE(e, nullptr) << committed[i].id;
    EXPECT_EQ(e->State(), csCommitted);
    EXPECT_EQ(OffsetOf(committed[i].id), committed[i].offset);
  }
  // The two new regions are one free region behind the directory.
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), committed.size() + 1);
  EXPECT_EQ(rows.back().id, 0u);
  EXPECT_TRUE(rows.back().stored);
}

TEST_F(RegionTest, ALargerFreeRegionIsSplitBehindTheChunk) {
  // Chunk 3 (the long payload) goes; saving the directory commits, and its
  // region is free.
  const UINT32 freed = OffsetOf(3);
  const UINT32 freedSize = KepFile::FindChunk(kep_, 3, nullptr)->Size();
  KepFile::DeleteChunk(kep_, 3);
  KepFile::SaveChunk(kep_, kep_->directoryPool, nullptr);
  // Chunk 4 (shorter) is saved into the front of it; the rest stays free
  // right behind.
  KepFile::SaveChunk(kep_, pools_[2], nullptr);
  EXPECT_EQ(OffsetOf(4), freed);
  const UINT32 size = KepFile::FindChunk(kep_, 4, nullptr)->Size();
  ASSERT_LT(size, freedSize);
  bool rest = false;
  for (const Row& r : Rows()) rest |= r.stored && r.id == 0 && r.offset == freed + size;
  EXPECT_TRUE(rest);
}

// Deleting a chunk drops only the file's reference: another holder keeps
// the pool alive (it was forced to one reference and freed under it).
TEST_F(RegionTest, DeletingAChunkKeepsThePoolForItsOtherHolders) {
  Pool* pool = pools_[1];
  pool->vtbl->AddRef(pool);  // another holder: the file's, the creator's, this one
  const UINT32 before = pool->refCount;
  KepFile::DeleteChunk(kep_, 3);
  EXPECT_EQ(pool->refCount, before - 1);
  EXPECT_EQ(pool->file.get(), nullptr);
  EXPECT_EQ(Payload(pool), kPayloads[1]);
  EXPECT_EQ(RaisedCode([&] { KepFile::DeleteChunk(kep_, kep_->directoryChunk); }), exErrInvalidParam);
}

// Closing a file unloads the pools left after its chunks (the directory, a
// pool of the file that is no chunk) whoever still holds them: the voices of
// each are closed first, while the pool still stands, as releasing one pool
// does.
TEST_F(RegionTest, ClosingUnloadsTheRestOfTheFilesPoolsAfterClosingTheirVoices) {
  static std::vector<std::pair<Pool*, KepFile*>> dropped;
  dropped.clear();
  Pool* loose = KepFile::NewPool(kep_);  // the file's, not in its chunk table
  ASSERT_NE(loose, nullptr);
  loose->vtbl->AddRef(loose);  // a holder that is not the file
  Pool* directory = kep_->directoryPool;
  const KepDropSoundsProc saved =
      SetKepDropSounds([](Pool* pool) { dropped.emplace_back(pool, pool->file.get()); });
  KepFile::Close(kep_);
  SetKepDropSounds(saved);
  for (Pool* pool : {loose, directory}) {
    bool seen = false;
    for (const auto& [p, file] : dropped) seen |= p == pool && file == kep_;
    EXPECT_TRUE(seen) << (pool == loose ? "the loose pool" : "the directory pool");
  }
}

// A directory save whose write fails leaves the last commit as it was: the
// directory that the header on disk names stays reserved, so a chunk saved
// afterwards cannot land on it, and the file on disk still opens whole.
TEST_F(RegionTest, AFailedDirectoryWriteKeepsTheCommittedDirectory) {
  const UINT32 dirId = kep_->directoryChunk;
  const UINT32 committed = OffsetOf(dirId);
  fiFile* stream = kep_->stream;
  fiFile* readOnly = h_.fi()->Ops()->OpenFile(h_.fi(), path_.c_str(), fiModeRead, 0);
  ASSERT_NE(readOnly, nullptr);
  kep_->stream = readOnly;
  EXPECT_EQ(RaisedCode([&] { KepFile::SaveChunk(kep_, kep_->directoryPool, nullptr); }), exErrWriteFailed);
  kep_->stream = stream;
  readOnly->vtbl->Release(readOnly);
  bool reserved = false;
  for (const Row& r : Rows()) {
    EXPECT_FALSE(r.stored && r.id == 0 && r.offset == committed)
        << "the committed directory's region is free";
    reserved |= r.id == dirId && r.state == csDeleted && r.offset == committed;
  }
  EXPECT_TRUE(reserved);

  KepFile::SaveChunk(kep_, pools_[0], nullptr);
  Host other;
  KepFile* kep = nullptr;
  ASSERT_EQ(OpenRaising(other, path_, &kep), exErrNone);
  for (UINT32 i = 0; i < 3; ++i) EXPECT_EQ(Payload(KepFile::LoadChunkSync(kep, i + 2)), kPayloads[i]);
  KepFile::Close(kep);
}

// A copy onto the package's own file, however the name is spelt, answers
// true and leaves the file open and whole (it was deleted before the copy);
// a copy to another name copies and moves the context there.
TEST_F(RegionTest, CopyFileToItselfKeepsThePackage) {
  const std::vector<UINT8> written = ReadBytes(dir_.HostPath("regions.kep"));
  ASSERT_GT(written.size(), 132u);
  const std::string spellings[] = {path_, dir_.Path("REGIONS.Kep"), dir_.Path("sub") + "\\..\\regions.kep"};
  for (const std::string& name : spellings) {
    BOOL copied = FALSE;
    EXPECT_EQ(RaisedCode([&] { copied = KepFile::CopyFileTo(kep_, name.c_str()); }), exErrNone) << name;
    EXPECT_TRUE(copied) << name;
    ASSERT_NE(kep_->stream.get(), nullptr) << name;
    EXPECT_EQ(ReadBytes(dir_.HostPath("regions.kep")), written) << name;
  }
  EXPECT_TRUE(KepFile::CopyFileTo(kep_, dir_.Path("copy.kep").c_str()));
  EXPECT_EQ(ReadBytes(dir_.HostPath("copy.kep")), written);
  EXPECT_EQ(h_.oft()->Ops()->FindOpenFile(h_.oft(), dir_.Path("copy.kep").c_str()), kep_);
}

TEST(KepFileTest, OpenNamesAreUniqueAndThreeFilesAtMost) {
  TempDir dir;
  Host h;
  std::vector<KepFile*> open;
  for (const char* name : {"a.kep", "b.kep", "c.kep"}) {
    Document* doc = nullptr;
    KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), dir.Path(name).c_str(), h.NewDirectoryPool(&doc));
    ASSERT_NE(kep, nullptr);
    open.push_back(kep);
  }
  Document* doc = nullptr;
  Pool* spare = h.NewDirectoryPool(&doc);
  EXPECT_EQ(RaisedCode([&] { h.oft()->Ops()->CreatePackage(h.oft(), dir.Path("A.KEP").c_str(), spare); }),
            exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { h.oft()->Ops()->CreatePackage(h.oft(), dir.Path("d.kep").c_str(), spare); }),
            exErrOutOfMemory);
  EXPECT_EQ(h.oft()->Ops()->FindOpenFile(h.oft(), dir.Path("B.kep").c_str()), open[1]);
  for (KepFile* kep : open) KepFile::Close(kep);
  spare->vtbl->Release(spare);
}

TEST(KepFileTest, RotateBackupNames) {
  struct Case {
    const char* name;
    const char* backup;
  };
  for (const Case& c : {Case{"scene.kep", "sceneOld.kep"}, Case{"scene.dat", "scene.datOld"}}) {
    TempDir dir;
    Host h;
    Document* doc = nullptr;
    KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), dir.Path(c.name).c_str(), h.NewDirectoryPool(&doc));
    KepFile::WriteHeader(kep);
    const auto written = ReadBytes(dir.HostPath(c.name));
    KepFile::RotateBackup(kep);
    KepFile::Close(kep);
    EXPECT_EQ(ReadBytes(dir.HostPath(c.backup)), written) << c.name;
    EXPECT_EQ(ReadBytes(dir.HostPath(c.name)), std::vector<UINT8>(132, 0)) << c.name;
  }
}

// The child of the test below: rewrites every chunk with the same new
// payload and writes the header, over and over, until it is killed.
TEST(KepFileTest, DISABLED_SaveLoopChild) {
  const char* path = std::getenv("KEP_SAVE_PATH");
  const char* ready = std::getenv("KEP_READY_PATH");
  ASSERT_NE(path, nullptr);
  Host h;
  KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path, nullptr, 0, FALSE);
  ASSERT_NE(kep, nullptr);
  std::vector<Pool*> pools;
  for (UINT32 id : {2u, 3u, 4u}) pools.push_back(KepFile::LoadChunkSync(kep, id));
  for (int round = 1;; ++round) {
    for (Pool* pool : pools) {
      std::string text = "round " + std::to_string(round) + std::string(static_cast<size_t>(round % 97), '.');
      auto* block =
          static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(text.size() + 1), kPayloadTag));
      std::memcpy(block, text.c_str(), text.size() + 1);
      pool->vtbl->ReleaseBlock(pool, pool->root4);
      pool->root4 = block;
    }
    KepFile::WriteHeader(kep);
    if (round == 3) WriteBytes(ready, {1});
  }
}

TEST(KepFileTest, AWriterKilledInTheMiddleLeavesTheLastCommittedState) {
  TempDir dir;
  const std::string path = dir.Path("crash.kep");
  {
    Host writer;
    WritePackage(writer, path);
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string ready = dir.HostPath("ready").string();
    std::filesystem::remove(ready);
    ChildProcess child("KepFileTest.DISABLED_SaveLoopChild",
                       {{"KEP_SAVE_PATH", path}, {"KEP_READY_PATH", ready}});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitForFile(ready, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * (attempt + 1)));
    child.Kill();

    Host h;
    KepFile* kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE);
    ASSERT_NE(kep, nullptr);
    std::vector<std::string> seen;
    for (UINT32 id : {2u, 3u, 4u}) {
      Pool* pool = KepFile::LoadChunkSync(kep, id);
      ASSERT_NE(pool, nullptr) << "chunk " << id;
      seen.push_back(Payload(pool));
    }
    EXPECT_EQ(seen[0].rfind("round ", 0), 0u);
    EXPECT_EQ(seen[1], seen[0]) << "all chunks come from one commit";
    EXPECT_EQ(seen[2], seen[0]);
    KepFile::Close(kep);
  }
}

}  // namespace
