// Compressed reads on the request worker beside an engine thread that keeps
// allocating: web and stream files (and damaged ones) queued through
// PreloadStreamFile load on the worker while the test's thread allocates,
// fills and frees engine blocks in a loop and polls; and a compressed stream
// read on the worker holds none of its zlib or scrambler memory in the
// engine heap. Run under ThreadSanitizer (-DKEMRA_TSAN=ON) these show that
// the engine heap stays the engine thread's alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KepTestKit.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/files/fiFileLocal.h"
#include "core/kernel/PoolAsync.h"
#include "platform/LowMemory.h"
#include "support/EngineProbes.h"

namespace {

using namespace pkgtest;

constexpr UINT32 kScratchTag = FourCC("Scrt");

// About 200 KB of words: several 8192-byte refills of the compressed reader.
std::string BigPayload() {
  static const char* const words[] = {"kemra", "pool", "chunk", "stream",   "worker",  "engine",
                                      "heap",  "zlib", "block", "scramble", "inflate", "thread"};
  std::mt19937 gen(15);
  std::string text;
  while (text.size() < 200000) {
    text += words[gen() % 12];
    text += static_cast<char>('0' + gen() % 10);
    text += ' ';
  }
  return text;
}

// What the done callbacks saw, in order.
struct Done {
  oftPreloadRec* request;
  UINT8 flags;
  Pool* pool;
};
std::vector<Done> g_done;
INT32 WorkerLoaded(oftPreloadRec* r) {
  g_done.push_back({r, r->flags, r->pool});
  return 1;
}

// The pool loader's done callback, for a load queued without a package.
INT32 PoolLoaded(fiRequest* q) {
  g_done.push_back({static_cast<oftPreloadRec*>(q), q->flags, static_cast<PoolLoadRequest*>(q)->pool});
  return 1;
}

// The engine thread's own work while the worker reads: blocks of many
// sizes taken, written and freed in a varying order, then a poll.
class Churn {
 public:
  explicit Churn(Host& h) : h_(h), pool_(h.mm()->vtbl->NewPool(h.mm())) {}
  ~Churn() { pool_->vtbl->Release(pool_); }
  void Round() {
    void* blocks[24];
    for (UINT32 i = 0; i < 24; ++i) {
      const UINT32 size = 16 + (gen_() % 4) * 1000 + (i % 3) * 9000;  // 16 bytes to about 21 KB
      blocks[i] = pool_->vtbl->Alloc(pool_, size, kScratchTag);
      ASSERT_NE(blocks[i], nullptr);
      std::memset(blocks[i], static_cast<int>(i), size);
    }
    for (UINT32 i = 0; i < 24; ++i) {
      const UINT32 k = (i * 7 + rounds_) % 24;  // a different order each round
      pool_->vtbl->ReleaseBlock(pool_, blocks[k]);
    }
    ++rounds_;
    h_.fi()->Ops()->PollRequests(h_.fi());
  }
  UINT32 rounds() const { return rounds_; }

 private:
  Host& h_;
  Pool* pool_;
  std::mt19937 gen_{7};
  UINT32 rounds_ = 0;
};

class WorkerReadsTest : public testing::Test {
 protected:
  WorkerReadsTest() {
    Document* doc = nullptr;
    kep_ =
        h_.oft()->Ops()->CreatePackage(h_.oft(), dir_.Path("scene.kep").c_str(), h_.NewDirectoryPool(&doc));
    g_done.clear();
  }
  ~WorkerReadsTest() override {
    if (kep_) KepFile::Close(kep_);
  }

  // A web or stream file: its 20-byte header, from version 224 on an empty
  // record list, then the pool compressed.
  void WriteStreamFile(const std::string& path, Pool* source, UINT32 magic, UINT32 version) {
    fiFile* f = h_.fi()->Ops()->OpenFile(h_.fi(), path.c_str(), fiModeWrite, 0);
    ASSERT_NE(f, nullptr);
    const KepFileHead head{magic, version, 20, 0, 0};
    ASSERT_TRUE(f->vtbl->Write(f, &head, sizeof(head), nullptr));
    const UINT32 noRecords = 0;
    if (version >= kContentDependencyVersion) ASSERT_TRUE(f->vtbl->Write(f, &noRecords, 4, nullptr));
    f->compressed = TRUE;
    source->vtbl->WriteToStream(source, f, nullptr);
    f->vtbl->Release(f);
  }

  // Queued requests are linked by 32-bit words: they live in low memory.
  oftPreloadRec* NewRequests(size_t n) {
    Pool* low = h_.host()->pool;
    auto* r =
        static_cast<oftPreloadRec*>(low->vtbl->Alloc(low, static_cast<UINT32>(sizeof(oftPreloadRec) * n), 0));
    for (size_t i = 0; i < n; ++i) {
      r[i] = oftPreloadRec{};
      r[i].mode = fiRequestQueued;
      r[i].callerCallback = spCallbackRegistry::Register(&WorkerLoaded);
    }
    return r;
  }
  void FreeRequests(oftPreloadRec* r) {
    Pool* low = h_.host()->pool;
    low->vtbl->ReleaseBlock(low, r);
  }

  TempDir dir_;
  Host h_;
  KepFile* kep_ = nullptr;
};

// Eight good files and two damaged ones, queued four times over, load on
// the worker while this thread allocates and frees blocks without pause.
TEST_F(WorkerReadsTest, StreamFilesLoadOnTheWorkerWhileTheEngineAllocates) {
  ASSERT_NE(kep_, nullptr);
  ASSERT_NE(h_.fi()->worker, 0u);
  const std::string payload = BigPayload();
  Pool* source = Host::NewChunkPool(kep_, payload);
  std::vector<std::string> good;
  for (int i = 0; i < 8; ++i) {
    good.push_back(dir_.Path(("good" + std::to_string(i) + ".kws").c_str()));
    WriteStreamFile(good.back(), source, i % 2 ? kStreamMagic : kWebMagic, 221 + i % 4);
  }
  // A damaged body (inflate fails part way) and a file cut short (the
  // stream ends before the image does): both end on the worker as failed
  // reads.
  std::vector<UINT8> bytes = ReadBytes(dir_.HostPath("good0.kws"));
  ASSERT_GT(bytes.size(), 40000u);
  std::vector<UINT8> damaged = bytes;
  for (size_t at = 20000; at < 20064; ++at) damaged[at] ^= 0x5A;
  WriteBytes(dir_.HostPath("damaged.kws"), damaged);
  WriteBytes(dir_.HostPath("short.kws"), std::vector<UINT8>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  std::vector<std::string> bad = {dir_.Path("damaged.kws"), dir_.Path("short.kws")};

  Churn churn(h_);
  constexpr int kRounds = 4;
  const size_t perRound = good.size() + bad.size();
  oftPreloadRec* requests = NewRequests(perRound * kRounds);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < perRound; ++i) {
      oftPreloadRec* r = &requests[round * perRound + i];
      const std::string& path = i < good.size() ? good[i] : bad[i - good.size()];
      ASSERT_TRUE(KepFile::PreloadStreamFile(kep_, r, path.c_str())) << path;
      churn.Round();
    }
  }
  const size_t total = perRound * kRounds;
  for (int i = 0; i < 200000 && g_done.size() < total; ++i) {
    churn.Round();
    if (g_done.size() < total && i % 64 == 63) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(g_done.size(), total);
  EXPECT_GT(churn.rounds(), total);

  for (size_t k = 0; k < total; ++k) {
    const Done& d = g_done[k];
    const size_t index = static_cast<size_t>(d.request - requests);
    ASSERT_LT(index, total);
    const bool isGood = index % perRound < good.size();
    EXPECT_EQ(d.flags & (frqDone | frqSucceeded), isGood ? frqDone | frqSucceeded : frqDone) << index;
    if (isGood) {
      ASSERT_NE(d.pool, nullptr) << index;
      EXPECT_EQ(Payload(d.pool), payload) << index;
      EXPECT_EQ(d.pool->file.get(), kep_);
    } else {
      EXPECT_EQ(d.pool, nullptr) << index;
    }
    EXPECT_EQ(d.request->stream.get(), nullptr) << "the stream opened for it is given back";
  }
  FreeRequests(requests);
}

// Stream files preloaded for a package file and still queued (worker
// paused) when it closes: the close cancels them, each requester hears of
// a failed load, and the stream opened for each is given back; nothing is
// left for the worker to read once it runs again.
TEST_F(WorkerReadsTest, ClosingThePackageCancelsItsQueuedStreamFiles) {
  ASSERT_NE(kep_, nullptr);
  Pool* source = Host::NewChunkPool(kep_, "small payload");
  const std::string path = dir_.Path("queued.kws");
  WriteStreamFile(path, source, kStreamMagic, 221);
  fiSys* fi = h_.fi();
  fi->Ops()->PauseWorker(fi, TRUE);
  constexpr size_t kQueued = 3;
  oftPreloadRec* requests = NewRequests(kQueued);
  for (size_t i = 0; i < kQueued; ++i)
    ASSERT_TRUE(KepFile::PreloadStreamFile(kep_, &requests[i], path.c_str()));
  KepFile::Close(kep_);
  EXPECT_EQ(fi->head.get(), nullptr);
  ASSERT_EQ(g_done.size(), kQueued);
  for (const Done& d : g_done) {
    EXPECT_EQ(d.flags & frqSucceeded, 0);
    EXPECT_EQ(d.pool, nullptr);
    EXPECT_EQ(d.request->stream.get(), nullptr) << "the stream opened for it is given back";
  }
  fi->Ops()->ResumeWorker(fi);
  FreeRequests(requests);
}

// The same when the host goes with the package file still open: the file
// table's last release cancels what is queued for its files.
TEST_F(WorkerReadsTest, ReleasingTheHostCancelsQueuedStreamFiles) {
  const std::string path = dir_.Path("queued.kws");
  WriteStreamFile(path, Host::NewChunkPool(kep_, "small payload"), kStreamMagic, 221);
  {
    Host other;
    Document* doc = nullptr;
    KepFile* kep = other.oft()->Ops()->CreatePackage(other.oft(), dir_.Path("other.kep").c_str(),
                                                     other.NewDirectoryPool(&doc));
    ASSERT_NE(kep, nullptr);
    other.fi()->Ops()->PauseWorker(other.fi(), TRUE);
    Pool* low = other.host()->pool;
    auto* r = static_cast<oftPreloadRec*>(low->vtbl->Alloc(low, sizeof(oftPreloadRec), 0));
    *r = oftPreloadRec{};
    r->mode = fiRequestQueued;
    r->callerCallback = spCallbackRegistry::Register(&WorkerLoaded);
    ASSERT_TRUE(KepFile::PreloadStreamFile(kep, r, path.c_str()));
  }
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].flags & frqSucceeded, 0);
  EXPECT_EQ(g_done[0].pool, nullptr);
}

// A compressed stream that the worker has read keeps its zlib state until
// it is released; none of it, nor its scrambler, is an engine block: the
// state and the buffer lie in the low heap (the stream's 32-bit fields name
// them), zlib's own memory is zlib's.
TEST_F(WorkerReadsTest, AStreamReadOnTheWorkerHoldsNoEngineBlocks) {
  ASSERT_NE(kep_, nullptr);
  Pool* source = Host::NewChunkPool(kep_, BigPayload());
  const std::string path = dir_.Path("bare.pool");
  fiFile* out = h_.fi()->Ops()->OpenFile(h_.fi(), path.c_str(), fiModeWrite, 0);
  ASSERT_NE(out, nullptr);
  out->compressed = TRUE;
  source->vtbl->WriteToStream(source, out, nullptr);
  out->vtbl->Release(out);

  const INT32 transfers = fiStream::LiveTransferBlocks();
  fiFile* in = h_.fi()->Ops()->OpenFile(h_.fi(), path.c_str(), fiModeRead, 0);
  ASSERT_NE(in, nullptr);
  in->compressed = TRUE;
  oftPreloadRec* r = NewRequests(1);
  r->callerCallback = 0;
  r->doneCallback = spCallbackRegistry::Register(&PoolLoaded);
  r->stream = in;
  ASSERT_EQ(h_.mm()->vtbl->QueuePoolLoad(h_.mm(), r), 1);
  Churn churn(h_);
  for (int i = 0; i < 200000 && g_done.empty(); ++i) churn.Round();
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].flags & (frqDone | frqSucceeded), frqDone | frqSucceeded);
  ASSERT_NE(g_done[0].pool, nullptr);

  auto* s = static_cast<fiFileStream*>(in);
  ASSERT_NE(s->zstate.get(), nullptr) << "an inflating stream keeps its state until it is released";
  EXPECT_TRUE(platform::IsLow(s->zstate.get()));
  EXPECT_TRUE(platform::IsLow(s->buffer.get()));
  EXPECT_NE(s->scrambler.get(), nullptr);
  for (UINT32 tag : {kZStateTag, kZBufferTag, kCmpbTag})
    EXPECT_EQ(LiveBlocksTagged(h_.mm(), tag), 0) << std::string(reinterpret_cast<const char*>(&tag), 4);
  EXPECT_EQ(fiStream::LiveTransferBlocks() - transfers, 4);  // state, buffer, scrambler holder and state
  in->vtbl->Release(in);
  EXPECT_EQ(fiStream::LiveTransferBlocks(), transfers);
  g_done[0].pool->vtbl->Release(g_done[0].pool);
  FreeRequests(r);
}

}  // namespace
