// Texture map conversion and compression: the palette form and its packing,
// the plain copies, alpha planes through a palette and through JPEG, the
// 16/32-bit rule, the wavelet stand-in, JPEG round trips, the list forms and
// the errors that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/picture/TexCodec.h"
#include "core/texture/TexPixel.h"
#include "core/texture/rnTexMap.h"
#include "support/TestHost.h"

namespace {

using TexConvertPixelFn = std::function<UINT32(INT32 x, INT32 y)>;

// Gives a test its own host and pool, plus the pool's block count before the test makes anything.
// A test disposes of all it made and then calls ExpectNothingLeft, so a map or alpha plane that a
// conversion leaves in the pool fails the test.
class TexMapConvert : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    // Taken after NewPool, so blocks the fresh pool already owns belong to the baseline and do not
    // look like leaks.
    blocksBefore_ = PoolBlocks();
  }
  void TearDown() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  // Live blocks the pool owns.
  INT32 PoolBlocks() const {
    INT32 n = 0;
    // The walk covers the whole heap of the host, so blocks of other pools and blocks with a zero
    // count have to be filtered out.
    mmBlockWalker walk(host_->GetMmSys()->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount && h->pool.get() == pool_) ++n;
    return n;
  }
  void ExpectNothingLeft() const { EXPECT_EQ(PoolBlocks(), blocksBefore_); }

  // The pixel function runs once a pixel, row by row from the left; the noise generators below
  // keep state between calls and rely on that. The flags decide whether a conversion makes an
  // alpha plane: without them the alpha bytes of the pixels have no effect on it.
  rnTexMap* Make(INT32 w, INT32 h, const TexConvertPixelFn& pixel, UINT8 flags = 0) {
    rnTexMap* map = NewTexMap(pool_, w, h, 32);
    EXPECT_NE(map, nullptr);
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) Row32(map, y)[x] = pixel(x, y);
    map->SetFlags(flags);
    return map;
  }
  // A one-row map of these pixels.
  rnTexMap* MakeRow(const std::vector<UINT32>& pixels) {
    return Make(static_cast<INT32>(pixels.size()), 1, [&](INT32 x, INT32) { return pixels[x]; });
  }

  // The step is in bytes, taken before the cast, because txRowBytes counts bytes. Meant for 32-bit
  // maps; a map of 16 bits is read through its own cast in the tests.
  static UINT32* Row32(rnTexMap* map, INT32 y) {
    return reinterpret_cast<UINT32*>(map->Data() + map->txRowBytes * y);
  }
  // The size of the whole block: for a map that is its header and the data after it, which is why
  // the wavelet tests add 28 to the blob's length.
  static UINT32 BlockSize(const void* block) { return BlockHeader(block)->size; }
  // Frees the whole chain hanging from next, so a linked list is disposed of once, by its head.
  // Null is accepted.
  static void Dispose(rnTexMap* list) {
    if (list) rnTexMap::DisposeTextureList(list);
  }

  // Distinct colours with distinct 15-bit keys: colour i.
  static UINT32 Colour(INT32 i) { return 0xFF000000u | static_cast<UINT32>(i) * 0x080808u % 0x1000000u; }
  // Spreads the low 15 bits of i over the top five bits of the three colour bytes, so i from 0 to
  // 32767 gives different 15-bit keys. Distinct(33) is 0xFF000808: 33 & 31 = 1 becomes 8 in the
  // low byte, and 33 >> 5 = 1 becomes 8 in the next. The low three bits of a channel stay zero, so
  // reducing to 15 bits loses nothing but the alpha.
  static UINT32 Distinct(INT32 i) {
    return 0xFF000000u | static_cast<UINT32>((i & 31) << 3) | static_cast<UINT32>(((i >> 5) & 31) << 11) |
           static_cast<UINT32>(((i >> 10) & 31) << 19);
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  INT32 blocksBefore_ = 0;
};

// Whether the JPEG glue compresses (not a stand-in that refuses).
bool TexConvertJpegWorks() {
  UINT32 pixels[64];
  // A grey ramp from 0 to 252 in steps of 4, filling one 8 x 8 image.
  for (int i = 0; i < 64; ++i) pixels[i] = 0xFF000000u | static_cast<UINT32>(i * 4) * 0x010101u;
  UINT8 out[8192];
  JpegImageRecord rec{};
  rec.data = out;
  rec.dataBytes = sizeof out;
  rec.sampleBits = 8;
  rec.image = reinterpret_cast<UINT8*>(pixels);
  rec.imageBytes = sizeof pixels;
  rec.imageBits = 32;
  rec.width = rec.height = 8;
  // 8 pixels of 4 bytes.
  rec.imageRowBytes = 32;
  rec.quality = 75;
  // Both are asked for: a success result with nothing written still counts as not working, and the
  // JPEG tests then skip.
  return JpegCompress(&rec) && rec.written > 0;
}

// The palette form needs at most 255 colours and, in these cases, a quality below 10; otherwise
// the result is a plain copy. The depth is the smallest of 1, 2, 4 and 8 bits whose indices reach
// all colours, so 17 colours already take 8.
TEST_F(TexMapConvert, ChoosesThePaletteOrACopyByColoursAndQuality) {
  struct Case {
    INT32 colours, quality, type;
    TexType wantType;
    INT32 wantDepth, wantColours;
  };
  const Case cases[] = {
      // colours quality  request        type       depth colours
      {4, 0, rnCompPalette, txPalette, 2, 4},
      {4, 10, rnCompPalette, txRGB, 32, 0},
      {2, 0, 7, txPalette, 1, 2},  // an unknown type asks for the palette form
      {17, 9, rnCompPalette, txPalette, 8, 17},
      {255, 0, rnCompPalette, txPalette, 8, 255},
      {256, 0, rnCompPalette, txRGB, 32, 0},  // txColors cannot hold 256
      {300, 0, rnCompPalette, txRGB, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours, quality " << c.quality);
    // Enough rows of 20 for all colours, and one more so that some repeat: 17 colours give 36 / 20
    // + 1 = 2 rows, 300 give 319 / 20 + 1 = 16.
    const INT32 w = 20, h = (c.colours + w - 1) / w + 1;
    rnTexMap* src = Make(w, h, [&](INT32 x, INT32 y) { return Distinct((y * w + x) % c.colours); });
    // The order of the fields matters in these initialisers: the requested form first, then the
    // alpha switch that the JPEG alpha test turns on, the JPEG sample bits, the scale flag and
    // last the quality.
    rnCompressOptions options{c.type, FALSE, 8, FALSE, c.quality};
    rnTexMap* result = rnTexMap::ConvertMap(src, &options);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->txType, c.wantType);
    EXPECT_EQ(result->txDepth, c.wantDepth);
    // The pixels have alpha 0xFF, but the source carries no alpha flag, so no plane is made.
    EXPECT_EQ(result->txAlphaRef.get(), nullptr);
    if (c.wantType == txPalette) {
      EXPECT_EQ(result->txColors, c.wantColours);
      // Palette in first-seen order; decompressed pixels are the keys' colours.
      for (INT32 i = 0; i < c.wantColours; ++i)
        EXPECT_EQ(result->GetPalettePtr()[i], TexColorKey(Distinct(i)));
      rnTexMap* back = result->DecompressMap(32);
      for (INT32 y = 0; y < h; ++y)
        for (INT32 x = 0; x < w; ++x)
          ASSERT_EQ(Row32(back, y)[x], Row32(src, y)[x] & 0x00F8F8F8u) << x << "," << y;
      Dispose(back);
    } else {
      EXPECT_EQ(BlockSize(result), BlockSize(src));
      EXPECT_EQ(std::memcmp(result->Data(), src->Data(), src->txRowBytes * h), 0);
    }
    Dispose(result);
    Dispose(src);
  }
  ExpectNothingLeft();
}

// The first pixel of a row goes into the highest bits of its first byte, and rows are padded to a
// multiple of 4 bytes. At one bit a b a b b is 01011 and three zero bits, 0x58. At two bits a b c
// a is 00 01 10 00, 0x18, and the last b is 01 with six zero bits, 0x40.
TEST_F(TexMapConvert, PacksIndicesFirstPixelHighWithTheRestOfALastByteZero) {
  const UINT32 a = 0xFF102030, b = 0xFFC0C0C0, c = 0xFF00FF00;
  struct Case {
    std::vector<UINT32> row;
    INT32 depth;
    std::vector<UINT8> bytes;
  };
  std::vector<UINT32> sixteen, seventeen;
  for (INT32 i = 0; i < 16; ++i) sixteen.push_back(Distinct(i));
  for (INT32 i = 0; i < 17; ++i) seventeen.push_back(Distinct(i));
  const Case cases[] = {
      // row              depth  packed bytes of the row
      {{a, b, a, b, b}, 1, {0x58, 0, 0, 0}},
      {{a, b, c, a, b}, 2, {0x18, 0x40, 0, 0}},
      {sixteen, 4, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {seventeen, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << k.depth);
    rnTexMap* src = MakeRow(k.row);
    rnCompressOptions options{rnCompPalette, FALSE, 8, FALSE, 0};
    rnTexMap* result = rnTexMap::ConvertMap(src, &options);
    ASSERT_EQ(result->txType, txPalette);
    ASSERT_EQ(result->txDepth, k.depth);
    ASSERT_EQ(result->txRowBytes, static_cast<INT16>(k.bytes.size()));
    const UINT8* row = result->GetPalettePixelPtr();
    // The whole padded row is compared, so the padding bytes must be written as zeros and not left
    // as the block held them.
    EXPECT_EQ(std::vector<UINT8>(row, row + k.bytes.size()), k.bytes);
    Dispose(result);
    Dispose(src);
  }
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, ColoursDifferingInTheirLowBitsShareAnEntry) {
  // The key keeps the top five bits of a channel and drops the alpha. The second pixel has 0xF8 >>
  // 3 = 31 and 7 >> 3 = 0, the third 0xFC >> 3 = 31, 5 >> 3 = 0 and 3 >> 3 = 0, so both fall on
  // the first pixel's key 0x7C00.
  rnTexMap* src = MakeRow({0xFFFF0000, 0x00F80007, 0x12FC0503, 0xFF000000});
  rnCompressOptions options{rnCompPalette, FALSE, 8, FALSE, 0};
  rnTexMap* result = rnTexMap::ConvertMap(src, &options);
  ASSERT_EQ(result->txType, txPalette);
  EXPECT_EQ(result->txColors, 2);
  EXPECT_EQ(result->GetPalettePtr()[0], 0x7C00);
  EXPECT_EQ(result->GetPalettePtr()[1], 0);
  EXPECT_EQ(result->GetPalettePixelPtr()[0], 0x10);  // 0 0 0 1 at one bit
  Dispose(result);
  Dispose(src);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, ContentFlagsKeepAPlaneWithThePaletteAndTheirFlagsOnly) {
  const UINT8 flags = txHasAlphaTint | txUpdate | txConverted | txBumpConverted;
  // All pixels share the colour 0x0000FF and differ in alpha alone: 10x + 100y runs from 0 to 120.
  // One palette entry is enough, and the plane has to carry the differences.
  rnTexMap* src = Make(
      3, 2, [](INT32 x, INT32 y) { return static_cast<UINT32>(10 * x + 100 * y) << 24 | 0xFF; }, flags);
  rnCompressOptions options{rnCompPalette, FALSE, 8, FALSE, 0};
  rnTexMap* result = rnTexMap::ConvertMap(src, &options);
  ASSERT_EQ(result->txType, txPalette);
  // The two conversion marks describe the source and are dropped; the alpha and update flags pass
  // to the result.
  EXPECT_EQ(result->Flags(), txHasAlphaTint | txUpdate);
  const UINT8* plane = result->txAlphaRef.get();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(BlockHeader(plane)->tag, kTexAlphaPlaneTag);
  // One byte a pixel, 3 x 2, with no row padding.
  EXPECT_EQ(BlockSize(plane), 6u);
  EXPECT_EQ(std::vector<UINT8>(plane, plane + 6), (std::vector<UINT8>{0, 10, 20, 100, 110, 120}));
  // Decompressed it keeps its plane.
  rnTexMap* back = result->DecompressMap(32);
  // The same block, not a copy: both maps refer to the plane, and disposing of both must still
  // free it, which ExpectNothingLeft checks.
  EXPECT_EQ(back->txAlphaRef.get(), plane);
  EXPECT_EQ(back->Flags(), txHasAlphaTint | txUpdate);
  Dispose(back);
  Dispose(result);
  Dispose(src);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, ReadsADepth8PaletteWithoutColoursAs256Entries) {
  rnTexMap* map = NewIndexedTexMap(pool_, 2, 1, 256);
  ASSERT_EQ(map->txDepth, 8);
  // Zero stands for a full palette here, since the field cannot hold 256. Reading it as no entries
  // at all would make every index out of range.
  map->txColors = 0;
  // Entry i holds i + 1, so the expected pixels tell which entry was read: index 255 gives 256 and
  // index 3 gives 4.
  for (INT32 i = 0; i < 256; ++i) map->GetPalettePtr()[i] = static_cast<UINT16>(i + 1);
  // The indices follow the palette: 256 entries of 2 bytes are 512 bytes.
  UINT8* pixels = map->Data() + 512;
  pixels[0] = 255;
  pixels[1] = 3;
  rnTexMap* back = map->DecompressMap(16);
  const auto* out = reinterpret_cast<const UINT16*>(back->Data());
  EXPECT_EQ(out[0], 256);
  EXPECT_EQ(out[1], 4);
  Dispose(back);
  Dispose(map);
  ExpectNothingLeft();
}

// Widening shifts the five bits of a channel up by three and leaves alpha and the low bits zero,
// so 31 becomes 0xF8 and not 0xFF, and 0x0421, one in all three channels, becomes 0x080808.
// Narrowing drops just those zero bits, which makes the way back exact.
TEST_F(TexMapConvert, ConvertsBetween16And32Bits) {
  EXPECT_EQ(TexWidenColor(0x7FFF), 0x00F8F8F8u);
  rnTexMap* deep = NewTexMap(pool_, 3, 1, 16);
  const UINT16 colours[3] = {0x7FFF, 0x7C00, 0x0421};
  std::memcpy(deep->Data(), colours, sizeof colours);
  rnTexMap* wide = deep->DecompressMap(32);
  ASSERT_EQ(wide->txDepth, 32);
  EXPECT_EQ(Row32(wide, 0)[0], 0x00F8F8F8u);
  EXPECT_EQ(Row32(wide, 0)[1], 0x00F80000u);
  EXPECT_EQ(Row32(wide, 0)[2], 0x00080808u);
  rnTexMap* narrow = wide->DecompressMap(16);
  EXPECT_EQ(std::memcmp(narrow->Data(), colours, sizeof colours), 0);
  Dispose(narrow);
  Dispose(wide);
  Dispose(deep);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, TriesTheWaveletOnlyOnPowerOfTwoSidesAndKeepsAnotherForm) {
  // Powers of two become a wavelet map of 28 + blob bytes; other sides take
  // the palette.
  for (const INT32 side : {256, 300}) {
    SCOPED_TRACE(side);
    // 256 x 256 for the first side, 300 x 200 for the second.
    const INT32 height = 200 + (side == 256 ? 56 : 0);
    // Eight colours, so the fallback for the 300-wide map is a palette: 8 indices need three bits,
    // and the next depth is 4.
    rnTexMap* src = Make(side, height, [](INT32 x, INT32) { return Distinct(x % 8); });
    rnCompressOptions options{rnCompWAVE, FALSE, 8, FALSE, 0};
    rnTexMap* result = rnTexMap::ConvertMap(src, &options);
    ASSERT_NE(result, nullptr);
    if (side == 256) {
      EXPECT_EQ(result->txType, txWAVE);
      EXPECT_EQ(result->txDepth, 4);
      const UINT8* blob = result->Data();
      // The blob starts with two 16-bit sizes, low byte first: 0 | 1 << 8 is 256. The compressed
      // data follows from byte 4.
      EXPECT_EQ(blob[0] | blob[1] << 8, 256);
      EXPECT_EQ(blob[2] | blob[3] << 8, 256);
      EXPECT_EQ(blob[4], 'W');
      EXPECT_EQ(blob[5], 'V');
      EXPECT_LE(BlockSize(result), 28u + 4u + 128u);  // quality 0: the floor of 128 bytes
      rnTexMap* back = result->DecompressMap(32);
      ASSERT_EQ(back->txType, txRGB);
      EXPECT_EQ(back->txWidth, 256);
      Dispose(back);
    } else {
      EXPECT_EQ(result->txType, txPalette);
      EXPECT_EQ(result->txDepth, 4);
    }
    Dispose(result);
    Dispose(src);
  }
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, WaveletMapsHoldTheBlobAndNoiseStaysUncompressed) {
  // Smooth ramps with one edge: right of column 100 the second byte jumps by 70 and wraps at 256.
  // The alpha is a constant 0x80, so the comparison below can cover all four bytes.
  auto texture = [](INT32 x, INT32 y) {
    return 0x80000000u | static_cast<UINT32>(x) << 16 | static_cast<UINT32>((y + (x > 100) * 70) & 255) << 8 |
           static_cast<UINT32>((x + y) / 2);
  };
  rnTexMap* src = Make(256, 256, texture);
  rnCompressOptions options{rnCompWAVE, FALSE, 8, FALSE, 50};
  rnTexMap* wave = rnTexMap::ConvertMap(src, &options);
  ASSERT_EQ(wave->txType, txWAVE);
  // The block holds the header and the blob WaveletCompress makes of the pixels.
  std::vector<UINT8> blob(256 * 256 * 4);
  // Compresses the same pixels directly, with the quality the options carry (50); any other
  // setting here would give a different blob and fail the byte comparison.
  const INT32 length = WaveletCompress(src->Data(), 256 * 256 * 4, 256, 256, 4, blob.data(),
                                       static_cast<INT32>(blob.size()), FALSE, 50);
  EXPECT_EQ(BlockSize(wave), 28u + static_cast<UINT32>(length));
  EXPECT_EQ(std::memcmp(wave->Data(), blob.data(), static_cast<size_t>(length)), 0);
  rnTexMap* back = wave->DecompressMap(32);
  ASSERT_EQ(back->txType, txRGB);
  INT32 worst = 0;
  for (INT32 y = 0; y < 256; ++y)
    for (INT32 x = 0; x < 256; ++x)
      for (INT32 shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<INT32>((Row32(back, y)[x] >> shift) & 255) -
                                         static_cast<INT32>((texture(x, y) >> shift) & 255)));
  EXPECT_LT(worst, 24);
  Dispose(back);
  Dispose(wave);
  Dispose(src);

  // Noise at quality 100 fills the codec's room: not smaller, a plain copy,
  // and the block after the copy untouched.
  UINT32 seed = 3;
  auto noisy = [&](INT32, INT32) {  // xorshift: every bit random
    // The seed must not be zero, because xorshift would then return zero for ever and the noise
    // would be one flat colour.
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    return seed;
  };
  rnTexMap* noise = Make(256, 256, noisy);
  rnTexMap* guard = Make(4, 4, [](INT32, INT32) { return 0x5A5A5A5Au; });
  // The quality field serves the wavelet form too, despite its name.
  options.jpegQuality = 100;
  rnTexMap* copy = rnTexMap::ConvertMap(noise, &options);
  ASSERT_NE(copy, nullptr);
  // The fallback goes from wavelet to palette to plain copy; noise has far more than 255 colours,
  // so the palette is ruled out as well.
  EXPECT_EQ(copy->txType, txRGB);
  EXPECT_EQ(std::memcmp(copy->Data(), noise->Data(), 256 * 256 * 4), 0);
  for (INT32 y = 0; y < 4; ++y)
    for (INT32 x = 0; x < 4; ++x) EXPECT_EQ(Row32(guard, y)[x], 0x5A5A5A5Au);
  Dispose(copy);
  Dispose(guard);
  Dispose(noise);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, JpegRoundTripStaysCloseToTheGradient) {
  if (!TexConvertJpegWorks()) GTEST_SKIP() << "the JPEG glue does not compress yet";
  struct Case {
    // A row is the request, the depth expected in the map and the error allowed. One step of a
    // 5-bit sample is 8 of 256, so the bound 32 allows four steps, while the 8-bit rows allow 8.
    INT32 jpegBits;
    BOOL jpegScale;
    INT32 wantDepth;  // the sample bits the map records
    INT32 bound;      // largest channel difference after the round trip
  };
  const Case cases[] = {
      // bits scale  depth bound
      {8, FALSE, 8, 8},
      {5, TRUE, 5, 32},  // 5-bit samples: the codec's error counts eight times
      {5, FALSE, 8, 8},  // 5 bits only with the scale flag
  };
  // The largest channel values are 4 * 63 = 252 and 2 * 126 = 252, so no channel spills into its
  // neighbour.
  rnTexMap* src = Make(64, 64, [](INT32 x, INT32 y) {
    return 0xFF000000u | static_cast<UINT32>(4 * x) << 16 | static_cast<UINT32>(4 * y) << 8 |
           static_cast<UINT32>(2 * (x + y));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jpegBits << " bits, scale " << c.jpegScale);
    rnCompressOptions options{rnCompJPEG, FALSE, c.jpegBits, c.jpegScale, 90};
    rnTexMap* jpeg = rnTexMap::ConvertMap(src, &options);
    ASSERT_EQ(jpeg->txType, txJPEG);
    EXPECT_EQ(jpeg->txDepth, c.wantDepth);
    EXPECT_EQ(jpeg->txWidth, 64);
    // Still the row length of the uncompressed pixels, 64 x 4 bytes, although the block holds a
    // JPEG stream.
    EXPECT_EQ(jpeg->txRowBytes, 256);
    EXPECT_LT(BlockSize(jpeg), BlockSize(src));
    rnTexMap* back = jpeg->DecompressMap(32);
    ASSERT_EQ(back->txType, txRGB);
    // Quality 90 on a smooth gradient: every channel within the bound.
    INT32 worst = 0;
    // The alpha byte is left out, as the source has no alpha flag and the options do not ask for
    // alpha.
    for (INT32 y = 0; y < 64; ++y)
      for (INT32 x = 0; x < 64; ++x)
        for (INT32 shift : {0, 8, 16})
          worst = std::max(worst, std::abs(static_cast<INT32>((Row32(back, y)[x] >> shift) & 0xFF) -
                                           static_cast<INT32>((Row32(src, y)[x] >> shift) & 0xFF)));
    EXPECT_LE(worst, c.bound);
    Dispose(back);
    Dispose(jpeg);
  }
  Dispose(src);
  ExpectNothingLeft();
}

// Grey maps: channel bytes >> 3 as levels, and levels back as 15-bit greys.
TEST_F(TexMapConvert, GreyLevelsComeFromAChannelAndGoBackAsGreys) {
  rnTexMap* src = MakeRow({0x00FF8040, 0x00080000, 0x00000000});
  rnTexMap* grey = NewTexMap(pool_, 3, 1, 8);
  // NewTexMap is given just a depth, so the grey type has to be set by hand before the conversion.
  grey->txType = txGrayscale;
  // Channel 2 is bits 16 to 23: 0xFF >> 3 = 31, 0x08 >> 3 = 1 and 0. Back at 16 bits a level fills
  // all three channels, level times 0x0421, so 31 gives 0x7FFF and 1 gives 0x0421.
  src->ConvertToGrayscale(grey, 2);  // red
  EXPECT_EQ(std::vector<UINT8>(grey->Data(), grey->Data() + 3), (std::vector<UINT8>{31, 1, 0}));
  rnTexMap* back = grey->DecompressMap(16);
  const auto* out = reinterpret_cast<const UINT16*>(back->Data());
  EXPECT_EQ(std::vector<UINT16>(out, out + 3), (std::vector<UINT16>{0x7FFF, 0x0421, 0}));
  Dispose(back);
  Dispose(grey);
  Dispose(src);
  ExpectNothingLeft();
}

// Noise in four components at quality 100 makes a stream larger than the
// pixels and their 8192 bytes of room: not smaller, so a plain copy (too many
// colours for a palette) with its plane, and no error.
TEST_F(TexMapConvert, JpegThatDoesNotFitItsRoomGivesTheNextForm) {
  if (!TexConvertJpegWorks()) GTEST_SKIP() << "the JPEG glue does not compress yet";
  UINT32 seed = 12345;
  rnTexMap* src = Make(
      128, 128,
      [&](INT32, INT32) {
        seed = seed * 1664525u + 1013904223u;
        return seed;
      },
      txHasAlphaComp);
  rnCompressOptions options{rnCompJPEG, FALSE, 8, FALSE, 100};
  rnTexMap* result = nullptr;
  // A codec that runs out of room is an ordinary outcome here: the conversion must move on to the
  // next form without raising.
  ASSERT_EQ(RaisedCode([&] { result = rnTexMap::ConvertMap(src, &options); }), exErrNone);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->txType, txRGB);
  EXPECT_EQ(result->txDepth, 32);
  EXPECT_EQ(std::memcmp(result->Data(), src->Data(), 128 * 128 * 4), 0);
  EXPECT_NE(result->txAlphaRef.get(), nullptr);
  Dispose(result);
  Dispose(src);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, JpegCarriesTheAlphaAndDecompressesWithAFreshPlane) {
  if (!TexConvertJpegWorks()) GTEST_SKIP() << "the JPEG glue does not compress yet";
  // The alpha rises by 8 a row and the third byte by 8 a column, so a mix-up of alpha with a
  // colour channel would show in the plane.
  rnTexMap* src = Make(
      32, 32,
      [](INT32 x, INT32 y) { return static_cast<UINT32>(8 * y) << 24 | static_cast<UINT32>(8 * x) << 16; },
      txHasAlphaTint);
  rnCompressOptions options{rnCompJPEG, TRUE, 8, FALSE, 90};
  rnTexMap* jpeg = rnTexMap::ConvertMap(src, &options);
  ASSERT_EQ(jpeg->txType, txJPEG);
  // The alpha travels inside the JPEG stream, so the compressed map has no plane; its alpha flag
  // stays, and DecompressMap builds a new plane.
  EXPECT_EQ(jpeg->txAlphaRef.get(), nullptr);
  EXPECT_EQ(jpeg->Flags(), txHasAlphaTint);
  rnTexMap* back = jpeg->DecompressMap(32);
  const UINT8* plane = back->txAlphaRef.get();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(BlockHeader(plane)->tag, kTexAlphaPlaneTag);
  EXPECT_EQ(BlockSize(plane), 32u * 32u);
  // One column is sampled in all rows. The tolerance of 8 is one row's step, since JPEG is lossy.
  for (INT32 y = 0; y < 32; ++y) EXPECT_NEAR(plane[32 * y + 5], 8 * y, 8) << y;
  Dispose(back);
  Dispose(jpeg);
  Dispose(src);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, ListsKeepEveryMapAndDecompressToExactCopies) {
  rnTexMap* first = Make(4, 4, [](INT32 x, INT32 y) { return Distinct(x + y); });
  rnTexMap* deep = NewTexMap(pool_, 2, 2, 16);
  // The OR sets low bits that a 15-bit reduction would lose, for example 0xFF0A0B0C at x = 1, so
  // the exact comparison at the end would notice one.
  rnTexMap* last = Make(3, 1, [](INT32 x, INT32) { return Colour(x) | 0x01020304; });
  first->next = deep;
  deep->next = last;

  rnCompressOptions options{rnCompPalette, FALSE, 8, FALSE, 0};
  // A 16-bit map has nothing to convert, and ConvertMap says so with null. The list form must not
  // lose such a map: it puts a copy in its place, so the result still has three maps in the same
  // order.
  EXPECT_EQ(rnTexMap::ConvertMap(deep, &options), nullptr);
  rnTexMap* converted = rnTexMap::ConvertTextureList(first, &options);
  ASSERT_EQ(rnTexMap::GetNumMaps(converted), 3);
  EXPECT_EQ(converted->txType, txPalette);
  rnTexMap* kept = converted->GetNext();
  EXPECT_NE(kept, deep);
  EXPECT_EQ(kept->txDepth, 16);
  // The block size less the header is all the pixel data, row padding included.
  EXPECT_EQ(std::memcmp(kept->Data(), deep->Data(), BlockSize(deep) - kTexMapHeaderSize), 0);
  EXPECT_EQ(kept->GetNext()->txType, txPalette);

  // The list starting at the third map has just that one. It is 32 bits deep already, and the
  // caller still gets a map of its own, to be disposed of apart from the source.
  rnTexMap* copies = rnTexMap::DecompressTextureList(first->GetNext()->GetNext(), 32);
  ASSERT_NE(copies, nullptr);
  EXPECT_NE(copies, last);
  EXPECT_EQ(copies->GetNext(), nullptr);
  EXPECT_EQ(BlockSize(copies), BlockSize(last));
  EXPECT_EQ(std::memcmp(copies->Data(), last->Data(), BlockSize(last) - kTexMapHeaderSize), 0);

  Dispose(copies);
  Dispose(converted);
  Dispose(first);
  ExpectNothingLeft();
}

TEST_F(TexMapConvert, ErrorsLeaveTheSourcesAndNoPartialResults) {
  // A palette destination of depth 16.
  rnTexMap* src = MakeRow({0xFF0000FF, 0xFF00FF00});
  rnTexMap* notPalette = NewTexMap(pool_, 2, 1, 16);
  EXPECT_EQ(RaisedCode([&] { src->ConvertToPalette(notPalette, nullptr); }), exErrInvalidParam);

  // A palette map of depth 3, and one whose rows run past its block.
  rnCompressOptions options{rnCompPalette, FALSE, 8, FALSE, 0};
  rnTexMap* palette = rnTexMap::ConvertMap(src, &options);
  // Palette depths are 1, 2, 4 and 8; another depth is a bad parameter, whereas sizes that
  // contradict the block count as a corrupt file. The header is put right again afterwards,
  // because this map has to decompress properly in the list below.
  palette->txDepth = 3;
  EXPECT_EQ(RaisedCode([&] { palette->DecompressMap(32); }), exErrInvalidParam);
  palette->txDepth = 1;
  palette->txHeight = 2;
  EXPECT_EQ(RaisedCode([&] { palette->DecompressMap(32); }), exErrFileCorrupt);
  palette->txHeight = 1;

  // Wavelet and JPEG maps of garbage are corrupt (the wavelet glue's 37 becomes 12).
  rnTexMap* wave = static_cast<rnTexMap*>(pool_->vtbl->CopyBlock(pool_, src, pool_));
  wave->txType = txWAVE;
  wave->txDepth = 4;
  EXPECT_EQ(RaisedCode([&] { wave->DecompressMap(32); }), exErrFileCorrupt);
  rnTexMap* jpeg = static_cast<rnTexMap*>(pool_->vtbl->CopyBlock(pool_, src, pool_));
  jpeg->txType = txJPEG;
  jpeg->txDepth = 8;
  EXPECT_EQ(RaisedCode([&] { jpeg->DecompressMap(32); }), exErrFileCorrupt);

  // A list that fails at its last map disposes of what it made.
  const INT32 before = PoolBlocks();
  // src and palette decompress before wave fails, so there are two finished maps to dispose of.
  // The sources must stay linked as they were.
  src->next = palette;
  palette->next = wave;
  EXPECT_EQ(RaisedCode([&] { rnTexMap::DecompressTextureList(src, 32); }), exErrFileCorrupt);
  EXPECT_EQ(PoolBlocks(), before);
  EXPECT_EQ(rnTexMap::GetNumMaps(src), 3);
  // Converting: a 32-bit map whose rows run past its block is corrupt.
  src->next = jpeg;
  jpeg->txType = txRGB;
  jpeg->txDepth = 32;
  // Two rows of 8 bytes are needed, and the block holds one. src, first in the list, converts
  // before this map fails.
  jpeg->txHeight = 2;
  EXPECT_EQ(RaisedCode([&] { rnTexMap::ConvertTextureList(src, &options); }), exErrFileCorrupt);
  EXPECT_EQ(PoolBlocks(), before);
  src->next = palette;

  // Frees src, palette and wave through the restored links; jpeg is no longer in the chain and
  // needs its own call.
  Dispose(src);
  Dispose(jpeg);
  Dispose(notPalette);
  ExpectNothingLeft();
}

}  // namespace
