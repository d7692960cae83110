// The drawing stand-in: DIB sections and their refusals, the selection and
// deletion rules, lines and stretched copies checked pixel by pixel against
// pixels worked out by hand from the colour rules.
#include "platform/win/Gdi.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/LastError.h"

namespace {

// A description as the engine writes it: 5-5-5 BI_RGB at 16 bits, the
// masks with BI_BITFIELDS at 32.
BITMAPINFO DescribeDib(int32_t width, int32_t height, uint16_t bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = bits == 16 ? BI_RGB : BI_BITFIELDS;
  if (bits == 32) {
    info.bmiColors[0] = 0xFF0000;
    info.bmiColors[1] = 0xFF00;
    info.bmiColors[2] = 0xFF;
  }
  return info;
}

// A memory context with a DIB section of its own selected, ended with both.
class GdiSurface {
 public:
  GdiSurface(int32_t width, int32_t height, uint16_t bits) {
    dc_ = CreateCompatibleDC(0);
    BITMAPINFO info = DescribeDib(width, height, bits);
    void* pixels = nullptr;
    dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &pixels, 0, 0);
    old_ = SelectObject(dc_, dib_);
    platform::GdiBitmap(dib_, &view_);
  }
  ~GdiSurface() {
    SelectObject(dc_, old_);
    DeleteObject(dib_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  uint32_t Pixel(int32_t x, int32_t y) const {
    int32_t row = view_.topDown ? y : view_.height - 1 - y;
    const uint8_t* p = view_.bits + row * view_.rowBytes;
    if (view_.bitsPerPixel == 16) return reinterpret_cast<const uint16_t*>(p)[x];
    return reinterpret_cast<const uint32_t*>(p)[x];
  }
  void SetPixel(int32_t x, int32_t y, uint32_t pixel) {
    int32_t row = view_.topDown ? y : view_.height - 1 - y;
    uint8_t* p = view_.bits + row * view_.rowBytes;
    if (view_.bitsPerPixel == 16) {
      reinterpret_cast<uint16_t*>(p)[x] = static_cast<uint16_t>(pixel);
    } else {
      reinterpret_cast<uint32_t*>(p)[x] = pixel;
    }
  }
  // The points that hold a nonzero pixel.
  std::set<std::pair<int32_t, int32_t>> Painted() const {
    std::set<std::pair<int32_t, int32_t>> points;
    for (int32_t y = 0; y < view_.height; ++y)
      for (int32_t x = 0; x < view_.width; ++x)
        if (Pixel(x, y) != 0) points.insert({x, y});
    return points;
  }

 private:
  HDC dc_ = 0;
  HBITMAP dib_ = 0;
  HGDIOBJ old_ = 0;
  platform::GdiBitmapView view_{};
};

TEST(GdiTest, DibSectionLayout) {
  struct Case {
    int32_t width;
    uint16_t bits;
    int32_t rowBytes;
  };
  // clang-format off
  const Case cases[] = {
      // width  bits  row bytes
      {1, 32, 4}, {2, 32, 8}, {3, 32, 12}, {4, 32, 16}, {5, 32, 20},
      {1, 16, 4}, {2, 16, 4}, {3, 16, 8},  {4, 16, 8},  {5, 16, 12},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (int32_t height : {-3, 3}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << height << " at " << c.bits);
      BITMAPINFO info = DescribeDib(c.width, height, c.bits);
      info.bmiHeader.biSizeImage = 1;  // a short image size does not shorten the pixels
      void* bits = nullptr;
      HBITMAP dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
      ASSERT_NE(dib, 0u);
      platform::GdiBitmapView view{};
      ASSERT_TRUE(platform::GdiBitmap(dib, &view));
      EXPECT_EQ(view.bits, bits);
      EXPECT_TRUE(platform::IsLow(bits));
      EXPECT_EQ(view.width, c.width);
      EXPECT_EQ(view.height, 3);
      EXPECT_EQ(view.rowBytes, c.rowBytes);
      EXPECT_EQ(view.bitsPerPixel, c.bits);
      EXPECT_EQ(view.topDown, height < 0);
      EXPECT_GE(platform::LowAllocSize(bits), size_t(c.rowBytes) * 3);
      for (int32_t i = 0; i < c.rowBytes * 3; ++i) ASSERT_EQ(view.bits[i], 0) << i;
      EXPECT_NE(DeleteObject(dib), 0);
    }
  }
  // 32-bit BI_RGB means the same layout.
  BITMAPINFO rgb = DescribeDib(2, 2, 32);
  rgb.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(0, &rgb, DIB_RGB_COLORS, &bits, 0, 0);
  EXPECT_NE(dib, 0u);
  EXPECT_NE(DeleteObject(dib), 0);
}

TEST(GdiTest, RefusedDescriptionsLeaveNothing) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
    uint32_t red;  // the red mask (32-bit BI_BITFIELDS)
  };
  // clang-format off
  const Case cases[] = {
      // what                  width      height     bits  compression   red mask
      {"zero width",           0,         4,         32,   BI_BITFIELDS, 0xFF0000},
      {"negative width",       -4,        4,         32,   BI_BITFIELDS, 0xFF0000},
      {"zero height",          4,         0,         32,   BI_BITFIELDS, 0xFF0000},
      {"24 bits",              4,         4,         24,   BI_RGB,       0},
      {"8 bits",               4,         4,         8,    BI_RGB,       0},
      {"16-bit bit fields",    4,         4,         16,   BI_BITFIELDS, 0xF800},
      {"other masks",          4,         4,         32,   BI_BITFIELDS, 0xFF},
      {"run-length coded",     4,         4,         32,   1,            0},
      {"16 GB",                65536,     -65536,    32,   BI_BITFIELDS, 0xFF0000},
      {"widest",               INT32_MAX, 1,         32,   BI_BITFIELDS, 0xFF0000},
      {"lowest height",        1,         INT32_MIN, 16,   BI_RGB,       0},
  };
  // clang-format on
  uint32_t live = platform::GdiLiveObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BITMAPINFO info = DescribeDib(c.width, c.height, c.bits);
    info.bmiHeader.biCompression = c.compression;
    info.bmiColors[0] = c.red;
    void* bits = &info;
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(platform::GdiLiveObjects(), live);
  }
}

TEST(GdiTest, FailHooksFailTheNextCallOnly) {
  uint32_t live = platform::GdiLiveObjects();
  platform::GdiFailNextDC(14);
  EXPECT_EQ(CreateCompatibleDC(0), 0u);
  EXPECT_EQ(GetLastError(), 14u);
  HDC dc = CreateCompatibleDC(0);
  EXPECT_NE(dc, 0u);

  BITMAPINFO info = DescribeDib(4, -4, 32);
  void* bits = &info;
  platform::GdiFailNextDIB(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(bits, nullptr);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  EXPECT_NE(dib, 0u);
  EXPECT_NE(bits, nullptr);

  EXPECT_NE(DeleteObject(dib), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(platform::GdiLiveObjects(), live);
}

TEST(GdiTest, SelectionAndDeletion) {
  uint32_t live = platform::GdiLiveObjects();
  HGDIOBJ blackPen = GetStockObject(BLACK_PEN), whiteBrush = GetStockObject(WHITE_BRUSH);
  HGDIOBJ systemFont = GetStockObject(SYSTEM_FONT);
  ASSERT_NE(blackPen, 0u);
  HDC dc = CreateCompatibleDC(0);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(platform::GdiLiveObjects(), live + 1);

  // A new context holds the stock objects and a 1 x 1 monochrome bitmap.
  HBITMAP placeholder = platform::GdiSelectedBitmap(dc);
  platform::GdiBitmapView view{};
  ASSERT_TRUE(platform::GdiBitmap(placeholder, &view));
  EXPECT_EQ(view.width, 1);
  EXPECT_EQ(view.height, 1);
  EXPECT_EQ(view.bitsPerPixel, 1);
  EXPECT_EQ(SelectObject(dc, whiteBrush), whiteBrush);
  EXPECT_EQ(SelectObject(dc, systemFont), systemFont);

  BITMAPINFO info = DescribeDib(4, -4, 16);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
  EXPECT_EQ(CreatePen(3, 0, 0), 0u);  // solid, dashed, dotted and null pens only
  EXPECT_EQ(platform::GdiLiveObjects(), live + 3);

  // The replaced object of the same kind comes back; selected objects stay.
  EXPECT_EQ(SelectObject(dc, dib), placeholder);
  EXPECT_EQ(platform::GdiSelectedBitmap(dc), dib);
  EXPECT_EQ(SelectObject(dc, pen), blackPen);
  EXPECT_EQ(DeleteObject(dib), 0);
  EXPECT_EQ(DeleteObject(pen), 0);
  EXPECT_EQ(SelectObject(dc, blackPen), pen);
  EXPECT_NE(DeleteObject(pen), 0);
  EXPECT_EQ(DeleteObject(pen), 0);  // a deleted object names nothing
  EXPECT_EQ(SelectObject(dc, pen), 0u);
  EXPECT_EQ(SelectObject(dc, dc), 0u);  // a context is no object to select
  EXPECT_EQ(platform::GdiLiveObjects(), live + 2);

  // Stock objects answer success and are never deleted or counted.
  EXPECT_NE(DeleteObject(blackPen), 0);
  EXPECT_NE(DeleteObject(placeholder), 0);
  EXPECT_EQ(GetStockObject(BLACK_PEN), blackPen);
  EXPECT_EQ(SelectObject(dc, blackPen), blackPen);

  // Ending the context keeps its objects; its bitmap becomes deletable.
  EXPECT_EQ(DeleteObject(dc), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(DeleteDC(dc), 0);
  EXPECT_TRUE(platform::GdiBitmap(dib, &view));
  EXPECT_EQ(DeleteDC(dib), 0);
  EXPECT_NE(DeleteObject(dib), 0);
  EXPECT_EQ(platform::GdiLiveObjects(), live);
}

// CloseHandle ends contexts and objects as DeleteDC and DeleteObject do; a
// stock object's handle closed by mistake is made again, not lost.
TEST(GdiTest, CloseHandleEndsGdiObjects) {
  uint32_t live = platform::GdiLiveObjects();
  HDC dc = CreateCompatibleDC(0);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  EXPECT_NE(CloseHandle(pen), 0);
  EXPECT_NE(CloseHandle(dc), 0);
  EXPECT_EQ(platform::GdiLiveObjects(), live);

  HGDIOBJ blackPen = GetStockObject(BLACK_PEN);
  EXPECT_NE(CloseHandle(blackPen), 0);
  HGDIOBJ again = GetStockObject(BLACK_PEN);
  ASSERT_NE(again, 0u);
  dc = CreateCompatibleDC(0);
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  EXPECT_EQ(SelectObject(dc, red), again);
  EXPECT_EQ(SelectObject(dc, again), red);
  EXPECT_NE(DeleteObject(red), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(platform::GdiLiveObjects(), live);
}

// A port's whole life as the engine leads it: context, DIB section, many
// lines with pens made and deleted, and the release that selects the stock
// objects back and deletes what they replace.
TEST(GdiTest, PortLifeLeavesNoObject) {
  uint32_t live = platform::GdiLiveObjects();
  HDC dc = CreateCompatibleDC(0);
  BITMAPINFO info = DescribeDib(16, -(16 + 1), 32);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  HGDIOBJ previous = SelectObject(dc, dib);
  for (int32_t i = 0; i < 500; ++i) {
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(i, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, i % 16, 0, nullptr);
    LineTo(dc, 15 - i % 16, 16);
    DeleteObject(SelectObject(dc, old));
  }
  HPEN kept = CreatePen(PS_SOLID, 0, RGB(9, 9, 9));
  SelectObject(dc, kept);  // a pen the release finds selected
  EXPECT_EQ(SelectObject(dc, previous), dib);
  EXPECT_NE(DeleteObject(dib), 0);
  EXPECT_NE(DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN))), 0);
  EXPECT_NE(DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH))), 0);
  EXPECT_NE(DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT))), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(platform::GdiLiveObjects(), live);
}

TEST(GdiTest, Lines) {
  using Points = std::set<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* what;
    int32_t x0, y0, x1, y1;
    Points painted;
  };
  // clang-format off
  const Case cases[] = {
      // what               from                    to                    pixels painted
      {"horizontal",        1,         2,           5,         2,         {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {"leftward",          5,         2,           1,         2,         {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {"vertical",          6,         0,           6,         3,         {{6, 0}, {6, 1}, {6, 2}}},
      {"upward",            0,         7,           0,         5,         {{0, 7}, {0, 6}}},
      {"45 degrees",        0,         0,           4,         4,         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"45 degrees back",   7,         7,           4,         4,         {{7, 7}, {6, 6}, {5, 5}}},
      {"rising 45",         1,         6,           4,         3,         {{1, 6}, {2, 5}, {3, 4}}},
      {"shallow",           0,         0,           4,         2,         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"a point",           3,         3,           3,         3,         {}},
      {"far horizontal",    5,         1,           40000,     1,         {{5, 1}, {6, 1}, {7, 1}}},
      {"far both ways",     -40000,    4,           40000,     4,         {{0, 4}, {1, 4}, {2, 4}, {3, 4},
                                                                         {4, 4}, {5, 4}, {6, 4}, {7, 4}}},
      {"far steep",         2,         100000,      2,         -100000,   {{2, 7}, {2, 6}, {2, 5}, {2, 4},
                                                                         {2, 3}, {2, 2}, {2, 1}, {2, 0}}},
      {"widest diagonal",   INT32_MIN, INT32_MIN,   INT32_MAX, INT32_MAX, {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                                                         {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
      {"outside",           -10,       -1,          20,        -1,        {}},
  };
  // clang-format on
  struct Depth {
    uint16_t bits;
    int32_t height;  // negative: top-down
    uint32_t pixel;  // RGB(0x12, 0x34, 0x56) in the depth
  };
  const Depth depths[] = {{32, -8, 0x123456}, {32, 8, 0x123456}, {16, -8, 0x08CA}, {16, 8, 0x08CA}};
  for (const Depth& depth : depths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << depth.bits << " bits, height " << depth.height);
      GdiSurface surface(8, depth.height, depth.bits);
      HPEN pen = CreatePen(PS_SOLID, 0, RGB(0x12, 0x34, 0x56));
      HGDIOBJ old = SelectObject(surface.dc(), pen);
      EXPECT_NE(MoveToEx(surface.dc(), c.x0, c.y0, nullptr), 0);
      EXPECT_NE(LineTo(surface.dc(), c.x1, c.y1), 0);
      EXPECT_EQ(surface.Painted(), c.painted);
      for (const auto& [x, y] : c.painted) EXPECT_EQ(surface.Pixel(x, y), depth.pixel);
      POINT at{};
      MoveToEx(surface.dc(), 0, 0, &at);  // the line left the position at its end
      EXPECT_EQ(at.x, c.x1);
      EXPECT_EQ(at.y, c.y1);
      DeleteObject(SelectObject(surface.dc(), old));
    }
  }
}

TEST(GdiTest, StretchBltScalesAndClips) {
  GdiSurface source(2, -2, 32);
  source.SetPixel(0, 0, 0x000001);
  source.SetPixel(1, 0, 0x000002);
  source.SetPixel(0, 1, 0x000003);
  source.SetPixel(1, 1, 0x000004);
  const uint32_t blocks[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};

  GdiSurface whole(4, 4, 32);
  EXPECT_NE(StretchBlt(whole.dc(), 0, 0, 4, 4, source.dc(), 0, 0, 2, 2, SRCCOPY), 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(whole.Pixel(x, y), blocks[y][x]) << x << ", " << y;

  // Shifted by one past both edges of the target and reading past the
  // source: only pixels with both ends inside are copied.
  GdiSurface clipped(4, -4, 32);
  EXPECT_NE(StretchBlt(clipped.dc(), -1, 2, 4, 4, source.dc(), 0, 0, 2, 2, SRCCOPY), 0);
  EXPECT_NE(StretchBlt(clipped.dc(), 3, 0, 2, 2, source.dc(), 1, 1, 2, 2, SRCCOPY), 0);
  const uint32_t expected[4][4] = {{0, 0, 0, 4}, {0, 0, 0, 0}, {1, 2, 2, 0}, {1, 2, 2, 0}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(clipped.Pixel(x, y), expected[y][x]) << x << ", " << y;

  // Refused: empty or mirrored sizes, another raster operation, a context
  // still holding its monochrome placeholder.
  EXPECT_EQ(StretchBlt(whole.dc(), 0, 0, 0, 4, source.dc(), 0, 0, 2, 2, SRCCOPY), 0);
  EXPECT_EQ(StretchBlt(whole.dc(), 0, 0, 4, 4, source.dc(), 0, 0, -2, 2, SRCCOPY), 0);
  EXPECT_EQ(StretchBlt(whole.dc(), 0, 0, 4, 4, source.dc(), 0, 0, 2, 2, 0x00EE0086), 0);
  HDC bare = CreateCompatibleDC(0);
  EXPECT_EQ(StretchBlt(whole.dc(), 0, 0, 4, 4, bare, 0, 0, 1, 1, SRCCOPY), 0);
  DeleteDC(bare);
}

TEST(GdiTest, StretchBltWithinOneBitmapReadsTheOriginal) {
  GdiSurface row(4, 1, 32);
  for (int32_t x = 0; x < 4; ++x) row.SetPixel(x, 0, x + 1);
  EXPECT_NE(StretchBlt(row.dc(), 1, 0, 3, 1, row.dc(), 0, 0, 3, 1, SRCCOPY), 0);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(row.Pixel(x, 0), uint32_t(x == 0 ? 1 : x)) << x;
}

// Packed pixels of a description: an 8-bit picture through its colour
// table, 16- and 32-bit pixels, rows counted from the top either way, the
// context's stretch mode kept, and the refusals.
TEST(GdiTest, StretchDIBitsFromPackedPixels) {
  struct Grey {
    BITMAPINFOHEADER header;
    uint32_t colors[3];
  } grey{};
  grey.header = DescribeDib(2, -2, 8).bmiHeader;
  grey.header.biCompression = BI_RGB;
  grey.header.biClrUsed = 3;
  grey.colors[0] = 0x000000;
  grey.colors[1] = 0x808080;
  grey.colors[2] = 0xFF0000;
  const uint8_t indices[2][4] = {{1, 2, 0, 0}, {0, 7, 0, 0}};  // rows of 4 bytes; 7 has no colour
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&grey);

  GdiSurface target(4, -4, 16);
  EXPECT_EQ(SetStretchBltMode(target.dc(), COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(target.dc(), COLORONCOLOR), COLORONCOLOR);
  EXPECT_EQ(SetStretchBltMode(target.dc(), 9), 0);
  EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 4, 0, 0, 2, 2, indices, info, DIB_RGB_COLORS, SRCCOPY), 4);
  const uint32_t g = 0x4210, r = 0x7C00;
  const uint32_t expected[4][4] = {{g, g, r, r}, {g, g, r, r}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(target.Pixel(x, y), expected[y][x]) << x << ", " << y;

  // 16-bit pixels of a bottom-up description onto 32 bits, clipped at the
  // target's right edge; source row 0 is the first row in memory.
  BITMAPINFO wide = DescribeDib(2, 2, 16);
  const uint16_t colours[2][2] = {{0x7FFF, 0x001F}, {0x03E0, 0x7C00}};
  GdiSurface deep(3, -2, 32);
  EXPECT_EQ(StretchDIBits(deep.dc(), 2, 0, 2, 2, 0, 0, 2, 2, colours, &wide, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(deep.Pixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(deep.Pixel(2, 1), 0x00FF00u);
  EXPECT_EQ(deep.Pixel(0, 0), 0u);

  // Unstretched 32-bit pixels, clipped at the target's left and bottom
  // edges and at the source's right edge.
  BITMAPINFO true32 = DescribeDib(3, -2, 32);
  const uint32_t source32[2][3] = {{0x010203, 0x040506, 0x070809}, {0x0A0B0C, 0x0D0E0F, 0x101112}};
  GdiSurface flat(4, -3, 32);
  EXPECT_EQ(StretchDIBits(flat.dc(), -1, 1, 3, 2, 0, 0, 3, 2, source32, &true32, DIB_RGB_COLORS, SRCCOPY), 2);
  const uint32_t clipped[3][4] = {{0, 0, 0, 0}, {0x040506, 0x070809, 0, 0}, {0x0D0E0F, 0x101112, 0, 0}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(flat.Pixel(x, y), clipped[y][x]) << x << ", " << y;
  EXPECT_EQ(StretchDIBits(flat.dc(), 1, 0, 3, 1, 1, 1, 3, 1, source32, &true32, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(flat.Pixel(1, 0), 0x0D0E0Fu);
  EXPECT_EQ(flat.Pixel(2, 0), 0x101112u);
  EXPECT_EQ(flat.Pixel(3, 0), 0u) << "beyond the source's last column";

  // 24-bit rows (blue, green, red; each row padded to 4 bytes) and 16-bit
  // 5-6-5 bit fields, whose channels widen by repeating their top bits.
  BITMAPINFO rgb24 = DescribeDib(2, -2, 16);
  rgb24.bmiHeader.biBitCount = 24;
  rgb24.bmiHeader.biCompression = BI_RGB;
  const uint8_t source24[2][8] = {{0x01, 0x02, 0x03, 0xFF, 0x00, 0x80, 0, 0},
                                  {0x10, 0x20, 0x30, 0, 0, 0, 0, 0}};
  GdiSurface from24(2, -2, 32);
  EXPECT_EQ(StretchDIBits(from24.dc(), 0, 0, 2, 2, 0, 0, 2, 2, source24, &rgb24, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(from24.Pixel(0, 0), 0x030201u);
  EXPECT_EQ(from24.Pixel(1, 0), 0x8000FFu);
  EXPECT_EQ(from24.Pixel(0, 1), 0x302010u);
  EXPECT_EQ(from24.Pixel(1, 1), 0u);
  BITMAPINFO fields565 = DescribeDib(2, -1, 16);
  fields565.bmiHeader.biCompression = BI_BITFIELDS;
  fields565.bmiColors[0] = 0xF800;
  fields565.bmiColors[1] = 0x07E0;
  fields565.bmiColors[2] = 0x001F;
  const uint16_t source565[2] = {0xFFFF, 0x0420};  // white; green 33 of 63
  GdiSurface from565(2, -1, 32);
  EXPECT_EQ(
      StretchDIBits(from565.dc(), 0, 0, 2, 1, 0, 0, 2, 1, source565, &fields565, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(from565.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(from565.Pixel(1, 0), 0x008600u);  // 33 << 2 | 33 >> 4
  fields565.bmiColors[1] = 0x07C0;            // masks of no layout the stand-in knows
  EXPECT_EQ(
      StretchDIBits(from565.dc(), 0, 0, 2, 1, 0, 0, 2, 1, source565, &fields565, DIB_RGB_COLORS, SRCCOPY), 0);

  // Refused: another usage or raster operation, empty sizes, a depth or
  // colour count the stand-in does not describe, an unknown context.
  BITMAPINFO eight = *info;
  eight.bmiHeader.biClrUsed = 257;
  BITMAPINFO four = DescribeDib(2, 2, 16);
  four.bmiHeader.biBitCount = 4;
  EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 4, 0, 0, 2, 2, indices, info, 1, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 4, 0, 0, 2, 2, indices, info, DIB_RGB_COLORS, 0x00EE0086), 0);
  EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 0, 4, 0, 0, 2, 2, indices, info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 4, 0, 0, 2, 2, indices, &eight, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 4, 0, 0, 2, 2, indices, &four, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(0, 0, 0, 4, 4, 0, 0, 2, 2, indices, info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(GdiTest, PixelConversions) {
  struct Case {
    uint16_t fromBits, toBits;
    uint32_t from, to;
  };
  // clang-format off
  const Case cases[] = {
      // from  to   source pixel  copied pixel
      {32,     16,  0x00FF8040,   0x7E08},      // top 5 bits: 31, 16, 8
      {32,     16,  0x00070707,   0x0000},      // below a step of 8 is lost
      {16,     32,  0x7E08,       0x00FF8442},  // 31 -> 0xFF, 16 -> 0x84, 8 -> 0x42
      {16,     32,  0x7FFF,       0x00FFFFFF},
      {16,     32,  0x0421,       0x00080808},  // 1 -> 8
      {16,     16,  0x1234,       0x1234},
      {32,     32,  0x00ABCDEF,   0x00ABCDEF},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromBits << " -> " << c.toBits << " of 0x" << std::hex << c.from);
    GdiSurface source(1, 1, c.fromBits), target(1, 1, c.toBits);
    source.SetPixel(0, 0, c.from);
    EXPECT_NE(StretchBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 1, 1, SRCCOPY), 0);
    EXPECT_EQ(target.Pixel(0, 0), c.to);
    if (c.fromBits == 16 && c.toBits == 32) {
      EXPECT_EQ(platform::GdiPixelTo32(c.from, 16), c.to);
    }
  }
  EXPECT_EQ(platform::GdiPixelOf(RGB(0xFF, 0x80, 0x40), 32), 0xFF8040u);
  EXPECT_EQ(platform::GdiPixelOf(RGB(0xFF, 0x80, 0x40), 16), 0x7E08u);
  EXPECT_EQ(platform::GdiPixelTo32(0xAB123456, 32), 0x123456u);
}

// Bitmap resources: what decodes, into which pixels, and what is refused.
TEST(GdiTest, BitmapsFromPackedDibs) {
  auto header = [](int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colors) {
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, height, 1, bits, compression, 0, 0, 0, colors, 0};
    std::vector<uint8_t> b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    return b;
  };
  auto append = [](std::vector<uint8_t> b, std::initializer_list<uint8_t> more) {
    b.insert(b.end(), more);
    return b;
  };
  // 8 bits, 2 x 2 bottom-up, two colours (index 7 past them reads black).
  const std::vector<uint8_t> indexed =
      append(header(2, 2, 8, BI_RGB, 2), {3, 2, 1, 0, 30, 20, 10, 0, 1, 7, 0, 0, 0, 1, 0, 0});
  // 24 bits, 1 x 2 top-down.
  const std::vector<uint8_t> rgb = append(header(1, -2, 24, BI_RGB, 0), {1, 2, 3, 0, 4, 5, 6, 0});
  // 32 bits with the standard masks; the top byte is dropped.
  const std::vector<uint8_t> deep =
      append(header(1, 1, 32, BI_BITFIELDS, 0), {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 9, 8, 7, 0xAA});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pixels;  // empty: refused
  };
  std::vector<uint8_t> planes = indexed;
  planes[12] = 2;
  std::vector<uint8_t> oddMasks = deep;
  oddMasks[40] = 1;
  const Case cases[] = {
      {"8 bits", indexed, {0x010203, 0x0A141E, 0x0A141E, 0}},
      {"24 bits top-down", rgb, {0x030201, 0x060504}},
      {"32 bits with masks", deep, {0x070809}},
      {"rows cut short", std::vector<uint8_t>(indexed.begin(), indexed.end() - 1), {}},
      {"colour table cut short", std::vector<uint8_t>(indexed.begin(), indexed.begin() + 44), {}},
      {"header alone", header(1, 1, 24, BI_RGB, 0), {}},
      {"shorter than a header", std::vector<uint8_t>(indexed.begin(), indexed.begin() + 39), {}},
      {"two planes", planes, {}},
      {"16 bits", append(header(1, 1, 16, BI_RGB, 0), {0, 0, 0, 0}), {}},
      {"run-length", append(header(1, 1, 8, 1, 0), std::initializer_list<uint8_t>{}), {}},
      {"more than 256 colours", append(header(1, 1, 8, BI_RGB, 300), {0, 0, 0, 0}), {}},
      {"other masks", oddMasks, {}},
      {"no width", append(header(0, 1, 24, BI_RGB, 0), {0, 0, 0, 0}), {}},
      {"no height", header(1, 0, 24, BI_RGB, 0), {}},
      {"a huge width", append(header(INT32_MAX, 1, 32, BI_RGB, 0), {0, 0, 0, 0}), {}},
      {"a huge height", append(header(1, INT32_MIN, 32, BI_RGB, 0), {0, 0, 0, 0}), {}},
  };
  const uint32_t live = platform::GdiLiveObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP bitmap = platform::GdiBitmapFromDib(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(bitmap != 0, !c.pixels.empty());
    if (!bitmap) continue;
    platform::GdiBitmapView view{};
    ASSERT_TRUE(platform::GdiBitmap(bitmap, &view));
    EXPECT_EQ(view.bitsPerPixel, 32);
    std::vector<uint32_t> got(static_cast<size_t>(view.width) * view.height);
    for (int32_t y = 0; y < view.height; ++y)
      std::memcpy(&got[static_cast<size_t>(y * view.width)], view.bits + y * view.rowBytes,
                  static_cast<size_t>(view.width) * 4);
    EXPECT_EQ(got, c.pixels);
    EXPECT_NE(DeleteObject(bitmap), 0);
  }
  EXPECT_EQ(platform::GdiLiveObjects(), live);
}

// FillRect fills [left, right) x [top, bottom) with its brush, clipped to the
// bitmap; DrawTextA puts a single line's cell at the rectangle's bottom and
// keeps its background and ink inside the rectangle: the same pixels as
// TextOutA aligned at the bottom, cut to the rectangle.
TEST(GdiTest, FillRectAndDrawTextInARectangle) {
  GdiSurface s(40, 30, 32);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT box{-3, 2, 5, 4};
  EXPECT_TRUE(FillRect(s.dc(), &box, red));
  std::set<std::pair<int32_t, int32_t>> expected;
  for (int32_t y = 2; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) expected.insert({x, y});
  EXPECT_EQ(s.Painted(), expected);
  EXPECT_EQ(s.Pixel(0, 2), 0xFF0000u);
  EXPECT_TRUE(FillRect(s.dc(), &box, GetStockObject(NULL_BRUSH)));
  EXPECT_FALSE(FillRect(s.dc(), &box, 0));
  DeleteObject(red);

  const char* text = "Wg";
  for (const uint32_t format : {DT_SINGLELINE | DT_BOTTOM, DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP}) {
    GdiSurface drawn(40, 30, 32), reference(40, 30, 32);
    RECT rect{3, 4, 12, 20};
    for (HDC dc : {drawn.dc(), reference.dc()}) {
      SetTextColor(dc, RGB(0, 255, 0));
      SetBkColor(dc, RGB(0, 0, 1));
    }
    TEXTMETRICA metrics{};
    GetTextMetricsA(drawn.dc(), &metrics);
    EXPECT_EQ(DrawTextA(drawn.dc(), text, -1, &rect, format), metrics.tmHeight);
    SetTextAlign(reference.dc(), TA_BOTTOM);
    TextOutA(reference.dc(), rect.left, rect.bottom, text, 2);
    int32_t ink = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        const uint32_t want = inside || (format & DT_NOCLIP) ? reference.Pixel(x, y) : 0;
        ASSERT_EQ(drawn.Pixel(x, y), want) << x << "," << y;
        ink += want == 0xFF00u;
      }
    EXPECT_GT(ink, 10);
  }
  RECT rect{0, 0, 40, 30};
  EXPECT_EQ(DrawTextA(s.dc(), text, -1, &rect, DT_BOTTOM), 0);  // only single lines
  EXPECT_EQ(DrawTextA(s.dc(), text, -1, nullptr, DT_SINGLELINE), 0);
}

}  // namespace
