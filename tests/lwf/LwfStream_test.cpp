// LwfStream: big-endian numbers, the word framing of coded data (escape,
// filler, reserved markers, end word), limits and the callbacks' failures.
#include "core/picture/lwf/LwfStream.h"

#include <gtest/gtest.h>

#include "tests/lwf/LwfTestCodec.h"

namespace {

struct WriteStream {
  LwfBytes buf;
  UINT8* out;
  LwfStream s;
  explicit WriteStream(INT32 capacity) : buf(static_cast<size_t>(capacity), 0xAA), out(buf.data()) {
    EXPECT_EQ(LwfStreamOpen(&s, kLwfStreamWrite, &out, capacity, 0, 0), kLwfOk);
  }
  LwfBytes Written() const { return LwfBytes(buf.begin(), buf.begin() + s.at); }
};

struct ReadStream {
  LwfBytes data;
  const UINT8* in;
  LwfStream s;
  explicit ReadStream(LwfBytes bytes) : data(std::move(bytes)), in(data.data()) {
    const INT32 n = static_cast<INT32>(data.size());
    EXPECT_EQ(LwfStreamOpen(&s, kLwfStreamRead, &in, n, n, 0), kLwfOk);
  }
};

LwfBytes Words(std::initializer_list<UINT32> words) {
  LwfBytes b;
  for (UINT32 w : words)
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<UINT8>(w >> shift));
  return b;
}

TEST(LwfStream, OpenChecksTheContext) {
  LwfStream s;
  UINT8 byte = 0;
  UINT8* buffer = &byte;
  UINT8* none = nullptr;
  struct Case {
    LwfStream* s;
    const void* source;
    INT16 mode;
    INT32 capacity, valid, position;
    INT16 code;
  } cases[] = {
      // context  buffer   mode              cap valid pos  result
      {nullptr, &buffer, kLwfStreamWrite, 1, 0, 0, kLwfErrInternal},
      {&s, &none, kLwfStreamWrite, 1, 0, 0, kLwfErrLevel},
      {&s, nullptr, kLwfStreamWrite, 1, 0, 0, kLwfErrLevel},
      {&s, &buffer, 3, 1, 0, 0, kLwfErrSourceFormat},
      {&s, &buffer, kLwfStreamRead, 0, 0, 0, kLwfErrColourSpace},
      {&s, &buffer, kLwfStreamRead, 1, 0, -1, kLwfErrResultPointer},
      {&s, &buffer, kLwfStreamRead, 1, -1, 0, kLwfErrResultSize},
      {&s, &buffer, kLwfStreamRead, 1, 1, 0, kLwfOk},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LwfStreamOpen(c.s, c.mode, c.source, c.capacity, c.valid, c.position), c.code);
}

TEST(LwfStream, NumbersAreBigEndian) {
  WriteStream w(16);
  LwfStreamPutU8(&w.s, 0x12);
  LwfStreamPutU16(&w.s, 0x3456);
  LwfStreamPutU32(&w.s, 0x789ABCDE);
  EXPECT_EQ(w.Written(), (LwfBytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}));
  ReadStream r(w.Written());
  EXPECT_EQ(LwfStreamGetU8(&r.s), 0x12u);
  EXPECT_EQ(LwfStreamGetU16(&r.s), 0x3456u);
  EXPECT_EQ(LwfStreamGetU32(&r.s), 0x789ABCDEu);
  EXPECT_FALSE(r.s.stop);
  EXPECT_EQ(LwfStreamGetU8(&r.s), 0u);  // past the end: zero and stopped
  EXPECT_TRUE(r.s.stop);
}

TEST(LwfStream, DataWordsAtAndAboveTheMarkersAreEscaped) {
  struct Case {
    UINT32 word;
    INT32 stripLimit;
    LwfBytes stored;
  } cases[] = {
      // data word    strip limit   words written
      {0x12345678u, kLwfNoLimit, Words({0x12345678u})},
      {0xFFFFFEFFu, kLwfNoLimit, Words({0xFFFFFEFFu})},
      {0xFFFFFF7Au, kLwfNoLimit, Words({0xFFFFFF00u, 0xFFFFFF7Au})},
      {0xFFFFFF00u, kLwfNoLimit, Words({0xFFFFFF00u, 0xFFFFFF00u})},
      {0xFFFFFFFFu, 8, Words({0xFFFFFF00u, 0xFFFFFFFFu})},
      {0xFFFFFF7Au, 7, Words({0xFFFFFFFEu})},  // fewer than 8 bytes left: the filler
      {0xFFFFFF7Au, 3, Words({})},             // not even the filler fits
  };
  for (const Case& c : cases) {
    WriteStream w(64);
    LwfStreamBeginStrip(&w.s, c.stripLimit);
    LwfStreamPutDataWord(&w.s, c.word);
    EXPECT_EQ(w.Written(), c.stored) << std::hex << c.word << " limit " << std::dec << c.stripLimit;
  }
  // The overall byte limit counts the same way.
  WriteStream w(64);
  w.s.limit = 7;
  LwfStreamPutDataWord(&w.s, 0xFFFFFF7Au);
  EXPECT_EQ(w.Written(), Words({0xFFFFFFFEu}));
}

TEST(LwfStream, BitsFillWordsFromTheTopAndTheStripEndsWithTheEndWord) {
  WriteStream w(64);
  LwfStreamBeginStrip(&w.s, kLwfNoLimit);
  LwfStreamPutBits(&w.s, 0x5, 3);
  LwfStreamEndStrip(&w.s);
  EXPECT_EQ(w.Written(), Words({0xA0000000u, kLwfEndWord}));

  // A strip stopped by its limit drops the unfinished word; the end word uses
  // the 4 bytes kept back.
  WriteStream v(64);
  LwfStreamBeginStrip(&v.s, 4);
  LwfStreamPutBits(&v.s, 0x12345678u, 32);
  LwfStreamPutBits(&v.s, 0x1234, 16);
  LwfStreamPutBits(&v.s, 0x5678, 16);
  EXPECT_TRUE(v.s.stop);
  LwfStreamEndStrip(&v.s);
  EXPECT_EQ(v.Written(), Words({0x12345678u, kLwfEndWord}));
}

TEST(LwfStream, ReadingPassesFillersMarkersAndStopsAtTheEndWord) {
  ReadStream r(Words({0x80000001u, kLwfFillerWord, 0xFFFFFF05u, 0xDEADBEEFu, kLwfEscapeWord, 0xFFFFFF7Au,
                      0xFFFFFF01u, 0xFFFFFFFFu, 0x40000000u, kLwfEndWord, 0x11111111u}));
  LwfStreamBeginBits(&r.s);
  EXPECT_EQ(LwfStreamGetBits(&r.s, 32), 0x80000001u);
  EXPECT_EQ(LwfStreamGetBits(&r.s, 32), 0xFFFFFF7Au);  // filler, marker and payload skipped, escape taken
  EXPECT_EQ(LwfStreamGetBits(&r.s, 2), 1u);            // a marker's payload may look like the end word
  EXPECT_FALSE(r.s.endSeen);
  EXPECT_EQ(LwfStreamGetBits(&r.s, 30), 0u);
  EXPECT_EQ(LwfStreamGetBit(&r.s), 0u);
  EXPECT_TRUE(r.s.endSeen);
  EXPECT_TRUE(r.s.stop);
  EXPECT_EQ(LwfStreamTell(&r.s), 40);  // the word after the end word is not read
}

TEST(LwfStream, ReadingStopsAtTheStripLimit) {
  ReadStream r(Words({0x11111111u, 0x22222222u, kLwfEndWord}));
  LwfStreamBeginStrip(&r.s, 4);
  LwfStreamBeginBits(&r.s);
  EXPECT_EQ(LwfStreamGetBits(&r.s, 32), 0x11111111u);
  EXPECT_EQ(LwfStreamGetBit(&r.s), 0u);
  EXPECT_TRUE(r.s.stop);
  EXPECT_FALSE(r.s.endSeen);
  EXPECT_EQ(LwfStreamTell(&r.s), 4);
}

// Callbacks that hand data over in pieces through a small buffer whose
// guard bytes must stay untouched.
struct Feeder {
  LwfBytes stream;
  size_t done = 0;
  size_t piece = 3;
  LwfBytes buffer = LwfBytes(8 + 4, 0xEE);  // 8 bytes and a 4-byte guard
  const UINT8* input = buffer.data();
  INT32 fetchResult = 0;  // nonzero: answered instead
  INT32 seekResult = 0;
  INT32 lastSeek = 0;
  static INT32 Fetch(void* user, INT32 wanted) {
    Feeder* f = static_cast<Feeder*>(user);
    if (f->fetchResult) return f->fetchResult;
    size_t n = std::min({static_cast<size_t>(wanted), f->piece, f->stream.size() - f->done});
    std::memcpy(f->buffer.data(), f->stream.data() + f->done, n);
    f->done += n;
    return static_cast<INT32>(n);
  }
  static INT32 Seek(void* user, INT32 distance) {
    Feeder* f = static_cast<Feeder*>(user);
    f->lastSeek = distance;
    if (f->seekResult) return f->seekResult;
    f->done = static_cast<size_t>(static_cast<int64_t>(f->done) + distance);
    return 0;
  }
};

TEST(LwfStream, FetchedPiecesReadAsOneStreamAndNothingPastTheInput) {
  Feeder f;
  f.stream = Words({0x01020304u, 0x05060708u, 0x090A0B0Cu});
  LwfStream s;
  ASSERT_EQ(LwfStreamOpen(&s, kLwfStreamRead, &f.input, 8, 0, 0), kLwfOk);
  LwfStreamBind(&s, &f.input, nullptr, &Feeder::Fetch, &Feeder::Seek, &f);
  EXPECT_EQ(LwfStreamGetU32(&s), 0x01020304u);
  EXPECT_EQ(LwfStreamGetU32(&s), 0x05060708u);
  EXPECT_EQ(LwfStreamGetU32(&s), 0x090A0B0Cu);
  EXPECT_FALSE(s.stop);
  EXPECT_EQ(LwfStreamGetU8(&s), 0u);
  EXPECT_TRUE(s.stop);
  EXPECT_EQ(LwfBytes(f.buffer.begin() + 8, f.buffer.end()), LwfBytes(4, 0xEE));

  // Back to the start through the seek callback, from just after the bytes fetched.
  ASSERT_EQ(LwfStreamSeek(&s, -12), kLwfOk);
  EXPECT_EQ(f.lastSeek, -12);
  EXPECT_EQ(LwfStreamGetU16(&s), 0x0102u);
}

TEST(LwfStream, CallbackFailuresGiveTheirCodes) {
  {  // flush refused: -13
    LwfBytes buf(4);
    UINT8* out = buf.data();
    LwfStream s;
    ASSERT_EQ(LwfStreamOpen(&s, kLwfStreamWrite, &out, 4, 0, 0), kLwfOk);
    LwfStreamBind(
        &s, &out, [](void*, INT32) { return -1; }, nullptr, nullptr, nullptr);
    LwfStreamPutU32(&s, 1);
    EXPECT_EQ(s.error, 0);
    LwfStreamPutU8(&s, 2);
    EXPECT_EQ(s.error, kLwfErrFlush);
    EXPECT_TRUE(s.stop);
  }
  {  // fetch failing: -14
    Feeder f;
    f.fetchResult = -5;
    LwfStream s;
    ASSERT_EQ(LwfStreamOpen(&s, kLwfStreamRead, &f.input, 8, 0, 0), kLwfOk);
    LwfStreamBind(&s, &f.input, nullptr, &Feeder::Fetch, &Feeder::Seek, &f);
    EXPECT_EQ(LwfStreamGetU8(&s), 0u);
    EXPECT_EQ(s.error, kLwfErrFetch);
  }
  {  // seek failing, or no seek callback for a place outside the buffer: -15
    Feeder f;
    f.stream = Words({1, 2, 3});
    LwfStream s;
    ASSERT_EQ(LwfStreamOpen(&s, kLwfStreamRead, &f.input, 8, 0, 0), kLwfOk);
    LwfStreamBind(&s, &f.input, nullptr, &Feeder::Fetch, &Feeder::Seek, &f);
    LwfStreamGetU32(&s);
    LwfStreamGetU32(&s);
    LwfStreamGetU32(&s);
    f.seekResult = 1;
    EXPECT_EQ(LwfStreamSeek(&s, -12), kLwfErrSeek);
    LwfStreamBind(&s, &f.input, nullptr, &Feeder::Fetch, nullptr, &f);
    EXPECT_EQ(LwfStreamSeek(&s, -12), kLwfErrSeek);
    EXPECT_EQ(LwfStreamSeek(&s, -1), kLwfOk);  // inside the buffer: no callback needed
  }
  {  // no seek while bits wait in the write accumulator
    WriteStream w(16);
    LwfStreamPutBit(&w.s, 1);
    EXPECT_EQ(LwfStreamSeek(&w.s, 0), kLwfErrSeek);
  }
}

TEST(LwfStream, AFullBufferIsFlushedAndReused) {
  struct Sink {
    LwfBytes taken;
    LwfBytes buf = LwfBytes(4);
    UINT8* out = buf.data();
  } sink;
  LwfStream s;
  ASSERT_EQ(LwfStreamOpen(&s, kLwfStreamWrite, &sink.out, 4, 0, 0), kLwfOk);
  LwfStreamBind(
      &s, &sink.out,
      [](void* user, INT32 n) {
        Sink* k = static_cast<Sink*>(user);
        k->taken.insert(k->taken.end(), k->buf.begin(), k->buf.begin() + n);
        return 0;
      },
      nullptr, nullptr, &sink);
  for (UINT32 i = 0; i < 3; ++i) LwfStreamPutU32(&s, 0x01010101u * (i + 1));
  LwfStreamFlush(&s);
  EXPECT_EQ(sink.taken, Words({0x01010101u, 0x02020202u, 0x03030303u}));
  EXPECT_EQ(LwfStreamTell(&s), 12);
  // Without a flush callback a full buffer stops the stream.
  WriteStream w(2);
  LwfStreamPutU32(&w.s, 0x11223344u);
  EXPECT_TRUE(w.s.stop);
  EXPECT_EQ(w.Written(), (LwfBytes{0x11, 0x22}));
}

}  // namespace
