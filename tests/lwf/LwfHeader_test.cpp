// LwfHeader: the header's bytes typed from the stream format's tables, and
// the reader's checks over headers built chunk by chunk.
#include "core/picture/lwf/LwfHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/lwf/LwfTestCodec.h"

namespace {

// Header bytes built by hand: "WV", a version, chunks, a DT.
struct HeaderBytes {
  // Starts with four bytes, the two letters, the version and a zero, so the first chunk begins at
  // offset 4. Every method but the constructor appends here and returns the builder, so calls
  // chain in stream order; tests take b out at the end.
  LwfBytes b;
  explicit HeaderBytes(UINT8 version = 2) : b{'W', 'V', version, 0} {}
  // The cast keeps the low 8 bits, which lets U16 and U32 pass shifted values on without masking
  // them.
  HeaderBytes& U8(UINT32 v) {
    b.push_back(static_cast<UINT8>(v));
    return *this;
  }
  HeaderBytes& U16(UINT32 v) { return U8(v >> 8).U8(v); }
  HeaderBytes& U32(UINT32 v) { return U16(v >> 16).U16(v); }
  // The length counts the tag and the length field themselves, so a chunk with n payload bytes
  // passes n + 4. Nothing checks it against what follows, which lets tests build chunks with false
  // lengths.
  HeaderBytes& Tag(const char* tag, UINT32 length) { return U8(tag[0]).U8(tag[1]).U16(length); }
  HeaderBytes& GE(UINT32 w, UINT32 h, UINT32 cs = 5, UINT32 flags = 1) {
    return Tag("GE", 14).U32(w).U32(h).U8(cs).U8(flags);
  }
  // This is the short form with 16-bit sizes: 4 + 2 + 2 + 1 + 1 + 1 + 2 = 13 bytes. Sizes that
  // need the 17-byte form have to be spelled out with Tag and U32.
  HeaderBytes& CB(UINT32 cw, UINT32 sh, UINT32 levels, UINT32 strips) {
    return Tag("CB", 13).U16(cw).U16(sh).U8(levels).U8(32).U8(255).U16(strips);
  }
  // DT with the padding that puts the data at a multiple of 4 (or pad as given).
  HeaderBytes& DT(int pad = -1) {
    // The tag and length take 4 bytes and so don't change the remainder, which means the size
    // before them decides the padding. After 69 bytes, -69 & 3 is 3, and the data starts at 69 + 4
    // + 3 = 76.
    if (pad < 0) pad = static_cast<int>(-b.size() & 3);
    Tag("DT", 4 + pad);
    for (int i = 0; i < pad; ++i) U8(0);
    return *this;
  }
};

// The reader over bytes held in memory.
INT16 Read(const LwfBytes& bytes, LwfHeader* h, LwfHeaderSinks* sinks = nullptr) {
  // An empty vector may give a null data pointer, and LwfStreamOpen refuses a null buffer and a
  // capacity of 0. The stand-by byte and the capacity of 1 let an input of no bytes open, with 0
  // valid bytes, so that the reader itself reports the end.
  static const UINT8 kNothing = 0;
  const UINT8* in = bytes.empty() ? &kNothing : bytes.data();
  LwfStream s;
  const INT32 n = static_cast<INT32>(bytes.size());
  EXPECT_EQ(LwfStreamOpen(&s, kLwfStreamRead, &in, n > 0 ? n : 1, n, 0), kLwfOk);
  return LwfHeaderRead(&s, h, sinks);
}

LwfBytes Write(const LwfHeader& h, const LwfHeaderExtras& x) {
  // 128 KiB holds the largest header written here, the one with 40,000 private bytes. Without a
  // flush callback a full buffer would stop the stream, which the check on s.stop reports.
  LwfBytes buf(1 << 17);
  UINT8* out = buf.data();
  LwfStream s;
  EXPECT_EQ(LwfStreamOpen(&s, kLwfStreamWrite, &out, static_cast<INT32>(buf.size()), 0, 0), kLwfOk);
  LwfHeaderWrite(&s, &h, &x);
  EXPECT_FALSE(s.stop);
  // s.at is the number of bytes written, so the result ends exactly where the picture data would
  // begin.
  buf.resize(static_cast<size_t>(s.at));
  return buf;
}

// The layout values depend on each other: 6 levels give strips of 1 << 6 = 64 rows, and 256 rows
// make 4 of them. A test that changes one has to keep the others in agreement, or the reader
// refuses the header.
LwfHeader TextureHeader() {
  LwfHeader h{};
  h.width = h.height = 256;
  h.codedWidth = 256;
  h.stripHeight = 64;
  h.levels = 6;
  h.rawPlanes = -1;
  h.strips = 4;
  h.colourSpace = 5;
  h.flags = 1;
  h.quality = 1;
  h.hasStripTable = 1;
  h.horizontalResolution = h.verticalResolution = 1;
  return h;
}

TEST(LwfHeader, TheTextureHeaderIs76Bytes) {
  // The sizes add up as 4 + 14 + 13 + 6 + 20 + 12 = 69 before DT, whose 3 bytes of padding bring
  // the total to 76. ST has one u32 for each of the 4 strips, all 0 here.
  const LwfBytes expected = HeaderBytes()
                                .GE(256, 256, 5, 1)
                                .CB(256, 64, 6, 4)
                                .Tag("QU", 6)
                                .U16(1)
                                .Tag("ST", 20)
                                .U32(0)
                                .U32(0)
                                .U32(0)
                                .U32(0)
                                .Tag("DP", 12)
                                .U32(1)
                                .U32(1)
                                .Tag("DT", 7)
                                .U8(0)
                                .U8(0)
                                .U8(0)
                                .b;
  ASSERT_EQ(expected.size(), 76u);
  const LwfHeader h = TextureHeader();
  EXPECT_EQ(Write(h, LwfHeaderExtras{}), expected);

  LwfHeader back;
  UINT32 sizes[4];
  // The sizes array needs room for the 4 entries of ST. Regions and private data have no buffer,
  // as this header has neither.
  LwfHeaderSinks sinks = {sizes, 4, nullptr, nullptr, 0, 0};
  ASSERT_EQ(Read(expected, &back, &sinks), kLwfOk);
  EXPECT_EQ(back.width, 256u);
  EXPECT_EQ(back.codedWidth, 256u);
  EXPECT_EQ(back.stripHeight, 64u);
  EXPECT_EQ(back.levels, 6);
  EXPECT_EQ(back.strips, 4);
  EXPECT_EQ(back.rawPlanes, -1);
  EXPECT_EQ(LwfRawPlanes(back.rawPlanes), 2);
  EXPECT_EQ(back.dataStart, 76);
  EXPECT_EQ(back.horizontalResolution, 1);
}

TEST(LwfHeader, ChunkLengthsFollowTheirContent) {
  {  // Width 40000: both CB sizes as u32, 17 bytes.
    // 40000 is 625 * 64, so it is already a whole number of 64-column blocks and can be the coded
    // width too. CB starts at 4 + 14 = 18, its length is at 20 and its two sizes are at 22 and 26.
    LwfHeader h = TextureHeader();
    h.width = 40000;
    h.codedWidth = 40000;
    h.quality = 0;
    h.hasStripTable = 0;
    const LwfBytes b = Write(h, LwfHeaderExtras{});
    EXPECT_EQ(LwfTestU16(b, 18), 'C' << 8 | 'B');
    EXPECT_EQ(LwfTestU16(b, 20), 17u);
    EXPECT_EQ(LwfTestU32(b, 22), 40000u);
    EXPECT_EQ(LwfTestU32(b, 26), 64u);
    LwfHeader back;
    ASSERT_EQ(Read(b, &back), kLwfOk);
    EXPECT_EQ(back.codedWidth, 40000u);
  }
  {  // A DT at offset 54 is 6 bytes: the data begins at 60. Here 4 + 14 + 13 +
     // a PR chunk of 15 private bytes (23) puts DT at 54.
    LwfHeader h = TextureHeader();
    h.quality = 0;
    h.hasStripTable = 0;
    // With both resolutions at this value no DP chunk is written, just as the zeros above leave
    // out QU and ST. The offsets below count on all three being absent.
    h.horizontalResolution = h.verticalResolution = kLwfResolution72;
    h.privateTotal = 15;
    const UINT8 data[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const LwfBytes b = Write(h, LwfHeaderExtras{nullptr, nullptr, data});
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(LwfTestU16(b, 54), 'D' << 8 | 'T');
    EXPECT_EQ(LwfTestU16(b, 56), 6u);
  }
  {  // 40,000 private bytes: a first PR chunk of 32,700 with the total, then 7,300.
    LwfHeader h = TextureHeader();
    h.privateTotal = 40000;
    LwfBytes data(40000);
    // The pattern repeats after 256 bytes, and 32,700 isn't a multiple of 256. A second chunk
    // taken from or stored at the wrong place would therefore show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UINT8>(i * 7);
    const LwfBytes b = Write(h, LwfHeaderExtras{nullptr, nullptr, data.data()});
    // Only the first PR chunk carries the u32 total, so its length is 4 + 4 + 32,700 = 32,708,
    // while the second is 4 + 7,300 = 7,304.
    const size_t first = 69;  // after GE, CB, QU, ST and DP
    EXPECT_EQ(LwfTestU16(b, first), 'P' << 8 | 'R');
    EXPECT_EQ(LwfTestU16(b, first + 2), 32708u);
    EXPECT_EQ(LwfTestU32(b, first + 4), 40000u);
    const size_t second = first + 32708;
    EXPECT_EQ(LwfTestU16(b, second), 'P' << 8 | 'R');
    EXPECT_EQ(LwfTestU16(b, second + 2), 7304u);
    EXPECT_EQ(LwfTestU16(b, second + 7304), 'D' << 8 | 'T');

    LwfBytes back(40000);
    LwfHeader hb;
    LwfHeaderSinks sinks = {nullptr, 0, nullptr, back.data(), 40000, 0};
    ASSERT_EQ(Read(b, &hb, &sinks), kLwfOk);
    EXPECT_EQ(sinks.privateStored, 40000);
    EXPECT_EQ(back, data);
    // A buffer too small for the total: skipped, not an error.
    LwfHeaderSinks small = {nullptr, 0, nullptr, back.data(), 39999, 0};
    ASSERT_EQ(Read(b, &hb, &small), kLwfOk);
    EXPECT_EQ(small.privateStored, 0);
  }
  {  // Regions, the largest value and resolutions other than 72/72 and 0/0.
    LwfHeader h = TextureHeader();
    h.largestValue = 200;
    h.horizontalResolution = kLwfResolution72;
    h.verticalResolution = 0;
    // Two bytes for the count and the bonus, then 12 bytes for a region: two 32-bit and two 16-bit
    // numbers. The writer takes these in the machine's own byte order, and memcpy puts them at
    // offsets that need not be aligned.
    UINT8 regions[2 + 12] = {1, 3};
    const INT32 x = 5, y = 6;
    const INT16 w = 7, hh = 8;
    std::memcpy(regions + 2, &x, 4);
    std::memcpy(regions + 6, &y, 4);
    std::memcpy(regions + 10, &w, 2);
    std::memcpy(regions + 12, &hh, 2);
    const LwfBytes b = Write(h, LwfHeaderExtras{nullptr, regions, nullptr});
    const LwfBytes er = HeaderBytes().Tag("ER", 18).U8(1).U8(3).U32(5).U32(6).U16(7).U16(8).b;
    // ER follows CB directly, at 4 + 14 + 13 = 31, and is 4 + 2 + 12 = 18 bytes long. The expected
    // bytes skip the builder's own 4-byte start.
    EXPECT_EQ(LwfBytes(b.begin() + 31, b.begin() + 49), LwfBytes(er.begin() + 4, er.end()));
    LwfHeader back;
    // The count is a single byte, so 255 regions of 12 bytes are the most a header can ask to
    // store.
    UINT8 stored[12 * 255];
    UINT32 sizes[4];
    LwfHeaderSinks sinks = {sizes, 4, stored, nullptr, 0, 0};
    ASSERT_EQ(Read(b, &back, &sinks), kLwfOk);
    EXPECT_EQ(back.regionCount, 1);
    EXPECT_EQ(back.regionBonus, 3);
    // The reader hands regions over as they stand in the stream, big-endian, unlike the native
    // numbers given to the writer. Offset 10 passes the 4-byte start, the tag and length, and the
    // count and bonus.
    EXPECT_EQ(LwfBytes(stored, stored + 12), LwfBytes(er.begin() + 10, er.end()));
    EXPECT_EQ(back.largestValue, 200u);
    EXPECT_EQ(back.verticalResolution, 0);
  }
}

TEST(LwfHeader, TheReaderChecksEveryRule) {
  // These 31 bytes are all a valid header needs before DT. A case built on them adds or cuts one
  // thing, so its code can be traced to that change.
  auto good = [] { return HeaderBytes().GE(256, 256).CB(256, 64, 6, 4); };
  struct Case {
    const char* what;
    LwfBytes bytes;
    INT16 code;
  } cases[] = {
      {"a good header", good().DT().b, kLwfOk},
      {"bad magic",
       [] {
         HeaderBytes h;
         h.b[1] = 'X';
         h.GE(256, 256).CB(256, 64, 6, 4).DT();
         return h.b;
       }(),
       kLwfErrHeader},
      {"version 3", HeaderBytes(3).GE(256, 256).CB(256, 64, 6, 4).DT().b, kLwfErrVersion},
      {"an unknown tag of length 9", good().Tag("ZZ", 9).U8(1).U8(2).U8(3).U8(4).U8(5).DT().b, kLwfOk},
      {"ending inside a chunk",
       [&] {
         LwfBytes b = good().DT().b;
         // CB covers offsets 18 to 30, so 25 bytes end in the middle of its payload.
         b.resize(25);
         return b;
       }(),
       kLwfErrEndOfFile},
      {"ending inside DT's padding",
       [&] {
         LwfBytes b = good().DT(3).b;
         // 31 + 4 + 3 is 38, which isn't a multiple of 4 either, yet the missing last byte is what
         // gets reported.
         b.pop_back();
         return b;
       }(),
       kLwfErrEndOfFile},
      {"ending before DT", good().b, kLwfErrEndOfFile},
      {"GE longer than its payload",
       HeaderBytes().Tag("GE", 15).U32(256).U32(256).U8(5).U8(1).U8(0).CB(256, 64, 6, 4).DT().b,
       kLwfErrHeader},
      {"a chunk length below 4", good().Tag("ZZ", 3).DT().b, kLwfErrHeader},
      {"no GE", HeaderBytes().CB(256, 64, 6, 4).DT().b, kLwfErrHeader},
      {"no CB", HeaderBytes().GE(256, 256).DT().b, kLwfErrHeader},
      {"private total 0x6FFFFFFF", good().Tag("PR", 9).U32(0x6FFFFFFF).U8(0).DT().b, kLwfErrHeader},
      {"data not at a multiple of 4", good().DT(0).b, kLwfErrHeader},
      {"colour space 3", HeaderBytes().GE(256, 256, 3).CB(256, 64, 6, 4).DT().b, kLwfErrColourSpace},
      {"colour space 17", HeaderBytes().GE(256, 256, 17).CB(256, 64, 6, 4).DT().b, kLwfErrColourSpace},
      // The coded layout must agree with the image and the levels.
      {"levels 1", HeaderBytes().GE(256, 256).CB(256, 64, 1, 4).DT().b, kLwfErrHeader},
      {"levels 11", HeaderBytes().GE(256, 256).CB(2048, 2048, 11, 1).DT().b, kLwfErrHeader},
      {"coded width narrower than the image", HeaderBytes().GE(300, 256).CB(256, 64, 6, 4).DT().b,
       kLwfErrHeader},
      {"coded width off the block", HeaderBytes().GE(256, 256).CB(320, 64, 7, 2).DT().b, kLwfErrHeader},
      {"too few strips", HeaderBytes().GE(256, 256).CB(256, 64, 6, 3).DT().b, kLwfErrHeader},
      {"too many strips", HeaderBytes().GE(256, 256).CB(256, 64, 6, 5).DT().b, kLwfErrHeader},
      {"height 0", HeaderBytes().GE(256, 0).CB(256, 64, 6, 0).DT().b, kLwfErrHeader},
      {"a height beyond 31 bits",
       HeaderBytes()
           .GE(256, 0x80000000u)
           .Tag("CB", 17)
           .U32(256)
           .U32(0x80000000u)
           .U8(2)
           .U8(32)
           .U8(255)
           .U16(1)
           .DT()
           .b,
       kLwfErrHeader},
      {"a strip table of another strip count", good().Tag("ST", 8).U32(0).DT().b, kLwfErrHeader},
  };
  for (const Case& c : cases) {
    LwfHeader h;
    EXPECT_EQ(Read(c.bytes, &h), c.code) << c.what;
  }
  LwfHeader h;
  // The version is filled in even though the reader refuses it, so a caller can say which one it
  // met.
  Read(HeaderBytes(3).GE(256, 256).DT().b, &h);
  EXPECT_EQ(h.version, 3);

  // DT before the whole private total while storing it: -9; while skipping it: fine.
  const LwfBytes cut = good().Tag("PR", 12).U32(10).U8(1).U8(2).U8(3).U8(4).DT().b;
  UINT8 store[10];
  LwfHeaderSinks sinks = {nullptr, 0, nullptr, store, 10, 0};
  EXPECT_EQ(Read(cut, &h, &sinks), kLwfErrHeader);
  EXPECT_EQ(Read(cut, &h), kLwfOk);
  // Private data over two chunks continues where the first stopped.
  const LwfBytes two = good().Tag("PR", 10).U32(4).U8(1).U8(2).Tag("PR", 6).U8(3).U8(4).DT().b;
  // The sinks still come from the failed read above, yet storing begins at store[0] again and the
  // count covers this read alone.
  ASSERT_EQ(Read(two, &h, &sinks), kLwfOk);
  EXPECT_EQ(sinks.privateStored, 4);
  EXPECT_EQ(LwfBytes(store, store + 4), (LwfBytes{1, 2, 3, 4}));
}

TEST(LwfHeader, EveryCutOfAGoodHeaderEndsInsideIt) {
  LwfHeader full = TextureHeader();
  full.largestValue = 255;
  full.privateTotal = 3;
  const UINT8 data[3] = {7, 8, 9};
  const LwfBytes b = Write(full, LwfHeaderExtras{nullptr, nullptr, data});
  // Cuts that fall exactly between two chunks count as well, because only DT ends a header. The
  // cut at 0 relies on Read opening a stream over no bytes.
  for (size_t n = 0; n < b.size(); ++n) {
    LwfHeader h;
    EXPECT_EQ(Read(LwfBytes(b.begin(), b.begin() + n), &h), kLwfErrEndOfFile) << n;
  }
}

}  // namespace
