// Clip boxes and viewport origins: every drawing call through a context
// with an origin and a clip box gives the picture of the same call moved by
// the origin on a plain context, cut to the box; top-down and bottom-up
// bitmaps alike. Then the boxes themselves: logical and device coordinates,
// SelectClipRgn, and regions.
#include "platform/win/ClipBoxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WindowPlace.h"
#include "support/TestPictures.h"

namespace {

constexpr int32_t kCanvasW = 40, kCanvasH = 30;

// A memory context on a white 32-bit DIB section.
struct Canvas {
  explicit Canvas(bool topDown) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kCanvasW, topDown ? -kCanvasH : kCanvasH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), 0, 0);
    dc = CreateCompatibleDC(0);
    old = SelectObject(dc, bitmap);
    this->topDown = topDown;
    for (int32_t i = 0; i < kCanvasW * kCanvasH; ++i) bits[i] = 0xFFFFFF;
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint32_t At(int32_t x, int32_t y) const { return bits[(topDown ? y : kCanvasH - 1 - y) * kCanvasW + x] & 0xFFFFFF; }
  std::vector<uint32_t> Picture() const {
    std::vector<uint32_t> p;
    for (int32_t y = 0; y < kCanvasH; ++y)
      for (int32_t x = 0; x < kCanvasW; ++x) p.push_back(At(x, y));
    return p;
  }
  HBITMAP bitmap = 0;
  HDC dc = 0;
  HGDIOBJ old = 0;
  uint32_t* bits = nullptr;
  bool topDown = true;
};

// A drawing call at its points moved by (ox, oy).
using ClipDraw = std::function<void(HDC, int32_t ox, int32_t oy)>;

void WithPenAndBrush(HDC dc, const std::function<void()>& body) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 160, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  body();
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(ClipBoxes, DrawingMovesByTheOriginAndStaysInTheBox) {
  // A source picture for the copies: a 24 x 12 gradient.
  Canvas source(true);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 24; ++x) source.bits[y * kCanvasW + x] = static_cast<uint32_t>(x * 10) << 16 | static_cast<uint32_t>(y * 20);
  std::vector<uint32_t> dib(16 * 8);
  for (size_t i = 0; i < dib.size(); ++i) dib[i] = static_cast<uint32_t>(i * 2) << 8 | 0x40;
  BITMAPINFO dibInfo{};
  dibInfo.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};

  const std::vector<std::pair<const char*, ClipDraw>> draws = {
      {"FillRect", [](HDC dc, int32_t ox, int32_t oy) {
         HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
         RECT r{2 + ox, 3 + oy, 33 + ox, 22 + oy};
         FillRect(dc, &r, b);
         DeleteObject(b);
       }},
      {"Rectangle", [](HDC dc, int32_t ox, int32_t oy) {
         WithPenAndBrush(dc, [&] { Rectangle(dc, 1 + ox, 2 + oy, 30 + ox, 20 + oy); });
       }},
      {"Ellipse", [](HDC dc, int32_t ox, int32_t oy) {
         WithPenAndBrush(dc, [&] { Ellipse(dc, -3 + ox, 0 + oy, 27 + ox, 21 + oy); });
       }},
      {"Polygon", [](HDC dc, int32_t ox, int32_t oy) {
         const POINT p[] = {{ox - 2, oy + 1}, {ox + 30, oy + 4}, {ox + 8, oy + 24}};
         WithPenAndBrush(dc, [&] { Polygon(dc, p, 3); });
       }},
      {"LineTo", [](HDC dc, int32_t ox, int32_t oy) {
         MoveToEx(dc, ox - 4, oy + 0, nullptr);
         LineTo(dc, ox + 35, oy + 20);
         LineTo(dc, ox + 3, oy + 25);
       }},
      {"TextOutA", [](HDC dc, int32_t ox, int32_t oy) {
         HFONT f = CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
         HGDIOBJ was = SelectObject(dc, f);
         SetBkColor(dc, RGB(255, 255, 0));
         TextOutA(dc, ox - 1, oy + 1, "AgW#", 4);
         SelectObject(dc, was);
         DeleteObject(f);
       }},
      {"DrawTextA", [](HDC dc, int32_t ox, int32_t oy) {
         RECT r{ox + 2, oy + 4, ox + 40, oy + 18};
         DrawTextA(dc, "Hello", -1, &r, DT_SINGLELINE | DT_VCENTER);
       }},
      {"BitBlt", [&source](HDC dc, int32_t ox, int32_t oy) { BitBlt(dc, ox + 3, oy + 4, 24, 12, source.dc, 0, 0, SRCCOPY); }},
      {"StretchBlt", [&source](HDC dc, int32_t ox, int32_t oy) {
         StretchBlt(dc, ox - 2, oy + 1, 36, 24, source.dc, 0, 0, 24, 12, SRCCOPY);
       }},
      {"StretchDIBits", [&](HDC dc, int32_t ox, int32_t oy) {
         StretchDIBits(dc, ox + 1, oy + 6, 32, 16, 0, 0, 16, 8, dib.data(), &dibInfo, DIB_RGB_COLORS, SRCCOPY);
       }},
  };
  const POINT origin{6, 4};
  const RECT logicalClip{0, 1, 18, 14};  // device (6, 5) to (24, 18)
  const RECT deviceClip{6, 5, 24, 18};
  for (bool topDown : {true, false}) {
    for (const auto& [name, draw] : draws) {
      SCOPED_TRACE(testing::Message() << name << (topDown ? " top-down" : " bottom-up"));
      Canvas clipped(topDown), plain(topDown);
      EXPECT_TRUE(SetViewportOrgEx(clipped.dc, origin.x, origin.y, nullptr));
      EXPECT_EQ(IntersectClipRect(clipped.dc, logicalClip.left, logicalClip.top, logicalClip.right, logicalClip.bottom),
                SIMPLEREGION);
      draw(clipped.dc, 0, 0);
      draw(plain.dc, origin.x, origin.y);
      int32_t wrong = 0, inside = 0, cut = 0;
      for (int32_t y = 0; y < kCanvasH; ++y)
        for (int32_t x = 0; x < kCanvasW; ++x) {
          const bool in = x >= deviceClip.left && x < deviceClip.right && y >= deviceClip.top && y < deviceClip.bottom;
          const uint32_t want = in ? plain.At(x, y) : 0xFFFFFFu;
          wrong += clipped.At(x, y) != want;
          inside += in && plain.At(x, y) != 0xFFFFFFu;
          cut += !in && plain.At(x, y) != 0xFFFFFFu;
        }
      EXPECT_EQ(wrong, 0);
      // The case means something: the call draws both inside and outside the box.
      EXPECT_GT(inside, 0);
      EXPECT_GT(cut, 0);
      SaveTestPicture("clipboxes", std::string(name) + (topDown ? "-clipped" : "-clipped-bottom-up"), kCanvasW, kCanvasH,
                      clipped.Picture());
    }
  }
}

TEST(ClipBoxes, BoxesInLogicalAndDeviceCoordinates) {
  Canvas c(true);
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), NULLREGION);  // none yet
  POINT old{-1, -1};
  EXPECT_TRUE(SetViewportOrgEx(c.dc, 6, 4, &old));
  EXPECT_EQ(old.x, 0);
  EXPECT_TRUE(OffsetViewportOrgEx(c.dc, 1, 1, &old));
  EXPECT_EQ(old.x, 6);
  POINT now{};
  EXPECT_TRUE(GetViewportOrgEx(c.dc, &now));
  EXPECT_EQ(now.x, 7);
  EXPECT_EQ(now.y, 5);

  // A region is in device coordinates; the box reads back in logical ones.
  HRGN region = CreateRectRgn(20, 10, 10, 20);  // corners put in order
  EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(SelectClipRgn(c.dc, region), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 13);
  EXPECT_EQ(box.bottom, 15);
  // The context took a copy: changing or deleting the region leaves it.
  EXPECT_TRUE(SetRectRgn(region, 0, 0, 2, 2));
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 13);
  // IntersectClipRect narrows it in logical coordinates.
  EXPECT_EQ(IntersectClipRect(c.dc, 5, 0, 100, 100), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(IntersectClipRect(c.dc, 50, 50, 60, 60), NULLREGION);
  // An empty box draws nothing.
  HBRUSH black = CreateSolidBrush(0);
  RECT all{-10, -10, 100, 100};
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.At(12, 12), 0xFFFFFFu);
  // Region 0 takes the box away: the whole bitmap again.
  EXPECT_EQ(SelectClipRgn(c.dc, 0), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(c.dc, &box), NULLREGION);
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.At(0, 0), 0u);
  EXPECT_EQ(c.At(kCanvasW - 1, kCanvasH - 1), 0u);
  DeleteObject(black);
  // Unknown contexts and regions.
  EXPECT_EQ(SelectClipRgn(c.dc, 0x7FFF0000u), RGN_ERROR);
  EXPECT_EQ(SelectClipRgn(0x7FFF0000u, 0), RGN_ERROR);
  EXPECT_EQ(IntersectClipRect(0, 0, 0, 1, 1), RGN_ERROR);
  EXPECT_EQ(GetRgnBox(0x7FFF0000u, &box), RGN_ERROR);
  EXPECT_FALSE(SetViewportOrgEx(0, 1, 1, nullptr));
}

}  // namespace
