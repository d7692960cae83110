// Image lists over icon resources written by an independent script
// (tests/data/platform/make_icons.py) and over GDI bitmaps: the indexes
// the calls answer, the pixels and transparency kept, stretching to the
// list's size, and drawing that leaves the transparent pixels alone.
#include "platform/win/ImageList.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/Resources.h"

namespace {

constexpr uint32_t kIlGrey = 0x808080, kIlWhite = 0xFFFFFF, kIlBlack = 0, kIlRed = 0xFF0000,
                   kIlBlue = 0x0000FF, kIlGreen = 0x00FF00;

HICON IlIcon(uint16_t id) { return LoadIconA(0, MAKEINTRESOURCEA(id)); }

struct IlImagePixels {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> opaque;
  uint32_t At(int32_t x, int32_t y, int32_t width = 16) const {
    const size_t i = static_cast<size_t>(y) * width + x;
    return opaque[i] ? pixels[i] : 0xFF000000u;  // transparent
  }
};
constexpr uint32_t kIlClear = 0xFF000000u;

IlImagePixels IlRead(HIMAGELIST list, int32_t index) {
  IlImagePixels out;
  EXPECT_TRUE(platform::ImageListPixels(list, index, &out.pixels, &out.opaque));
  return out;
}

// A 32-bit context of the size filled with one colour.
struct IlCanvas {
  IlCanvas(int32_t width, int32_t height, COLORREF fill) : width(width) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(0);
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
    old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~IlCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t At(int32_t x, int32_t y) const {
    platform::GdiBitmapView v{};
    platform::GdiContextPixels(dc, &v);
    return *reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF;
  }
  int32_t width;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST(ImageList, IconsAreDecodedWithTheirMask) {
  const HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR4 | ILC_MASK, 2, 2);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(ImageList_AddIcon(list, IlIcon(142)), 0);
  EXPECT_EQ(ImageList_AddIcon(list, IlIcon(141)), 1);
  EXPECT_EQ(ImageList_AddIcon(list, IlIcon(143)), 2);  // 32 x 32, stretched
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  struct Probe {
    int32_t image, x, y;
    uint32_t expected;
  };
  const Probe probes[] = {
      {0, 0, 0, kIlClear},  {0, 15, 7, kIlClear}, {0, 1, 1, kIlGrey},   {0, 14, 14, kIlGrey},
      {0, 8, 8, kIlWhite},  {1, 4, 8, kIlBlack},  {1, 11, 4, kIlBlack}, {1, 12, 8, kIlWhite},
      {1, 0, 15, kIlClear}, {2, 3, 8, kIlClear},  {2, 12, 8, kIlRed},   {2, 15, 0, kIlBlue},
      {2, 8, 8, kIlRed},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(IlRead(list, p.image).At(p.x, p.y), p.expected) << p.image << " at " << p.x << ", " << p.y;
  EXPECT_EQ(ImageList_Destroy(list), 1);
  EXPECT_EQ(ImageList_Destroy(list), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST(ImageList, AnswersOfReplacingAndAdding) {
  const HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 2, 2);
  struct Step {
    const char* name;
    int32_t index;
    uint16_t icon;
    int32_t answer, count;
  };
  const Step steps[] = {
      {"append", -1, 142, 0, 1},           {"append again", -1, 142, 1, 2},
      {"replace the first", 0, 141, 0, 2}, {"index past the end", 2, 141, -1, 2},
      {"index below -1", -2, 141, -1, 2},  {"icon cut short", -1, 144, -1, 2},
      {"no such icon", -1, 999, -1, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(ImageList_ReplaceIcon(list, s.index, IlIcon(s.icon)), s.answer);
    EXPECT_EQ(ImageList_GetImageCount(list), s.count);
  }
  EXPECT_EQ(IlRead(list, 0).At(4, 8), kIlBlack);  // now the ticked box
  EXPECT_EQ(ImageList_ReplaceIcon(0, -1, IlIcon(141)), -1);
  EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), 0u);
  // A bitmap three cells wide gives three images; its mask's white pixels
  // are transparent.
  IlCanvas strip(48, 16, RGB(0, 0, 255)), mask(48, 16, RGB(0, 0, 0));
  const RECT second{16, 0, 32, 16}, corner{0, 0, 2, 2};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(strip.dc, &second, red);
  FillRect(mask.dc, &corner, white);
  SelectObject(strip.dc, strip.old);
  SelectObject(mask.dc, mask.old);
  EXPECT_EQ(ImageList_Add(list, strip.bitmap, mask.bitmap), 2);
  SelectObject(strip.dc, strip.bitmap);
  SelectObject(mask.dc, mask.bitmap);
  DeleteObject(red);
  DeleteObject(white);
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  EXPECT_EQ(IlRead(list, 2).At(1, 1), kIlClear);
  EXPECT_EQ(IlRead(list, 2).At(2, 2), kIlBlue);
  EXPECT_EQ(IlRead(list, 3).At(1, 1), kIlRed);
  EXPECT_EQ(ImageList_Add(list, 0, 0), -1);
  ImageList_Destroy(list);
}

// Drawn over green: the transparent ring keeps the green, the box shows;
// a list without ILC_MASK draws every pixel; drawing past the context's
// edge is cut there.
TEST(ImageList, DrawLeavesTransparentPixels) {
  const HIMAGELIST masked = ImageList_Create(16, 16, ILC_COLOR4 | ILC_MASK, 2, 2);
  const HIMAGELIST plain = ImageList_Create(16, 16, ILC_COLOR4, 2, 2);
  ImageList_AddIcon(masked, IlIcon(141));
  ImageList_AddIcon(plain, IlIcon(141));
  IlCanvas canvas(48, 20, RGB(0, 255, 0));
  EXPECT_EQ(ImageList_Draw(masked, 0, canvas.dc, 2, 2, ILD_NORMAL), 1);
  EXPECT_EQ(ImageList_Draw(plain, 0, canvas.dc, 20, 2, ILD_TRANSPARENT), 1);
  EXPECT_EQ(ImageList_Draw(masked, 0, canvas.dc, 40, -4, ILD_NORMAL), 1);
  EXPECT_EQ(ImageList_Draw(masked, 1, canvas.dc, 0, 0, ILD_NORMAL), 0);
  EXPECT_EQ(canvas.At(2, 2), kIlGreen);
  EXPECT_EQ(canvas.At(3, 3), kIlGrey);
  EXPECT_EQ(canvas.At(2 + 4, 2 + 8), kIlBlack);
  EXPECT_EQ(canvas.At(2 + 8, 2 + 12), kIlWhite);
  EXPECT_EQ(canvas.At(20, 2), kIlWhite);  // the ring is opaque here
  EXPECT_EQ(canvas.At(41, 0), kIlGrey);   // row 4 of the box, its left frame
  EXPECT_EQ(canvas.At(40, 0), kIlGreen);
  ImageList_Destroy(masked);
  ImageList_Destroy(plain);
}

}  // namespace
