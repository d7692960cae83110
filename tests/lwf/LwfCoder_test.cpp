// The bit-plane coder and the whole codec: the worked examples of passes,
// qualities and reconstruction values, all-zero strips, round trips of every
// encode pair at levels 2 to 10, regions of interest, and progressive
// decoding under growing budgets and a quality limit.
#include <gtest/gtest.h>

#include <cmath>

#include "core/picture/lwf/LwfStrip.h"
#include "tests/lwf/LwfTestCodec.h"

namespace {

double Psnr(const LwfBytes& a, const LwfBytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

TEST(LwfCoder, PassesAndQualities) {
  struct Case {
    INT32 q, j, passes, quality;
  } cases[] = {
      // q     J  passes quality
      {700, 10, 14, 667},   {700, 12, 17, 673},   {700, 16, 23, 681},   {861, 10, 18, 822},
      {861, 12, 22, 835},   {861, 16, 30, 851},   {1023, 10, 29, 1011}, {1023, 12, 35, 1013},
      {1023, 16, 47, 1016}, {1024, 10, 30, 1024}, {1024, 12, 36, 1024}, {1024, 16, 48, 1024},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LwfPasses(c.q, c.j), c.passes) << c.q << " " << c.j;
    EXPECT_EQ(LwfQuality(c.passes, c.j), c.quality) << c.q << " " << c.j;
  }
  // 861 at J 12: planes 12 to 6 are 21 passes, the 22nd is pass 1 of plane 5.
  EXPECT_EQ(3 * (12 - 6 + 1) + 1, LwfPasses(861, 12));
  EXPECT_EQ(LwfQuality(0, 10), 0);
}

TEST(LwfCoder, ReconstructionValues) {
  // Magnitude 5 at weight 2 (plane count 5): significant at bit 2, then bits 1 and 0.
  uint64_t m = LwfSignificantMagnitude(2);
  EXPECT_EQ(m, 5u);
  m = LwfRefinedMagnitude(m, 1, 0);
  EXPECT_EQ(m, 4u);
  m = LwfRefinedMagnitude(m, 0, 1);
  EXPECT_EQ(m, 5u);
  // Larger: 3/8 into the interval still unknown.
  EXPECT_EQ(LwfSignificantMagnitude(6), 64u + 16 + 8);
  EXPECT_EQ(LwfRefinedMagnitude(64 + 16 + 8, 5, 1), 64u + 32 + 8 + 4);
  EXPECT_EQ(LwfSignificantMagnitude(30), (1ull << 30) + (1ull << 28) + (1ull << 27));
}

TEST(LwfCoder, AnAllZeroStripIsFiveBitsAndTheEndWord) {
  const LwfBytes grey(32 * 16, 128);  // every sample 0, every coefficient 0
  LwfTestEncoding e;
  LwfTestSetUp(&e, grey.data(), 32, 16, kLwfGrey8, 1, 1, 3, 0);
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  EXPECT_EQ(e.params.qualityReached, 1024);
  const size_t header = e.out.size() - 2 * 8;  // two strips of two words
  for (size_t at = header; at < e.out.size(); at += 8) {
    EXPECT_EQ(LwfTestU32(e.out, at), 0u);
    EXPECT_EQ(LwfTestU32(e.out, at + 4), 0xFFFFFFFFu);
  }
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, e.out, kLwfGrey8, 1), kLwfOk);
  EXPECT_EQ(d.pixels, grey);
  EXPECT_EQ(d.params.qualityReached, 1024);
}

TEST(LwfCoder, EveryEncodePairRoundTripsExactlyAtFullQuality) {
  struct Pair {
    INT16 colourSpace, format;
    INT32 bpp;
    INT32 skip;  // leading bytes the format ignores
  } pairs[] = {
      {1, kLwfGrey8, 1, 0}, {2, kLwfRgb8, 3, 0},     {2, kLwfXrgb8, 4, 1},  {2, kLwfBgr8, 3, 0},
      {4, kLwfRgb8, 3, 0},  {5, kLwfFour8, 4, 0},    {6, kLwfRgb8, 3, 0},   {6, kLwfXrgb8, 4, 1},
      {6, kLwfBgr8, 3, 0},  {7, kLwfColourA8, 4, 0}, {8, kLwfThree8, 3, 0},
  };
  for (const Pair& p : pairs)
    for (INT16 levels = 3; levels <= 8; ++levels) {
      const INT32 w = 11 + 7 * levels, h = 9 + 5 * levels;
      LwfBytes pixels = LwfTestNoise(static_cast<size_t>(w) * h * p.bpp, 100 * p.colourSpace + levels);
      for (size_t i = 0; p.skip && i < pixels.size(); i += 4) pixels[i] = 0;
      LwfTestEncoding e;
      LwfTestSetUp(&e, pixels.data(), w, h, p.format, p.bpp, p.colourSpace, levels, 0);
      ASSERT_EQ(LwfTestRun(&e), kLwfOk) << p.colourSpace << "/" << p.format << " L" << levels;
      LwfTestDecoding d;
      ASSERT_EQ(LwfTestDecode(&d, e.out, p.format, p.bpp), kLwfOk);
      EXPECT_EQ(d.pixels, pixels) << p.colourSpace << "/" << p.format << " L" << levels;
      EXPECT_EQ(d.params.qualityReached, 1024);
    }
  // Levels 9 and 10 on a small grey image (coded 1024 and 2048 wide).
  for (INT16 levels = 9; levels <= 10; ++levels) {
    const LwfBytes pixels = LwfTestNoise(40 * 30, levels);
    LwfTestEncoding e;
    LwfTestSetUp(&e, pixels.data(), 40, 30, kLwfGrey8, 1, 1, levels, 0);
    ASSERT_EQ(LwfTestRun(&e), kLwfOk);
    LwfTestDecoding d;
    ASSERT_EQ(LwfTestDecode(&d, e.out, kLwfGrey8, 1), kLwfOk);
    EXPECT_EQ(d.pixels, pixels) << "L" << levels;
  }
  // At 2 levels the planes stop above bit 0 of the level-2 diagonal details
  // (node 0's entry 3 at weight 1): nearly exact, never more than a step off.
  const LwfBytes pixels = LwfTestNoise(24 * 20 * 3, 2);
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 24, 20, kLwfRgb8, 3, 4, 2, 0);
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, e.out, kLwfRgb8, 3), kLwfOk);
  EXPECT_GT(Psnr(d.pixels, pixels), 45);
}

TEST(LwfCoder, ARegionBecomesSignificantEarlier) {
  // The same picture left and right; the region covers the left half.
  const INT32 w = 64, h = 32;
  const LwfBytes half = LwfTestPicture(w / 2, h, 1, 3);
  LwfBytes pixels(static_cast<size_t>(w) * h);
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w; ++x) pixels[y * w + x] = half[y * (w / 2) + x % (w / 2)];
  UINT8 regions[2 + 12] = {1, 2};
  const INT32 rx = 0, ry = 0;
  const INT16 rw = 31, rh = 31;
  std::memcpy(regions + 2, &rx, 4);
  std::memcpy(regions + 6, &ry, 4);
  std::memcpy(regions + 10, &rw, 2);
  std::memcpy(regions + 12, &rh, 2);
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), w, h, kLwfGrey8, 1, 1, 3, 0);
  e.params.regions = regions;
  e.params.coderQuality = 600;
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, e.out, kLwfGrey8, 1), kLwfOk);
  LwfBytes inL, inR, outL, outR;
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w / 2 - 4; ++x) {  // away from the seam
      inL.push_back(pixels[y * w + x]), outL.push_back(d.pixels[y * w + x]);
      inR.push_back(pixels[y * w + x + w / 2]), outR.push_back(d.pixels[y * w + x + w / 2]);
    }
  EXPECT_GT(Psnr(inL, outL), Psnr(inR, outR) + 3);

  // A bonus that would need more than 31 planes has no representation.
  regions[1] = 40;
  LwfTestEncoding big;
  LwfTestSetUp(&big, pixels.data(), w, h, kLwfGrey8, 1, 1, 3, 0);
  big.params.regions = regions;
  EXPECT_EQ(LwfTestRun(&big), kLwfErrCoderParams);
}

TEST(LwfCoder, ProgressiveDecodingNeverGetsWorse) {
  const LwfBytes pixels = LwfTestPicture(96, 64, 3, 5);
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 96, 64, kLwfRgb8, 3, 6, 4, 0);
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  double last = 0;
  INT32 lastQuality = 0;
  for (INT32 budget = 200; budget < static_cast<INT32>(e.out.size()) + 400; budget += 300) {
    LwfTestDecoding d;
    ASSERT_EQ(LwfTestDecode(&d, e.out, kLwfRgb8, 3, budget), kLwfOk);
    const double psnr = Psnr(d.pixels, pixels);
    EXPECT_GE(psnr, last) << budget;
    EXPECT_GE(d.params.qualityReached, lastQuality) << budget;
    last = psnr;
    lastQuality = d.params.qualityReached;
  }
  EXPECT_EQ(last, 99);  // the whole stream: exact

  // The same stream cut at growing lengths decodes each time (a cut inside
  // a strip's words gives up its end; the strips after it stay zero).
  double first = 0;
  for (size_t n = 100; n <= e.out.size(); n += 500) {
    LwfTestDecoding d;
    ASSERT_EQ(LwfTestDecode(&d, LwfBytes(e.out.begin(), e.out.begin() + n), kLwfRgb8, 3), kLwfOk);
    if (first == 0) first = Psnr(d.pixels, pixels);
    last = Psnr(d.pixels, pixels);
  }
  EXPECT_GT(last, first + 10);

  // A quality limit of 861 stops each strip at passes(861, J).
  LwfTestDecoding limited;
  ASSERT_EQ(LwfTestDecode(&limited, e.out, kLwfRgb8, 3, 0, 861), kLwfOk);
  EXPECT_LE(limited.params.qualityReached, 861);
  EXPECT_GT(limited.params.qualityReached, 700);
  EXPECT_LT(Psnr(limited.pixels, pixels), 99);
  LwfTestEncoding at861;
  LwfTestSetUp(&at861, pixels.data(), 96, 64, kLwfRgb8, 3, 6, 4, 0);
  at861.params.coderQuality = 861;
  ASSERT_EQ(LwfTestRun(&at861), kLwfOk);
  LwfTestDecoding same;
  ASSERT_EQ(LwfTestDecode(&same, at861.out, kLwfRgb8, 3), kLwfOk);
  EXPECT_EQ(same.pixels, limited.pixels);  // the encoder stopped where the decoder stops
  EXPECT_EQ(same.params.qualityReached, limited.params.qualityReached);
}

}  // namespace
