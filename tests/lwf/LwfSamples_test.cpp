// Samples and the transform: the lifting example, the coded layout, the
// strip-wise transform against the whole rectangle's, the rows below the
// image (smoothed or repeated) and the output conversions with clamping.
#include <gtest/gtest.h>

#include <vector>

#include "core/picture/lwf/LwfLanes.h"
#include "core/picture/lwf/LwfStrip.h"
#include "tests/lwf/LwfTestCodec.h"

namespace {

TEST(LwfSamples, LiftingStepExample) {
  INT16 x[4] = {10, 20, 30, 40};
  LwfLift(x, 1, 4);
  EXPECT_EQ(std::vector<INT16>(x, x + 4), (std::vector<INT16>{10, 0, 33, 10}));
  LwfUnlift(x, 1, 4);
  EXPECT_EQ(std::vector<INT16>(x, x + 4), (std::vector<INT16>{10, 20, 30, 40}));
  // 32-bit sums stored as 16 bits: the inverse still restores the line.
  INT16 y[6] = {32767, -32768, 32767, -32768, 100, -100};
  LwfLift(y, 1, 6);
  LwfUnlift(y, 1, 6);
  EXPECT_EQ(std::vector<INT16>(y, y + 6), (std::vector<INT16>{32767, -32768, 32767, -32768, 100, -100}));
}

// The lane roundings give the scalar steps' bits for every pair of extreme
// values and for random pairs.
TEST(LwfSamples, LaneRoundingsMatchTheScalarSteps) {
  std::vector<INT16> values = {-32768, -32767, -32766, -3, -2, -1, 0, 1, 2, 3, 32765, 32766, 32767};
  UINT32 seed = 9;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    values.push_back(static_cast<INT16>(seed >> 8));
  }
  for (size_t i = 0; i < values.size(); i += 8)
    for (size_t j = 0; j + 8 <= values.size(); j += 1 + j / 64) {
      INT16 a[8], b[8], half[8], quarter[8];
      for (int t = 0; t < 8; ++t) a[t] = values[(i + t) % values.size()], b[t] = values[j + t];
      LwfLanesStore(half, LwfLanesHalf(LwfLanesLoad(a), LwfLanesLoad(b)));
      LwfLanesStore(quarter, LwfLanesQuarter(LwfLanesLoad(a), LwfLanesLoad(b)));
      for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(half[t], static_cast<INT16>((a[t] + b[t] + 1) >> 1)) << a[t] << " " << b[t];
        ASSERT_EQ(quarter[t], static_cast<INT16>((a[t] + b[t] + 2) >> 2)) << a[t] << " " << b[t];
      }
    }
}

// The inverse row step of all components at once (lanes for four
// components, one walk for the others) against the two plain steps applied
// to each component: the low band first, then the details.
TEST(LwfSamples, RowStepOfAllComponentsMatchesThePlainSteps) {
  UINT32 seed = 3;
  for (INT32 comps : {1, 3, 4})
    for (INT32 spread : {1, 2, 4})
      for (INT32 n : {2, 4, 6, 8, 10, 12, 18, 64, 66}) {
        const int64_t step = int64_t{comps} * spread;
        std::vector<INT16> row(static_cast<size_t>(step * n));
        for (INT16& v : row) {
          seed = seed * 1103515245u + 12345u;
          v = static_cast<INT16>(seed >> 8);
          if ((seed >> 4 & 15) == 0) v = (seed & 1) ? 32767 : -32768;
        }
        std::vector<INT16> want = row;
        for (INT32 i = 0; i < comps; ++i) {
          INT16* x = want.data() + i;
          for (INT32 k = 0; k < n; k += 2) {
            const INT32 left = k > 0 ? x[(k - 1) * step] : x[(k + 1) * step];
            x[k * step] = static_cast<INT16>(x[k * step] - ((left + x[(k + 1) * step] + 2) >> 2));
          }
          for (INT32 k = 1; k < n; k += 2) {
            const INT32 right = k + 1 < n ? x[(k + 1) * step] : x[(k - 1) * step];
            x[k * step] = static_cast<INT16>(x[k * step] + ((x[(k - 1) * step] + right + 1) >> 1));
          }
        }
        LwfUnliftRow(row.data(), step, n, comps);
        ASSERT_EQ(row, want) << comps << " components, step " << step << ", " << n << " samples";
      }
}

TEST(LwfSamples, CodedLayout) {
  struct Case {
    int64_t width, height;
    INT32 levels;
    bool stripMode;
    int64_t codedWidth, codedHeight, stripRows, strips;
  } cases[] = {
      // w    h    L  strips  coded w  coded h  rows  strips
      {32, 32, 6, true, 128, 128, 128, 1},  // 32 rounds up to 64, below 128: 64 more; strip mode off
      {256, 256, 3, true, 256, 256, 8, 32}, {256, 256, 6, true, 256, 256, 64, 4},
      {100, 70, 3, true, 104, 72, 8, 9},    {100, 70, 3, false, 104, 72, 72, 1},
      {40000, 2, 2, true, 40000, 8, 8, 1},
  };
  for (const Case& c : cases) {
    LwfGeometry g;
    LwfGeometryOf(c.width, c.height, c.levels, c.stripMode, &g);
    EXPECT_EQ(g.codedWidth, c.codedWidth) << c.width;
    EXPECT_EQ(g.codedHeight, c.codedHeight) << c.width;
    EXPECT_EQ(g.stripRows, c.stripRows) << c.width;
    EXPECT_EQ(g.strips, c.strips) << c.width;
  }
}

// A state over sample slots held here, with strip mode or one slot.
struct Slots {
  LwfState st{};
  std::vector<INT16> lines = std::vector<INT16>(1 << 16), samples;
  LwfWorkBuffers work{};
  Slots(INT32 comps, INT32 levels, INT32 codedWidth, INT32 codedHeight, bool strips, INT32 colourSpace = 1) {
    st.components = comps;
    st.levels = levels;
    st.codedWidth = codedWidth;
    st.codedHeight = codedHeight;
    st.stripRows = strips ? 1 << levels : codedHeight;
    st.strips = strips ? codedHeight >> levels : 1;
    st.slotSamples = comps * codedWidth * st.stripRows;
    st.header.colourSpace = static_cast<UINT8>(colourSpace);
    samples.assign(static_cast<size_t>(strips ? 2 : 1) * st.slotSamples, 0);
    work.buffers[0] = lines.data();
    work.buffers[4] = samples.data();
  }
  INT16* Row(INT32 r) { return LwfSampleRow(&st, &work, r); }
};

TEST(LwfSamples, TheStripWiseTransformEqualsTheWholeRectangles) {
  for (INT32 levels = 2; levels <= 5; ++levels) {
    const INT32 comps = 2, width = 3 << levels, height = 4 << levels;
    const size_t rowSamples = static_cast<size_t>(comps) * width;
    std::vector<INT16> image(rowSamples * height);
    for (size_t i = 0; i < image.size(); ++i)
      image[i] = static_cast<INT16>((i * 7919 + i / 13 * 31) % 511 - 255);
    auto forward = [&](bool strips, bool inverseToo) {
      Slots s(comps, levels, width, height, strips);
      std::vector<INT16> out(image.size()), back(image.size());
      const INT32 count = s.st.strips, rows = s.st.stripRows;
      auto save = [&](std::vector<INT16>& to, INT32 k) {
        for (INT32 r = k * rows; r < (k + 1) * rows; ++r)
          std::memcpy(&to[r * rowSamples], s.Row(r), 2 * rowSamples);
      };
      for (INT32 k = 0; k < count; ++k) {
        for (INT32 r = k * rows; r < (k + 1) * rows; ++r)
          std::memcpy(s.Row(r), &image[r * rowSamples], 2 * rowSamples);
        LwfStripTransform(&s.st, &s.work, k, k == count - 1);
        if (k > 0) save(out, k - 1);
        if (k == count - 1) save(out, k);
      }
      if (!inverseToo) return out;
      std::fill(s.lines.begin(), s.lines.end(), 0);
      for (INT32 k = 0; k < count; ++k) {
        for (INT32 r = k * rows; r < (k + 1) * rows; ++r)
          std::memcpy(s.Row(r), &out[r * rowSamples], 2 * rowSamples);
        LwfStripInverse(&s.st, &s.work, k, k == count - 1);
        if (k > 0) save(back, k - 1);
        if (k == count - 1) save(back, k);
      }
      EXPECT_EQ(back, image) << "inverse, strips " << strips << ", L" << levels;
      return out;
    };
    EXPECT_EQ(forward(true, true), forward(false, true)) << "L" << levels;
  }
}

TEST(LwfSamples, RowsBelowTheImageAreSmoothedOrRepeated) {
  // Grey (colour space 1): smoothed from the row above; four components
  // (colour space 5): the last row repeated.
  const INT32 width = 5;
  const UINT8 grey[width] = {10, 50, 90, 200, 0};
  LwfImage image{};
  image.width = width;
  image.height = 1;
  image.pixels = const_cast<UINT8*>(grey);
  image.rowStride = width;
  image.pixelFormat = kLwfGrey8;
  Slots s(1, 2, 8, 8, false, 1);
  s.st.header.width = width;
  s.st.header.height = 1;
  LwfStripConvertRow(&s.st, &s.work, &image, 0);
  LwfStripFillRows(&s.st, &s.work, 0);
  const std::vector<INT16> row0(s.Row(0), s.Row(0) + 8);
  EXPECT_EQ(row0, (std::vector<INT16>{-118, -78, -38, 72, -128, -128, -128, -128}));
  // out[0] = (5 p1 + 11 p0) >> 4, out[x] = (5 p[x+1] + 5 p[x] + 6 p[x-1]) >> 4,
  // out[w-1] = (p[w-2] + p[w-1]) >> 1, beyond the width: out[w-1].
  std::vector<INT16> want(8);
  want[0] = static_cast<INT16>((5 * -78 + 11 * -118) >> 4);
  want[1] = static_cast<INT16>((5 * -38 + 5 * -78 + 6 * -118) >> 4);
  want[2] = static_cast<INT16>((5 * 72 + 5 * -38 + 6 * -78) >> 4);
  want[3] = static_cast<INT16>((5 * -128 + 5 * 72 + 6 * -38) >> 4);
  want[4] = static_cast<INT16>((72 + -128) >> 1);
  for (int x = 5; x < 8; ++x) want[x] = want[4];
  EXPECT_EQ(std::vector<INT16>(s.Row(1), s.Row(1) + 8), want);
  EXPECT_NE(std::vector<INT16>(s.Row(2), s.Row(2) + 8), want);  // ever smoother

  const UINT8 four[2 * 4] = {1, 2, 3, 4, 250, 251, 252, 253};
  image.width = 2;
  image.pixels = const_cast<UINT8*>(four);
  image.rowStride = 8;
  image.pixelFormat = kLwfFour8;
  Slots t(4, 2, 8, 8, false, 5);
  t.st.header.width = 2;
  t.st.header.height = 1;
  LwfStripConvertRow(&t.st, &t.work, &image, 0);
  LwfStripFillRows(&t.st, &t.work, 0);
  for (INT32 r = 1; r < 8; ++r)
    EXPECT_EQ(std::vector<INT16>(t.Row(r), t.Row(r) + 32), std::vector<INT16>(t.Row(0), t.Row(0) + 32));
  EXPECT_EQ(t.Row(0)[4 * 7 + 3], 253 - 128);  // columns beyond the width repeat the last pixel
}

TEST(LwfSamples, OutputConversionsClamp) {
  struct Case {
    INT32 colourSpace;
    INT16 format;
    std::vector<INT16> samples;
    LwfBytes bytes;
  } cases[] = {
      // Colour space 6: G = Y + 128 - ((C1 + C2) >> 2) = 378, R = C1 + G, B = C2 + G, clamped.
      {6, kLwfBgr8, {200, 100, -300}, {78, 255, 255}},
      {6, kLwfRgb8, {200, 100, -300}, {255, 255, 78}},
      {6, kLwfXrgb8, {-10, 5, -5}, {0, 123, 118, 113}},
      {6, kLwfGrey8, {-10, 5, -5}, {(123 + 2 * 118 + 113) >> 2}},
      // Colour space 2: B = (Y'>>2) - C1 + 128, R = (Y'>>2) - C2 + 128, G = ((Y' - R' - B') >> 1) + 128.
      {2, kLwfRgb8, {-100, 10, -20}, {123, 98, 93}},
      {2, kLwfGrey8, {-100, 10, -20}, {(123 + 2 * 98 + 93) >> 2}},
      {2, kLwfBgr8, {2000, -900, 900}, {255, 255, 0}},  // B 1528, G 628, R -272
      {1, kLwfXrgb8, {-200}, {0, 0, 0, 0}},
      {1, kLwfBgr8, {300}, {255, 255, 255}},
      {5, kLwfFour8, {-129, 127, 128, 0}, {0, 255, 255, 128}},
      {7, kLwfColourA8, {-10, 5, -5, 200}, {123, 118, 113, 255}},
      {8, kLwfThree8, {1, -1, 500}, {129, 127, 255}},
      {4, kLwfRgb8, {1, -1, -500}, {129, 127, 0}},
  };
  for (const Case& c : cases) {
    const INT32 comps = static_cast<INT32>(c.samples.size());
    Slots s(comps, 2, 8, 8, false, c.colourSpace);
    std::copy(c.samples.begin(), c.samples.end(), s.Row(0));
    LwfBytes out(c.bytes.size(), 0xEE);
    LwfImage image{};
    image.width = 1;
    image.height = 1;
    image.pixels = out.data();
    image.rowStride = static_cast<INT32>(out.size());
    image.pixelFormat = c.format;
    ASSERT_EQ(LwfDecodePair(c.format, c.colourSpace), kLwfOk) << c.colourSpace << "/" << c.format;
    LwfStripOutputRow(&s.st, &s.work, &image, 0);
    EXPECT_EQ(out, c.bytes) << c.colourSpace << "/" << c.format;
  }
  // Pairs outside the table.
  EXPECT_EQ(LwfDecodePair(kLwfRgb8, 7), kLwfErrSourceFormat);
  EXPECT_EQ(LwfDecodePair(kLwfGrey8, 8), kLwfErrSourceFormat);
  EXPECT_EQ(LwfDecodePair(kLwfFour8, 6), kLwfErrSourceFormat);
  EXPECT_EQ(LwfEncodePair(kLwfBgr8, 4), kLwfErrSourceFormat);
  EXPECT_EQ(LwfEncodePair(kLwfGrey8, 1), kLwfOk);
}

}  // namespace
