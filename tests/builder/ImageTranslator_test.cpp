// The picture exporter: each extension it takes gives a file ImageMagick's
// identify reads as that format, at the size and colours handed; others
// fail and leave no file.
#include "builder/ImageTranslator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/HostInFolder.h"
#include "support/LowVector.h"

namespace image_translator_test {

namespace fs = std::filesystem;

// identify's answer for a file: format, width, height and two pixels.
std::string Identify(const fs::path& file) {
  const std::string command =
      "identify -format '%m %w %h %[pixel:p{0,0}] %[pixel:p{7,4}]' '" + file.string() + "' 2>/dev/null";
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[256];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) text.append(chunk, n);
    pclose(p);
  }
  return text;
}

class ImageTranslatorTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("imagetranslator-", &dir_);
    ASSERT_NE(host_, nullptr);
    // 8 x 5 pixels, rows 40 bytes apart: red grows along x, green along y,
    // blue is 0x40, alpha 0xFF; the top left pixel is dark, the bottom
    // right bright.
    pixels_.assign(10 * 5, 0);
    for (UINT32 y = 0; y < 5; ++y)
      for (UINT32 x = 0; x < 8; ++x)
        pixels_[y * 10 + x] = 0xFF000000u | (x * 32 + 31) << 16 | (y * 60 + 15) << 8 | 0x40;
  }
  void TearDown() override { CloseHostInFolder(host_, dir_); }

  // Runs an exporter as the render view does; its answer.
  INT32 Save(const char* name, INT32 depth, INT32 width = 8, INT32 height = 5) {
    BitmapExporter* exporter = CreateImageTranslator(host_);
    EXPECT_NE(exporter, nullptr);
    exporter->Ops()->SetDepth(exporter, depth);
    exporter->Ops()->SetFileName(exporter, name);
    exporter->Ops()->SetPicture(exporter, 32, width, height, 40, pixels_.data());
    const INT32 result = exporter->Ops()->Write(exporter);
    EXPECT_EQ(exporter->Ops()->Release(exporter), 0u);
    return result;
  }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
  LowVector<UINT32> pixels_;
};

TEST_F(ImageTranslatorTest, WritesEachFormatByItsWholeExtension) {
  // The corner pixels are (31, 15, 64) and (255, 255, 64): exact but for
  // JPEG's; a 32-bit BMP or TGA keeps the alpha of 0xFF.
  const std::string rgb = " 8 5 srgb(31,15,64) srgb(255,255,64)";
  const std::string rgba = " 8 5 srgba(31,15,64,1) srgba(255,255,64,1)";
  struct Case {
    const char* name;
    INT32 depth;
    std::string expected;  // identify's answer; for JPEG its format and size
  };
  const Case cases[] = {
      {"a.bmp", 0, "BMP3" + rgba}, {"b.BMP", 24, "BMP3" + rgb}, {"c.jpg", 24, "JPEG 8 5"},
      {"d.jpeg", 0, "JPEG 8 5"},   {"e.pic", 0, "PICT" + rgb},  {"f.pct", 24, "PICT" + rgb},
      {"g.pict", 0, "PICT" + rgb}, {"h.tga", 0, "TGA" + rgba},  {"i.TgA", 0, "TGA" + rgba},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Save((std::string("K:\\") + c.name).c_str(), c.depth), 1) << c.name;
    std::string answer = Identify(dir_ / c.name);
    if (c.expected.starts_with("JPEG")) answer = answer.substr(0, answer.find(" srgb"));
    EXPECT_EQ(answer, c.expected) << c.name;
  }
}

TEST_F(ImageTranslatorTest, OtherExtensionsAndEmptyPicturesFail) {
  struct Case {
    const char* name;
    INT32 width;
    INT32 height;
  };
  const Case cases[] = {
      {"a.tif", 8, 5},  {"b.psd", 8, 5}, {"c.png", 8, 5}, {"d.bm", 8, 5},
      {"e.tgax", 8, 5}, {"f", 8, 5},     {"g.bmp", 0, 5}, {"h.tga", 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Save((std::string("K:\\") + c.name).c_str(), 0, c.width, c.height), 0) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / c.name)) << c.name;
  }
  EXPECT_EQ(Save(nullptr, 0), 0);
}

}  // namespace image_translator_test
