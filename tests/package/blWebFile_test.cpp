// The web package and stream file framing: heads, record lists, block
// records and directories against bytes typed from the format's tables
// (tests/data/package/web); bodies are never compared as compressed bytes
// but inflated through the kernel's compressed file reader.
#include "builder/blWebFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KepTestKit.h"
#include "core/files/fiFile.h"
#include "core/kernel/exSys.h"
#include "support/HexBytes.h"

namespace {

using pkgtest::Word;

// A failed read is a non-fatal expectation that names the fixture, so the caller still runs on
// with whatever bytes were collected.
std::vector<UINT8> Fixture(const char* name) {
  std::vector<UINT8> bytes;
  EXPECT_TRUE(ReadHexBytes(std::string(KEMRA_PACKAGE_DATA) + "/web/" + name, &bytes)) << name;
  return bytes;
}

// Each test gets its own host and temporary directory. Files are written and reopened through the
// host's file system, while their raw bytes are read separately by host path. The fixtures end
// where the compressed body begins, so a fixture's length doubles as the body's offset.
class WebFileTest : public ::testing::Test {
 protected:
  // A pool with its tables whose fifth root holds the payload text.
  Pool* NewPayloadPool(const std::string& payload) {
    mmSys* mm = host_.mm();
    Pool* pool = mm->vtbl->NewPool(mm);
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, pool);
    // One byte more than the text, because the copy below takes the terminator along.
    auto* block = static_cast<CHAR*>(
        pool->vtbl->Alloc(pool, static_cast<UINT32>(payload.size() + 1), pkgtest::kPayloadTag));
    std::memcpy(block, payload.c_str(), payload.size() + 1);
    pool->root4 = block;
    return pool;
  }
  fiFile* Open(const std::string& path, INT32 mode) {
    fiSys* fi = host_.fi();
    return fi->Ops()->OpenFile(fi, path.c_str(), mode, 0);
  }
  // The pool image read by the kernel's loader from the compressed body at `at`.
  std::string BodyPayload(const std::string& path, INT32 at) {
    fiFile* in = Open(path, fiModeRead);
    // The seek counts raw file bytes and so comes before the switch to compressed reading; from
    // there on, reads deliver inflated data.
    in->vtbl->Seek(in, at);
    in->compressed = TRUE;
    mmSys* mm = host_.mm();
    Pool* loaded = mm->vtbl->LoadPool(mm, in, nullptr, 0, nullptr);
    // The text is held in a string of its own before the pool that contains it is released.
    std::string text = pkgtest::Payload(loaded);
    if (loaded) loaded->vtbl->Release(loaded);
    in->vtbl->Release(in);
    return text;
  }

  pkgtest::Host host_;
  pkgtest::TempDir dir_;
};

TEST_F(WebFileTest, WebPackageHeadsAndRecordLists) {
  struct Case {
    const char* fixture;
    UINT32 version;
    const char* components;
  };
  const Case cases[] = {
      {"kwc224_depd.hex", 224, "render.hw"},
      {"kwc224_empty.hex", 224, ""},
      {"kwc223.hex", 223, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = dir_.Path("scene.kwc");
    Pool* pool = NewPayloadPool("the scene");
    fiFile* out = Open(path, fiModeWrite);
    blWebFileArgs args{c.version, FALSE, FALSE, c.components};
    const INT32 size = blWriteWebFile(out, pool, &args);
    // The stream is released before the file is read back by its host path, so the comparison sees
    // the finished file.
    out->vtbl->Release(out);
    pool->vtbl->Release(pool);
    const std::vector<UINT8> want = Fixture(c.fixture);
    const std::vector<UINT8> got = pkgtest::ReadBytes(dir_.HostPath("scene.kwc"));
    ASSERT_EQ(static_cast<INT32>(got.size()), size);
    // Strictly greater, since a body must follow the head. Being fatal, it also keeps the prefix
    // range below inside the file.
    ASSERT_GT(got.size(), want.size());
    EXPECT_EQ(std::vector<UINT8>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(BodyPayload(path, static_cast<INT32>(want.size())), "the scene");
  }
}

TEST_F(WebFileTest, ComponentPackageByExtensionCarriesItsRawData) {
  // The extension is matched whatever its case, and a bare "kwn" without a dot does not count as
  // one.
  EXPECT_TRUE(blIsComponentFileName("C:\\web\\PART.KWN"));
  EXPECT_TRUE(blIsComponentFileName("part.kwn"));
  EXPECT_FALSE(blIsComponentFileName("part.kwc"));
  EXPECT_FALSE(blIsComponentFileName("kwn"));
  mmSys* mm = host_.mm();
  Pool* pool = mm->vtbl->NewPool(mm);
  auto* raw = static_cast<CHAR*>(pool->vtbl->Alloc(pool, 6, FourCC("comp")));
  std::memcpy(raw, "hello", 6);
  // The root is declared as a symbol pointer but holds plain bytes here, hence the cast; the
  // kPoolRawData flag is what marks the pool as having raw data.
  pool->root3 = reinterpret_cast<scSymbol*>(raw);
  pool->flags |= kPoolRawData;
  const std::string path = dir_.Path("PART.KWN");
  fiFile* out = Open(path, fiModeWrite);
  blWebFileArgs args{224, FALSE, blIsComponentFileName(path.c_str()), nullptr};
  blWriteWebFile(out, pool, &args);
  out->vtbl->Release(out);
  const std::vector<UINT8> want = Fixture("kwn224.hex");
  const std::vector<UINT8> got = pkgtest::ReadBytes(dir_.HostPath("PART.KWN"));
  ASSERT_GT(got.size(), want.size());
  EXPECT_EQ(std::vector<UINT8>(got.begin(), got.begin() + 24), want);
  fiFile* in = Open(path, fiModeRead);
  in->vtbl->Seek(in, 24);
  // The body is read directly instead of through LoadPool, because it holds the raw bytes
  // themselves: five letters and the terminator.
  in->compressed = TRUE;
  CHAR back[6] = {};
  EXPECT_TRUE(in->vtbl->Read(in, back, 6, nullptr));
  EXPECT_STREQ(back, "hello");
  in->vtbl->Release(in);

  // A pool without raw data makes no component package.
  pool->flags &= ~kPoolRawData;
  out = Open(path, fiModeWrite);
  INT32 code = 0;
  // Both ways out pop the try frame exactly once. If nothing is raised, code keeps its 0.
  exTRY {
    blWriteWebFile(out, pool, &args);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(code, exErrFileCorrupt);
  // The writer's error leaves the stream with the caller, so it is released here as after a normal
  // write.
  out->vtbl->Release(out);
  pool->vtbl->Release(pool);
}

// Each block: its start time, 4 bytes "b" + index, u32 0.
BOOL WriteTestBlock(fiFile* stream, INT32 index, REAL, void* user) {
  // One digit only, so the index must stay within 0 to 9.
  const CHAR text[4] = {'b', 'l', 'k', static_cast<CHAR>('0' + index)};
  // The user pointer carries the test's call counter. The callback supplies just the four text
  // bytes; the start time before them and the zero after them come from blWriteStreamFile.
  ++*static_cast<INT32*>(user);
  return stream->vtbl->Write(stream, text, 4, nullptr);
}

TEST_F(WebFileTest, StreamFilesWithAndWithoutDirectory) {
  struct Case {
    const char* fixture;
    UINT32 version;
    BOOL seekable;
    UINT32 duration;
    INT32 blocks;
  };
  // Blocks start every 2000 ms: 500 ms needs one, while 4500 ms needs three, at 0, 2000 and 4000.
  const Case cases[] = {
      {"kws224_half_second.hex", 224, TRUE, 500, 1},
      {"kws223_linear.hex", 223, FALSE, 4500, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = dir_.Path("movie.kws");
    Pool* pool = NewPayloadPool("the movie");
    fiFile* out = Open(path, fiModeWrite);
    INT32 calls = 0;
    // The structure also carries results: the writer fills in blocks, and bitRate for the seekable
    // file.
    blStreamFileArgs args{};
    args.version = c.version;
    args.seekable = c.seekable;
    args.durationMs = c.duration;
    args.writeBlock = WriteTestBlock;
    args.user = &calls;
    args.linearBitRate = 0x1234;
    const INT32 size = blWriteStreamFile(out, pool, &args);
    out->vtbl->Release(out);
    pool->vtbl->Release(pool);
    EXPECT_EQ(args.blocks, c.blocks);
    EXPECT_EQ(calls, c.blocks);
    std::vector<UINT8> got = pkgtest::ReadBytes(dir_.HostPath("movie.kws"));
    const std::vector<UINT8> want = Fixture(c.fixture);
    ASSERT_EQ(static_cast<INT32>(got.size()), size);
    ASSERT_GT(got.size(), want.size());
    INT32 poolAt = static_cast<INT32>(want.size());
    if (c.seekable) {
      // With a directory, the word at 32 is the offset of block 0 and the word at 36 is the end of
      // the file.
      const UINT32 block0 = Word(got, 32), end = Word(got, 36);
      EXPECT_EQ(end, static_cast<UINT32>(size));
      // Bits per millisecond, rounded down: 100 bytes of blocks over 500 ms would give 800 / 500 =
      // 1. The head keeps it as 16 bits, low byte first.
      EXPECT_EQ(got[12] | got[13] << 8, static_cast<INT32>(8 * (end - block0) / c.duration));
      EXPECT_EQ(args.bitRate, 8 * (end - block0) / c.duration);
      // The rate and both offsets depend on how well the data compressed, so they are checked
      // above and then zeroed to match the zeros in the fixture.
      for (size_t i : {12, 13, 32, 33, 34, 35, 36, 37, 38, 39}) got[i] = 0;
      // The block starts a section of its own at its directory offset.
      fiFile* in = Open(path, fiModeRead);
      in->vtbl->Seek(in, static_cast<INT32>(block0));
      in->compressed = TRUE;
      UINT32 words[4] = {};
      EXPECT_TRUE(in->vtbl->Read(in, words, 16, nullptr));
      in->vtbl->Release(in);
      EXPECT_EQ(words[0], 0u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&words[1]), 4), "blk0");
      EXPECT_EQ(words[2], 0u);
      EXPECT_EQ(words[3], kStreamEndMark);
    }
    EXPECT_EQ(std::vector<UINT8>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(BodyPayload(path, poolAt), "the movie");
    if (!c.seekable) {
      // One section: the pool, then every block, then the end mark.
      fiFile* in = Open(path, fiModeRead);
      in->vtbl->Seek(in, poolAt);
      in->compressed = TRUE;
      mmSys* mm = host_.mm();
      // Loading the pool moves the inflated stream just past it, so the next read begins at the
      // first block.
      Pool* loaded = mm->vtbl->LoadPool(mm, in, nullptr, 0, nullptr);
      ASSERT_NE(loaded, nullptr);
      loaded->vtbl->Release(loaded);
      // Three blocks of three words and the end mark make 10 words, or 40 bytes.
      UINT32 words[10] = {};
      EXPECT_TRUE(in->vtbl->Read(in, words, 40, nullptr));
      in->vtbl->Release(in);
      // 0x306B6C62 is "blk0" read as a little-endian word: bytes 62 6C 6B 30.
      const UINT32 expected[] = {0, 0x306B6C62, 0, 2000, 0x316B6C62, 0, 4000, 0x326B6C62, 0, kStreamEndMark};
      for (INT32 i = 0; i < 10; ++i) EXPECT_EQ(words[i], expected[i]) << i;
    }
  }
}

}  // namespace
