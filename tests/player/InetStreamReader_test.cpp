// The progressive stream reader through the core: a URL opened by the
// player becomes a stream the test host feeds in pieces of every size; the
// package's pool, the raw captures and what recording objects receive must
// not depend on the pieces. Then the reader's edge cases: heads typed by
// hand, empty and last feeds, aborts, seeks and progress, the references
// the host holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "builder/blWebFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/InetStream.h"
#include "core/net/InetStreamState.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/world/World.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "generic/Words.h"
#include "platform/Clock.h"
#include "platform/spScrambler.h"
#include "player/CoreInstance.h"
#include "player/PlayerRequestUrl.h"
#include "player/PlayerStreams.h"
#include "player/PlayerWindow.h"
#include "script/scDebugLink.h"
#include "support/AddTestClasses.h"
#include "support/RecordingCache.h"
#include "support/SampleWorld.h"
#include "support/StreamRecorder.h"
#include "support/TestShellSite.h"

namespace {

class InetStreamReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    view_ = std::make_unique<playertest::ViewOverPackage>(player(), playertest::WriteEmptyPackage(dir_),
                                                          "http://example.test/content/main.kwc");
    AddTestClasses(player(), {RecorderClass()});
    Deliveries().clear();
    playertest::ViewProgressLog().clear();
    SeekNotices() = 0;
  }
  void TearDown() override {
    view_.reset();
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
  }
  PlayerInstance* player() { return core_->player; }
  Document* document() { return view_->file->document; }

  // A pool of the player's engine with a payload text and two recorders.
  Pool* NewContentPool(const char* payload) {
    CoreBindInstance(player());
    return NewRecorderContentPool(player()->GetMmSys(), payload);
  }
  // A file written by the framing writer: ".kwc" (version 223 or 224),
  // ".kws" (seekable or linear, 4.5 s) or ".kwn".
  std::vector<UINT8> WriteFile(const char* name, UINT32 version, BOOL seekable = FALSE,
                               const char* components = nullptr, bool cacheable = false) {
    Pool* pool = NewContentPool("payload of the package");
    if (cacheable) pool->flags |= poolfKept;
    if (blIsComponentFileName(name)) {
      auto* raw = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 300, FourCC("comp")));
      for (INT32 i = 0; i < 300; ++i) raw[i] = static_cast<UINT8>(i * 7);
      pool->root3 = reinterpret_cast<scSymbol*>(raw);
      pool->flags |= kPoolRawData;
    }
    const std::string path = dir_.Path(name);
    fiSys* fi = player()->GetFiSys();
    // Written as the authoring tool writes it: the player's own file streams
    // write plain bytes, never a compressed section.
    fiFile* out = fiSys::OpenFile(fi, path.c_str(), fiModeWrite, 0);
    if (std::string(name).find(".kws") != std::string::npos) {
      blStreamFileArgs args{};
      args.version = version;
      args.seekable = seekable;
      args.durationMs = streamMs_;
      args.components = components;
      args.writeBlock = WriteRecords;
      blWriteStreamFile(out, pool, &args);
    } else {
      blWebFileArgs args{version, FALSE, blIsComponentFileName(name), components};
      blWriteWebFile(out, pool, &args);
    }
    out->vtbl->Release(out);
    pool->vtbl->Release(pool);
    return pkgtest::ReadBytes(dir_.HostPath(name));
  }

  // Loads and unloads the sample world (compiled script classes among its
  // chunks) three times, fed in pieces of 7 bytes, 10 KiB and whole.
  void LoadSampleWorldThrice() {
    std::ifstream in(SampleWorldFile(), std::ios::binary);
    const std::vector<UINT8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20u) << SampleWorldFile();
    for (size_t piece : {size_t{7}, size_t{10240}, size_t{0}}) {
      SCOPED_TRACE(piece);
      const UINT32 word = Open("world.kwc");
      ASSERT_NE(word, 0u);
      ASSERT_NE(package_, nullptr);
      package_->vtbl->AddRef(package_);
      Feed(word, bytes, piece);
      Pool* pool = package_->pool;
      ASSERT_NE(pool, nullptr);
      ModelArray* models = pool->root2;
      ASSERT_NE(models, nullptr);
      EXPECT_NE(models->Ops()->FindObject(models, WorldClass(), "World"), nullptr);
      spHandle* cube = models->Ops()->FindObject(models, ObjectClass(), "Cube");
      ASSERT_NE(cube, nullptr);
      EXPECT_STREQ(cube->GetClass()->className, "Clicker");
      package_->Ops()->UnloadChunk(package_);
      package_->vtbl->Release(package_);
    }
  }

  // Opens the URL as the player does; the stream word the host was given.
  UINT32 Open(const char* url) {
    CoreBindInstance(player());
    // Each opening names a package of its own: "name3.kwc" for "name.kwc".
    std::string unique(url);
    unique.insert(unique.rfind('.'), std::to_string(++opened_));
    url = site_->Text(unique.c_str());
    site_->requested.clear();
    package_ = player()->Ops()->OpenUrl(player(), site_->Text(url), nullptr, 0, 0);
    return site_->requested.empty() ? 0 : site_->requested.back();
  }
  InetStream* Stream(UINT32 word) { return PlayerFindStream(player(), word); }

  // One host block of bytes; the StreamData result.
  INT32 Block(UINT32 word, const std::vector<UINT8>& bytes, bool first, bool last, UINT32 total = 0) {
    TestShellStream* reader = TestShellStream::Create(bytes);
    StreamDataBlock b{};
    b.size = 48;
    b.stream = word;
    b.reader = reader;
    b.length = static_cast<UINT32>(bytes.size());
    b.first = first ? 1 : 0;
    b.last = last ? 1 : 0;
    b.totalLength = total;
    if (first) b.bufferTime = bufferTime_;
    const INT32 r = core_->vtbl->StreamData(core_, &b);
    finished_ = b.finished;
    reader->vtbl->Release(reader);
    return r;
  }
  // The host's report that the download failed (its last block); the
  // StreamData result.
  INT32 Failed(UINT32 word) {
    TestShellStream* reader = TestShellStream::Create({});
    StreamDataBlock b{};
    b.size = 48;
    b.stream = word;
    b.reader = reader;
    b.failed = 1;
    b.last = 1;
    const INT32 r = core_->vtbl->StreamData(core_, &b);
    reader->vtbl->Release(reader);
    return r;
  }
  // The whole file in pieces of `piece` bytes (0: at once), then an empty
  // last block.
  void Feed(UINT32 word, const std::vector<UINT8>& bytes, size_t piece, UINT32 total = 0) {
    if (piece == 0) piece = bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t n = std::min(piece, bytes.size() - at);
      Block(word,
            std::vector<UINT8>(bytes.begin() + static_cast<long>(at),
                               bytes.begin() + static_cast<long>(at + n)),
            at == 0, false, total);
    }
    Block(word, {}, bytes.empty(), true, total);
  }
  std::string PoolPayload() {
    Pool* pool = package_ ? package_->pool.get() : nullptr;
    return pool ? pkgtest::Payload(pool) : std::string("<no pool>");
  }
  std::vector<UINT8> RawBytes(size_t n) {
    Pool* pool = package_ ? package_->pool.get() : nullptr;
    if (!pool || !(pool->flags & kPoolRawData) || !pool->root3) return {};
    const auto* raw = reinterpret_cast<const UINT8*>(pool->root3.get());
    return std::vector<UINT8>(raw, raw + n);
  }

  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  pkgtest::TempDir dir_;
  std::unique_ptr<playertest::ViewOverPackage> view_;
  Package* package_ = nullptr;
  INT32 finished_ = 0;
  INT32 opened_ = 0;
  UINT32 streamMs_ = 4500;  // the length of the stream files WriteFile writes
  INT32 bufferTime_ = 0;    // the pre-buffer the host gives with a first block
};

const size_t kPieces[] = {1, 7, 19, 20, 21, 68, 10220, 10240, 10241, 0};

TEST_F(InetStreamReaderTest, WebAndComponentPackagesLoadAlikeInPiecesOfAnySize) {
  struct Case {
    const char* name;
    UINT32 version;
  };
  const Case cases[] = {{"scene.kwc", 223}, {"scene.kwc", 224}, {"part.kwn", 224}};
  for (const Case& c : cases) {
    const std::vector<UINT8> bytes = WriteFile(c.name, c.version);
    for (size_t piece : kPieces) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version) + " piece " + std::to_string(piece));
      const UINT32 word = Open(c.name);
      ASSERT_NE(word, 0u);
      ASSERT_NE(package_, nullptr);
      // A component package leaves its document once loaded: held here.
      package_->vtbl->AddRef(package_);
      Feed(word, bytes, piece);
      if (blIsComponentFileName(c.name)) {
        const std::vector<UINT8> raw = RawBytes(300);
        ASSERT_EQ(raw.size(), 300u);
        for (INT32 i = 0; i < 300; ++i)
          ASSERT_EQ(raw[static_cast<size_t>(i)], static_cast<UINT8>(i * 7)) << i;
      } else {
        EXPECT_EQ(PoolPayload(), "payload of the package");
      }
      EXPECT_EQ(Stream(word), nullptr) << "the host's reference ended with the stream";
      package_->Ops()->UnloadChunk(package_);
      package_->vtbl->Release(package_);
    }
  }
}

TEST_F(InetStreamReaderTest, RawFilesAreCapturedWholeWithATerminatingZero) {
  std::vector<UINT8> jpeg(25000);
  for (size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<UINT8>(i * 31 + 1);
  for (UINT32 total : {0u, 25000u}) {
    for (size_t piece : kPieces) {
      SCOPED_TRACE("total " + std::to_string(total) + " piece " + std::to_string(piece));
      const UINT32 word = Open("picture.jpg");
      Feed(word, jpeg, piece, total);
      std::vector<UINT8> got = RawBytes(jpeg.size() + 1);
      ASSERT_EQ(got.size(), jpeg.size() + 1);
      EXPECT_EQ(got.back(), 0);
      got.pop_back();
      EXPECT_EQ(got, jpeg);
      package_->Ops()->UnloadChunk(package_);
    }
  }
}

TEST_F(InetStreamReaderTest, SeekableAndLinearStreamsDeliverAlikeInPiecesOfAnySize) {
  for (BOOL seekable : {TRUE, FALSE}) {
    const std::vector<UINT8> bytes = WriteFile("movie.kws", 224, seekable);
    std::map<UINT32, std::vector<Delivery>> first;
    for (size_t piece : kPieces) {
      SCOPED_TRACE(std::string(seekable ? "seekable" : "linear") + " piece " + std::to_string(piece));
      Deliveries().clear();
      const UINT32 word = Open("movie.kws");
      Feed(word, bytes, piece);
      EXPECT_EQ(PoolPayload(), "payload of the package");
      ASSERT_EQ(Deliveries()[kObjA].size(), 3u);
      EXPECT_EQ(Deliveries()[kObjA][2].bytes, "ccccc");
      EXPECT_EQ(Deliveries()[kObjA][2].sliceTime, 4000);
      if (first.empty())
        first = Deliveries();
      else
        EXPECT_EQ(Deliveries(), first);
      package_->Ops()->UnloadChunk(package_);
    }
    // B's empty records are skipped: three records of 70 bytes.
    ASSERT_EQ(first[kObjB].size(), 3u);
    EXPECT_EQ(first[kObjB][1].bytes, std::string(70, '1'));
    EXPECT_EQ(first[kObjB][1].firsts, 1);
    EXPECT_EQ(first[kObjB][1].lasts, 1);
  }
}

// A stream's pool carries a reference of its own beside the package's: the
// package's last unload gives back both, and the pool goes. When a holder
// outside the package keeps the pool, the package gives back only its own
// reference, however often it unloads: the holder still reads the pool, and
// the pool goes when that holder lets go.
TEST_F(InetStreamReaderTest, AStreamPoolAnotherHolderKeptGoesWithThatHolder) {
  mmSys* mm = player()->GetMmSys();
  const std::vector<UINT8> bytes = WriteFile("movie.kws", 224, TRUE);
  for (bool holder : {false, true}) {
    SCOPED_TRACE(holder ? "another holder" : "the package alone");
    Feed(Open("movie.kws"), bytes, 0);
    Pool* pool = package_->pool;
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(pool->flags & poolfStreamMark);
    ASSERT_EQ(pool->refCount, 2u) << "the stream's own and the package's";
    const INT32 id = pool->poolId;
    auto live = [&] { return mm->poolTable.get()[id].get() == pool; };
    if (holder) {
      pool->vtbl->AddRef(pool);
      package_->Ops()->UnloadChunk(package_);
      EXPECT_EQ(package_->pool.get(), nullptr) << "the package gave back its last own reference";
      package_->Ops()->UnloadChunk(package_);
      ASSERT_TRUE(live());
      EXPECT_EQ(pool->refCount, 2u) << "the holder's and the stream's own";
      EXPECT_EQ(pkgtest::Payload(pool), "payload of the package") << "the holder still reads it";
      pool->vtbl->Release(pool);
    } else {
      package_->Ops()->UnloadChunk(package_);
    }
    EXPECT_FALSE(live());
    EXPECT_EQ(package_->pool.get(), nullptr) << "no package points at a freed pool";
    package_->Ops()->UnloadChunk(package_);  // nothing is left to give back
  }
}

// MPEG audio goes unchanged to one new sound, whose voice it opens (the
// player's window gives the sound service its device). The stream time is
// the bytes over the sound's bytes per second: progress while that is
// within the pre-buffer, then the request completes and the clock starts.
TEST_F(InetStreamReaderTest, Mp3BytesGoUnchangedToOneSoundThatPacesTheProgress) {
  playertest::HostWindow window(64, 48);
  PlayerSetWindowService(player(), CoreModuleHandle(), 0, window.handle());
  wave* w = player()->GetWave();
  ASSERT_NE(w, nullptr);
  w->Ops()->Control(w, 0, 0);
  ASSERT_GT(w->voiceCount, 0) << "the window's sound device";
  const std::vector<UINT8> mp3 = pkgtest::ReadBytes(
      (std::filesystem::path(__FILE__).parent_path() / "../data/sound/mpeg1_l3_44k_stereo.mp3").string());
  ASSERT_GT(mp3.size(), 4000u);
  bufferTime_ = 200;  // 3200 bytes at 128 kbit/s
  for (size_t piece : {size_t(7), size_t(1000), size_t(0)}) {
    SCOPED_TRACE(piece);
    playertest::ViewProgressLog().clear();
    const UINT32 word = Open("music.mp3");
    InetStream* s = Stream(word);
    ASSERT_NE(s, nullptr);
    s->vtbl->AddRef(s);
    s->preloadReq->preloadFlags |= prufShowProgress;
    Feed(word, mp3, piece);
    EXPECT_EQ(s->totalRead, static_cast<INT32>(mp3.size()));
    ASSERT_TRUE(s->curObj && s->curObj->IsA(SoundClass()));
    auto* sound = static_cast<Sound*>(s->curObj.get());
    const auto* data = static_cast<const WaveData*>(sound->hSound.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->codec, wcMPEG);
    EXPECT_EQ(data->bytesPerSecond, 16000);
    EXPECT_EQ(s->sliceTime, static_cast<INT32>(mp3.size()) * 1000 / 16000);
    EXPECT_TRUE(s->preloadReq->flags & frqDone) << "past the pre-buffer";
    EXPECT_TRUE(s->preloadReq->flags & frqSucceeded);
    // Progress rose with the bytes while they were within the pre-buffer.
    const auto& shown = playertest::ViewProgressLog();
    INT32 highest = 0;
    for (const auto& [on, percent] : shown)
      if (on) highest = std::max(highest, percent);
    if (piece != 0) {
      EXPECT_GT(highest, 0);
    }
    EXPECT_LE(highest, 100);
    EXPECT_FALSE(shown.back().first) << "hidden once past the pre-buffer";
    // The voice still holds the stream; unloading the package closes the
    // voice of its sound, which gives the stream back while its request and
    // pool still stand.
    s->vtbl->Release(s);
    package_->Ops()->UnloadChunk(package_);
    for (INT32 i = 0; i < w->voiceCount; ++i) EXPECT_EQ(w->voices[i].stream.get(), nullptr) << "voice " << i;
  }
}

}  // namespace

namespace {

// Heads as the reader takes them: a known magic and a version of 221 to 224
// is a head; anything else is the first bytes of a bare body segment.
TEST_F(InetStreamReaderTest, HeadsOrBareBodies) {
  const std::vector<UINT8> file = WriteFile("scene.kwc", 223);
  const std::vector<UINT8> body(file.begin() + 20, file.end());
  std::vector<UINT8> v225 = file;
  v225[4] = 225;
  std::vector<UINT8> kenc = file;  // a main web file's head fetched as ".kwc"
  std::memcpy(kenc.data(), "CNEK", 4);
  kenc[4] = 224;
  struct Case {
    const char* what;
    const std::vector<UINT8>* bytes;
    bool loads;
  };
  const Case cases[] = {
      {"bare body", &body, true},
      {"version 225", &v225, false},
      {"main web file", &kenc, false},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t(1), size_t(19), size_t(0)}) {
      SCOPED_TRACE(std::string(c.what) + " piece " + std::to_string(piece));
      const UINT32 word = Open("scene.kwc");
      Feed(word, *c.bytes, piece);
      EXPECT_EQ(PoolPayload() == "payload of the package", c.loads);
      EXPECT_EQ(Stream(word), nullptr);
    }
  }
}

TEST_F(InetStreamReaderTest, EndsInTheHeadAbortsAndFailedDownloads) {
  const std::vector<UINT8> file = WriteFile("scene.kwc", 224);
  // The last, empty feed while the head is incomplete fails the stream.
  UINT32 word = Open("scene.kwc");
  InetStream* s = Stream(word);
  s->vtbl->AddRef(s);
  Block(word, std::vector<UINT8>(file.begin(), file.begin() + 10), true, false);
  Block(word, {}, false, true);
  EXPECT_EQ(s->state, insEnd);
  EXPECT_TRUE(s->abort);
  EXPECT_EQ(PoolPayload(), "<no pool>");
  s->vtbl->Release(s);

  // An aborted stream takes a whole input at the write-ready query and
  // halts at the next feed.
  word = Open("scene.kwc");
  s = Stream(word);
  s->vtbl->AddRef(s);
  Block(word, std::vector<UINT8>(file.begin(), file.begin() + 30), true, false);
  s->Ops()->Abort(s);
  EXPECT_EQ(s->Ops()->WriteReady(s), 10240);
  EXPECT_EQ(Block(word, std::vector<UINT8>(file.begin() + 30, file.end()), false, false), 0);
  EXPECT_EQ(finished_, 1);
  EXPECT_TRUE(s->dead) << "the halted feed ended the host's reference";
  s->vtbl->Release(s);

  // A failed download fails the request; its last block ends the host's reference once.
  word = Open("scene.kwc");
  EXPECT_EQ(Failed(word), -1);
  EXPECT_EQ(Stream(word), nullptr);
  core_->vtbl->ReleaseStream(core_, word);
  EXPECT_EQ(PoolPayload(), "<no pool>");
}

// Every order in which the host ends a stream gives each reference back once.
TEST_F(InetStreamReaderTest, TheHostsReferenceEndsOnce) {
  const std::vector<UINT8> file = WriteFile("movie.kws", 224, TRUE);
  enum End { kLast, kRelease, kFailed };
  for (End end : {kLast, kRelease, kFailed}) {
    SCOPED_TRACE(static_cast<int>(end));
    const UINT32 word = Open("movie.kws");
    InetStream* s = Stream(word);
    ASSERT_NE(s, nullptr);
    s->vtbl->AddRef(s);
    Block(word, std::vector<UINT8>(file.begin(), file.begin() + 100), true, false);
    switch (end) {
      case kLast:
        Block(word, {}, false, true);
        break;
      case kRelease:
        core_->vtbl->ReleaseStream(core_, word);
        break;
      case kFailed:
        Failed(word);
        break;
    }
    core_->vtbl->ReleaseStream(core_, word);  // a second release names nothing
    PlayerDropStartRequests(player());        // a queued start request holds a reference of its own
    EXPECT_TRUE(s->dead);
    EXPECT_EQ(BlockHeader(s)->refCount, 1) << "only the test's own reference is left";
    s->vtbl->Release(s);
  }
}

// The owner rule of a stream, its request and its pool, in every order of
// the ends a stream meets: the package goes (its chunk unloaded, or its
// load dropped while in flight), the stream is aborted, the host's last
// block (empty, or with data that a start request goes on feeding), a
// failed download, the host's release, a stop (which drops the start
// requests). The package owns the request and the pool; the stream borrows
// them and gives them back the moment the package goes. Each reference on
// the stream ends exactly once (the stream is gone at the end), and nothing
// touches a freed request or pool (the sanitizer build).
TEST_F(InetStreamReaderTest, EveryOrderOfEndsGivesEachReferenceBackOnce) {
  playertest::HostWindow window(64, 48);
  PlayerSetWindowService(player(), CoreModuleHandle(), 0, window.handle());
  wave* w = player()->GetWave();
  ASSERT_NE(w, nullptr);
  w->Ops()->Control(w, 0, 0);
  const std::vector<UINT8> kws = WriteFile("movie.kws", 224, TRUE);
  const std::vector<UINT8> mp3 = pkgtest::ReadBytes(
      (std::filesystem::path(__FILE__).parent_path() / "../data/sound/mpeg1_l3_44k_stereo.mp3").string());
  ASSERT_GT(mp3.size(), 4000u);
  enum Step {
    kUnload,
    kDropLoad,
    kDropPackage,
    kAbort,
    kLast,
    kLastWithData,
    kFailed,
    kRelease,
    kStop,
    kRefresh
  };
  struct Order {
    const char* name;
    std::vector<Step> steps;
  };
  const Order orders[] = {
      {"unload, last", {kUnload, kLast}},
      {"unload, release", {kUnload, kRelease}},
      {"unload, failed", {kUnload, kFailed}},
      {"unload, abort, refresh, release", {kUnload, kAbort, kRefresh, kRelease}},
      {"load dropped, last", {kDropLoad, kLast}},
      {"load dropped, release", {kDropLoad, kRelease}},
      {"abort, unload, release", {kAbort, kUnload, kRelease}},
      {"abort, refresh, unload, last", {kAbort, kRefresh, kUnload, kLast}},
      {"last, unload", {kLast, kUnload}},
      {"failed, unload", {kFailed, kUnload}},
      {"release, unload", {kRelease, kUnload}},
      {"release, stop, unload", {kRelease, kStop, kUnload}},
      {"start request, unload, refresh", {kLastWithData, kUnload, kRefresh}},
      {"start request, unload, stop", {kLastWithData, kUnload, kStop}},
      {"start request, stop, unload", {kLastWithData, kStop, kUnload}},
      {"start request, refresh, unload, release", {kLastWithData, kRefresh, kUnload, kRelease}},
      {"start request, abort, unload, refresh", {kLastWithData, kAbort, kUnload, kRefresh}},
      {"start request, load dropped, refresh", {kLastWithData, kDropLoad, kRefresh}},
      {"stop, unload, last", {kStop, kUnload, kLast}},
      {"failed, release, unload", {kFailed, kRelease, kUnload}},
      {"package released, last", {kDropPackage, kLast}},
      {"start request, package released, refresh", {kLastWithData, kDropPackage, kRefresh}},
  };
  auto Refresh = [&] {
    CoreBindInstance(player());
    taskSvc* tasks = player()->GetTask();
    tasks->Ops()->RunUpdateTasks(tasks, 1, 0xFFFF);
  };
  bufferTime_ = 200;  // MPEG: 3200 bytes at 128 kbit/s
  // The host's first block: the pool and some slices, MPEG frames past the
  // pre-buffer, or MPEG frames within it (the package's load still in
  // flight); the rest is never all delivered.
  struct Mode {
    const char* name;
    bool mpeg;
    size_t head;
  };
  // The stream file's directory (after the head and the block record)
  // names where each block starts: the host's first block stops inside the last.
  const UINT32 blocks = WordAt(kws.data(), 28);
  ASSERT_GE(blocks, 2u);
  const size_t lastBlock = WordAt(kws.data(), 32 + 4 * (blocks - 1));
  ASSERT_LT(lastBlock + 8, kws.size());
  const Mode modes[] = {{"kws", false, lastBlock + 8}, {"mp3", true, 6000}, {"mp3 in flight", true, 1500}};
  for (const Mode& mode : modes) {
    const bool mpeg = mode.mpeg;
    const std::vector<UINT8>& file = mpeg ? mp3 : kws;
    const size_t head = mode.head;
    for (const Order& order : orders) {
      SCOPED_TRACE(std::string(mode.name) + ": " + order.name);
      const UINT32 word = Open(mpeg ? "music.mp3" : "movie.kws");
      ASSERT_NE(Stream(word), nullptr);
      Package* pkg = package_;
      Block(word, std::vector<UINT8>(file.begin(), file.begin() + static_cast<long>(head)), true, false);
      ASSERT_NE(Stream(word), nullptr);
      ASSERT_NE(pkg->pool.get(), nullptr) << "the stream's pool is in";
      for (Step step : order.steps) {
        CoreBindInstance(player());
        switch (step) {
          case kUnload:
            // The sound's voice goes with its pool; the stream stays for the
            // host and the start request.
            if (pkg->pool) pkg->Ops()->UnloadChunk(pkg);
            for (INT32 i = 0; i < w->voiceCount; ++i) EXPECT_EQ(w->voices[i].stream.get(), nullptr);
            break;
          case kDropLoad:
            pkg->Ops()->AbortPreload(pkg, nullptr, nullptr);
            if (pkg->pool) pkg->Ops()->UnloadChunk(pkg);
            break;
          case kDropPackage:
            pkg->Ops()->Detach(pkg);
            pkg->vtbl->Release(pkg);
            pkg = nullptr;
            break;
          case kAbort:
            if (InetStream* s = Stream(word)) s->Ops()->Abort(s);
            break;
          case kLast:
            Block(word, {}, false, true);
            break;
          case kLastWithData:
            // Part of the rest (not the end mark): a start request feeds it.
            Block(
                word,
                std::vector<UINT8>(
                    file.begin() + static_cast<long>(head),
                    file.begin() + static_cast<long>(head + std::min<size_t>(200, (file.size() - head) / 2))),
                false, true);
            break;
          case kFailed:
            Failed(word);
            break;
          case kRelease:
            core_->vtbl->ReleaseStream(core_, word);
            break;
          case kStop:
            // What a stop does to streams: its start requests go.
            PlayerDropStartRequests(player());
            break;
          case kRefresh:
            Refresh();
            break;
        }
      }
      // Whatever is left: the host's release (a second one names nothing),
      // the package's unload, two refreshes for a start request still fed.
      core_->vtbl->ReleaseStream(core_, word);
      CoreBindInstance(player());
      if (pkg && pkg->pool) pkg->Ops()->UnloadChunk(pkg);
      Refresh();
      Refresh();
      PlayerDropStartRequests(player());
      EXPECT_EQ(Stream(word), nullptr) << "every reference on the stream ended";
      if (pkg) EXPECT_EQ(pkg->pendingRequest.get(), nullptr);
      for (INT32 i = 0; i < w->voiceCount; ++i) EXPECT_EQ(w->voices[i].stream.get(), nullptr);
    }
  }
}

// A stream the host drops before its last block fails its request: the
// package hears of it and a later load of it downloads afresh. While a
// load waits, the same waiter asking again queues nothing more.
TEST_F(InetStreamReaderTest, AStreamTheHostDropsFailsItsRequest) {
  const std::vector<UINT8> file = WriteFile("scene.kwc", 224);
  const UINT32 word = Open("scene.kwc");
  Package* pkg = package_;
  const CHAR* url = site_->Text(pkg->url.get());
  auto Pending = [&] {
    INT32 n = 0;
    for (PendingPreload* p = pkg->pendingRequest; p; p = p->next) ++n;
    return n;
  };
  Block(word, std::vector<UINT8>(file.begin(), file.begin() + 30), true, false);
  for (int i = 0; i < 3; ++i) {
    CoreBindInstance(player());
    EXPECT_EQ(player()->Ops()->OpenUrl(player(), url, nullptr, 0, 0), pkg);
  }
  EXPECT_EQ(Pending(), 1) << "one request waits for the package";
  core_->vtbl->ReleaseStream(core_, word);
  EXPECT_EQ(Stream(word), nullptr);
  EXPECT_EQ(Pending(), 0) << "the dropped download failed the request";
  EXPECT_EQ(PoolPayload(), "<no pool>");
  // Loaded again: a new download, which completes.
  site_->requested.clear();
  CoreBindInstance(player());
  EXPECT_EQ(player()->Ops()->OpenUrl(player(), url, nullptr, 0, 0), pkg);
  ASSERT_EQ(site_->requested.size(), 1u);
  Feed(site_->requested.back(), file, 0);
  EXPECT_EQ(PoolPayload(), "payload of the package");
  EXPECT_EQ(Pending(), 0);
}

}  // namespace

namespace {

// A package whose pool header carries flag 0x10 goes into the content cache
// from its first byte, the bytes read before the header was known among
// them; one without it never does.
TEST_F(InetStreamReaderTest, CacheablePackagesAreCachedFromTheirFirstByte) {
  RecordingCache::Install(player());
  for (bool cacheable : {true, false}) {
    const std::vector<UINT8> file = WriteFile("scene.kwc", 224, FALSE, nullptr, cacheable);
    for (size_t piece : {size_t(7), size_t(0)}) {
      SCOPED_TRACE(std::string(cacheable ? "cacheable" : "not cacheable") + " piece " +
                   std::to_string(piece));
      RecordingCache::Closed().clear();
      const UINT32 word = Open("scene.kwc");
      Feed(word, file, piece);
      EXPECT_EQ(PoolPayload(), "payload of the package");
      if (!cacheable) {
        EXPECT_TRUE(RecordingCache::Closed().empty());
        continue;
      }
      ASSERT_EQ(RecordingCache::Closed().size(), 1u);
      const RecordedCacheEntry& e = RecordingCache::Closed()[0];
      EXPECT_TRUE(e.kept);
      EXPECT_EQ(e.key.rfind("http://example.test/", 0), 0u) << e.key;
      // From byte 0 up to the end of what the reader took (the pool's end).
      ASSERT_LE(e.bytes.size(), file.size());
      EXPECT_GE(e.bytes.size() + 16, file.size());
      EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), file.begin()));
      // The cached copy loads as a web file, its record list skipped.
      pkgtest::WriteBytes(dir_.HostPath("cached.kwc"), e.bytes);
      oftPreloadRec r{};
      r.mode = kPreloadAtOnce;
      r.file = view_->file;
      ASSERT_TRUE(KepFile::PreloadStreamFile(view_->file, &r, dir_.Path("cached.kwc").c_str()));
      EXPECT_EQ(pkgtest::Payload(r.pool), "payload of the package");
    }
  }
  // A download that fails after its entry opened is not kept.
  const std::vector<UINT8> file = WriteFile("scene.kwc", 224, FALSE, nullptr, true);
  RecordingCache::Closed().clear();
  const UINT32 word = Open("scene.kwc");
  Block(word, std::vector<UINT8>(file.begin(), file.begin() + static_cast<long>(file.size() / 2)), true,
        false);
  Failed(word);
  ASSERT_EQ(RecordingCache::Closed().size(), 1u);
  EXPECT_FALSE(RecordingCache::Closed()[0].kept);
}

}  // namespace

namespace {

// A package that depends on a component the player cannot get fails once
// its pool is in; the stream ends.
TEST_F(InetStreamReaderTest, AMissingComponentFailsThePackage) {
  const std::vector<UINT8> file = WriteFile("scene.kwc", 224, FALSE, "render.nothere");
  for (size_t piece : {size_t(19), size_t(0)}) {
    SCOPED_TRACE(piece);
    const UINT32 word = Open("scene.kwc");
    InetStream* s = Stream(word);
    s->vtbl->AddRef(s);
    Feed(word, file, piece);
    EXPECT_EQ(PoolPayload(), "<no pool>");
    EXPECT_TRUE(s->depsResolved);
    EXPECT_EQ(s->state, insEnd);
    s->vtbl->Release(s);
  }
}

}  // namespace

namespace {

// The URL service's request: a site without IShellRequest gets the URL and
// the stream, whose pull word is its fetch-fresh flag (set for streamed
// kinds); a post to a host that cannot post makes no request.
TEST_F(InetStreamReaderTest, RequestsReachTheSiteByKind) {
  const struct {
    const char* url;
    BOOL pull, raw, mp3, component;
  } kCases[] = {
      {"scene.kwc", FALSE, FALSE, FALSE, FALSE}, {"movie.kws", TRUE, FALSE, FALSE, FALSE},
      {"music.mp3", TRUE, FALSE, TRUE, FALSE},   {"part.kwn", FALSE, FALSE, FALSE, TRUE},
      {"photo.jpg", FALSE, TRUE, FALSE, FALSE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    const UINT32 word = Open(c.url);
    InetStream* s = Stream(word);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pull, c.pull);
    EXPECT_EQ(s->raw, c.raw);
    EXPECT_EQ(s->mp3, c.mp3);
    EXPECT_EQ(s->isComponent, c.component);
    EXPECT_EQ(s->preloadReq->streamObject.get(), s);
    EXPECT_EQ(std::string(s->theURL.get()).rfind("http://example.test/", 0), 0u) << s->theURL.get();
    core_->vtbl->ReleaseStream(core_, word);
  }
  // A host that cannot post: no request goes out.
  player()->settings->Security = 1;
  site_->requested.clear();
  player()->Ops()->PostUrl(player(), site_->Text("http://example.test/form"), site_->Text("a=1 b"), nullptr,
                           0, 0);
  EXPECT_TRUE(site_->requested.empty());
  // A site that refuses the request: the stream goes at once.
  site_->requestAnswer = 0;
  const UINT32 word = Open("scene.kwc");
  EXPECT_EQ(Stream(word), nullptr);
}

}  // namespace

namespace {

// What the stream does to its target's behaviours.
std::vector<std::string>& TargetLog() {
  static std::vector<std::string> log;
  return log;
}
const InetStreamBehaviorAccess kRecordingBehaviors = {
    .SeekBehaviorTime =
        [](Object*, REAL t) { TargetLog().push_back("seek " + std::to_string(std::lround(t * 1000.0f))); },
    .StartBehavior = [](Object*) { TargetLog().push_back("start"); },
    .StopBehavior = [](Object*) { TargetLog().push_back("stop"); },
};

// A seek to 12.7 s of a stream of 2-second slices: the target's behaviour
// stops and moves to 12.7 s, every object hears of the seek, reading
// restarts at the slice of 12 s, and the pre-buffer's progress counts from
// that slice's time (counted from 0 it would start at once); the end starts
// the behaviour again.
TEST_F(InetStreamReaderTest, ASeekRestartsAtItsSliceAndCountsProgressFromThere) {
  streamMs_ = 16000;
  bufferTime_ = 4000;
  const std::vector<UINT8> file = WriteFile("movie.kws", 224, TRUE);
  // The stream header's block record: its tag, the table's offset, the slice count.
  const UINT32 tableAt = WordAt(file.data(), 24);
  ASSERT_EQ(WordAt(file.data(), 28), 8u) << "slices";
  auto slice = [&](UINT32 i) { return static_cast<long>(WordAt(file.data(), tableAt + 4 * i)); };
  const InetStreamBehaviorAccess* previous = SetInetStreamBehaviorAccess(&kRecordingBehaviors);
  TargetLog().clear();
  const UINT32 word = Open("movie.kws");
  InetStream* s = Stream(word);
  ASSERT_NE(s, nullptr);
  s->vtbl->AddRef(s);
  s->preloadReq->preloadFlags |= prufShowProgress;
  // The pool and the slices of 0 and 2 s: progress 0 and 50 % of 4 s.
  Block(word, std::vector<UINT8>(file.begin(), file.begin() + slice(2)), true, false);
  ASSERT_NE(s->preloadReq->pool.get(), nullptr);
  EXPECT_EQ(pkgtest::Payload(s->preloadReq->pool), "payload of the package");
  ASSERT_EQ(Deliveries()[kObjA].size(), 2u);
  EXPECT_EQ(playertest::ViewProgressLog().back(), (std::pair<BOOL, INT32>{TRUE, 50}));
  s->target = package_;  // the recording access only names it

  Deliveries().clear();
  playertest::ViewProgressLog().clear();
  StreamSeekBlock seek{12, word, 12700};
  core_->vtbl->SeekStream(core_, &seek);
  EXPECT_EQ(TargetLog(), (std::vector<std::string>{"stop", "seek 12700"}));
  EXPECT_GE(SeekNotices(), 2) << "both recorders hear of the seek";
  EXPECT_EQ(s->seekSliceTime, 12000);
  EXPECT_EQ(s->offset, slice(6));
  EXPECT_TRUE(s->seeking);

  // The host reads on from the slice of 12 s.
  Feed(word, std::vector<UINT8>(file.begin() + slice(6), file.end()), 19);
  ASSERT_EQ(Deliveries()[kObjA].size(), 2u);
  EXPECT_EQ(Deliveries()[kObjA][0].sliceTime, 12000);
  EXPECT_EQ(Deliveries()[kObjA][0].bytes, std::string(9, 'g'));
  const std::vector<std::pair<BOOL, INT32>> shown = playertest::ViewProgressLog();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], (std::pair<BOOL, INT32>{TRUE, 0}));  // the slice of 12 s
  EXPECT_NE(std::find(shown.begin(), shown.end(), std::pair<BOOL, INT32>{TRUE, 50}), shown.end());  // 14 s
  EXPECT_EQ(TargetLog().back(), "start");
  EXPECT_FALSE(s->seeking);
  SetInetStreamBehaviorAccess(previous);
  s->vtbl->Release(s);
}

}  // namespace

namespace {

// A GET form's query goes after the URL and a '?': below 2048 bytes in all
// it is requested through IShellRequest; at 2048 no request goes out.
TEST_F(InetStreamReaderTest, AGetQueryOf2048BytesIsNotRequested) {
  // The URL service takes the site's request companion when it is made;
  // this site answers it only from here on, so hand it over for the test.
  site_->answerRequest = true;
  void* companion = nullptr;
  ASSERT_EQ(site_->vtbl->QueryInterface(site_, &IID_IShellRequest, &companion), S_OK);
  auto* net = static_cast<PlayerInet*>(player()->GetInet());
  net->request = static_cast<IShellRequest*>(companion);
  player()->settings->Security = 1;
  const std::string url = "http://example.test/form";
  for (size_t whole : {size_t(2047), size_t(2048)}) {
    SCOPED_TRACE(whole);
    const std::string query(whole - url.size() - 1, 'q');
    site_->records.clear();
    CoreBindInstance(player());
    player()->Ops()->PostUrl(player(), site_->Text(url.c_str()), site_->Text(query.c_str()), nullptr, 0,
                             prufGet);
    if (whole < 2048) {
      ASSERT_EQ(site_->records.size(), 1u);
      EXPECT_EQ(site_->records[0].kind, "Request");
      EXPECT_EQ(site_->records[0].url, url + "?" + query);
      core_->vtbl->ReleaseStream(core_, site_->records[0].stream);
    } else {
      EXPECT_TRUE(site_->records.empty());
    }
  }
  net->request = nullptr;
  static_cast<IShellRequest*>(companion)->vtbl->Release(static_cast<IShellRequest*>(companion));
}

}  // namespace

namespace {

// With a bandwidth of 56000 and two streams, a stream gets 2800 bytes a
// second: the rest of a host block waits in a start request that every
// refresh (its update tasks) feeds again, as the throttle grants more; once a feed fails (here
// the stream was aborted) the request ends, its reader copy aborted and the
// host's reference dropped.
TEST_F(InetStreamReaderTest, AThrottledStallIsOfferedAgainEachRefreshUntilItFails) {
  streamMs_ = 1000000;
  const std::vector<UINT8> file = WriteFile("movie.kws", 224, TRUE);
  ASSERT_GT(file.size(), 10240u);
  platform::SetFakeClock(1000);
  player()->throttle->rate = 5600;  // "Bandwidth=56000": a tenth of it in bytes a second
  const UINT32 other = Open("movie.kws");
  const UINT32 word = Open("movie.kws");
  InetStream* s = Stream(word);
  ASSERT_NE(s, nullptr);
  s->vtbl->AddRef(s);
  auto read = [&] { return s->offset + static_cast<INT32>(s->inreq->zs.avail_in); };
  // A refresh's update tasks (the stand-in view has no idle event to run).
  auto Refresh = [&] {
    CoreBindInstance(player());
    taskSvc* tasks = player()->GetTask();
    tasks->Ops()->RunUpdateTasks(tasks, 1, 0xFFFF);
  };
  TestShellStream* reader = TestShellStream::Create(std::vector<UINT8>(file.begin(), file.begin() + 10240));
  StreamDataBlock b{};
  b.size = 48;
  b.stream = word;
  b.reader = reader;
  b.length = 10240;
  b.first = 1;
  core_->vtbl->StreamData(core_, &b);
  EXPECT_TRUE(s->stalled);
  EXPECT_LE(read(), 2800);
  EXPECT_EQ(reader->copies, 1) << "the rest waits in a start request";
  INT32 before = read(), refreshes = 0;
  while (read() < 10240 && refreshes < 20) {
    platform::AdvanceFakeClock(1000);
    Refresh();
    ++refreshes;
    EXPECT_LE(read() - before, 2800) << refreshes;
    before = read();
  }
  EXPECT_EQ(read(), 10240) << "the whole block was taken, a share each second";
  EXPECT_GE(refreshes, 3);
  EXPECT_FALSE(s->dead);
  // The request stays while its feeds go on; an aborted stream's feed halts.
  s->Ops()->Abort(s);
  Refresh();
  EXPECT_EQ(reader->copyAborts, 1);
  EXPECT_TRUE(s->dead) << "the host's reference ended";
  Refresh();
  EXPECT_EQ(BlockHeader(s)->refCount, 1) << "the request gave its reference back";
  reader->vtbl->Release(reader);
  s->vtbl->Release(s);
  core_->vtbl->ReleaseStream(core_, other);
  platform::ClearFakeClock();
}

}  // namespace

namespace {

// A package whose 'depd' record names an installed component: the stream
// waits in the dependency state until the component manager has bound it
// (its request runs in the update tasks), then the package completes.
TEST_F(InetStreamReaderTest, ADependencyRecordBindsItsComponentsThenCompletes) {
  const std::filesystem::path core = std::filesystem::path(site_->sharedFolder) / "core";
  std::filesystem::create_directories(core);
  std::ofstream(std::filesystem::path(site_->userFolder) / "ver0500w.xml")
      << "<?xml version=\"1.0\"?>\n<components>\n<comp name=\"render.sw.32\" file=\"swtest\" "
         "minvers=\"5.0.0.0\" maxvers=\"5.0.9.9999\" mincore=\"5.0.0.0\" maxcore=\"5.0.9.9999\" "
         "descr=\"test component\"/>\n</components>\n";
  std::filesystem::copy_file(std::filesystem::path(KEMRA_TEST_LIB_FOLDER) / "swtest_a.dll",
                             core / "swtest_a.dll", std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path marker = core / "marker.txt";
  setenv("KEMRA_COMPONENT_MARKER", marker.c_str(), 1);
  const std::vector<UINT8> file = WriteFile("scene.kwc", 224, FALSE, "render.sw.32");
  const UINT32 word = Open("scene.kwc");
  InetStream* s = Stream(word);
  ASSERT_NE(s, nullptr);
  s->vtbl->AddRef(s);
  Feed(word, file, 0);
  CoreBindInstance(player());
  taskSvc* tasks = player()->GetTask();
  for (int i = 0; i < 50 && !(s->preloadReq && (s->preloadReq->flags & frqDone)) && !s->depsResolved; ++i)
    tasks->Ops()->RunUpdateTasks(tasks, 1, 0xFFFF);
  EXPECT_TRUE(s->depsResolved);
  EXPECT_FALSE(s->abort);
  EXPECT_EQ(PoolPayload(), "payload of the package");
  ComponentManager* cm = player()->GetComponentManager();
  ASSERT_NE(cm, nullptr);
  EXPECT_NE(ComponentManager::MatchComponent(cm, "render.sw.32"), nullptr);
  std::ifstream in(marker);
  std::string ran((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ran, "swtest_a\n") << "the component's library was loaded";
  unsetenv("KEMRA_COMPONENT_MARKER");
  s->vtbl->Release(s);
}

// The built sample's world package reads through the stream reader in
// pieces of any size, its compiled script class and all: "World" is in
// its model list, and so is the cube of the script's class.
TEST_F(InetStreamReaderTest, TheSampleWorldPackageLoadsInPieces) { LoadSampleWorldThrice(); }

// A chunk's objects are bound by name to the compiled class an earlier
// chunk of the same file registered. Closing the file must not free that
// class's code while any object of it lives: the objects would be unloaded,
// and their fields read, through a freed class.
class ClassCodeWatch {
 public:
  ClassCodeWatch() : previous_(scGetDebugLink()) {
    watch_ = this;
    link_.ScriptLoaded = Loaded;
    link_.ScriptFreed = Freed;
    if (previous_) {
      link_.Stepping = previous_->Stepping;
      link_.FetchOpcode = previous_->FetchOpcode;
    }
    scSetDebugLink(&link_);
  }
  ~ClassCodeWatch() {
    scSetDebugLink(previous_);
    watch_ = nullptr;
  }
  ClassCodeWatch(const ClassCodeWatch&) = delete;
  ClassCodeWatch& operator=(const ClassCodeWatch&) = delete;

  INT32 freedClasses = 0;
  INT32 orphans = 0;  // objects alive when the code of their class went

 private:
  static void Loaded(Bytecode* code) {
    if (code->classRec) watch_->classes_[code] = code->classRec.word();
    if (watch_->previous_ && watch_->previous_->ScriptLoaded) watch_->previous_->ScriptLoaded(code);
  }
  // The class itself is gone by now: only its address is compared with the
  // class words of the live objects.
  static void Freed(Bytecode* code) {
    const auto it = watch_->classes_.find(code);
    if (it != watch_->classes_.end()) {
      ++watch_->freedClasses;
      mmBlockWalker walk(BlockHeader(code)->pool->heap);
      while (mmBlockHeader* h = walk.Next())
        if (h->refCount != 0 && (h->flags & mmfObject) && h->tag == it->second) ++watch_->orphans;
      watch_->classes_.erase(it);
    }
    if (watch_->previous_ && watch_->previous_->ScriptFreed) watch_->previous_->ScriptFreed(code);
  }

  static inline ClassCodeWatch* watch_ = nullptr;
  const scDebugLink* previous_;
  scDebugLink link_{};
  std::map<const Bytecode*, UINT32> classes_;
};

TEST_F(InetStreamReaderTest, ClosingTheSampleWorldFreesNoClassBeforeItsObjects) {
  ClassCodeWatch watch;
  ASSERT_NO_FATAL_FAILURE(LoadSampleWorldThrice());
  // What TearDown does, while the watch still listens.
  view_.reset();
  core_->vtbl->Release(core_);
  core_ = nullptr;
  EXPECT_GT(watch.freedClasses, 0);
  EXPECT_EQ(watch.orphans, 0);
}

}  // namespace
