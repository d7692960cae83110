// Scrolling a window's pixels: ScrollWindowEx against the shifts of
// tests/platform/scroll_reference.py (numpy), the strips it uncovers and
// invalidates, a pending update region carried along, the strip repainted,
// and children moved with SW_SCROLLCHILDREN. The pictures are written as
// PNGs to look at.
#include "platform/win/Scrolling.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/TestPictures.h"

namespace {

constexpr int32_t kScrollW = 48, kScrollH = 40;
std::vector<RECT> g_painted;  // WM_PAINT's rectangles
std::vector<POINT> g_moves;   // a child's WM_MOVE points

LRESULT ScrollingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    g_painted.push_back(ps.rcPaint);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &ps.rcPaint, red);
    DeleteObject(red);
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_MOVE && GetParent(window))
    g_moves.push_back(POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)});
  return DefWindowProcA(window, message, wParam, lParam);
}

class ScrollingTest : public testing::Test {
 protected:
  ScrollingTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = ScrollingProc;
    c.lpszClassName = "ScrollingTest";
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "ScrollingTest", "s", WS_POPUP | WS_VISIBLE, 0, 0, kScrollW, kScrollH, 0, 0,
                              0, nullptr);
    Drain();
    g_painted.clear();
    g_moves.clear();
  }
  ~ScrollingTest() override {
    DestroyWindow(window_);
    UnregisterClassA("ScrollingTest", 0);
  }
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  uint32_t& At(int32_t x, int32_t y) {
    platform::WindowPixelsView v{};
    platform::WindowPixels(window_, &v);
    return reinterpret_cast<uint32_t*>(v.bits + y * v.rowBytes)[x];
  }
  // The reference script's pattern.
  void FillPattern() {
    for (int32_t y = 0; y < kScrollH; ++y)
      for (int32_t x = 0; x < kScrollW; ++x)
        At(x, y) = static_cast<uint32_t>((37 * x) % 256) << 16 | static_cast<uint32_t>((23 * y) % 256) << 8 |
                   static_cast<uint32_t>((5 * (x ^ y)) % 256);
  }
  std::vector<uint32_t> Picture() {
    std::vector<uint32_t> p;
    for (int32_t y = 0; y < kScrollH; ++y)
      for (int32_t x = 0; x < kScrollW; ++x) p.push_back(At(x, y) & 0xFFFFFF);
    return p;
  }
  HWND window_ = 0;
};

std::vector<uint32_t> ReadReference(int n) {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../data/platform/scroll-case-" + std::to_string(n) + ".ppm";
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, depth = 0;
  in >> magic >> w >> h >> depth;
  in.get();
  std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> out;
  if (magic != "P6" || w != kScrollW || h != kScrollH ||
      rgb.size() != static_cast<size_t>(3 * kScrollW * kScrollH))
    return out;
  for (size_t i = 0; i < rgb.size(); i += 3)
    out.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return out;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The cases of scroll_reference.py, with the update area each uncovers:
// the scroll rectangle within the clip less where its pixels landed.
TEST_F(ScrollingTest, PixelsMoveAsShifted) {
  struct Case {
    int32_t dx, dy;
    bool hasScroll, hasClip;
    RECT scroll, clip;
    int32_t kind;  // of the update area
    RECT box;      // its bounds
    std::vector<RECT> strips;
  };
  const std::vector<Case> cases = {
      {0, -7, false, false, {}, {}, SIMPLEREGION, {0, 33, 48, 40}, {{0, 33, 48, 40}}},
      {5, 0, true, true, {4, 4, 40, 36}, {4, 4, 40, 36}, SIMPLEREGION, {4, 4, 9, 36}, {{4, 4, 9, 36}}},
      {-3,
       4,
       false,
       true,
       {},
       {2, 2, 46, 38},
       COMPLEXREGION,
       {2, 2, 46, 38},
       {{2, 2, 46, 6}, {43, 6, 46, 38}}},
      // Pixels land below the scroll rectangle, inside the client area.
      {0, 10, true, false, {0, 0, 48, 30}, {}, SIMPLEREGION, {0, 0, 48, 10}, {{0, 0, 48, 10}}},
      {6,
       -5,
       true,
       false,
       {8, 6, 40, 34},
       {},
       COMPLEXREGION,
       {8, 6, 40, 34},
       {{8, 29, 40, 34}, {8, 6, 14, 29}}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(testing::Message() << "case " << n + 1);
    FillPattern();
    ValidateRect(window_, nullptr);
    platform::ClearWindowInvalidRects(window_);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT box{-1, -1, -1, -1};
    EXPECT_EQ(ScrollWindowEx(window_, c.dx, c.dy, c.hasScroll ? &c.scroll : nullptr,
                             c.hasClip ? &c.clip : nullptr, update, &box, SW_INVALIDATE | SW_ERASE),
              c.kind);
    const std::vector<uint32_t> got = Picture();
    SaveTestPicture("scrolling", "case-" + std::to_string(n + 1), kScrollW, kScrollH, got);
    const std::vector<uint32_t> want = ReadReference(static_cast<int>(n + 1));
    ASSERT_EQ(want.size(), got.size());
    int32_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != want[i];
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(SameRect(box, c.box)) << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    RECT region{};
    GetRgnBox(update, &region);
    EXPECT_TRUE(SameRect(region, c.box));
    DeleteObject(update);
    const std::vector<RECT> invalid = platform::WindowInvalidRects(window_);
    ASSERT_EQ(invalid.size(), c.strips.size());
    for (size_t i = 0; i < invalid.size(); ++i) EXPECT_TRUE(SameRect(invalid[i], c.strips[i])) << i;
    RECT pending{};
    ASSERT_TRUE(GetUpdateRect(window_, &pending, 0));
    EXPECT_TRUE(SameRect(pending, c.box));
  }
}

// The uncovered strip is painted at the next WM_PAINT; the rest shows the
// moved pixels. Without SW_INVALIDATE nothing is invalidated, though the
// update area is still answered.
TEST_F(ScrollingTest, TheStripIsRepainted) {
  FillPattern();
  ValidateRect(window_, nullptr);
  const uint32_t below = At(20, 17);
  EXPECT_EQ(ScrollWindow(window_, 0, -12, nullptr, nullptr), 1);
  EXPECT_EQ(At(20, 5), below);
  Drain();
  ASSERT_EQ(g_painted.size(), 1u);
  EXPECT_TRUE(SameRect(g_painted[0], RECT{0, 28, kScrollW, kScrollH}));
  for (int32_t y = 28; y < kScrollH; ++y) EXPECT_EQ(At(3, y) & 0xFFFFFF, 0xFF0000u) << y;
  EXPECT_NE(At(3, 27) & 0xFFFFFF, 0xFF0000u);
  SaveTestPicture("scrolling", "repainted", kScrollW, kScrollH, Picture());

  RECT box{};
  EXPECT_EQ(ScrollWindowEx(window_, 4, 0, nullptr, nullptr, 0, &box, 0), SIMPLEREGION);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, 4, kScrollH}));
  RECT pending{};
  EXPECT_FALSE(GetUpdateRect(window_, &pending, 0));
  // Moving farther than the area uncovers all of it; no move uncovers nothing.
  EXPECT_EQ(ScrollWindowEx(window_, 0, 100, nullptr, nullptr, 0, &box, 0), SIMPLEREGION);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, kScrollW, kScrollH}));
  EXPECT_EQ(ScrollWindowEx(window_, 0, 0, nullptr, nullptr, 0, &box, 0), NULLREGION);
  EXPECT_EQ(ScrollWindowEx(0x7FFF0000u, 0, 1, nullptr, nullptr, 0, &box, 0), RGN_ERROR);
}

// A pending update region inside the moved part is carried to where its
// pixels went, as well as kept where it was.
TEST_F(ScrollingTest, PendingUpdateMovesAlong) {
  ValidateRect(window_, nullptr);
  const RECT dirty{10, 20, 14, 24};
  InvalidateRect(window_, &dirty, 0);
  platform::ClearWindowInvalidRects(window_);
  ScrollWindowEx(window_, 0, -8, nullptr, nullptr, 0, nullptr, SW_INVALIDATE);
  const std::vector<RECT> invalid = platform::WindowInvalidRects(window_);
  ASSERT_EQ(invalid.size(), 2u);
  EXPECT_TRUE(SameRect(invalid[0], RECT{10, 12, 14, 16}));
  EXPECT_TRUE(SameRect(invalid[1], RECT{0, 32, kScrollW, kScrollH}));
}

// SW_SCROLLCHILDREN moves the children that meet the scroll rectangle (all
// of them without one), each told by WM_MOVE.
TEST_F(ScrollingTest, ChildrenMoveAlong) {
  const HWND inside =
      CreateWindowExA(0, "ScrollingTest", "a", WS_CHILD | WS_VISIBLE, 10, 10, 8, 8, window_, 0, 0, nullptr);
  const HWND outside =
      CreateWindowExA(0, "ScrollingTest", "b", WS_CHILD | WS_VISIBLE, 30, 30, 8, 8, window_, 0, 0, nullptr);
  auto place = [this](HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT p{r.left, r.top};
    ScreenToClient(window_, &p);
    return p;
  };
  g_moves.clear();
  const RECT scroll{0, 0, 20, 20};
  ScrollWindowEx(window_, 3, -4, &scroll, nullptr, 0, nullptr, SW_SCROLLCHILDREN);
  EXPECT_EQ(place(inside).x, 13);
  EXPECT_EQ(place(inside).y, 6);
  EXPECT_EQ(place(outside).x, 30);
  ASSERT_EQ(g_moves.size(), 1u);
  EXPECT_EQ(g_moves[0].x, 13);
  EXPECT_EQ(g_moves[0].y, 6);
  // ScrollWindow without a rectangle moves them all.
  ScrollWindow(window_, -1, 2, nullptr, nullptr);
  EXPECT_EQ(place(inside).x, 12);
  EXPECT_EQ(place(inside).y, 8);
  EXPECT_EQ(place(outside).x, 29);
  EXPECT_EQ(place(outside).y, 32);
  // Without the flag they stay.
  ScrollWindowEx(window_, 5, 5, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(place(outside).x, 29);
}

// A window that leaves the erasing to its class background: after a
// scroll, the erase at the next paint covers the uncovered strip only, and
// the moved pixels above it stay.
TEST_F(ScrollingTest, TheEraseCoversTheStripOnly) {
  WNDCLASSA c{};
  c.lpfnWndProc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != WM_PAINT) return DefWindowProcA(w, m, wp, lp);
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    return 0;
  };
  c.hbrBackground = COLOR_BTNFACE + 1;
  c.lpszClassName = "ScrollingErase";
  RegisterClassA(&c);
  const HWND erased = CreateWindowExA(0, "ScrollingErase", "e", WS_POPUP | WS_VISIBLE, 0, 0, kScrollW,
                                      kScrollH, 0, 0, 0, nullptr);
  Drain();
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowPixels(erased, &v));
  auto at = [&](int32_t x, int32_t y) -> uint32_t& {
    return reinterpret_cast<uint32_t*>(v.bits + y * v.rowBytes)[x];
  };
  for (int32_t y = 0; y < kScrollH; ++y)
    for (int32_t x = 0; x < kScrollW; ++x) at(x, y) = static_cast<uint32_t>(y);
  ScrollWindow(erased, 0, -12, nullptr, nullptr);
  UpdateWindow(erased);
  const uint32_t face = GetSysColor(COLOR_BTNFACE);
  const uint32_t facePixel = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
  for (int32_t y = 0; y < kScrollH - 12; ++y)
    EXPECT_EQ(at(5, y) & 0xFFFFFF, static_cast<uint32_t>(y + 12)) << y;
  for (int32_t y = kScrollH - 12; y < kScrollH; ++y) EXPECT_EQ(at(5, y) & 0xFFFFFF, facePixel) << y;
  DestroyWindow(erased);
  UnregisterClassA("ScrollingErase", 0);
}

}  // namespace
