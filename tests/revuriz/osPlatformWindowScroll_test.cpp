// Scrolling through records: the ranges a record gives its bars, the
// service's answer to every scroll request and to wheel turns, and the
// pixels moved when a view scrolls (checked against a plain shift of the
// window image by tests/revuriz/scroll_shift.py, with numpy when it is
// there).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/render/GdiDrawDevice.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "tests/revuriz/PlatformWindowFixture.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

// The colour of a content row: each of 256 rows apart.
ctColor RowColor(INT32 row) {
  return ctColor{static_cast<UINT8>(row * 7), static_cast<UINT8>(row * 13), static_cast<UINT8>(row), 0};
}
UINT32 RowPixel(INT32 row) {
  const ctColor c = RowColor(row);
  return static_cast<UINT32>(c.red) << 16 | static_cast<UINT32>(c.green) << 8 | c.blue;
}

// A view that paints its content as rows of RowColor through its record.
struct RowsView : RecordingWindow {
  RowsView(frLink* parent, const frRect& bounds) : RecordingWindow(parent, bounds, MakeTag("Rows")) {}
  void Draw() override {
    ++draws;
    osPlatformWindow* r = platformWindow;
    if (!r) return;
    osDevice* previous = nullptr;
    osDevice* port = r->vtbl->BeginDraw(r, &previous);
    if (!port) return;
    const frPoint o = GetOrigin();
    const frRect local = GetLocalRect();
    for (INT32 row = o.y; row < o.y + local.bottom; ++row) {
      const INT32 line[4] = {o.x, row, o.x + local.right - 1, row};
      const ctColor c = RowColor(row);
      osDevice::PaintRect(port, line, &c);
    }
    r->vtbl->EndDraw(r, previous);
  }
};

class osPlatformWindowScrollTest : public PlatformWindowFixture {
 protected:
  void SetUp() override {
    PlatformWindowFixture::SetUp();
    const INT32 docRect[4] = {0, 0, 400, 300};
    doc = Make(nullptr, osKindDocument, docRect);
    view = new RowsView(doc, frRect{10, 10, 210, 260});
    const INT32 viewRect[4] = {10, 10, 210, 260};
    svc->Ops()->CreatePlatformWindow(svc, view, Rec(doc), viewRect, osKindAttached,
                                     osFlagVScroll | osFlagHScroll, nullptr);
    v = Rec(view);
    active = view;
    view->scrollStep = 10;
    v->vtbl->SetScrollRange(v, TRUE, 1000, 250, 0);
  }

  // The view's origin after a message through the service.
  INT32 After(UINT32 message, UINT32 request, INT32 track = 0, HWND control = 0) {
    MSG m{};
    m.hwnd = Rec(doc)->window;
    m.message = message;
    m.wParam = static_cast<WPARAM>((static_cast<UINT32>(track) & 0xFFFF) << 16 | (request & 0xFFFF));
    m.lParam = static_cast<LPARAM>(control);
    osWinSvcOnScroll(svc, &m);
    return view->GetOrigin().y;
  }
  INT32 Wheel(INT32 delta) { return After(WM_MOUSEWHEEL, 0, delta); }

  // The document's client pixels, top row first.
  std::vector<UINT32> Image(INT32* width, INT32* height) {
    return WindowImage(Rec(doc)->window, width, height, 0xFFFFFF);
  }

  frWindow* doc = nullptr;
  RowsView* view = nullptr;
  osPlatformWindow* v = nullptr;
};

TEST_F(osPlatformWindowScrollTest, RangesHoldWholeStepsAndHideWhatCannotScroll) {
  INT32 pos = -1, min = -1, max = -1;
  v->vtbl->GetScrollInfo(v, TRUE, &pos, &min, &max);
  EXPECT_EQ((std::vector<INT32>{pos, min, max}), (std::vector<INT32>{0, 0, 1000}));
  EXPECT_TRUE(IsWindowVisible(v->vScroll));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  SendMessageA(v->vScroll, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.nPage, 250u);
  v->vtbl->SetScrollRange(v, TRUE, 1000, 255, 40);  // the page held to whole steps
  SendMessageA(v->vScroll, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.nPage, 250u);
  EXPECT_EQ(info.nPos, 40);

  // Content 100 in a page of 300: from the start, and the bar hidden.
  v->vtbl->SetScrollRange(v, TRUE, 100, 300, 50);
  v->vtbl->GetScrollInfo(v, TRUE, &pos, &min, &max);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(max, 300);
  EXPECT_FALSE(IsWindowVisible(v->vScroll));

  // A visible horizontal bar takes its height off the vertical page.
  v->vtbl->SetScrollRange(v, FALSE, 1000, 200, 0);
  ASSERT_TRUE(IsWindowVisible(v->hScroll));
  view->scrollStep = 0;
  v->vtbl->SetScrollRange(v, TRUE, 1000, 250, 0);
  SendMessageA(v->vScroll, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(static_cast<INT32>(info.nPage), 250 - GetSystemMetrics(SM_CYHSCROLL));
}

TEST_F(osPlatformWindowScrollTest, EachRequestMovesByItsRule) {
  // Range 0 to 1000, page 250, step 10: positions run from 0 to 750.
  struct Case {
    UINT32 request;
    INT32 track;
    INT32 from;
    INT32 to;
  };
  const Case cases[] = {
      // request          track from  to
      {SB_LINEUP, 0, 100, 90},
      {SB_LINEDOWN, 0, 100, 110},
      {SB_PAGEUP, 0, 300, 60},            // 300 - 250 + 10
      {SB_PAGEUP, 0, 100, 0},             // held at the minimum
      {SB_PAGEDOWN, 0, 100, 340},         // 100 + 250 - 10
      {SB_PAGEDOWN, 0, 700, 750},         // held at maximum - page
      {SB_THUMBPOSITION, 234, 100, 230},  // rounded to the nearest step
      {SB_THUMBTRACK, 235, 100, 240},
      {SB_TOP, 0, 100, 0},
      {SB_BOTTOM, 0, 100, 750},
      {SB_ENDSCROLL, 0, 100, 100},
      {9, 0, 100, 100},  // unknown requests are ignored
  };
  for (const Case& c : cases) {
    view->SetOrigin(frPoint{0, c.from});
    scrollBarUpdates.clear();
    EXPECT_EQ(After(WM_VSCROLL, c.request, c.track, v->vScroll), c.to) << c.request << " from " << c.from;
    const bool updated = c.request == SB_ENDSCROLL || c.to != c.from;
    EXPECT_EQ(scrollBarUpdates.size(), updated ? 1u : 0u) << c.request;
  }
  // Without a step the line is an eighth of the page.
  view->scrollStep = 0;
  view->SetOrigin(frPoint{0, 100});
  EXPECT_EQ(After(WM_VSCROLL, SB_LINEDOWN, 0, v->vScroll), 100 + 250 / 8);
}

TEST_F(osPlatformWindowScrollTest, WheelTurnsScrollWholeNotchesOfTheActiveView) {
  EXPECT_EQ(Wheel(60), 0);     // under a notch: nothing
  EXPECT_EQ(Wheel(-240), 20);  // two notches down, step 10
  EXPECT_EQ(Wheel(120), 10);
  view->SetOrigin(frPoint{0, 745});
  EXPECT_EQ(Wheel(-240), 750);  // held at maximum - page
  // A view without a visible bar lets the wheel go to its enclosing window.
  auto* inner = new RecordingWindow(view, frRect{0, 0, 20, 20}, MakeTag("Innr"));
  const INT32 innerRect[4] = {0, 0, 20, 20};
  svc->Ops()->CreatePlatformWindow(svc, inner, v, innerRect, osKindAttached, 0, nullptr);
  active = inner;
  EXPECT_EQ(Wheel(240), 730);
  // Shift turns the wheel into horizontal scrolling, which this view lacks.
  MSG m{};
  m.hwnd = Rec(doc)->window;
  m.message = WM_MOUSEWHEEL;
  m.wParam = static_cast<WPARAM>(static_cast<UINT32>(-240) << 16 | MK_SHIFT);
  osWinSvcOnScroll(svc, &m);
  EXPECT_EQ(view->GetOrigin().y, 730);
  // No frame object: nothing happens at all.
  frWindow* frameObject = svc->frameObject;
  svc->frameObject = nullptr;
  EXPECT_EQ(Wheel(-240), 730);
  svc->frameObject = frameObject;
}

TEST_F(osPlatformWindowScrollTest, NativeBarsOfADocumentScrollItsWholeClientArea) {
  const INT32 rect[4] = {0, 0, 300, 200};
  frWindow* scrolled = Make(nullptr, osKindDocument, rect, osFlagVScroll);
  scrolled->scrollStep = 10;
  osPlatformWindow* d = Rec(scrolled);
  d->vtbl->SetScrollRange(d, TRUE, 1000, 200, 0);
  INT32 pos = -1, min = -1, max = -1;
  d->vtbl->GetScrollInfo(d, TRUE, &pos, &min, &max);
  EXPECT_EQ((std::vector<INT32>{pos, min, max}), (std::vector<INT32>{0, 0, 1000}));
  MSG m{};
  m.hwnd = d->window;
  m.message = WM_VSCROLL;
  m.wParam = SB_LINEDOWN;
  osWinSvcOnScroll(svc, &m);
  EXPECT_EQ(scrolled->GetOrigin().y, 10);
}

// A wheel turn moves the view's pixels up by 20 rows inside its native
// rectangle less one pixel and the visible bar, uncovering a strip at the
// bottom that the next paint fills with the content below.
TEST_F(osPlatformWindowScrollTest, PixelsMoveAsTheImageShiftedAndTheStripIsRepainted) {
  Pump();
  INT32 w = 0, h = 0;
  const std::vector<UINT32> before = Image(&w, &h);
  ASSERT_EQ(before[50 * w + 50], RowPixel(40));
  ASSERT_EQ(Wheel(-240), 20);
  const std::vector<UINT32> moved = Image(&w, &h);
  const INT32 bar = GetSystemMetrics(SM_CXVSCROLL);
  const INT32 left = 11, top = 11, right = 210 - 1 - (bar - 1), bottom = 260 - 1;
  for (INT32 y = top; y < bottom - 20; ++y)
    for (INT32 x = left; x < right; ++x)
      ASSERT_EQ(moved[y * w + x], before[(y + 20) * w + x]) << x << "," << y;
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w; ++x)
      if (x < left || x >= right || y < top || y >= bottom) {
        ASSERT_EQ(moved[y * w + x], before[y * w + x]) << x << "," << y;
      }

  // The same against the script's shift, when python3 is there.
  if (std::system("python3 -c pass > /dev/null 2>&1") == 0) {
    const std::string dir = ::testing::TempDir();
    ASSERT_TRUE(WriteWindowPpm(dir + "scroll_before.ppm", w, h, before));
    ASSERT_TRUE(WriteWindowPpm(dir + "scroll_moved.ppm", w, h, moved));
    std::string script = __FILE__;
    script = script.substr(0, script.rfind('/')) + "/scroll_shift.py ";
    const std::string command = "python3 " + script + dir + "scroll_before.ppm " + dir + "scroll_moved.ppm " +
                                std::to_string(left) + " " + std::to_string(top) + " " +
                                std::to_string(right) + " " + std::to_string(bottom) + " 0 -20";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  Pump();
  const std::vector<UINT32> painted = Image(&w, &h);
  for (INT32 y = bottom - 20; y < bottom; ++y)
    for (INT32 x = left; x < right; ++x)
      ASSERT_EQ(painted[y * w + x], RowPixel(y - 10 + 20)) << x << "," << y;
}

TEST_F(osPlatformWindowScrollTest, ViewsThatRedrawThemselvesKeepTheirPixels) {
  Pump();
  INT32 w = 0, h = 0;
  const std::vector<UINT32> before = Image(&w, &h);
  view->SetFlags(view->Flags() | 0x2);
  EXPECT_EQ(Wheel(-240), 20);
  EXPECT_EQ(Image(&w, &h), before);
  EXPECT_EQ(scrollBarUpdates.size(), 1u);
}

}  // namespace
