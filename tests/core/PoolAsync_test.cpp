// Asynchronous pool loading: the same image loads through the request queue
// as it does at once (a plain file in one read, a compressed one in two), and
// so does one stored with 4 bytes after it; a count-0 request, a corrupted
// body, sizes that cannot be, and a binding error and a bound pool that fails
// its check passed on from the polling thread; none of the failures leaves a
// pool or a block behind.
#include "core/kernel/PoolAsync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/PoolTestKit.h"
#include "core/files/fiFile.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

std::vector<PoolLoadRequest*> g_done;
std::vector<UINT8> g_doneFlags;

INT32 Done(fiRequest* r) {
  g_done.push_back(static_cast<PoolLoadRequest*>(r));
  g_doneFlags.push_back(r->flags);
  return 1;
}

class PoolAsyncTest : public testing::Test {
 protected:
  PoolAsyncTest() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("poolasync-" + std::to_string(tick));
    fs::create_directories(dir_);
    g_done.clear();
    g_doneFlags.clear();
  }
  ~PoolAsyncTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const char* name) const { return platform::EnginePath((dir_ / name).c_str()); }

  // Writes bytes to a file, plain or through a compressed stream.
  void Write(PoolHost& h, const char* name, const std::vector<UINT8>& bytes, bool compressed) {
    fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), Path(name).c_str(), fiModeWrite, 0);
    ASSERT_NE(f, nullptr);
    f->compressed = compressed ? TRUE : FALSE;
    ASSERT_TRUE(f->vtbl->Write(f, bytes.data(), static_cast<INT32>(bytes.size()), nullptr));
    f->vtbl->Release(f);
  }
  fiFile* Open(PoolHost& h, const char* name, bool compressed) {
    fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), Path(name).c_str(), fiModeRead, 0);
    if (f) f->compressed = compressed ? TRUE : FALSE;
    return f;
  }

  // Queues a pool load and polls until its done callback has run; the code
  // raised on the way (0 for none).
  INT32 LoadAsync(PoolHost& h, PoolLoadRequest& r, fiFile* stream, UINT32 count) {
    r = PoolLoadRequest{};
    r.mode = fiRequestQueued;
    r.stream = stream;
    r.count = count;
    r.doneCallback = spCallbackRegistry::Register(&Done);
    const size_t before = g_done.size();
    return RaisedCode([&] {
      ASSERT_EQ(h.mm()->vtbl->QueuePoolLoad(h.mm(), &r), 1);
      for (int i = 0; i < 20000 && g_done.size() == before; ++i) {
        h.fi()->Ops()->PollRequests(h.fi());
        if (g_done.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(g_done.size(), before + 1);
    });
  }

  fs::path dir_;
};

TEST_F(PoolAsyncTest, TheSameImageLoadsAsItDoesAtOnce) {
  std::vector<UINT8> image;
  {
    PoolHost saver;
    image = SaveBytes(BuildSample(saver, saver.NewPool()));
    Write(saver, "plain.pool", image, false);
    Write(saver, "packed.pool", image, true);
  }
  PoolHost h;
  Pool* now;
  ASSERT_EQ(h.Load(image, true, &now), 0);
  const std::vector<std::string> expected = Describe(now);
  now->vtbl->Release(now);
  ASSERT_EQ(expected.size(), 9u);

  struct Case {
    const char* file;
    bool compressed;
  };
  for (const Case& c : {Case{"plain.pool", false}, Case{"packed.pool", true}}) {
    fiFile* in = Open(h, c.file, c.compressed);
    ASSERT_NE(in, nullptr);
    PoolLoadRequest r;
    ASSERT_EQ(LoadAsync(h, r, in, c.compressed ? 0 : static_cast<UINT32>(image.size())), 0) << c.file;
    ASSERT_EQ(g_done.back(), &r);
    EXPECT_EQ(g_doneFlags.back() & (frqDone | frqSucceeded), frqDone | frqSucceeded) << c.file;
    // A compressed stream read its header first: the request's second read
    // was the body behind the record.
    EXPECT_EQ(r.count, static_cast<UINT32>(image.size()) - (c.compressed ? 68u : 0u)) << c.file;
    EXPECT_EQ(r.manager.get(), h.mm());
    Pool* pool = r.pool;
    ASSERT_NE(pool, nullptr) << c.file;
    EXPECT_EQ(pool->refCount, 1u);
    EXPECT_EQ(pool->flags & poolfLoading, 0u);
    EXPECT_EQ(h.mm()->poolTable.get()[pool->poolId].get(), pool);
    EXPECT_EQ(Describe(pool), expected) << c.file;
    pool->vtbl->Release(pool);
    in->vtbl->Release(in);
  }
}

// An image stored with the 4 bytes that writers of the format write after
// it: a plain file read whole by its stored length (totalSize + 4) and a
// compressed one read header first give the pool they give without those
// bytes, whatever the bytes hold. A stored length of totalSize + 8 ends
// the load with the succeeded flag cleared and nothing left behind.
TEST_F(PoolAsyncTest, AnImageWithFourBytesAfterItLoadsAsWithout) {
  std::vector<UINT8> image;
  {
    PoolHost saver;
    image = SaveBytes(BuildSample(saver, saver.NewPool()));
    for (const UINT8 fill : {0x00, 0xAF}) {
      std::vector<UINT8> b = image;
      b.insert(b.end(), 8, fill);
      const std::string plain = "plain" + std::to_string(fill) + ".pool";
      const std::string packed = "packed" + std::to_string(fill) + ".pool";
      Write(saver, plain.c_str(), b, false);
      Write(saver, packed.c_str(), std::vector<UINT8>(b.begin(), b.end() - 4), true);
    }
  }
  PoolHost h;
  Pool* now;
  ASSERT_EQ(h.Load(image, true, &now), 0);
  const std::vector<std::string> expected = Describe(now);
  now->vtbl->Release(now);
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();

  struct Case {
    const char* file;
    bool compressed;
    UINT32 count;  // the stored length the request reads, 0: header first
    bool loads;
  };
  const UINT32 n = static_cast<UINT32>(image.size());
  const Case cases[] = {
      // file, compressed, count, loads
      {"plain0.pool", false, n + 4, true},  {"plain175.pool", false, n + 4, true},
      {"packed0.pool", true, 0, true},      {"packed175.pool", true, 0, true},
      {"plain0.pool", false, n + 8, false}, {"plain175.pool", false, n + 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " count " << c.count);
    fiFile* in = Open(h, c.file, c.compressed);
    ASSERT_NE(in, nullptr);
    PoolLoadRequest r;
    ASSERT_EQ(LoadAsync(h, r, in, c.count), 0);
    in->vtbl->Release(in);
    EXPECT_EQ((g_doneFlags.back() & frqSucceeded) != 0, c.loads);
    EXPECT_EQ(r.pool.get() != nullptr, c.loads);
    if (Pool* pool = r.pool) {
      EXPECT_EQ(pool->refCount, 1u);
      EXPECT_EQ(Describe(pool), expected);
      EXPECT_EQ(RaisedCode([&] { h.LiveBlocks(); }), exErrNone);
      pool->vtbl->Release(pool);
    }
    EXPECT_EQ(h.LiveBlocks(), blocks);
    EXPECT_EQ(h.Pools(), pools);
  }
}

// A count-0 request (its pool already loaded) reads nothing and makes no
// pool: with the requester's pool it has loaded; without one it has not.
TEST_F(PoolAsyncTest, ACountZeroRequestMakesNoPool) {
  PoolHost h;
  Pool* ready = h.NewPool();
  const INT32 pools = h.Pools();
  for (Pool* given : {ready, static_cast<Pool*>(nullptr)}) {
    PoolLoadRequest r{};
    r.mode = fiRequestQueued;
    r.pool = given;
    r.doneCallback = spCallbackRegistry::Register(&Done);
    g_done.clear();
    g_doneFlags.clear();
    ASSERT_EQ(RaisedCode([&] {
                ASSERT_EQ(h.mm()->vtbl->QueuePoolLoad(h.mm(), &r), 1);
                for (int i = 0; i < 20000 && g_done.empty(); ++i) {
                  h.fi()->Ops()->PollRequests(h.fi());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
              }),
              exErrNone);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(r.pool.get(), given);
    EXPECT_EQ((g_doneFlags[0] & frqSucceeded) != 0, given != nullptr);
    EXPECT_EQ(h.Pools(), pools);
  }
}

// A corrupted body byte ends the load with the succeeded flag cleared, no
// pool, and the pool table and the heap as they were.
TEST_F(PoolAsyncTest, ACorruptedBodyLeavesNothing) {
  std::vector<UINT8> image;
  {
    PoolHost saver;
    image = SaveBytes(BuildSample(saver, saver.NewPool()));
    image[image.size() - 30] ^= 0x10;
    Write(saver, "plain.pool", image, false);
    Write(saver, "packed.pool", image, true);
  }
  PoolHost h;
  for (bool compressed : {false, true}) {
    const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
    fiFile* in = Open(h, compressed ? "packed.pool" : "plain.pool", compressed);
    ASSERT_NE(in, nullptr);
    PoolLoadRequest r;
    ASSERT_EQ(LoadAsync(h, r, in, compressed ? 0 : static_cast<UINT32>(image.size())), 0);
    in->vtbl->Release(in);
    EXPECT_EQ(g_doneFlags.back() & frqSucceeded, 0) << compressed;
    EXPECT_EQ(r.pool.get(), nullptr);
    EXPECT_EQ(h.Pools(), pools);
    EXPECT_EQ(h.LiveBlocks(), blocks);
  }
}

// Sizes that cannot be are refused when the read is prepared: an imageSize
// below count + 4 or beyond it by other than a multiple of 8 (4), a count
// that cannot be an image (12).
TEST_F(PoolAsyncTest, ImpossibleSizesAreRefusedBeforeAnythingIsMade) {
  PoolHost h;
  struct Case {
    UINT32 count;
    UINT32 imageSize;
    INT32 code;
  };
  const Case cases[] = {
      // count imageSize code
      {100, 102, exErrInvalidParam}, {100, 110, exErrInvalidParam},      {100, 112, exErrNone},
      {10, 0, exErrFileCorrupt},     {0xFFFFFFFCu, 0, exErrFileCorrupt}, {102, 0, exErrFileCorrupt},
  };
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  for (const Case& c : cases) {
    PoolLoadRequest r{};
    r.count = c.count;
    r.imageSize = c.imageSize;
    EXPECT_EQ(RaisedCode([&] { h.mm()->vtbl->AllocLoadedPool(h.mm(), &r, nullptr); }), c.code) << c.count;
    EXPECT_EQ(r.pool.get() != nullptr, c.code == exErrNone);
    if (r.pool) BlockFree(h.mm()->heap, r.pool);
    EXPECT_EQ(h.LiveBlocks(), blocks);
    EXPECT_EQ(h.Pools(), pools);
  }
}

// An error while binding (a class that is missing) is passed on from the
// polling thread's PollRequests after the pool's block has been freed and
// the requester has heard of the failed load.
TEST_F(PoolAsyncTest, ABindingErrorIsPassedOnFromPolling) {
  std::vector<UINT8> image;
  {
    PoolHost saver(true);
    Pool* pool = saver.NewPool();
    NewObject(GhostClass(), pool);
    image = SaveBytes(pool);
    Write(saver, "ghost.pool", image, false);
  }
  PoolHost h;
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  fiFile* in = Open(h, "ghost.pool", false);
  PoolLoadRequest r;
  INT32 code = RaisedCode([&] {
    r = PoolLoadRequest{};
    r.mode = fiRequestQueued;
    r.stream = in;
    r.count = static_cast<UINT32>(image.size());
    r.doneCallback = spCallbackRegistry::Register(&Done);
    h.mm()->vtbl->QueuePoolLoad(h.mm(), &r);
    for (int i = 0; i < 20000; ++i) {
      h.fi()->Ops()->PollRequests(h.fi());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  in->vtbl->Release(in);
  EXPECT_EQ(code, exErrClassMissing);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_doneFlags[0] & frqSucceeded, 0);
  EXPECT_EQ(r.pool.get(), nullptr);
  EXPECT_EQ(h.Pools(), pools);
  EXPECT_EQ(h.LiveBlocks(), blocks);
}

// A compressed image whose header sizes no pool: the error (12) is passed on
// from polling after the requester has heard of the failed load, and nothing
// is left behind.
TEST_F(PoolAsyncTest, AnImpossibleHeaderIsPassedOnAfterTheRequesterHears) {
  std::vector<UINT8> image;
  {
    PoolHost saver;
    image = SaveBytes(BuildSample(saver, saver.NewPool()));
    const UINT32 tooSmall = 10;  // totalSize below the image header
    std::memcpy(image.data() + 4, &tooSmall, 4);
    Write(saver, "sized.pool", image, true);
  }
  PoolHost h;
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  fiFile* in = Open(h, "sized.pool", true);
  ASSERT_NE(in, nullptr);
  PoolLoadRequest r;
  INT32 code = RaisedCode([&] {
    r = PoolLoadRequest{};
    r.mode = fiRequestQueued;
    r.stream = in;
    r.doneCallback = spCallbackRegistry::Register(&Done);
    h.mm()->vtbl->QueuePoolLoad(h.mm(), &r);
    for (int i = 0; i < 20000 && g_done.empty(); ++i) {
      h.fi()->Ops()->PollRequests(h.fi());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  in->vtbl->Release(in);
  EXPECT_EQ(code, exErrFileCorrupt);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_doneFlags[0] & frqSucceeded, 0);
  EXPECT_EQ(r.pool.get(), nullptr);
  EXPECT_EQ(h.Pools(), pools);
  EXPECT_EQ(h.LiveBlocks(), blocks);
}

// The bound pool is checked here as on every load: the fixture whose object
// is its own child and parent binds, is refused (12) from polling after the
// requester has heard of a failed load, and leaves nothing behind, read
// whole or header first.
TEST_F(PoolAsyncTest, APoolThatFailsTheCheckAfterBindingLeavesNothing) {
  std::ifstream file(fs::path(__FILE__).parent_path() / "../data/core/object_self_child.pool",
                     std::ios::binary);
  const std::vector<UINT8> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(image.size(), 68u);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "header first" : "whole");
    PoolHost h;
    Write(h, "tree.pool", image, compressed);
    const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
    fiFile* in = Open(h, "tree.pool", compressed);
    ASSERT_NE(in, nullptr);
    PoolLoadRequest r;
    EXPECT_EQ(LoadAsync(h, r, in, compressed ? 0 : static_cast<UINT32>(image.size())), 12);
    in->vtbl->Release(in);
    ASSERT_FALSE(g_doneFlags.empty());
    EXPECT_EQ(g_doneFlags.back() & frqSucceeded, 0);
    EXPECT_EQ(r.pool.get(), nullptr);
    EXPECT_EQ(h.Pools(), pools);
    EXPECT_EQ(h.LiveBlocks(), blocks);
  }
}

}  // namespace
