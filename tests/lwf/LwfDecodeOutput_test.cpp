// The decoder's output pinned byte for byte: streams our encoder writes from
// generated pictures (several sizes, colour spaces, levels and bit rates,
// strip mode and one strip, with and without a region) are decoded at full
// and reduced size, under a byte budget and a quality limit, cut short, with
// a few bytes flipped, and in calls of a few rows; the answer code and the
// pixels of each decoding hash to the value recorded in the table. The
// stream's own hash is pinned too, so that a change of the encoder shows as
// such and not as a change of the decoder. The decoded pixels are binding:
// a faster inverse transform, coder or output conversion must give the same
// bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/lwf/LwfTestCodec.h"

namespace {

uint64_t Fnv(const LwfBytes& bytes, uint64_t h = 1469598103934665603ull) {
  for (UINT8 b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A texture: gradients, an edge and noise (as the texture benchmark's).
LwfBytes TexturePicture(INT32 width, INT32 height) {
  LwfBytes p(static_cast<size_t>(width) * height * 4);
  UINT32 seed = 5;
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const UINT32 noise = seed >> 28;
      UINT8* o = p.data() + (static_cast<size_t>(y) * width + x) * 4;
      o[0] = static_cast<UINT8>((x + y) / 2 + noise);
      o[1] = static_cast<UINT8>((y + (x > width / 2) * 60) & 255);
      o[2] = static_cast<UINT8>(x + noise);
      o[3] = 255;
    }
  return p;
}

// A whole decoding in calls of a few rows each.
INT16 DecodeInCalls(LwfTestDecoding* d, const LwfBytes& stream, INT16 format, INT32 bytesPerPixel,
                    INT32 rows) {
  d->params.input = stream.data();
  d->params.inputLength = static_cast<INT32>(stream.size());
  d->params.qualityLimit = 1024;
  if ((d->code = LwfDecodeStart(&d->work.wb))) return d->code;
  d->work.Give(3);
  if ((d->code = LwfReadInfo(&d->info, &d->params, &d->work.wb))) return d->code;
  d->image.width = d->info.width;
  d->image.height = d->info.height;
  d->image.rowStride = d->image.width * bytesPerPixel;
  d->image.pixelFormat = format;
  d->pixels.assign(static_cast<size_t>(d->image.rowStride) * d->image.height, 0);
  d->image.pixels = d->pixels.data();
  if ((d->code = LwfDecodeWorkSizes(&d->image, &d->params, &d->work.wb))) return d->code;
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (i != 3) d->work.Give(i);
  for (INT32 r = 0; r < d->image.height && d->code == kLwfOk; r += rows) {
    d->params.callFlags = r == 0 ? 3 : 0;
    d->params.firstRow = r;
    d->params.endRow = r + rows;
    d->code = LwfDecode(&d->image, &d->params, &d->work.wb);
  }
  return d->code;
}

enum Picture { kRamp, kNoise, kTexture };

struct OutputCase {
  const char* name;
  Picture picture;
  INT32 width, height;
  INT16 format;
  INT32 bytesPerPixel;
  INT16 colourSpace, levels;
  INT32 sizeTarget;
  INT16 coderQuality;
  bool stripMode, region;
  INT16 otherFormat;  // a second output format the colour space converts into
  INT32 otherBytes;
  uint64_t stream;     // the stream's hash
  uint64_t hashes[9];  // per decoding of kDecodings
};

// The decodings: reduce, budget (fraction of the stream, 0: none), quality
// limit, cut (keep this fraction), flips, rows per call, other format.
struct Decoding {
  INT32 reduce;
  INT32 budgetPercent;
  INT16 qualityLimit;
  INT32 keepPercent;
  INT32 flips;
  INT32 rowsPerCall;
  bool other;
};
constexpr Decoding kDecodings[9] = {
    // reduce  budget%  quality  keep%  flips  rows  other
    {0, 0, 1024, 100, 0, 0, false},   // whole
    {1, 0, 1024, 100, 0, 0, false},   // half size
    {2, 0, 1024, 100, 0, 0, false},   // quarter size
    {0, 40, 1024, 100, 0, 0, false},  // under a byte budget
    {0, 0, 600, 100, 0, 0, false},    // under a quality limit
    {0, 0, 1024, 55, 0, 0, false},    // cut short
    {0, 0, 1024, 100, 6, 0, false},   // six bytes flipped after the header
    {0, 0, 1024, 100, 0, 7, false},   // seven rows per call
    {0, 0, 1024, 100, 0, 0, true},    // into the other format
};

// clang-format off
const OutputCase kCases[] = {
    // name               picture   w    h    format        bpp cs L   target  q     strip  region other         bytes
    {"texture_q50",       kTexture, 256, 256, kLwfFour8,    4, 5, 6, 131072, 862,  true,  false, kLwfFour8,    4,
     0x5439f0392d2c89aaull,
     {0xbf9dfa5de007e48dull, 0x486ddc99c16562f8ull, 0x48f8936cdb9af99bull, 0xe362cd84cc97be47ull,
      0xd45ab20b01f17be5ull, 0x762a0bc4b8ad99caull, 0x91935719eec9a973ull, 0xbf9dfa5de007e48dull, 0xbf9dfa5de007e48dull}},
    {"texture_q10",       kTexture, 256, 256, kLwfFour8,    4, 5, 9, 26214,  732,  true,  false, kLwfFour8,    4,
     0xbd5c538465c0f2f3ull,
     {0xb9c5ad24e336eca4ull, 0x24ff3bc0cfff2e8eull, 0x966c4b453e03a25full, 0xa9c71580775c9922ull,
      0x26cc0d4b9f0a6740ull, 0xa8497929e6ef1625ull, 0x0c31b72354a752c1ull, 0xb9c5ad24e336eca4ull, 0xb9c5ad24e336eca4ull}},
    {"texture_q90",       kTexture, 128, 128, kLwfFour8,    4, 5, 3, 58982,  991,  true,  false, kLwfFour8,    4,
     0x227a52cd91e3d1f3ull,
     {0x08f8ff6a8f707dfeull, 0x238d06532d3eb531ull, 0x944326f4bebdba44ull, 0x3bdfd816ffc03f6bull,
      0x498d7c0addac64f6ull, 0xf98033628868f192ull, 0x6d0263604d5ae98dull, 0x08f8ff6a8f707dfeull, 0x08f8ff6a8f707dfeull}},
    {"ramp_rgb_cs6",      kRamp,    200, 150, kLwfRgb8,     3, 6, 5, 9000,   1024, true,  false, kLwfBgr8,     3,
     0x6350c86990345664ull,
     {0x80f0160541c012b6ull, 0x634bd2f3177346aaull, 0x5239df7161cfa102ull, 0x1860b1baf7ae9f60ull,
      0xb20d4e537df03c78ull, 0x22fe810a8e3163bfull, 0x9685cf953b3542bdull, 0x80f0160541c012b6ull, 0xc76981d5b6c254ceull}},
    {"ramp_rgb_cs6_one",  kRamp,    120, 90,  kLwfRgb8,     3, 6, 4, 0,      1024, false, false, kLwfGrey8,    1,
     0x7599000eb7201a13ull,
     {0x310b836e4517ce20ull, 0x0c6b0d462ab945e1ull, 0x7735930ad6f8ed2aull, 0x4e01ef77b5c61a20ull,
      0x4a168b08fd5a66afull, 0x00c7ad45ffc65ba8ull, 0x21dc358470887ad0ull, 0x310b836e4517ce20ull, 0x7f6d183995b7af82ull}},
    {"ramp_rgb_cs2",      kRamp,    96,  64,  kLwfXrgb8,    4, 2, 4, 3000,   950,  true,  false, kLwfRgb8,     3,
     0xaf1e11527b5f8cd4ull,
     {0x4c9c0818fb8b3e9cull, 0x3a5cd9d7ec4d0575ull, 0x19f479135c516d4aull, 0x3c5128760f778768ull,
      0xbddf1b76ff731b4bull, 0x173bf31780f4a40aull, 0xe9b61a3132c4d633ull, 0x4c9c0818fb8b3e9cull, 0x388ed5a0f2f86d88ull}},
    {"ramp_grey_region",  kRamp,    97,  61,  kLwfGrey8,    1, 1, 3, 1500,   900,  true,  true,  kLwfRgb8,     3,
     0x008b6041f31a1be3ull,
     {0xb024268c2dd600a4ull, 0x1fcaff16f4c4549aull, 0x7d4fc1a713ee027aull, 0xf108351e24e2d90full,
      0x979333e33162d1a6ull, 0x55b8d85a9692db96ull, 0x2572acc06348e6c3ull, 0xb024268c2dd600a4ull, 0xc6380cff7a5bbb2aull}},
    {"noise_grey_l2",     kNoise,   70,  33,  kLwfGrey8,    1, 1, 2, 0,      1024, true,  false, kLwfXrgb8,    4,
     0x0d8170f56496a040ull,
     {0x1de51f96af60f0d9ull, 0x643df2bb9529485aull, 0x9174e4d00a03c7faull, 0xfc2dafdedc00a03aull,
      0x5838c976152fc478ull, 0x2859a2b941680f9eull, 0x0785a4873e1610d1ull, 0x1de51f96af60f0d9ull, 0xcd38ad211f8765cbull}},
    {"noise_rgb_cs4",     kNoise,   64,  64,  kLwfRgb8,     3, 4, 3, 4000,   1024, true,  false, kLwfRgb8,     3,
     0x3183ebf2e4759e16ull,
     {0xce2d9bcca9a49644ull, 0x164dc797d89dce5dull, 0x8cd91d69a4cd0df2ull, 0x59ed55b6614b9588ull,
      0xce2d9bcca9a49644ull, 0x975b4596c3ea6825ull, 0x0ce9c1bba97eebb5ull, 0xce2d9bcca9a49644ull, 0xce2d9bcca9a49644ull}},
    {"ramp_cs8_l7",       kRamp,    300, 40,  kLwfThree8,   3, 8, 7, 20000,  1024, true,  false, kLwfThree8,   3,
     0xa93387a7e9add888ull,
     {0xb1de886e5b265d00ull, 0x48e6f5e62130205eull, 0x233981cd6d33ff20ull, 0xcc7ca646b348759cull,
      0xf1a43cd5a7dd6fcdull, 0xdfe6f60f104536d6ull, 0x9504cd36e1331d60ull, 0xb1de886e5b265d00ull, 0xb1de886e5b265d00ull}},
    {"ramp_cs7",          kRamp,    80,  80,  kLwfColourA8, 4, 7, 4, 6000,   1024, true,  false, kLwfColourA8, 4,
     0xf8ccfef73bc26fadull,
     {0xe9c54e5cd773597bull, 0xff5dc6cad475319eull, 0xf12f11933f38a126ull, 0x1d943f2c60cfd346ull,
      0xb27846b8fcd1d7b0ull, 0x24571e39c03b295cull, 0x1ef945392d9d90fcull, 0xe9c54e5cd773597bull, 0xe9c54e5cd773597bull}},
};
// clang-format on

TEST(LwfDecodeOutput, EveryDecodingGivesTheRecordedBytes) {
  for (const OutputCase& c : kCases) {
    const INT32 comps = c.bytesPerPixel;
    const LwfBytes pixels = c.picture == kTexture ? TexturePicture(c.width, c.height)
                            : c.picture == kNoise
                                ? LwfTestNoise(static_cast<size_t>(c.width) * c.height * comps, 7)
                                : LwfTestPicture(c.width, c.height, comps, 3);
    LwfTestEncoding e;
    LwfTestSetUp(&e, pixels.data(), c.width, c.height, c.format, c.bytesPerPixel, c.colourSpace, c.levels,
                 c.sizeTarget);
    e.params.coderQuality = c.coderQuality;
    e.params.codingFlags = c.stripMode ? 1 : 0;
    // One region at a quarter of the sides, half their size, bonus 2.
    UINT8 regions[2 + 12] = {1, 2};
    const INT32 x = c.width / 4, y = c.height / 4;
    const INT16 w = static_cast<INT16>(c.width / 2), h = static_cast<INT16>(c.height / 2);
    std::memcpy(regions + 2, &x, 4);
    std::memcpy(regions + 6, &y, 4);
    std::memcpy(regions + 10, &w, 2);
    std::memcpy(regions + 12, &h, 2);
    if (c.region) e.params.regions = regions;
    ASSERT_EQ(LwfTestRun(&e), kLwfOk) << c.name;
    EXPECT_EQ(Fnv(e.out), c.stream) << c.name << " stream: 0x" << std::hex << Fnv(e.out);

    for (int v = 0; v < 9; ++v) {
      const Decoding& d = kDecodings[v];
      LwfBytes stream = e.out;
      stream.resize(stream.size() * d.keepPercent / 100);
      UINT32 seed = 11;
      for (INT32 f = 0; f < d.flips; ++f) {
        seed = seed * 1103515245u + 12345u;
        const size_t at = 60 + (seed >> 8) % (stream.size() - 60);
        stream[at] = static_cast<UINT8>(stream[at] ^ (1u << (seed >> 28 & 7)));
      }
      const INT16 format = d.other ? c.otherFormat : c.format;
      const INT32 bytes = d.other ? c.otherBytes : c.bytesPerPixel;
      const INT32 budget = static_cast<INT32>(stream.size() * d.budgetPercent / 100);
      LwfTestDecoding out;
      const INT16 code = d.rowsPerCall
                             ? DecodeInCalls(&out, stream, format, bytes, d.rowsPerCall)
                             : LwfTestDecode(&out, stream, format, bytes, budget, d.qualityLimit, d.reduce);
      LwfBytes record = out.pixels;
      record.push_back(static_cast<UINT8>(code));
      EXPECT_EQ(Fnv(record), c.hashes[v]) << c.name << " decoding " << v << ": 0x" << std::hex << Fnv(record);
    }
  }
}

}  // namespace
