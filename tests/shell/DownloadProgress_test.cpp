// The download progress bar against the golden picture that
// download_progress_reference.py draws from the bar's rules: every pixel
// outside the text area equal; inside it only green ink, the black cell or
// the untouched page, and where the text area is wide, the very pixels of
// "Downloading player" drawn green on black at the area's bottom.
#include "shell/DownloadProgress.h"

#include <gtest/gtest.h>

#include <string>

#include "support/PngReader.h"

namespace {

constexpr int32_t kWidth = 320, kBand = 30;
constexpr uint32_t kPage = 0x336699, kGreen = 0x00FF00, kTextArea = 0xFF00FF;
constexpr int32_t kWidths[] = {10, 60, 106, 300};
constexpr int32_t kPercents[] = {0, 50, 100};

// A top-down 32-bit DIB section selected in a memory context, filled with
// the page colour.
class Surface {
 public:
  explicit Surface(int32_t height) : height_(height) {
    dc_ = CreateCompatibleDC(0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, 0, 0);
    old_ = SelectObject(dc_, dib_);
    pixels_ = static_cast<uint32_t*>(bits);
    for (int32_t i = 0; i < kWidth * height; ++i) pixels_[i] = kPage;
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(dib_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels_[y * kWidth + x] & 0xFFFFFF; }
  int32_t height() const { return height_; }

 private:
  int32_t height_;
  HDC dc_ = 0;
  HBITMAP dib_ = 0;
  HGDIOBJ old_ = 0;
  uint32_t* pixels_ = nullptr;
};

uint32_t GoldenPixel(const PngImage& png, int32_t x, int32_t y) {
  const uint8_t* p = &png.rgb[(static_cast<size_t>(y) * png.width + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

TEST(DownloadProgressTest, MatchesTheReferenceBars) {
  PngImage golden;
  ASSERT_TRUE(ReadPng(std::string(KEMRA_SHELL_DATA) + "/download_progress.png", &golden));
  const int32_t cases = static_cast<int32_t>(std::size(kWidths) * std::size(kPercents));
  ASSERT_EQ(golden.width, kWidth);
  ASSERT_EQ(golden.height, kBand * cases);

  Surface drawn(golden.height);
  const uint32_t objects = platform::GdiLiveObjects();
  SetTextColor(drawn.dc(), RGB(1, 2, 3));
  SetBkColor(drawn.dc(), RGB(4, 5, 6));
  const HGDIOBJ pen = GetCurrentObject(drawn.dc(), OBJ_PEN), brush = GetCurrentObject(drawn.dc(), OBJ_BRUSH);
  int32_t band = 0;
  for (const int32_t width : kWidths)
    for (const int32_t percent : kPercents) {
      const int32_t top = band++ * kBand;
      const RECT rect{4, top + 2, 4 + width, top + 24};
      DrawDownloadProgress(drawn.dc(), &rect, percent);
    }
  EXPECT_EQ(platform::GdiLiveObjects(), objects);  // nothing left behind
  EXPECT_EQ(GetTextColor(drawn.dc()), RGB(1, 2, 3));
  EXPECT_EQ(GetBkColor(drawn.dc()), RGB(4, 5, 6));
  EXPECT_EQ(GetCurrentObject(drawn.dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(drawn.dc(), OBJ_BRUSH), brush);

  // "Downloading player" as TextOutA draws it, green on black, with its
  // cell's bottom on the text area's bottom (the test's own reading of
  // string 2 and of bottom alignment).
  Surface text(kBand);
  SetTextColor(text.dc(), RGB(0, 0xFF, 0));
  SetBkColor(text.dc(), RGB(0, 0, 0));
  SetTextAlign(text.dc(), TA_BOTTOM);
  const int32_t textLeft = 4 + 5 * 20 + 9, textBottom = 24 - 1;
  TextOutA(text.dc(), textLeft, textBottom, "Downloading player", 18);

  for (int32_t i = 0; i < cases; ++i) {
    const int32_t width = kWidths[i / 3];
    SCOPED_TRACE(testing::Message() << "width " << width << " percent " << kPercents[i % 3]);
    int32_t ink = 0;
    for (int32_t y = i * kBand; y < (i + 1) * kBand; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t want = GoldenPixel(golden, x, y), got = drawn.Pixel(x, y);
        if (want != kTextArea) {
          ASSERT_EQ(got, want) << x << "," << y;
          continue;
        }
        ASSERT_TRUE(got == kGreen || got == 0 || got == kPage) << x << "," << y << " " << std::hex << got;
        ink += got == kGreen;
        if (width == 300) {
          ASSERT_EQ(got, text.Pixel(x, y - i * kBand)) << x << "," << y;
        }
      }
    if (width == 60 || width == 300) {
      EXPECT_GT(ink, 0);
    }
  }
}

// A progress past the maximum draws the full bar, a negative one none.
TEST(DownloadProgressTest, PercentOutsideTheRange) {
  for (const auto& [given, same] : {std::pair{250, 100}, std::pair{-5, 0}, std::pair{INT32_MAX, 100}}) {
    Surface a(kBand), b(kBand);
    const RECT rect{4, 2, 304, 24};
    DrawDownloadProgress(a.dc(), &rect, given);
    DrawDownloadProgress(b.dc(), &rect, same);
    for (int32_t y = 0; y < kBand; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << given << ": " << x << "," << y;
      }
  }
  DrawDownloadProgress(0, nullptr, 50);  // no rectangle: nothing
}

}  // namespace
