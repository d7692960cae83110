// The codec against the independent reference (tests/texture/lwf_reference.py):
// from the reference's input pictures our encoder writes its golden streams
// byte for byte, and our decoder turns the golden streams into its decoded
// pictures exactly, at full, half and quarter size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/lwf/LwfTestCodec.h"

namespace {

LwfBytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return LwfBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string DataPath(const std::string& name) { return std::string(KEMRA_TEST_DATA) + "/texture/" + name; }

// A PNG of 8-bit grey, RGB or RGBA rows without filters (as the reference
// writes them): its pixels, or nothing.
struct Png {
  INT32 width = 0, height = 0, channels = 0;
  LwfBytes pixels;
};
Png ReadPng(const std::string& path) {
  const LwfBytes b = ReadFile(path);
  Png png;
  LwfBytes idat;
  for (size_t at = 8; at + 12 <= b.size();) {
    const UINT32 n = LwfTestU32(b, at);
    const std::string tag(b.begin() + at + 4, b.begin() + at + 8);
    if (tag == "IHDR") {
      png.width = static_cast<INT32>(LwfTestU32(b, at + 8));
      png.height = static_cast<INT32>(LwfTestU32(b, at + 12));
      png.channels = b[at + 17] == 0 ? 1 : b[at + 17] == 2 ? 3 : 4;
    } else if (tag == "IDAT") {
      idat.insert(idat.end(), b.begin() + at + 8, b.begin() + at + 8 + n);
    }
    at += 12 + n;
  }
  const size_t row = static_cast<size_t>(png.width) * png.channels;
  LwfBytes raw((row + 1) * png.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != raw.size()) return Png{};
  for (INT32 y = 0; y < png.height; ++y) {
    EXPECT_EQ(raw[y * (row + 1)], 0) << "filtered row in " << path;
    png.pixels.insert(png.pixels.end(), raw.begin() + y * (row + 1) + 1, raw.begin() + (y + 1) * (row + 1));
  }
  return png;
}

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
    const Png in = ReadPng(DataPath(std::string("lwf_") + c.name + "_in.png"));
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
    EXPECT_EQ(e.out, ReadFile(DataPath(std::string("lwf_") + c.name + ".lwf"))) << c.name;
  }
}

TEST(LwfGolden, OurDecoderGivesTheReferencePictures) {
  for (const GoldenCase& c : kGoldenCases) {
    const LwfBytes stream = ReadFile(DataPath(std::string("lwf_") + c.name + ".lwf"));
    ASSERT_FALSE(stream.empty()) << c.name;
    const char* suffixes[] = {"", "_half", "_quarter"};
    for (INT32 reduce = 0; reduce < 3; ++reduce) {
      const Png want = ReadPng(DataPath(std::string("lwf_") + c.name + suffixes[reduce] + ".png"));
      if (want.width == 0) continue;  // sides not divisible
      LwfTestDecoding d;
      ASSERT_EQ(LwfTestDecode(&d, stream, c.format, c.bytesPerPixel, 0, 1024, reduce), kLwfOk) << c.name;
      EXPECT_EQ(d.image.width, want.width);
      EXPECT_EQ(d.pixels, want.pixels) << c.name << suffixes[reduce];
    }
  }
}

}  // namespace
