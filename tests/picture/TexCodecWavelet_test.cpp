// The wavelet half of the texture codec glue: the quality mapping, the blob
// of a 256 x 256 map, round trips at rising qualities, the reference's
// 64 x 64 blob both ways, and every failure raising 37 with every mmLow
// buffer given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/picture/TexCodec.h"
#include "support/FaultInjector.h"
#include "support/TestHost.h"
#include "tests/lwf/LwfTestPng.h"

namespace {

// Checks WaveletCompress and WaveletDecompress on synthetic four-byte pixels, on stored reference
// files and on inputs that must be refused. TexturePixels supplies the source, Compress returns a
// trimmed blob, Decompress fills a buffer the caller has sized, and Psnr scores the result; both
// wrappers turn a raised error into a returned code. The fixture's host owns the mmLow heap, and
// its liveBlocks count, read before and after a call, shows whether that call kept a buffer.
class TexCodecWaveletTest : public testing::Test {
 protected:
  TestHost host_;
  INT32 LowBlocks() const { return host_.low()->liveBlocks; }
};

// A texture: gradients, an edge, noise and an alpha ramp (B, G, R, A).
LwfBytes TexturePixels(INT32 side) {
  LwfBytes p(static_cast<size_t>(side) * side * 4);
  uint32_t seed = 9;
  for (INT32 y = 0; y < side; ++y)
    for (INT32 x = 0; x < side; ++x) {
      UINT8* q = &p[(static_cast<size_t>(y) * side + x) * 4];
      seed = seed * 1103515245u + 12345u;
      // Takes the high half of the generator, since the low bits of a power-of-two modulus repeat
      // quickly; the result runs from -8 to 8.
      const INT32 noise = static_cast<INT32>(seed >> 16) % 17 - 8;
      const INT32 edge = x > side / 2 ? 90 : 0;
      // The clamp must come before the cast: in the first pixel a noise of -8 would otherwise wrap
      // to 248, and (255 + 255) / 2 + 8 = 263 to 7.
      q[0] = static_cast<UINT8>(std::clamp((x + y) / 2 + noise, 0, 255));
      q[1] = static_cast<UINT8>(std::clamp(y + edge / 2 + noise, 0, 255));
      q[2] = static_cast<UINT8>(std::clamp(x / 2 + edge + noise, 0, 255));
      q[3] = static_cast<UINT8>(x * 255 / (side - 1));
    }
  return p;
}

// Peak signal-to-noise ratio in dB over all bytes, or over one byte of each pixel when channel is
// 0 to 3. b must be at least as long as a, because only a's length bounds the loop.
double Psnr(const LwfBytes& a, const LwfBytes& b, INT32 channel = -1) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (channel >= 0 && static_cast<INT32>(i % 4) != channel) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  // n / sum is the inverse of the mean squared error, so bytes that are all off by 1 give about
  // 48.1 dB. Equal inputs have no error to divide by and get 99.
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

// The blob of pixels at a quality, cut to its size; 0 raised or the code.
INT32 Compress(const LwfBytes& pixels, INT32 side, INT32 quality, LwfBytes* blob) {
  blob->assign(pixels.size(), 0);
  INT32 size = 0;
  const INT32 code = RaisedCode([&] {
    size = WaveletCompress(pixels.data(), static_cast<INT32>(pixels.size()), side, side, 4, blob->data(),
                           static_cast<INT32>(blob->size()), FALSE, quality);
  });
  if (code == exErrNone) blob->resize(static_cast<size_t>(size));
  return code;
}

INT32 Decompress(const LwfBytes& blob, LwfBytes* pixels) {
  BOOL ok = FALSE;
  const INT32 code = RaisedCode([&] {
    ok = WaveletDecompress(blob.data(), static_cast<INT32>(blob.size()), 4, pixels->data(),
                           static_cast<INT32>(pixels->size()));
  });
  if (code == exErrNone) EXPECT_TRUE(ok);
  return code;
}

// The table follows from multiplying by a single-precision 0.01 and cutting to whole numbers: 700
// + 324 * 0.5 gives 861 rather than 862, and half of 262144 gives 131071. At quality 0 both sizes
// get 128, not 0, so the target has a floor.
TEST_F(TexCodecWaveletTest, QualityMapping) {
  struct Case {
    INT32 quality, coderQuality, levels, target256, target32;
  } cases[] = {
      // quality coder levels 256x256x4 32x32x4
      {0, 700, 10, 128, 128},     {10, 732, 9, 26214, 409},
      {25, 780, 8, 65535, 1023},  // the single-precision 0.01 is a little below
      {50, 861, 6, 131071, 2047}, {75, 942, 4, 196607, 3071},
      {90, 991, 3, 235929, 3686}, {100, 1023, 3, 262143, 4095},
  };
  for (const Case& c : cases) {
    const WaveletSettings big = WaveletSettingsOf(256 * 256 * 4, c.quality);
    EXPECT_EQ(big.coderQuality, c.coderQuality) << c.quality;
    EXPECT_EQ(big.levels, c.levels) << c.quality;
    EXPECT_EQ(big.sizeTarget, c.target256) << c.quality;
    EXPECT_EQ(WaveletSettingsOf(32 * 32 * 4, c.quality).sizeTarget, c.target32) << c.quality;
  }
}

TEST_F(TexCodecWaveletTest, TheBlobOfA256MapAtQuality50) {
  const LwfBytes pixels = TexturePixels(256);
  LwfBytes blob;
  ASSERT_EQ(Compress(pixels, 256, 50, &blob), 0);
  ASSERT_LE(blob.size(), 4u + 131071u);
  // The sides are little-endian, the stream's own numbers big-endian. Each section length counts
  // its tag and itself: QU at 35 with length 6 ends at 41, where ST begins.
  const LwfBytes start = {0x00, 0x01, 0x00, 0x01,                                    // 256, 256
                          'W',  'V',  2,    0,                                       // the stream
                          'G',  'E',  0,    14,   0, 0, 1, 0,  0, 0,  1,   0, 5, 1,  // cs 5, strips
                          'C',  'B',  0,    13,   1, 0, 0, 64, 6, 32, 255, 0, 4,     // 6 levels, 4 strips
                          'Q',  'U',  0,    6};
  EXPECT_EQ(LwfBytes(blob.begin(), blob.begin() + start.size()), start);
  EXPECT_EQ(LwfBytes(blob.begin() + 41, blob.begin() + 45), (LwfBytes{'S', 'T', 0, 20}));
  // The bound is (131071 - 76) / 4 rounded down, 76 being the stream bytes that come before offset
  // 80.
  EXPECT_LE(LwfTestU32(blob, 45), 32748u);
  const LwfBytes tail = {'D', 'P', 0, 12, 0, 0, 0, 1, 0, 0, 0, 1, 'D', 'T', 0, 7, 0, 0, 0};
  EXPECT_EQ(LwfBytes(blob.begin() + 61, blob.begin() + 80), tail);
}

TEST_F(TexCodecWaveletTest, RoundTripsGetBetterWithQualityAndKeepTheAlpha) {
  const LwfBytes pixels = TexturePixels(256);
  const INT32 before = LowBlocks();
  double last = 0;
  for (INT32 quality : {0, 25, 50, 75, 100}) {
    SCOPED_TRACE(quality);
    LwfBytes blob;
    ASSERT_EQ(Compress(pixels, 256, quality, &blob), 0);
    EXPECT_LE(static_cast<INT32>(blob.size()), 4 + WaveletSettingsOf(256 * 256 * 4, quality).sizeTarget);
    LwfBytes back(pixels.size());
    ASSERT_EQ(Decompress(blob, &back), 0);
    const double psnr = Psnr(pixels, back);
    EXPECT_GE(psnr, last);
    last = psnr;
    // Quality 0 has only a 128-byte target for the whole map, so its alpha is held to a much lower
    // floor.
    EXPECT_GT(Psnr(pixels, back, 3), quality == 0 ? 20 : 35);  // the alpha ramp
  }
  EXPECT_GT(last, 40);
  EXPECT_EQ(LowBlocks(), before);
}

TEST_F(TexCodecWaveletTest, TheReferencesBlobBothWays) {
  const std::string folder = std::string(KEMRA_TEST_DATA) + "/texture/";
  const LwfTestPicturePng in = LwfTestReadPng(folder + "lwf_map64_in.png");
  ASSERT_EQ(in.channels, 4);
  LwfBytes blob;
  ASSERT_EQ(Compress(in.pixels, 64, 50, &blob), 0);
  const LwfBytes golden = LwfTestReadFile(folder + "lwf_map64.blob");
  EXPECT_EQ(blob, golden);
  LwfBytes back(64 * 64 * 4);
  // Decodes the stored blob, not the one just made, so the decoder is judged even when the
  // encoder's bytes differ.
  ASSERT_EQ(Decompress(golden, &back), 0);
  EXPECT_EQ(back, LwfTestReadPng(folder + "lwf_map64.png").pixels);
}

// A blob of 16 x 16 pixels in another colour space, made with the codec.
LwfBytes OtherBlob(INT16 colourSpace) {
  LwfBytes rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<UINT8>(i * 7);
  LwfTestEncoding e;
  LwfTestSetUp(&e, rgb.data(), 16, 16, kLwfRgb8, 3, colourSpace, 3, 0);
  EXPECT_EQ(LwfTestRun(&e), kLwfOk);
  LwfBytes blob = {16, 0, 16, 0};
  blob.insert(blob.end(), e.out.begin(), e.out.end());
  return blob;
}

TEST_F(TexCodecWaveletTest, FailuresRaise37AndGiveEveryBufferBack) {
  const LwfBytes pixels = TexturePixels(64);
  LwfBytes good;
  ASSERT_EQ(Compress(pixels, 64, 50, &good), 0);
  struct Case {
    const char* what;
    LwfBytes blob;
    INT32 outBytes;
    const char* message;  // on the standard error stream
  };
  LwfBytes wrongSides = good;
  // 0 + 2 * 256 = 512, while the stream still says 64. The case below gets a 512-wide destination,
  // so lack of room can't be the cause.
  wrongSides[0] = 0, wrongSides[1] = 2;  // 512 wide
  LwfBytes cs3 = OtherBlob(6);
  // Offset 20 is the byte that holds 5 in the blob of the quality 50 test: 4 bytes of sides, then
  // 16 into the stream.
  cs3[4 + 16] = 3;
  const Case cases[] = {
      {"colour space 6", OtherBlob(6), 64 * 64 * 4, "Can not handle this Colorspace (6).\n"},
      {"colour space 2 has no four-component converter", OtherBlob(2), 64 * 64 * 4, ""},
      {"colour space 3", cs3, 64 * 64 * 4, ""},
      {"a blob under 4 bytes", LwfBytes{64, 0, 64}, 64 * 64 * 4, ""},
      {"only the sides", LwfBytes{64, 0, 64, 0}, 64 * 64 * 4, ""},
      {"a header cut inside", LwfBytes(good.begin(), good.begin() + 30), 64 * 64 * 4, ""},
      {"sides other than the stream's", wrongSides, 512 * 64 * 4, ""},
      {"a destination too small", good, 64 * 64 * 4 - 1, ""},
  };
  for (const Case& c : cases) {
    const INT32 before = LowBlocks();
    // Sixteen guard bytes past the size passed in reveal a write beyond the destination.
    LwfBytes out(static_cast<size_t>(c.outBytes) + 16, 0xEE);
    testing::internal::CaptureStderr();
    const INT32 code = RaisedCode([&] {
      WaveletDecompress(c.blob.data(), static_cast<INT32>(c.blob.size()), 4, out.data(), c.outBytes);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
    EXPECT_EQ(code, exErrWavelet) << c.what;
    EXPECT_EQ(LowBlocks(), before) << c.what;
    EXPECT_EQ(LwfBytes(out.end() - 16, out.end()), LwfBytes(16, 0xEE)) << c.what;
  }

  // A stream cut inside its coded data is no failure.
  LwfBytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  LwfBytes back(64 * 64 * 4);
  EXPECT_EQ(Decompress(cut, &back), 0);

  // Each of the five buffers missing, compressing and decompressing.
  FaultInjector faults;
  for (int failAt = 1; failAt <= 5; ++failAt) {
    SCOPED_TRACE(failAt);
    const INT32 before = LowBlocks();
    LwfBytes blob;
    faults.Arm(failAt);
    EXPECT_EQ(Compress(pixels, 64, 50, &blob), exErrWavelet);
    // Confirms that the armed fault was the one hit, so the code came from a missing mmLow buffer
    // and not from another failure.
    EXPECT_EQ(faults.Failed(), FaultKind::kLow);
    faults.Disarm();
    EXPECT_EQ(LowBlocks(), before);
    faults.Arm(failAt);
    EXPECT_EQ(Decompress(good, &back), exErrWavelet);
    EXPECT_EQ(faults.Failed(), FaultKind::kLow);
    faults.Disarm();
    EXPECT_EQ(LowBlocks(), before);
  }
  // A capacity below the blob's 4 bytes, pixels the source does not hold.
  LwfBytes tiny(3);
  EXPECT_EQ(
      RaisedCode([&] { WaveletCompress(pixels.data(), 64 * 64 * 4, 64, 64, 4, tiny.data(), 3, FALSE, 50); }),
      exErrWavelet);
  // The source is declared one byte short of 64 * 64 * 4 = 16384, while the destination is large
  // enough.
  EXPECT_EQ(RaisedCode([&] {
              WaveletCompress(pixels.data(), 64 * 64 * 4 - 1, 64, 64, 4, back.data(), 64 * 64 * 4, FALSE, 50);
            }),
            exErrWavelet);
}

}  // namespace
