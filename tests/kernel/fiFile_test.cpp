// File and memory streams: the compressed and scrambled format checked by a
// reader written apart from the stream (the scrambler and zlib directly),
// transfers in pieces, the scrambled inflate, text lines, growing memory
// streams, and the error paths with the faults mended in them.
#include "core/files/fiFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files/fiFileLocal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/spScrambler.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/TestBytes.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<UINT8>;

// The scrambler by hand, with memory from the low heap.
void* LowAllocFn(void*, UINT32 count, UINT32 size) { return platform::LowAlloc(size_t(count) * size); }
void LowFreeFn(void*, void* p) { platform::LowFree(p); }

void Unscramble(UINT32 value, UINT8* p, size_t n) {
  CHAR key[kScramblerKeyMax + 1];
  ScramblerKey(key);
  ScramblerHandle* h = ScramblerCreate(LowAllocFn, LowFreeFn, nullptr, key, value);
  ScramblerDecrypt(h->state, p, static_cast<INT32>(n));
  ScramblerDestroy(h, LowFreeFn, nullptr);
}

// Reads a compressed file image without the stream: the body value and the
// inflated body.
struct Decoded {
  UINT32 body;
  Bytes zlib;  // the unscrambled zlib stream
  Bytes data;
  int result;  // zlib's answer
};
Decoded Decode(Bytes image, size_t expected) {
  Decoded d{};
  UINT8* p = image.data();
  Unscramble(ScramblerHeaderValue(), p, 4);
  d.body = p[0] | p[1] << 8 | p[2] << 16 | static_cast<UINT32>(p[3]) << 24;
  Unscramble(d.body, p + 4, image.size() - 4);
  d.zlib.assign(p + 4, p + image.size());
  d.data.resize(expected + 1);
  uLongf n = d.data.size();
  d.result = uncompress(d.data.data(), &n, d.zlib.data(), d.zlib.size());
  d.data.resize(n);
  return d;
}

class FiFileTest : public testing::Test {
 protected:
  FiFileTest() {
    transfersAtStart_ = fiStream::LiveTransferBlocks();
    fi_ = NewFiSys(host_.host());
    dir_ = NewTempFolder("fifile-");
  }
  ~FiFileTest() override {
    EXPECT_EQ(Blocks(kCmpbTag), 0) << "zlib or scrambler memory in the engine heap";
    EXPECT_EQ(Transfers(), 0) << "zlib state, buffer or scrambler left";
    EXPECT_EQ(Blocks(kFileStreamTag) + Blocks(kMemoryStreamTag), 0) << "stream left";
    fi_->vtbl->Release(fi_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const fiSysMethods* ops() const { return fi_->Ops(); }
  std::string Path(const std::string& name) const { return platform::EnginePath((dir_ / name).c_str()); }
  fs::path HostPath(const std::string& name) const { return dir_ / name; }

  fiFile* Open(const std::string& name, INT32 mode, BOOL compressed = FALSE) {
    fiFile* f = ops()->OpenFile(fi_, Path(name).c_str(), mode, 0);
    if (f) f->compressed = compressed;
    return f;
  }

  Bytes Image(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::string& name, const Bytes& b) const {
    std::ofstream(HostPath(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }

  // Live blocks of the host's heap with this tag.
  INT32 Blocks(UINT32 tag) { return LiveBlocksTagged(host_.mm(), tag); }
  // Transfer memory (zlib states, buffers, scramblers) taken since the test began.
  INT32 Transfers() const { return fiStream::LiveTransferBlocks() - transfersAtStart_; }

  // Writes data compressed in pieces of `piece` bytes (0: one call).
  void WriteCompressed(const std::string& name, const Bytes& data, size_t piece, INT32 mode = fiModeWrite) {
    fiFile* f = Open(name, mode, TRUE);
    ASSERT_NE(f, nullptr);
    size_t step = piece ? piece : data.size();
    for (size_t at = 0; at < data.size(); at += step) {
      INT32 n = static_cast<INT32>(std::min(step, data.size() - at)), done = -1;
      ASSERT_TRUE(f->vtbl->Write(f, data.data() + at, n, &done)) << at;
      ASSERT_EQ(done, n);
    }
    EXPECT_EQ(f->vtbl->Release(f), 0u);
  }

  Bytes ReadCompressed(const std::string& name, size_t size, size_t piece) {
    fiFile* f = Open(name, fiModeRead, TRUE);
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    Bytes out(size);
    size_t step = piece ? piece : size;
    for (size_t at = 0; at < size; at += step) {
      INT32 n = static_cast<INT32>(std::min(step, size - at)), done = -1;
      EXPECT_TRUE(f->vtbl->Read(f, out.data() + at, n, &done)) << at;
      EXPECT_EQ(done, n);
    }
    f->vtbl->Release(f);
    return out;
  }

  fiFile* Memory(mmLowHandle h, INT32 size, INT32 mode) {
    return ops()->OpenMemoryStream(fi_, h, size, mode);
  }
  fiMemoryStream* AsMemory(fiFile* f) { return static_cast<fiMemoryStream*>(f); }

  TestHost host_;
  fiSys* fi_ = nullptr;
  fs::path dir_;
  INT32 transfersAtStart_ = 0;
};

// 1 MB written in one call and in pieces of 1, 7 and 4096 bytes: read back
// in the same pieces, decoded by hand, and inflated by fiSys::Inflate.
TEST_F(FiFileTest, CompressedRoundTripInPieces) {
  const Bytes data = RandomBytes(1 << 20, 7);
  Bytes plain(compressBound(data.size()));
  uLongf plainSize = plain.size();
  ASSERT_EQ(compress2(plain.data(), &plainSize, data.data(), data.size(), Z_DEFAULT_COMPRESSION), Z_OK);
  for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(4096)}) {
    SCOPED_TRACE(piece);
    UINT32 before = platform::SecondsSince1970();
    WriteCompressed("round.bin", data, piece);
    UINT32 after = platform::SecondsSince1970();
    EXPECT_EQ(ReadCompressed("round.bin", data.size(), piece), data);

    Bytes image = Image("round.bin");
    Decoded d = Decode(image, data.size());
    EXPECT_EQ(d.result, Z_OK);
    EXPECT_EQ(d.data, data);
    EXPECT_GE(d.body, before);  // the body value is the time of writing
    EXPECT_LE(d.body, after);
    const UINT8 plainHead[4] = {static_cast<UINT8>(d.body), static_cast<UINT8>(d.body >> 8),
                                static_cast<UINT8>(d.body >> 16), static_cast<UINT8>(d.body >> 24)};
    EXPECT_NE(std::memcmp(image.data(), plainHead, 4), 0);  // the time is not stored plain
    // The body is scrambled: it matches neither its own zlib stream nor
    // plain zlib output beyond chance (1 byte in 256).
    size_t same = 0, n = std::min<size_t>(plainSize, image.size() - 4);
    for (size_t i = 0; i < n; ++i) same += image[4 + i] == plain[i];
    EXPECT_LT(same, n / 128);
    EXPECT_EQ(d.zlib[0], 0x78);  // a zlib header once unscrambled

    Bytes out(data.size());
    EXPECT_TRUE(ops()->Inflate(fi_, image.data(), static_cast<UINT32>(image.size()), out.data(),
                               static_cast<UINT32>(out.size())));
    EXPECT_EQ(out, data);
  }
}

// The text finished a compressed write only in mode 1: modes 2, 4 and 5 lost
// the zlib tail while reporting success. Every writing mode now ends with a
// complete stream.
TEST_F(FiFileTest, EveryWritingModeFinishesTheZlibStream) {
  const Bytes data = RandomBytes(20000, 3);
  for (INT32 mode : {fiModeWrite, fiModeReadWrite, fiModeWriteText, fiModeReadWriteText}) {
    SCOPED_TRACE(mode);
    Put("modes.bin", {});  // modes 2 and 5 open an existing file
    WriteCompressed("modes.bin", data, 0, mode);
    Decoded d = Decode(Image("modes.bin"), data.size());
    EXPECT_EQ(d.result, Z_OK);
    EXPECT_EQ(d.data, data);
  }
}

// A zero-count write leaves the header and a complete, empty zlib stream; a
// stream closed without any write leaves an empty file.
TEST_F(FiFileTest, ZeroCountWriteAndNoWrite) {
  fiFile* f = Open("zero.bin", fiModeWrite, TRUE);
  INT32 done = -1;
  EXPECT_TRUE(f->vtbl->Write(f, "", 0, &done));
  EXPECT_EQ(done, 0);
  f->vtbl->Release(f);
  Bytes image = Image("zero.bin");
  ASSERT_GT(image.size(), 4u);
  Decoded d = Decode(image, 0);
  EXPECT_EQ(d.result, Z_OK);
  EXPECT_TRUE(d.data.empty());
  EXPECT_TRUE(ops()->Inflate(fi_, image.data(), static_cast<UINT32>(image.size()), nullptr, 0));

  f = Open("none.bin", fiModeWrite, TRUE);
  f->vtbl->Release(f);
  EXPECT_EQ(fs::file_size(HostPath("none.bin")), 0u);
}

// Reading more than a compressed file holds gives a short count and false,
// and later reads give nothing; Seek raises 4.
TEST_F(FiFileTest, CompressedOverReadAndSeek) {
  const Bytes data = RandomBytes(10000, 5);
  WriteCompressed("short.bin", data, 0);
  fiFile* f = Open("short.bin", fiModeRead, TRUE);
  Bytes out(data.size() + 100);
  INT32 done = -1;
  EXPECT_FALSE(f->vtbl->Read(f, out.data(), static_cast<INT32>(out.size()), &done));
  EXPECT_EQ(done, static_cast<INT32>(data.size()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_FALSE(f->vtbl->Read(f, out.data(), 10, &done));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(RaisedCode([&] { f->vtbl->Seek(f, 0); }), exErrInvalidParam);
  EXPECT_EQ(f->vtbl->UngetChar(f, 'x'), -1);  // no byte can go back into zlib
  f->vtbl->Release(f);
}

// Damaged compressed input fails without reading or writing out of bounds.
TEST_F(FiFileTest, DamagedCompressedInput) {
  const Bytes data = RandomBytes(30000, 11);
  WriteCompressed("good.bin", data, 0);
  const Bytes image = Image("good.bin");

  struct Case {
    const char* what;
    Bytes image;
  };
  Bytes flipped = image;
  for (size_t i = 4; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
  Bytes truncated(image.begin(), image.begin() + image.size() / 2);
  Bytes badHeader = image;
  badHeader[0] ^= 1;
  const Case cases[] = {
      {"bytes changed", flipped},
      {"cut in half", truncated},
      {"header value changed", badHeader},
      {"three bytes", Bytes(image.begin(), image.begin() + 3)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("bad.bin", c.image);
    fiFile* f = Open("bad.bin", fiModeRead, TRUE);
    Bytes out(data.size());
    INT32 done = -1;
    EXPECT_FALSE(f->vtbl->Read(f, out.data(), static_cast<INT32>(out.size()), &done));
    EXPECT_LT(done, static_cast<INT32>(out.size()));
    f->vtbl->Release(f);

    Bytes source = c.image;  // exactly sized, so an overrun would show under ASan
    EXPECT_FALSE(ops()->Inflate(fi_, source.data(), static_cast<UINT32>(source.size()), out.data(),
                                static_cast<UINT32>(out.size())));
  }
  // A destination one byte short fails too.
  Bytes source = image;
  Bytes out(data.size() - 1);
  EXPECT_FALSE(ops()->Inflate(fi_, source.data(), static_cast<UINT32>(source.size()), out.data(),
                              static_cast<UINT32>(out.size())));
}

// a, CR, LF, b, CR, c, LF: a file stream gives a, b and c; a memory stream
// keeps each line's end byte.
TEST_F(FiFileTest, TextLines) {
  const char text[] = "a\r\nb\rc\n";
  Put("lines.txt", Bytes(text, text + 7));
  fiFile* f = Open("lines.txt", fiModeReadText);
  fiFile* m = Memory(0, 0, fiModeReadWrite);
  ASSERT_TRUE(m->vtbl->Write(m, text, 7, nullptr));
  ASSERT_TRUE(m->vtbl->Seek(m, 0));
  struct Case {
    fiFile* stream;
    std::vector<std::string> lines;
  } cases[] = {{f, {"a", "b", "c"}}, {m, {"a\r", "b\r", "c\n"}}};
  for (const Case& c : cases) {
    CHAR line[16];
    for (const std::string& expected : c.lines) {
      EXPECT_TRUE(c.stream->vtbl->ReadLine(c.stream, line, sizeof line));
      EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(c.stream->vtbl->ReadLine(c.stream, line, sizeof line));
  }
  f->vtbl->Release(f);
  m->vtbl->Release(m);
}

// Long lines come in pieces of size-1; a size without room for a byte reads
// nothing, writes nothing before the buffer and answers false (size 0
// wrapped the bound before); a zero byte ends a memory stream's text.
TEST_F(FiFileTest, LineBufferBounds) {
  Put("long.txt", Bytes{'a', 'b', 'c', 'd', 'e', '\n'});
  fiFile* f = Open("long.txt", fiModeRead);
  fiFile* m = Memory(0, 0, fiModeReadWrite);
  m->vtbl->WriteString(m, "abcde\n");
  m->vtbl->WriteChar(m, 0);
  m->vtbl->WriteString(m, "after zero\n");
  m->vtbl->Seek(m, 0);
  for (fiFile* s : {f, m}) {
    CHAR buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_FALSE(s->vtbl->ReadLine(s, buffer + 1, 0));
    EXPECT_FALSE(s->vtbl->ReadLine(s, buffer + 1, -5));
    EXPECT_EQ(std::string(buffer, 8), "########");
    EXPECT_FALSE(s->vtbl->ReadLine(s, buffer + 1, 1));
    EXPECT_EQ(buffer[1], 0);
    EXPECT_TRUE(s->vtbl->ReadLine(s, buffer, 3));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_TRUE(s->vtbl->ReadLine(s, buffer, 3));
    EXPECT_STREQ(buffer, "cd");
  }
  CHAR buffer[8];
  EXPECT_TRUE(m->vtbl->ReadLine(m, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "e\n");
  EXPECT_FALSE(m->vtbl->ReadLine(m, buffer, sizeof buffer));  // at the zero byte
  EXPECT_FALSE(m->vtbl->ReadLine(m, buffer, sizeof buffer));
  f->vtbl->Release(f);
  m->vtbl->Release(m);
}

// A stream of its own grows in 4096-byte steps; SetLength only shortens and
// rewinds; Detach of a text stream ends the text with zeros.
TEST_F(FiFileTest, MemoryStreamGrowsAndDetaches) {
  fiFile* f = Memory(0, 0, fiModeWriteText);
  fiMemoryStream* m = AsMemory(f);
  EXPECT_TRUE(f->vtbl->IsMemory(f));
  EXPECT_EQ(m->flags, UINT32(fimWritable | fimText | fimOwnBuffer));
  EXPECT_EQ(m->capacity, 0);
  const Bytes data = RandomBytes(10000, 1);
  for (size_t at = 0; at < data.size(); at += 1000) {
    ASSERT_TRUE(f->vtbl->Write(f, data.data() + at, 1000, nullptr));
    EXPECT_EQ(m->capacity % kFiMemoryStep, 0);
    EXPECT_GE(m->capacity, m->length);
  }
  EXPECT_EQ(f->vtbl->GetLength(f), 10000);
  EXPECT_EQ(f->vtbl->Tell(f), 10000);
  EXPECT_TRUE(f->vtbl->IsEof(f));
  EXPECT_FALSE(f->vtbl->SetLength(f, 10001));
  EXPECT_TRUE(f->vtbl->SetLength(f, 9000));
  EXPECT_EQ(f->vtbl->Tell(f), 0);
  EXPECT_TRUE(f->vtbl->Seek(f, 9000));
  EXPECT_FALSE(f->vtbl->Seek(f, 9001));

  FILENAME name;
  EXPECT_TRUE(f->vtbl->GetName(f, name));
  char expected[32];
  std::snprintf(expected, sizeof expected, "Memory(%x)", m->handle);
  EXPECT_STREQ(name, expected);

  mmLow* low = host_.low();
  mmLowHandle h = m->Ops()->Detach(m);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(m->Ops()->GetHandle(m), 0u);
  EXPECT_FALSE(f->vtbl->Write(f, "x", 1, nullptr));  // no buffer any more
  UINT32 size = low->vtbl->HandleSize(low, h);
  ASSERT_GT(size, 9000u);
  const UINT8* p = static_cast<const UINT8*>(low->vtbl->LockHandle(low, h));
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 9000, p));
  for (UINT32 i = 9000; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
  low->vtbl->UnlockHandle(low, h);
  f->vtbl->Release(f);
  EXPECT_TRUE(low->vtbl->FreeHandle(low, h));  // the caller owns it
}

// Over a caller's buffer, the length and capacity are the size argument;
// the text trusted it, so a size beyond the buffer read and wrote past its
// end. It is bounded by the buffer's real size.
TEST_F(FiFileTest, MemoryStreamOverCallersBuffer) {
  mmLow* low = host_.low();
  mmLowHandle h = low->vtbl->AllocHandle(low, 100, FALSE);
  UINT32 real = low->vtbl->HandleSize(low, h);
  std::memset(low->vtbl->LockHandle(low, h), 'q', real);
  low->vtbl->UnlockHandle(low, h);

  fiFile* f = Memory(h, 1 << 20, fiModeReadWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->vtbl->GetLength(f), static_cast<INT32>(real));
  Bytes out(1 << 20);
  INT32 done = -1;
  EXPECT_FALSE(f->vtbl->Read(f, out.data(), static_cast<INT32>(out.size()), &done));
  EXPECT_EQ(done, static_cast<INT32>(real));
  EXPECT_EQ(out[real - 1], 'q');
  // Writing past the real size grows the buffer instead of overrunning it.
  EXPECT_TRUE(f->vtbl->Write(f, out.data(), 5000, nullptr));
  EXPECT_GE(low->vtbl->HandleSize(low, h), real + 5000);
  f->vtbl->Release(f);  // frees the caller's handle too, as the stream holds it

  // The size of a stream of its own cannot claim more than its buffer.
  fiFile* g = Memory(0, 1 << 20, fiModeWrite);
  EXPECT_LE(AsMemory(g)->capacity, static_cast<INT32>(low->vtbl->HandleSize(low, AsMemory(g)->handle)));
  g->vtbl->Release(g);
}

// The capacity sum is checked: a write that would pass 32-bit positions
// raises 1 and copies nothing.
TEST_F(FiFileTest, MemoryGrowthOverflowRaises) {
  fiFile* f = Memory(0, 0, fiModeWrite);
  ASSERT_TRUE(f->vtbl->Write(f, "abc", 3, nullptr));
  EXPECT_EQ(RaisedCode([&] { f->vtbl->Write(f, "x", 0x7FFFFFFF, nullptr); }), exErrOutOfMemory);
  EXPECT_EQ(f->vtbl->GetLength(f), 3);
  f->vtbl->Release(f);
}

// Modes, failed opens, and what the operations answer without data.
TEST_F(FiFileTest, OpenFailuresAndModes) {
  struct Case {
    INT32 mode;
    bool opens;
  } memoryCases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {5, true}, {9, true}};
  for (const Case& c : memoryCases) {
    fiFile* f = Memory(0, 0, c.mode);
    EXPECT_EQ(f != nullptr, c.opens) << c.mode;
    if (f && c.mode > 5) {
      EXPECT_EQ(AsMemory(f)->flags, UINT32(fimOwnBuffer));
    }
    if (f) f->vtbl->Release(f);
  }
  EXPECT_EQ(ops()->OpenFile(fi_, "", fiModeWrite, 0), nullptr);
  EXPECT_EQ(Open("missing.bin", fiModeRead), nullptr);
  EXPECT_EQ(Open("missing.bin", fiModeReadWrite), nullptr);
  EXPECT_EQ(Open("x.bin", 6), nullptr);
  EXPECT_EQ(Open("x.bin", -1), nullptr);
  EXPECT_EQ(Memory(0x80000001u + 2 * 100000, 10, fiModeRead), nullptr);  // no such handle
  EXPECT_EQ(Blocks(kFileStreamTag) + Blocks(kMemoryStreamTag), 0);
}

// Plain file operations: length, seek, unget, the name, SetLength, IsEof.
TEST_F(FiFileTest, PlainFileOperations) {
  fiFile* f = Open("plain.bin", fiModeWrite);
  ASSERT_TRUE(f->vtbl->WriteString(f, "hello world"));
  EXPECT_TRUE(f->vtbl->WriteChar(f, '!'));
  EXPECT_EQ(f->vtbl->GetLength(f), 12);
  EXPECT_EQ(f->vtbl->Tell(f), 12);
  f->vtbl->Release(f);

  f = Open("plain.bin", fiModeReadWrite);
  FILENAME name;
  EXPECT_TRUE(f->vtbl->GetName(f, name));
  EXPECT_EQ(std::string(name), Path("plain.bin"));
  EXPECT_FALSE(f->vtbl->IsMemory(f));
  CHAR c = 0;
  EXPECT_TRUE(f->vtbl->ReadChar(f, &c));
  EXPECT_EQ(c, 'h');
  EXPECT_EQ(f->vtbl->UngetChar(f, 'H'), 'H');
  EXPECT_TRUE(f->vtbl->ReadChar(f, &c));
  EXPECT_EQ(c, 'H');
  EXPECT_TRUE(f->vtbl->Seek(f, 6));
  EXPECT_TRUE(f->vtbl->ReadChar(f, &c));
  EXPECT_EQ(c, 'w');
  EXPECT_FALSE(f->vtbl->SetLength(f, 12));
  EXPECT_TRUE(f->vtbl->SetLength(f, 5));
  EXPECT_EQ(f->vtbl->Tell(f), 0);
  EXPECT_EQ(f->vtbl->GetLength(f), 5);
  CHAR all[8];
  INT32 done = -1;
  EXPECT_FALSE(f->vtbl->Read(f, all, 8, &done));
  EXPECT_EQ(done, 5);
  EXPECT_TRUE(f->vtbl->IsEof(f));
  EXPECT_EQ(f->vtbl->AddRef(f), 2u);
  EXPECT_EQ(f->vtbl->Release(f), 1u);
  EXPECT_EQ(f->vtbl->Release(f), 0u);
}

// CopyFrom moves whole blocks and fails on a short source; a count of 0
// succeeds at once.
TEST_F(FiFileTest, CopyFrom) {
  const Bytes data = RandomBytes(20000, 9);
  fiFile* src = Memory(0, 0, fiModeReadWrite);
  src->vtbl->Write(src, data.data(), static_cast<INT32>(data.size()), nullptr);
  src->vtbl->Seek(src, 0);
  fiFile* dst = Open("copy.bin", fiModeWrite);
  EXPECT_TRUE(dst->vtbl->CopyFrom(dst, src, 0));
  EXPECT_TRUE(dst->vtbl->CopyFrom(dst, src, 19000));
  EXPECT_FALSE(dst->vtbl->CopyFrom(dst, src, 2000));  // only 1000 left
  EXPECT_EQ(Blocks(kCopyTag), 0);
  dst->vtbl->Release(dst);
  src->vtbl->Release(src);
  Bytes image = Image("copy.bin");
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 19000, image.begin()));
}

// RaiseError names the stream in the message.
TEST_F(FiFileTest, RaiseErrorCarriesTheName) {
  fiFile* f = Open("named.bin", fiModeWrite);
  auto [code, message] = RaisedWithMessage([&] { f->vtbl->RaiseError(f, exErrWriteFailed); });
  EXPECT_EQ(code, exErrWriteFailed);
  EXPECT_EQ(message, Path("named.bin"));
  f->vtbl->Release(f);
}

// SetScramble made a new scrambler over an existing one, losing it; the old
// one is destroyed first (the fixture checks no scrambler memory is left).
// The platform service's entries scramble in pieces as in one piece.
TEST_F(FiFileTest, ScramblerEntries) {
  fiFile* f = Memory(0, 0, fiModeWrite);
  void* first = f->vtbl->SetScramble(f, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Transfers(), 2);  // holder and state
  EXPECT_EQ(Blocks(kCmpbTag), 0);
  void* second = f->vtbl->SetScramble(f, 2);
  EXPECT_EQ(f->scrambler.get(), second);
  EXPECT_EQ(Transfers(), 2);
  f->vtbl->Release(f);

  const Bytes data = RandomBytes(5000, 2);
  Bytes whole = data, pieces = data;
  void* a = ops()->CreateScrambler(fi_, "ignored", 0x1234);
  void* b = ops()->CreateScrambler(fi_, nullptr, 0x1234);
  ops()->Scramble(fi_, a, whole.data(), static_cast<INT32>(whole.size()));
  for (size_t at = 0; at < pieces.size(); at += 7)
    ops()->Scramble(fi_, b, pieces.data() + at, static_cast<INT32>(std::min<size_t>(7, pieces.size() - at)));
  EXPECT_EQ(whole, pieces);
  EXPECT_NE(whole, data);
  ops()->DestroyScrambler(fi_, a);
  ops()->DestroyScrambler(fi_, b);
  void* c = ops()->CreateScrambler(fi_, "", 0x1234);
  ops()->Unscramble(fi_, c, whole.data(), static_cast<INT32>(whole.size()));
  EXPECT_EQ(whole, data);
  ops()->DestroyScrambler(fi_, c);
  // Unscrambled in pieces of every size around the key table's wrap (1023).
  for (size_t piece : {size_t(1), size_t(7), size_t(1022), size_t(1023), size_t(1024), size_t(3000)}) {
    SCOPED_TRACE(piece);
    Bytes again = pieces;
    void* d = ops()->CreateScrambler(fi_, "", 0x1234);
    for (size_t at = 0; at < again.size(); at += piece)
      ops()->Unscramble(fi_, d, again.data() + at, static_cast<INT32>(std::min(piece, again.size() - at)));
    EXPECT_EQ(again, data);
    ops()->DestroyScrambler(fi_, d);
  }
}

// A stream's zlib state, buffer and scrambler lie in low memory (its 32-bit
// fields name them), aligned for their structures, but outside the engine
// heap: the request worker reads compressed streams while the engine thread
// allocates. zlib's own memory is zlib's.
TEST_F(FiFileTest, ZlibStateIsAlignedLowMemoryOutsideTheEngineHeap) {
  for (INT32 mode : {fiModeWrite, fiModeRead}) {
    fiFile* f = Open("aligned.bin", mode, TRUE);
    ASSERT_NE(f, nullptr);
    char abc[3] = {'a', 'b', 'c'};
    if (mode == fiModeWrite)
      ASSERT_TRUE(f->vtbl->Write(f, abc, 3, nullptr));
    else
      ASSERT_TRUE(f->vtbl->Read(f, abc, 3, nullptr));
    auto* s = static_cast<fiFileStream*>(f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->zstate.get()) % 16, 0u);
    EXPECT_TRUE(platform::IsLow(s->zstate.get()));
    EXPECT_TRUE(platform::IsLow(s->buffer.get()));
    EXPECT_TRUE(platform::IsLow(s->scrambler.get()));
    EXPECT_EQ(Transfers(), 4) << mode;  // state, buffer, scrambler holder and state
    EXPECT_EQ(Blocks(kZStateTag) + Blocks(kZBufferTag) + Blocks(kCmpbTag), 0) << mode;
    f->vtbl->Release(f);
    EXPECT_EQ(Transfers(), 0) << mode;
  }
}

}  // namespace
