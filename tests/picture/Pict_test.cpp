// PICT pictures: PackBits coding, the writer's byte layout, round trips of
// written pictures with their comment, hand-made pictures (an odd long
// comment, 16-bit pixels, version 1) and damaged ones, which must fail
// without reading or writing outside their buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/picture/Picture.h"
#include "support/FileTestHost.h"
#include "support/TestHost.h"

namespace {

using PictBytes = std::vector<UINT8>;

PictBytes PictRepeat(UINT8 b, size_t n) { return PictBytes(n, b); }
PictBytes PictCat(PictBytes a, const PictBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

PictBytes PictPacked(const PictBytes& row) {
  PictBytes out(row.size() + (row.size() + 127) / 128);
  out.resize(static_cast<size_t>(PackBits(row.data(), static_cast<INT32>(row.size()), out.data())));
  return out;
}

TEST(PackBits, Runs) {
  const UINT8 a = 'A', b = 'B', x = 'x';
  struct Case {
    const char* name;
    PictBytes row, packed;
  } cases[] = {
      {"AAAB", {a, a, a, b}, {0xFE, a, 0x00, b}},
      {"ABBB", {a, b, b, b}, {0x00, a, 0xFE, b}},
      {"130 equal", PictRepeat(x, 130), {0x81, x, 0xFF, x}},
      {"AB", {a, b}, {0x01, a, b}},
      {"ABBC: a pair stays literal", {a, b, b, 'C'}, {0x03, a, b, b, 'C'}},
      {"one", {a}, {0x00, a}},
  };
  for (const Case& c : cases) EXPECT_EQ(PictPacked(c.row), c.packed) << c.name;
  // A literal run holds at most 128 bytes.
  PictBytes ramp(129);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<UINT8>(i);
  const PictBytes p = PictPacked(ramp);
  ASSERT_EQ(p.size(), 131u);
  EXPECT_EQ(p[0], 127);
  EXPECT_EQ(p[129], 0);
}

// Random rows rich in runs: packed within length + length / 128 rounded up,
// and unpacked to the same bytes.
TEST(PackBits, RoundTripWithinBound) {
  std::mt19937 random(34);
  for (int trial = 0; trial < 400; ++trial) {
    PictBytes row(1 + random() % 700);
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = i && random() % 3 ? row[i - 1] : static_cast<UINT8>(random() % 4);
    const PictBytes p = PictPacked(row);
    ASSERT_LE(p.size(), row.size() + (row.size() + 127) / 128) << trial;
    PictBytes back(row.size());
    EXPECT_TRUE(UnpackBits(p.data(), static_cast<INT32>(p.size()), static_cast<INT32>(back.size()),
                           back.data(), static_cast<INT32>(back.size())));
    ASSERT_EQ(back, row) << trial;
  }
}

// Unpacking stops at the end of the source, the wanted bytes or the room,
// zeroes the rest of the room and never writes past it (the guard bytes).
TEST(UnpackBits, Limits) {
  const UINT8 a = 'a', b = 'b', c = 'c', d = 'd';
  struct Case {
    const char* name;
    bool words;
    PictBytes source;
    INT32 wanted, room;
    PictBytes out;
    bool whole;
  } cases[] = {
      {"literal and repeat", false, {2, a, b, c, 0xFD, d}, 7, 7, {a, b, c, d, d, d, d}, true},
      {"room zeroed", false, {0xFF, a}, 4, 5, {a, a, 0, 0, 0}, false},
      {"room ends a repeat", false, {0xFD, d}, 9, 3, {d, d, d}, true},
      {"wanted ends a literal", false, {2, a, b, c}, 2, 4, {a, b, 0, 0}, true},
      {"literal past the source", false, {5, a, b}, 6, 6, {a, b, 0, 0, 0, 0}, false},
      {"repeat without its byte", false, {0, a, 0xFE}, 2, 2, {a, 0}, false},
      {"-128 repeats 129 times", false, {0x80, d}, 200, 130, PictCat(PictRepeat(d, 129), {0}), false},
      {"words",
       true,
       {1, a, b, c, d, 0xFE, 0x7F, 0xFF},
       10,
       10,
       {a, b, c, d, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF},
       true},
      {"words in an odd room", true, {0xFE, a, b}, 6, 5, {a, b, a, b, a}, true},
      {"half a word", true, {0, a}, 2, 2, {0, 0}, false},
  };
  for (const Case& k : cases) {
    PictBytes dest(static_cast<size_t>(k.room) + 4, 0xEE);
    const INT32 length = static_cast<INT32>(k.source.size());
    const BOOL whole = k.words ? UnpackWords(k.source.data(), length, k.wanted, dest.data(), k.room)
                               : UnpackBits(k.source.data(), length, k.wanted, dest.data(), k.room);
    EXPECT_EQ(whole != FALSE, k.whole) << k.name;
    EXPECT_EQ(PictBytes(dest.begin(), dest.begin() + k.room), k.out) << k.name;
    EXPECT_EQ(PictBytes(dest.begin() + k.room, dest.end()), PictRepeat(0xEE, 4)) << k.name;
  }
}

UINT32 PictBe16(const PictBytes& b, size_t at) { return static_cast<UINT32>(b[at] << 8 | b[at + 1]); }

class PictTest : public ::testing::Test {
 protected:
  void SetUp() override { fi_ = NewFiSys(host_.host()); }
  void TearDown() override { fi_->vtbl->Release(fi_); }

  // A readable and writable memory stream holding the bytes, at position 0.
  fiFile* Stream(const PictBytes& bytes = {}) {
    fiFile* s = fi_->Ops()->OpenMemoryStream(fi_, 0, 0, fiModeReadWrite);
    EXPECT_NE(s, nullptr);
    if (!bytes.empty()) {
      EXPECT_TRUE(s->vtbl->Write(s, bytes.data(), static_cast<INT32>(bytes.size()), nullptr));
    }
    s->vtbl->Seek(s, 0);
    return s;
  }
  PictBytes Contents(fiFile* s) {
    PictBytes b(static_cast<size_t>(s->vtbl->GetLength(s)));
    s->vtbl->Seek(s, 0);
    if (!b.empty()) {
      EXPECT_TRUE(s->vtbl->Read(s, b.data(), static_cast<INT32>(b.size()), nullptr));
    }
    return b;
  }
  PictBytes Written(INT32 sourceBits, INT32 outputBits, const PictBytes& pixels,
                    const PicturePalette* palette, INT32 width, INT32 height, INT32 stride,
                    const CHAR* extra) {
    fiFile* s = Stream();
    EXPECT_TRUE(WritePict(s, sourceBits, outputBits, pixels.data(), palette, width, height, stride, extra));
    PictBytes b = Contents(s);
    s->vtbl->Release(s);
    return b;
  }
  // ReadPictPixels into a buffer of width × height at stride width × 4 + 8;
  // the result and, through out, the pixels and the comment.
  bool ReadPixels(const PictBytes& file, INT32 width, INT32 height, PictBytes* out,
                  std::string* comment = nullptr) {
    fiFile* s = Stream(file);
    const INT32 stride = width * 4 + 8;
    PictBytes pixels(static_cast<size_t>(stride) * static_cast<size_t>(height) + 4, 0xEE);
    CHAR extra[kPictCommentBytes + 4];
    std::memset(extra, 'x', sizeof extra);
    const BOOL ok = ReadPictPixels(s, pixels.data(), width, height, stride, extra);
    s->vtbl->Release(s);
    EXPECT_EQ(PictBytes(pixels.end() - 4, pixels.end()), PictRepeat(0xEE, 4));
    EXPECT_EQ(std::string(extra + kPictCommentBytes, 4), "xxxx");
    if (comment) *comment = std::string(extra);
    out->clear();
    for (INT32 r = 0; ok && r < height; ++r) {
      const UINT8* row = pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(stride);
      out->insert(out->end(), row, row + 4 * width);
      EXPECT_EQ(PictBytes(row + 4 * width, row + stride), PictRepeat(0, 8))
          << "row " << r << " past the width";
    }
    return ok != FALSE;
  }

  TestHost host_;
  fiSys* fi_ = nullptr;
};

// The layout of a 5 × 2 32-bit picture written as 24 bits: the pixel map
// at 570 (after the header, the version, the header opcode, the clip and
// the direct-bits opcode with its base address), rows from 634.
TEST_F(PictTest, WriterLayout) {
  PictBytes pixels(5 * 2 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<UINT8>(i * 7);
  const PictBytes f = Written(32, 24, pixels, nullptr, 5, 2, 20, "comment");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data())), "comment");
  EXPECT_EQ(PictBytes(f.begin() + 512, f.begin() + 526),
            (PictBytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 5, 0x00, 0x11, 0x02, 0xFF}));
  EXPECT_EQ(PictBe16(f, 526), 0x0C00u);
  EXPECT_EQ(PictBe16(f, 528), 0xFFFEu);
  EXPECT_EQ(PictBe16(f, 552), 0x0001u);
  EXPECT_EQ(PictBe16(f, 554), 10u);
  EXPECT_EQ(PictBytes(f.begin() + 564, f.begin() + 570), (PictBytes{0x00, 0x9A, 0, 0, 0, 0xFF}));
  EXPECT_EQ(PictBe16(f, 570), 0x8010u);  // row bytes 16, pixel map
  EXPECT_EQ(PictBe16(f, 582), 4u);       // pack type
  EXPECT_EQ(PictBe16(f, 596), 16u);      // direct RGB
  EXPECT_EQ(PictBe16(f, 598), 32u);      // pixel size: the source's
  EXPECT_EQ(PictBe16(f, 600), 3u);       // components
  EXPECT_EQ(PictBe16(f, 602), 8u);
  size_t at = 634;
  for (int r = 0; r < 2; ++r) {
    const UINT8 count = f[at];
    PictBytes row(15);
    EXPECT_TRUE(UnpackBits(f.data() + at + 1, count, 15, row.data(), 15));
    for (int x = 0; x < 5; ++x) {
      const UINT8* p = pixels.data() + r * 20 + x * 4;
      EXPECT_EQ((PictBytes{row[x], row[5 + x], row[10 + x]}), (PictBytes{p[2], p[1], p[0]})) << r << "," << x;
    }
    at += 1 + count;
  }
  if (at & 1) {
    EXPECT_EQ(f[at++], 0);
  }
  EXPECT_EQ(PictBe16(f, at), 0x00FFu);
  EXPECT_EQ(f.size(), at + 2);
}

PicturePalette PictGrey(INT32 count) {
  PicturePalette p{};
  p.count = count;
  for (INT32 i = 0; i < count; ++i)
    p.entries[i][0] = p.entries[i][1] = p.entries[i][2] = static_cast<UINT8>(i * 3);
  return p;
}

// Written pictures read back with their size, depth, comment and pixels:
// packed and plain rows, byte and word row counts, 8-bit pictures through
// their colour table, 24-bit output without alpha.
TEST_F(PictTest, RoundTrips) {
  const PicturePalette grey = PictGrey(40);
  struct Case {
    const char* name;
    INT32 sourceBits, outputBits, width, height;
  } cases[] = {
      {"32 as 32", 32, 32, 9, 3},
      {"32 as 24", 32, 24, 9, 3},
      {"32 as 24, two wide", 32, 24, 2, 2},
      {"32, one wide: plain rows", 32, 32, 1, 3},
      {"8-bit, packed", 8, 8, 11, 2},
      {"8-bit, plain rows", 8, 8, 5, 2},
      {"wide: word row counts", 32, 32, 300, 2},
      {"24-bit, plain rows", 24, 24, 2, 2},
      {"24-bit, packed", 24, 24, 5, 2},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    const INT32 pixelBytes = c.sourceBits / 8;
    const INT32 stride = (c.width * pixelBytes + 3) & ~3;
    PictBytes pixels(static_cast<size_t>(stride) * c.height);
    for (UINT8& b : pixels) b = static_cast<UINT8>(c.sourceBits == 8 ? random() % 40 : random() % 3 * 100);
    const PictBytes f = Written(c.sourceBits, c.outputBits, pixels, c.sourceBits == 8 ? &grey : nullptr,
                                c.width, c.height, stride, "txHasAlphaTint");
    fiFile* s = Stream(f);
    s->vtbl->Seek(s, 3);
    s->vtbl->Seek(s, 0);
    INT32 depth = 0, width = 0, height = 0;
    EXPECT_TRUE(ReadPictInfo(s, &depth, &width, &height)) << c.name;
    EXPECT_EQ(s->vtbl->Tell(s), 0) << c.name;
    EXPECT_EQ(depth, c.sourceBits) << c.name;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    s->vtbl->Release(s);

    PictBytes read;
    std::string comment;
    ASSERT_TRUE(ReadPixels(f, c.width, c.height, &read, &comment)) << c.name;
    EXPECT_EQ(comment, "txHasAlphaTint");
    for (INT32 r = 0; r < c.height; ++r)
      for (INT32 x = 0; x < c.width; ++x) {
        const UINT8* p = pixels.data() + r * stride + x * pixelBytes;
        const UINT8* e = c.sourceBits == 8 ? grey.entries[*p] : nullptr;
        const PictBytes want = e ? PictBytes{e[2], e[1], e[0], 0}
                                 : PictBytes{p[0], p[1], p[2], c.outputBits == 32 ? p[3] : UINT8{0}};
        const UINT8* got = read.data() + (r * c.width + x) * 4;
        ASSERT_EQ(PictBytes(got, got + 4), want) << c.name << " at " << x << "," << r;
      }
  }
}

// A narrower and shorter destination takes the picture's top-left part.
TEST_F(PictTest, ReadsIntoSmallerBuffer) {
  PictBytes pixels(20 * 6 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<UINT8>(i);
  const PictBytes f = Written(32, 32, pixels, nullptr, 20, 6, 80, nullptr);
  PictBytes read;
  ASSERT_TRUE(ReadPixels(f, 7, 4, &read));
  for (INT32 r = 0; r < 4; ++r)
    EXPECT_EQ(PictBytes(read.begin() + r * 28, read.begin() + r * 28 + 28),
              PictBytes(pixels.begin() + r * 80, pixels.begin() + r * 80 + 28));
}

// The comment block is 512 bytes: a longer text is cut there, and what is
// read back ends inside the block.
TEST_F(PictTest, CommentStaysInItsBlock) {
  const std::string text(600, 'k');
  PictBytes read;
  std::string comment;
  ASSERT_TRUE(
      ReadPixels(Written(32, 32, PictBytes(16), nullptr, 2, 2, 8, text.c_str()), 2, 2, &read, &comment));
  EXPECT_EQ(comment, text.substr(0, kPictCommentBytes - 1));
}

TEST_F(PictTest, PaletteOfIndexedPicture) {
  const PicturePalette grey = PictGrey(17);
  const PictBytes f = Written(8, 8, PictBytes(16, 3), &grey, 16, 1, 16, nullptr);
  fiFile* s = Stream(f);
  PicturePalette read{};
  EXPECT_TRUE(ReadPictPalette(s, &read));
  EXPECT_EQ(read.count, 17);
  EXPECT_EQ(std::memcmp(read.entries, grey.entries, 17 * 4), 0);
  s->vtbl->Release(s);
  // A direct picture has no colour table to answer.
  fiFile* d = Stream(Written(32, 24, PictBytes(16 * 4), nullptr, 16, 1, 64, nullptr));
  EXPECT_FALSE(ReadPictPalette(d, &read));
  d->vtbl->Release(d);
}

// The writer refuses what it cannot write, before writing a byte: 8-bit
// output without a palette or with an unusable one, depths it does not
// write, sides outside 1..32767, rows too long for their 15-bit count, a
// stride shorter than a row.
TEST_F(PictTest, WriterRefuses) {
  const PicturePalette empty = PictGrey(0);
  const PicturePalette grey = PictGrey(4);
  const PictBytes pixels(64 * 1024);
  struct Case {
    const char* name;
    INT32 sourceBits, outputBits, width, height, stride;
    const PicturePalette* palette;
  } cases[] = {
      {"8-bit without a palette", 8, 8, 4, 4, 4, nullptr},
      {"8-bit with no colours", 8, 8, 4, 4, 4, &empty},
      {"8-bit from 32-bit pixels", 32, 8, 4, 4, 16, &grey},
      {"16-bit", 16, 16, 4, 4, 8, nullptr},
      {"no width", 32, 32, 0, 4, 16, nullptr},
      {"tall", 32, 32, 1, 32768, 4, nullptr},
      {"row bytes past 32764", 32, 32, 8192, 1, 32768, nullptr},
      {"short stride", 24, 24, 4, 2, 11, nullptr},
  };
  for (const Case& c : cases) {
    fiFile* s = Stream();
    EXPECT_FALSE(WritePict(s, c.sourceBits, c.outputBits, pixels.data(), c.palette, c.width, c.height,
                           c.stride, nullptr))
        << c.name;
    EXPECT_EQ(s->vtbl->GetLength(s), 0) << c.name;
    s->vtbl->Release(s);
  }
}

// A hand-made picture: frame, version 2, then the given opcodes.
PictBytes PictPicture(INT32 width, INT32 height, const PictBytes& opcodes) {
  PictBytes f(512, 0);
  const UINT8 w = static_cast<UINT8>(width), h = static_cast<UINT8>(height);
  return PictCat(PictCat(f, {0, 0, 0, 0, 0, 0, 0, h, 0, w, 0x00, 0x11, 0x02, 0xFF}), opcodes);
}

// A 16-bit direct picture 4 × 1 whose bitmap follows a long comment of odd
// length and a few opcodes the walk passes: rows of 16-bit words (pack
// type 3), the first pixel 0x7FFF.
PictBytes PictSixteenBit(const PictBytes& beforeBitmap) {
  const PictBytes pixMap = {0x80, 8,    0, 0,  0, 0,    0, 1, 0, 4,  // row bytes 8, bounds
                            0,    0,    0, 3,  0, 0,    0, 0,        // version, pack type 3, pack size
                            0,    0x48, 0, 0,  0, 0x48, 0, 0,        // resolutions
                            0,    16,   0, 16, 0, 3,    0, 5,        // direct, 16 bits, 3 components of 5
                            0,    0,    0, 0,  0, 0,    0, 0, 0, 0, 0, 0};
  const PictBytes rects = {0, 0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 1, 0, 4, 0, 0};
  const PictBytes row = {7,    0x00, 0x7F, 0xFF,
                         0xFE, 0x04, 0x21};  // count; one word 7FFF, then 0421 three times
  return PictPicture(
      4, 1,
      PictCat(PictCat(PictCat(PictCat(beforeBitmap, {0x00, 0x9A, 0, 0, 0, 0xFF}), pixMap), rects),
              PictCat(row, {0x00, 0x00, 0xFF})));
}

TEST_F(PictTest, SixteenBitAfterOddComment) {
  const PictBytes walk =
      PictCat({0x00, 0xA1, 0x00, 0x64, 0x00, 0x03, 'a', 'b', 'c', 0x00,        // comment of 3, padding
               0x00, 0x1A, 1,    2,    3,    4,    5,   6,                     // colour: 6 bytes
               0x00, 0x28, 0,    0,    0,    0,    2,   'x', 'y', 0x00,        // long text, padding
               0x00, 0x01, 0x00, 0x0A, 0,    0,    0,   0,   0,   1,    0, 4,  // clip region
               0x00, 0xD0, 0,    0,    0,    2,    9,   9,                     // long reserved
               0x0C, 0x00},
              PictRepeat(0, 24));  // header
  const PictBytes f = PictSixteenBit(walk);
  INT32 depth = 0, width = 0, height = 0;
  fiFile* s = Stream(f);
  EXPECT_TRUE(ReadPictInfo(s, &depth, &width, &height));
  EXPECT_EQ(depth, 16);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 1);
  s->vtbl->Release(s);
  PictBytes read;
  ASSERT_TRUE(ReadPixels(f, 4, 1, &read));
  EXPECT_EQ(read, (PictBytes{0xF8, 0xF8, 0xF8, 0, 8, 8, 8, 0, 8, 8, 8, 0, 8, 8, 8, 0}));
}

// A picture of one bitmap: the opcode, a pixel map of width x height with
// the given row bytes, pack type and pixel size, for the indexed opcodes a
// colour table of `entries` entries (entry i: red 0x10 + i, green 0x40 + i,
// blue 0x80 + i, in the high bytes), the rectangles and mode, then the rows
// as given and the end of the picture.
PictBytes PictBitmap(UINT32 opcode, INT32 width, INT32 height, UINT32 rowBytes, UINT32 packType,
                     UINT32 pixelSize, UINT32 entries, const PictBytes& rows) {
  PictBytes b = {0, static_cast<UINT8>(opcode)};
  auto be16 = [&b](UINT32 v) {
    b.push_back(static_cast<UINT8>(v >> 8));
    b.push_back(static_cast<UINT8>(v));
  };
  const bool direct = opcode == 0x9A || opcode == 0x9B;
  if (direct) b.insert(b.end(), {0, 0, 0, 0xFF});
  const UINT32 w = static_cast<UINT32>(width), h = static_cast<UINT32>(height);
  for (UINT32 v : {rowBytes | 0x8000, 0u, 0u, h, w, 0u, packType, 0u, 0u, 0u, 0x48u, 0u, 0x48u,
                   direct ? 16u : 0u, pixelSize, direct ? 3u : 1u, direct ? 8u : pixelSize})
    be16(v);  // row bytes, bounds, version, pack type, pack size, resolutions, pixel type and sizes
  b.resize(b.size() + 12, 0);  // component-run bytes, colour table handle, reserved
  if (!direct) {
    b.insert(b.end(), {0, 0, 0, 0, 0, 0});  // seed, flags
    be16(entries - 1);
    for (UINT32 i = 0; i < entries; ++i)
      for (UINT32 v : {i, (0x10 + i) << 8, (0x40 + i) << 8, (0x80 + i) << 8}) be16(v);
  }
  for (UINT32 v : {0u, 0u, h, w, 0u, 0u, h, w, 0u}) be16(v);  // source, destination, mode
  b.insert(b.end(), rows.begin(), rows.end());
  if (b.size() & 1) b.push_back(0);
  be16(0x00FF);
  return PictPicture(width, height, b);
}

// The colour of the test table's entry i, as a 32-bit pixel (B, G, R, 0).
PictBytes PictEntry(UINT32 i) {
  return {static_cast<UINT8>(0x80 + i), static_cast<UINT8>(0x40 + i), static_cast<UINT8>(0x10 + i), 0};
}
// A packed row after its byte count.
PictBytes PictCounted(const PictBytes& packed) {
  return PictCat({static_cast<UINT8>(packed.size())}, packed);
}
PictBytes PictPixels(std::initializer_list<PictBytes> pixels) {
  PictBytes out;
  for (const PictBytes& p : pixels) out = PictCat(out, p);
  return out;
}

// Pixel maps of every pixel size read as the colours they hold: indices of
// 1, 2, 4 and 8 bits through the colour table (the leftmost pixel in the
// high bits), 16-bit x1555 words, 24-bit pixels; plain rows (row bytes
// under 8) and packed ones (16-bit pixels of pack type 0 packed as words).
TEST_F(PictTest, EveryPixelSizeReadsItsColours) {
  const PictBytes red = {0, 0, 0xF8, 0}, green = {0, 0xF8, 0, 0}, blue = {0xF8, 0, 0, 0};
  const PictBytes e0 = PictEntry(0), e1 = PictEntry(1), e2 = PictEntry(2), e3 = PictEntry(3);
  struct Case {
    const char* name;
    PictBytes file;
    INT32 width, height;
    PictBytes pixels;  // rows top first
  } cases[] = {
      {"1 bit, plain", PictBitmap(0x90, 4, 2, 2, 0, 1, 2, {0xA0, 0x00, 0x50, 0xFF}), 4, 2,
       PictPixels({e1, e0, e1, e0, e0, e1, e0, e1})},
      {"2 bits, plain", PictBitmap(0x90, 4, 2, 2, 0, 2, 4, {0x1B, 0x00, 0xE4, 0x00}), 4, 2,
       PictPixels({e0, e1, e2, e3, e3, e2, e1, e0})},
      {"4 bits, plain", PictBitmap(0x98, 4, 1, 2, 0, 4, 16, {0x0F, 0x5A}), 4, 1,
       PictPixels({e0, PictEntry(15), PictEntry(5), PictEntry(10)})},
      {"4 bits, packed",
       PictBitmap(0x98, 16, 1, 8, 0, 4, 16,
                  PictCounted(PictPacked({0x12, 0x12, 0x12, 0x12, 0x30, 0x30, 0x30, 0x30}))),
       4, 1, PictPixels({e1, e2, e1, e2})},
      {"8 bits, plain", PictBitmap(0x98, 3, 1, 4, 0, 8, 3, {2, 0, 1, 9}), 3, 1, PictPixels({e2, e0, e1})},
      {"16 bits, plain",
       PictBitmap(0x9A, 2, 2, 4, 0, 16, 0, {0x7C, 0x00, 0x00, 0x1F, 0x03, 0xE0, 0x00, 0x00}), 2, 2,
       PictPixels({red, blue, green, {0, 0, 0, 0}})},
      {"16 bits, pack type 0: words",
       PictBitmap(0x9A, 4, 1, 8, 0, 16, 0, {8, 0x01, 0x7C, 0x00, 0x03, 0xE0, 0xFF, 0x00, 0x1F}), 4, 1,
       PictPixels({red, green, blue, blue})},
      {"24 bits, plain", PictBitmap(0x9A, 2, 1, 6, 0, 24, 0, {1, 2, 3, 4, 5, 6}), 2, 1,
       PictPixels({{1, 2, 3, 0}, {4, 5, 6, 0}})},
      {"24 bits, pack type 0", PictBitmap(0x9A, 3, 1, 10, 0, 24, 0, {10, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 3, 1,
       PictPixels({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}})},
  };
  for (const Case& c : cases) {
    PictBytes read;
    ASSERT_TRUE(ReadPixels(c.file, c.width, c.height, &read)) << c.name;
    EXPECT_EQ(read, c.pixels) << c.name;
  }
}

// Layouts that hold no colours the reader can tell are refused, not copied
// as stored: indices without a colour table (a direct opcode), pack type 3
// over pixels of other than 16 bits, pack type 4 over pixels of under 24.
TEST_F(PictTest, LayoutsWithoutColoursAreRefused) {
  struct Case {
    const char* name;
    PictBytes file;
  } cases[] = {
      {"4-bit direct pixels", PictBitmap(0x9A, 4, 1, 2, 0, 4, 0, {0x12, 0x34})},
      {"8-bit direct pixels", PictBitmap(0x9A, 2, 1, 2, 0, 8, 0, {1, 2})},
      {"pack type 3 over 8 bits", PictBitmap(0x98, 8, 1, 8, 3, 8, 2, {9, 7, 0, 1, 0, 1, 0, 1, 0, 1})},
      {"pack type 4 over 16 bits", PictBitmap(0x9A, 4, 1, 8, 4, 16, 0, {9, 7, 0, 1, 0, 1, 0, 1, 0, 1})},
  };
  for (const Case& c : cases) {
    PictBytes read;
    EXPECT_FALSE(ReadPixels(c.file, 4, 1, &read)) << c.name;
  }
}

// Pictures the reader refuses: version 1, the end or a pixel pattern or an
// unknown opcode before any bitmap, lengths past the stream, sides outside
// 1..32767 (all refused by the probe too), row bytes past 32764 and pack
// type 4 with 2 components (refused when the pixels are read).
TEST_F(PictTest, ReaderRefuses) {
  const PictBytes version1 =
      PictCat(PictBytes(512, 0), {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0x11, 0x01, 0xA0, 0x00, 0x00, 0xFF});
  PictBytes wide = PictSixteenBit({});  // frame left -5000, right 32767
  wide[516] = 0xEC;
  wide[517] = 0x78;
  wide[520] = 0x7F;
  wide[521] = 0xFF;
  PictBytes rowBytes = PictSixteenBit({});  // the pixel map starts at 532
  rowBytes[532] = 0xFF;
  rowBytes[533] = 0xFE;
  PictBytes twoComponents = PictSixteenBit({});
  twoComponents[545] = 4;  // pack type
  twoComponents[563] = 2;  // component count
  struct Case {
    const char* name;
    PictBytes file;
    bool probeFails;
  } cases[] = {
      {"version 1", version1, true},
      {"end before a bitmap", PictPicture(4, 1, {0x00, 0xFF}), true},
      {"pixel pattern", PictPicture(4, 1, {0x00, 0x12}), true},
      {"opcode above 0xFF", PictPicture(4, 1, {0x01, 0x00}), true},
      {"long length past the end", PictPicture(4, 1, {0x00, 0xD0, 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x9A}), true},
      {"region size 1", PictPicture(4, 1, {0x00, 0x01, 0x00, 0x01, 0x00, 0x9A}), true},
      {"comment past the end", PictPicture(4, 1, {0x00, 0xA1, 0x00, 0x01, 0x7F, 0xFF}), true},
      {"no width", PictPicture(0, 1, {0x00, 0xFF}), true},
      {"too wide", wide, true},
      {"row bytes past 32764", rowBytes, false},
      {"pack type 4 with 2 components", twoComponents, false},
  };
  for (const Case& c : cases) {
    PictBytes read;
    EXPECT_FALSE(ReadPixels(c.file, 4, 1, &read)) << c.name;
    fiFile* s = Stream(c.file);
    INT32 depth, width, height;
    EXPECT_EQ(ReadPictInfo(s, &depth, &width, &height) == FALSE, c.probeFails) << c.name;
    s->vtbl->Release(s);
  }
}

// Every cut of a written picture fails (and keeps no comment); none reads
// or writes outside its buffers (the guards of ReadPixels).
TEST_F(PictTest, TruncatedPicturesFail) {
  const PicturePalette grey = PictGrey(40);
  PictBytes pixels(12 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<UINT8>(i % 40);
  for (const PictBytes& f : {Written(8, 8, pixels, &grey, 12, 3, 12, "cut"),
                             Written(32, 32, PictCat(pixels, PictCat(pixels, PictCat(pixels, pixels))),
                                     nullptr, 12, 3, 48, "cut")}) {
    for (size_t n = 0; n + 3 < f.size(); n += (n < 520 ? 97 : 1)) {
      PictBytes read;
      std::string comment;
      ASSERT_FALSE(ReadPixels(PictBytes(f.begin(), f.begin() + n), 12, 3, &read, &comment)) << n;
      ASSERT_EQ(comment, "") << n;
    }
  }
}

}  // namespace
