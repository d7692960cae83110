// Scroll bars: presses on each part of a "SCROLLBAR" control and the
// requests and positions its parent gets, thumb tracking, SetScrollInfo's
// clamping, and a window's own bars taking room from its client area, hit
// tested, pressed and drawn (looked at as a PNG).
#include "platform/win/ScrollBars.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

// What the owner heard: WM_HSCROLL or WM_VSCROLL, request, position, control.
struct ScrollHeard {
  uint32_t message;
  uint32_t request;
  int32_t pos;
  HWND control;
  bool operator==(const ScrollHeard&) const = default;
};
std::vector<ScrollHeard> g_heard;
std::vector<int32_t> g_sizes;  // WM_SIZE widths

LRESULT OwnerProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL || message == WM_VSCROLL)
    g_heard.push_back({message, static_cast<uint32_t>(wParam & 0xFFFF), static_cast<int16_t>(wParam >> 16),
                       static_cast<HWND>(lParam)});
  if (message == WM_SIZE) g_sizes.push_back(static_cast<int32_t>(lParam & 0xFFFF));
  return DefWindowProcA(window, message, wParam, lParam);
}

class ScrollBarsTest : public testing::Test {
 protected:
  ScrollBarsTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = OwnerProc;
    c.lpszClassName = "ScrollBarsTest";
    c.hbrBackground = COLOR_WINDOW + 1;
    RegisterClassA(&c);
    g_heard.clear();
    g_sizes.clear();
  }
  ~ScrollBarsTest() override {
    if (owner_) DestroyWindow(owner_);
    UnregisterClassA("ScrollBarsTest", 0);
    platform::InputReset();
  }
  // A frameless shown owner at screen (100, 100).
  HWND MakeOwner(uint32_t style = 0, int32_t width = 300, int32_t height = 240) {
    owner_ = CreateWindowExA(0, "ScrollBarsTest", "owner", WS_POPUP | WS_VISIBLE | style, 100, 100, width,
                             height, 0, 0, 0, nullptr);
    return owner_;
  }
  static void Drain() { DrainMessages(); }
  // Presses and releases at a point of the owner's window (its top-left
  // corner is screen (100, 100)), with moves in between.
  static void Click(int32_t x, int32_t y, const std::vector<POINT>& moves = {}) {
    InjectClickAt(POINT{100, 100}, x, y, moves);
  }
  HWND owner_ = 0;
};

// A vertical control 200 long at (20, 10): range 0 to 99, page 20,
// position 40. Arrows 16; track 168; thumb 168 x 20 / 100 = 33 long; the
// highest position 99 - 19 = 80; the thumb at 16 + (168 - 33) x 40 / 80 =
// 83, so [83, 116) from the bar's top, [93, 126) in the owner. Dragging
// moves the thumb's offset 67 by the mouse's travel, held in [0, 135], and
// the track position is (offset x 80 + 67) / 135.
TEST_F(ScrollBarsTest, ControlPartsSendTheirRequests) {
  const HWND owner = MakeOwner();
  const HWND bar = CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 20, 10, 16, 200,
                                   owner, 0, 0, nullptr);
  ASSERT_NE(bar, 0u);
  const SCROLLINFO set{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 20, 40, 0};
  EXPECT_EQ(SendMessageA(bar, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&set)), 40);
  const platform::ScrollBarLayout l = platform::LayOutScrollBar(set, 200, 16);
  EXPECT_EQ(l.arrow, 16);
  EXPECT_EQ(l.thumbStart, 83);
  EXPECT_EQ(l.thumbLength, 33);

  struct Case {
    const char* what;
    int32_t y;                 // owner client y of the press
    std::vector<POINT> moves;  // owner client points while held
    std::vector<ScrollHeard> heard;
  };
  const uint32_t V = WM_VSCROLL;
  const std::vector<Case> cases = {
      {"up arrow", 15, {}, {{V, SB_LINEUP, 0, bar}, {V, SB_ENDSCROLL, 0, bar}}},
      {"down arrow", 205, {}, {{V, SB_LINEDOWN, 0, bar}, {V, SB_ENDSCROLL, 0, bar}}},
      {"track above", 60, {}, {{V, SB_PAGEUP, 0, bar}, {V, SB_ENDSCROLL, 0, bar}}},
      {"track below", 160, {}, {{V, SB_PAGEDOWN, 0, bar}, {V, SB_ENDSCROLL, 0, bar}}},
      // 27 down: offset 94, 94 x 80 / 135 = 55.7, nearest 56; 3 more:
      // offset 97, 57.48, nearest 57.
      {"thumb dragged",
       100,
       {{28, 127}, {28, 130}},
       {{V, SB_THUMBTRACK, 56, bar},
        {V, SB_THUMBTRACK, 57, bar},
        {V, SB_THUMBPOSITION, 57, bar},
        {V, SB_ENDSCROLL, 0, bar}}},
      // Far past either end: held at the track's ends, 80 and 0.
      {"thumb past the end",
       100,
       {{28, 900}, {28, -500}},
       {{V, SB_THUMBTRACK, 80, bar},
        {V, SB_THUMBTRACK, 0, bar},
        {V, SB_THUMBPOSITION, 0, bar},
        {V, SB_ENDSCROLL, 0, bar}}},
      // A move that keeps the position sends nothing.
      {"thumb barely moved", 100, {{28, 100}}, {{V, SB_THUMBPOSITION, 40, bar}, {V, SB_ENDSCROLL, 0, bar}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_heard.clear();
    Click(28, c.y, c.moves);
    EXPECT_EQ(g_heard, c.heard);
    // The bar never moves itself, and no press stays behind.
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nPos, 40);
    EXPECT_EQ(got.nTrackPos, 40);
    EXPECT_EQ(GetCapture(), 0u);
  }
}

// While the thumb is held, SIF_TRACKPOS reads where it is dragged.
TEST_F(ScrollBarsTest, TrackPositionReadsWhileHeld) {
  const HWND owner = MakeOwner();
  const HWND bar = CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 200, 16,
                                   owner, 0, 0, nullptr);
  const SCROLLINFO set{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 20, 40, 0};
  SetScrollInfo(bar, SB_CTL, &set, 1);
  platform::InjectMouse(WM_LBUTTONDOWN, 100 + 90, 100 + 8, MK_LBUTTON);
  platform::InjectMouse(WM_MOUSEMOVE, 100 + 117, 100 + 8, MK_LBUTTON);
  Drain();
  SCROLLINFO got{sizeof(SCROLLINFO), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
  EXPECT_EQ(got.nTrackPos, 56);
  EXPECT_EQ(got.nPos, 40);
  ASSERT_FALSE(g_heard.empty());
  EXPECT_EQ(g_heard.back(), (ScrollHeard{WM_HSCROLL, SB_THUMBTRACK, 56, bar}));
  platform::InjectMouse(WM_LBUTTONUP, 100 + 117, 100 + 8, 0);
  Drain();
}

// A held arrow repeats its request after 400 ms, then every 50 ms, until
// it is let go.
TEST_F(ScrollBarsTest, HeldArrowRepeats) {
  platform::SetFakeClock(1000);
  const HWND owner = MakeOwner();
  const HWND bar = CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 200,
                                   owner, 0, 0, nullptr);
  const SCROLLINFO set{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 20, 40, 0};
  SetScrollInfo(bar, SB_CTL, &set, 1);
  auto advance = [](uint32_t ms) {
    platform::AdvanceFakeClock(ms);
    platform::RunDueTimers();
    Drain();
  };
  platform::InjectMouse(WM_LBUTTONDOWN, 100 + 8, 100 + 195, MK_LBUTTON);
  Drain();
  const ScrollHeard down{WM_VSCROLL, SB_LINEDOWN, 0, bar};
  EXPECT_EQ(g_heard, std::vector<ScrollHeard>{down});
  advance(399);
  EXPECT_EQ(g_heard.size(), 1u);
  advance(1);
  EXPECT_EQ(g_heard.size(), 2u);
  advance(50);
  advance(50);
  EXPECT_EQ(g_heard, (std::vector<ScrollHeard>{down, down, down, down}));
  platform::InjectMouse(WM_LBUTTONUP, 100 + 8, 100 + 195, 0);
  Drain();
  advance(500);
  EXPECT_EQ(g_heard.size(), 5u);
  EXPECT_EQ(g_heard.back(), (ScrollHeard{WM_VSCROLL, SB_ENDSCROLL, 0, bar}));
  platform::ClearFakeClock();
}

TEST_F(ScrollBarsTest, SetScrollInfoHoldsPageAndPosition) {
  const HWND owner = MakeOwner();
  const HWND bar =
      CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | SBS_VERT, 0, 0, 16, 100, owner, 0, 0, nullptr);
  struct Case {
    int32_t min, max;
    uint32_t page;
    int32_t pos;
    uint32_t wantPage;
    int32_t wantPos;  // held within min and max - page + 1
  };
  const Case cases[] = {
      {0, 99, 20, 95, 20, 80},  {0, 99, 20, 80, 20, 80}, {0, 99, 0, 150, 0, 99}, {0, 99, 1, 150, 1, 99},
      {0, 99, 200, 50, 100, 0}, {10, 20, 5, 0, 5, 10},   {10, 20, 5, 30, 5, 16}, {-50, 50, 10, -60, 10, -50},
      {5, 5, 0, 9, 0, 5},       {0, 99, 100, 1, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page << " pos " << c.pos);
    const SCROLLINFO set{sizeof(SCROLLINFO), SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &set, 0), c.wantPos);
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nMin, c.min);
    EXPECT_EQ(got.nMax, c.max);
    EXPECT_EQ(got.nPage, c.wantPage);
    EXPECT_EQ(got.nPos, c.wantPos);
  }
  // The position alone, and the control's own messages.
  const SCROLLINFO range{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 50, 10, 0, 0};
  SetScrollInfo(bar, SB_CTL, &range, 0);
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 100, 0), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 41);
  EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 41);
  // Bad arguments.
  SCROLLINFO read{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetScrollInfo(bar, 7, &read), 0);
  EXPECT_EQ(GetScrollInfo(0x7FFF0000u, SB_CTL, &read), 0);
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, nullptr, 0), 0);
  // A window never given a bar has none to read.
  SCROLLINFO none{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetScrollInfo(owner, SB_VERT, &none), 0);
}

// A window's own bars: shown when the range can scroll, taking 16 pixels of
// the client area (WM_SIZE tells), hidden again when the page covers it.
TEST_F(ScrollBarsTest, WindowBarsTakeRoomFromTheClientArea) {
  const HWND owner = MakeOwner(WS_BORDER, 202, 122);  // client 200 x 120
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 16);
  RECT client{};
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 120);

  const SCROLLINFO tall{sizeof(SCROLLINFO), SIF_ALL, 0, 299, 100, 50, 0};
  EXPECT_EQ(SetScrollInfo(owner, SB_VERT, &tall, 1), 50);
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 184);
  EXPECT_EQ(client.bottom, 120);
  EXPECT_NE(GetWindowLongA(owner, GWL_STYLE) & WS_VSCROLL, 0);
  ASSERT_FALSE(g_sizes.empty());
  EXPECT_EQ(g_sizes.back(), 184);

  const SCROLLINFO wide{sizeof(SCROLLINFO), SIF_ALL, 0, 999, 150, 0, 0};
  SetScrollInfo(owner, SB_HORZ, &wide, 1);
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 184);
  EXPECT_EQ(client.bottom, 104);
  // AdjustWindowRectEx leaves the bars out, as it always does.
  RECT adjusted{0, 0, 184, 104};
  AdjustWindowRectEx(&adjusted, WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, 186);

  // Hit tests: the vertical bar right of the client area, the horizontal
  // one below it (window coordinates: the border is 1).
  EXPECT_EQ(SendMessageA(owner, WM_NCHITTEST, 0, MAKELPARAM(100 + 1 + 190, 100 + 1 + 50)), HTVSCROLL);
  EXPECT_EQ(SendMessageA(owner, WM_NCHITTEST, 0, MAKELPARAM(100 + 1 + 50, 100 + 1 + 110)), HTHSCROLL);
  EXPECT_EQ(SendMessageA(owner, WM_NCHITTEST, 0, MAKELPARAM(100 + 1 + 50, 100 + 1 + 50)), HTCLIENT);

  // Presses on the window's bars tell the window itself, lParam 0. The
  // vertical bar is 104 long: arrows 16, thumb 72 x 100 / 300 = 24 at
  // 16 + (72 - 24) x 50 / 200 = 28.
  g_heard.clear();
  Click(1 + 192, 1 + 100);  // lower arrow
  Click(1 + 192, 1 + 20);   // track above the thumb
  Click(1 + 192, 1 + 30);   // the thumb: its position as it is
  Click(1 + 5, 1 + 112);    // the horizontal bar's left arrow
  const uint32_t V = WM_VSCROLL, H = WM_HSCROLL;
  const std::vector<ScrollHeard> want = {
      {V, SB_LINEDOWN, 0, 0},       {V, SB_ENDSCROLL, 0, 0}, {V, SB_PAGEUP, 0, 0}, {V, SB_ENDSCROLL, 0, 0},
      {V, SB_THUMBPOSITION, 50, 0}, {V, SB_ENDSCROLL, 0, 0}, {H, SB_LINEUP, 0, 0}, {H, SB_ENDSCROLL, 0, 0},
  };
  EXPECT_EQ(g_heard, want);

  // The bars are drawn in the window's frame: arrow boxes with their
  // triangles and the thumb raised in the button face, the track in the
  // scroll-bar colour mixed evenly with the highlight.
  UpdateWindow(owner);
  platform::WindowPixelsView frame{};
  ASSERT_TRUE(platform::WindowFramePixels(owner, &frame));
  auto at = [&frame](int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(frame.bits + y * frame.rowBytes)[x] & 0xFFFFFF;
  };
  auto pixel = [](COLORREF c) { return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32); };
  const COLORREF a = GetSysColor(COLOR_SCROLLBAR), b = GetSysColor(COLOR_BTNHIGHLIGHT);
  const uint32_t track = pixel(RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                                   (GetBValue(a) + GetBValue(b)) / 2));
  const uint32_t face = pixel(GetSysColor(COLOR_BTNFACE)), light = pixel(GetSysColor(COLOR_BTNHIGHLIGHT));
  const uint32_t ink = pixel(GetSysColor(COLOR_BTNTEXT));
  const int32_t barX = 1 + 184;          // the vertical bar's left column, window coordinates
  EXPECT_EQ(at(barX + 3, 1 + 3), face);  // the up arrow box
  EXPECT_EQ(at(barX, 1 + 3), light);     // its raised left edge
  EXPECT_EQ(at(barX + 8, 7), ink);       // its triangle's tip, 2 above its middle row 9
  EXPECT_EQ(at(barX + 8, 98), ink);      // the down arrow's ([89, 105)), 1 below its middle
  EXPECT_EQ(at(barX + 8, 99), face);
  EXPECT_EQ(at(barX + 8, 1 + 20), track);  // the track above the thumb
  EXPECT_EQ(at(barX + 8, 1 + 28), light);  // the thumb's top edge, [28, 52)
  EXPECT_EQ(at(barX + 8, 1 + 40), face);
  EXPECT_EQ(at(barX + 8, 1 + 60), track);
  EXPECT_EQ(at(1 + 190, 1 + 110), face);  // the corner box
  std::vector<uint32_t> picture(static_cast<size_t>(frame.width) * frame.height);
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) picture[static_cast<size_t>(y) * frame.width + x] = at(x, y);
  SaveTestPicture("scrollbars", "window-bars", frame.width, frame.height, picture);

  // A page covering the range hides the bar and gives the room back.
  const SCROLLINFO fits{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 99, 120, 0, 0};
  SetScrollInfo(owner, SB_VERT, &fits, 1);
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(GetWindowLongA(owner, GWL_STYLE) & WS_VSCROLL, 0u);
  // ... unless told to keep it; ShowScrollBar sets it either way.
  const SCROLLINFO keep{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 99, 120, 0, 0};
  SetScrollInfo(owner, SB_VERT, &keep, 1);
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 184);
  EXPECT_TRUE(ShowScrollBar(owner, SB_BOTH, 0));
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 120);
}

}  // namespace
