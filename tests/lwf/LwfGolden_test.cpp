// The codec against the independent reference (tests/texture/lwf_reference.py):
// from the reference's input pictures our encoder writes its golden streams
// byte for byte, and our decoder turns the golden streams into its decoded
// pictures exactly, at full, half and quarter size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/lwf/LwfTestCodec.h"
#include "tests/lwf/LwfTestPng.h"

namespace {

std::string DataPath(const std::string& name) { return std::string(KEMRA_TEST_DATA) + "/texture/" + name; }

struct GoldenCase {
  const char* name;
  INT16 format;
  INT32 bytesPerPixel;
  INT16 colourSpace, levels;
  INT32 sizeTarget;
  INT16 coderQuality;
  bool region;
};

const GoldenCase kGoldenCases[] = {
    // name            format     bpp  cs  L  target  quality  region
    {"grey16_l2", kLwfGrey8, 1, 1, 2, 0, 1024, false},
    {"grey16_l3", kLwfGrey8, 1, 1, 3, 0, 1024, false},
    {"four40x21_l3", kLwfFour8, 4, 5, 3, 0, 1024, false},
    {"rgb32_cs2", kLwfRgb8, 3, 2, 3, 0, 1024, false},
    {"rgb32_cs6", kLwfRgb8, 3, 6, 3, 0, 1024, false},
    {"grey32_region", kLwfGrey8, 1, 1, 3, 0, 861, true},
    {"rgb32_budget", kLwfRgb8, 3, 6, 3, 700, 1024, false},
};

TEST(LwfGolden, OurEncoderWritesTheReferenceStreams) {
  for (const GoldenCase& c : kGoldenCases) {
    const LwfTestPicturePng in = LwfTestReadPng(DataPath(std::string("lwf_") + c.name + "_in.png"));
    ASSERT_EQ(in.channels, c.bytesPerPixel) << c.name;
    LwfTestEncoding e;
    LwfTestSetUp(&e, in.pixels.data(), in.width, in.height, c.format, c.bytesPerPixel, c.colourSpace,
                 c.levels, c.sizeTarget);
    e.params.coderQuality = c.coderQuality;
    // One region x 8, y 2, 10 x 4 with a bonus of 3, in the caller's form.
    UINT8 regions[2 + 12] = {1, 3};
    const INT32 x = 8, y = 2;
    const INT16 w = 10, h = 4;
    std::memcpy(regions + 2, &x, 4);
    std::memcpy(regions + 6, &y, 4);
    std::memcpy(regions + 10, &w, 2);
    std::memcpy(regions + 12, &h, 2);
    if (c.region) e.params.regions = regions;
    ASSERT_EQ(LwfTestRun(&e), kLwfOk) << c.name;
    EXPECT_EQ(e.out, LwfTestReadFile(DataPath(std::string("lwf_") + c.name + ".lwf"))) << c.name;
  }
}

TEST(LwfGolden, OurDecoderGivesTheReferencePictures) {
  for (const GoldenCase& c : kGoldenCases) {
    const LwfBytes stream = LwfTestReadFile(DataPath(std::string("lwf_") + c.name + ".lwf"));
    ASSERT_FALSE(stream.empty()) << c.name;
    const char* suffixes[] = {"", "_half", "_quarter"};
    for (INT32 reduce = 0; reduce < 3; ++reduce) {
      const LwfTestPicturePng want =
          LwfTestReadPng(DataPath(std::string("lwf_") + c.name + suffixes[reduce] + ".png"));
      if (want.width == 0) continue;  // sides not divisible
      LwfTestDecoding d;
      ASSERT_EQ(LwfTestDecode(&d, stream, c.format, c.bytesPerPixel, 0, 1024, reduce), kLwfOk) << c.name;
      EXPECT_EQ(d.image.width, want.width);
      EXPECT_EQ(d.pixels, want.pixels) << c.name << suffixes[reduce];
    }
  }
}

}  // namespace
