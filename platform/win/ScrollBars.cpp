// Scroll bars (ScrollBars.h): the bar state of a window's own bars and of
// "SCROLLBAR" controls, their layout and drawing, the control's procedure
// with its presses and thumb tracking, and the window bars' part of the
// non-client area.
#include "platform/win/ScrollBars.h"

#include <algorithm>
#include <mutex>

#include "platform/win/ScrollBarsState.h"
#include "platform/win/WindowMessages.h"

namespace platform {

// One bar: what SetScrollInfo set, and the control's press in progress.
struct ScrollBarState {
  int32_t min = 0;
  int32_t max = 100;
  uint32_t page = 0;
  int32_t pos = 0;
  // A press: the request it sends (SB_THUMBTRACK while the thumb is
  // tracked), where along the bar it began and where the thumb was then.
  bool pressed = false;
  uint32_t request = 0;
  int32_t pressAlong = 0;
  int32_t pressThumbStart = 0;
  int32_t trackPos = 0;
};

namespace {

constexpr int32_t kScrollBarThickness = 16;  // SM_CXVSCROLL and SM_CYHSCROLL
constexpr int32_t kScrollThumbMinimum = 8;
constexpr uint32_t kScrollPartNone = ~0u;
constexpr const char* kScrollBarClass = "SCROLLBAR";
// A held arrow or track repeats its request: first after 400 ms, then every
// 50 ms (the control's timer).
constexpr uintptr_t kScrollRepeatTimer = 1;
constexpr uint32_t kScrollRepeatDelay = 400;
constexpr uint32_t kScrollRepeatPeriod = 50;

// The highest position: nMax less the page but one.
int64_t ScrollMaxPos(int32_t min, int32_t max, uint32_t page) {
  return std::max<int64_t>(min, int64_t{max} - std::max<int64_t>(int64_t{page} - 1, 0));
}

SCROLLINFO ScrollInfoOf(const ScrollBarState& b) {
  return SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, b.min, b.max, b.page, b.pos, b.pressed && b.request == SB_THUMBTRACK ? b.trackPos : b.pos};
}

// Applies the fields the mask names and holds page and position in range.
void ScrollApply(ScrollBarState& b, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    b.min = info.nMin;
    b.max = std::max(info.nMax, info.nMin);
  }
  if (info.fMask & SIF_PAGE) b.page = info.nPage;
  if (info.fMask & SIF_POS) b.pos = info.nPos;
  b.page = static_cast<uint32_t>(std::min<int64_t>(b.page, int64_t{b.max} - b.min + 1));
  b.pos = static_cast<int32_t>(std::clamp<int64_t>(b.pos, b.min, ScrollMaxPos(b.min, b.max, b.page)));
}

void ScrollRead(const ScrollBarState& b, SCROLLINFO* info) {
  if (info->fMask & SIF_RANGE) info->nMin = b.min, info->nMax = b.max;
  if (info->fMask & SIF_PAGE) info->nPage = b.page;
  if (info->fMask & SIF_POS) info->nPos = b.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = ScrollInfoOf(b).nTrackPos;
}

// Whether the range leaves anything to scroll (a window's bar shows then).
bool ScrollCanScroll(const ScrollBarState& b) { return ScrollMaxPos(b.min, b.max, b.page) > b.min; }

// The bar of the window, made when `make` is set (a window bar only when
// the window has that style or is being given the bar). Call with the lock
// held.
ScrollBarState* ScrollBarLocked(Window& w, int32_t bar, bool make) {
  if (bar < SB_HORZ || bar > SB_CTL) return nullptr;
  std::shared_ptr<ScrollBarState>& slot = w.scrollBars[bar];
  if (!slot && make) slot = std::make_shared<ScrollBarState>();
  return slot.get();
}

// A window bar exists to be read once set, or while its style shows it.
bool WindowHasBar(const Window& w, int32_t bar) {
  if (bar == SB_CTL) return true;
  return w.scrollBars[bar] || (w.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL));
}

// A raised button box in the button face.
void ScrollBox(HDC dc, const RECT& r) {
  FillBox(dc, r, GetSysColor(COLOR_BTNFACE));
  RaisedEdge(dc, r);
}

// An arrow box with a small triangle pointing up/left (first) or down/right.
void ScrollArrow(HDC dc, const RECT& r, bool vertical, bool first) {
  ScrollBox(dc, r);
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t row = first ? i - 2 : 1 - i;  // the tip is row -2 (first) or +1
    if (vertical) {
      FillBox(dc, RECT{cx - i, cy + row, cx + i + 1, cy + row + 1}, ink);
    } else {
      FillBox(dc, RECT{cx + row, cy - i, cx + row + 1, cy + i + 1}, ink);
    }
  }
}

// Draws a bar filling r of the context.
void DrawScrollBar(HDC dc, const RECT& r, bool vertical, const SCROLLINFO& info) {
  const int32_t length = vertical ? r.bottom - r.top : r.right - r.left;
  const int32_t thickness = vertical ? r.right - r.left : r.bottom - r.top;
  if (length <= 0 || thickness <= 0) return;
  const ScrollBarLayout l = LayOutScrollBar(info, length, thickness);
  auto span = [&](int32_t from, int32_t to) {
    return vertical ? RECT{r.left, r.top + from, r.right, r.top + to} : RECT{r.left + from, r.top, r.left + to, r.bottom};
  };
  // The track: the scroll-bar colour dithered with the highlight, drawn as
  // the even mix of the two.
  const COLORREF a = GetSysColor(COLOR_SCROLLBAR), b = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF track = RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                             (GetBValue(a) + GetBValue(b)) / 2);
  FillBox(dc, span(l.arrow, length - l.arrow), track);
  ScrollArrow(dc, span(0, l.arrow), vertical, true);
  ScrollArrow(dc, span(length - l.arrow, length), vertical, false);
  if (l.thumbLength > 0) ScrollBox(dc, span(l.thumbStart, l.thumbStart + l.thumbLength));
}

// The window bars' rectangles in window coordinates (empty when not shown),
// and the corner box between two shown bars. Call with the lock held.
struct WindowBarPlaces {
  RECT vertical{}, horizontal{}, corner{};
};
WindowBarPlaces WindowBarPlacesLocked(const Window& w) {
  WindowBarPlaces p;
  const int32_t width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  const RECT client{w.nonClient.left, w.nonClient.top, width - w.nonClient.right, height - w.nonClient.bottom};
  const bool v = (w.style & WS_VSCROLL) != 0, h = (w.style & WS_HSCROLL) != 0;
  if (v) p.vertical = RECT{client.right, client.top, client.right + kScrollBarThickness, client.bottom};
  if (h) p.horizontal = RECT{client.left, client.bottom, client.right, client.bottom + kScrollBarThickness};
  if (v && h)
    p.corner = RECT{client.right, client.bottom, client.right + kScrollBarThickness, client.bottom + kScrollBarThickness};
  return p;
}

bool ScrollInRect(const RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Sends the owner a request; the position rides in the high word.
void SendScroll(HWND owner, bool vertical, uint32_t request, int32_t pos, HWND control) {
  const WPARAM wParam = (request & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(pos)) << 16);
  SendMessageA(owner, vertical ? WM_VSCROLL : WM_HSCROLL, wParam, static_cast<LPARAM>(control));
}

// Sets the bar's fields; shows or hides a window bar as its range asks and
// answers the position. Nothing for a window that is not there.
int32_t SetBar(HWND window, int32_t bar, const SCROLLINFO& info, bool redraw) {
  auto w = FindWindow(window);
  if (!w || bar < SB_HORZ || bar > SB_CTL) return 0;
  int32_t pos;
  bool resized = false, visible;
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    if (!w->alive) return 0;
    ScrollBarState* b = ScrollBarLocked(*w, bar, true);
    ScrollApply(*b, info);
    pos = b->pos;
    if (bar != SB_CTL) {
      const uint32_t style = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
      const bool show = ScrollCanScroll(*b) || (info.fMask & SIF_DISABLENOSCROLL);
      if (show != ((w->style & style) != 0)) {
        w->style = show ? w->style | style : w->style & ~style;
        RecomputeNonClient(*w);
        if (w->visible) InvalidateLocked(*w, nullptr, true, true);
        resized = true;
      }
    }
    visible = w->visible;
  }
  if (resized) SendSizeAndMove(window);
  if (redraw && visible) {
    if (bar == SB_CTL) {
      InvalidateRect(window, nullptr, 0);
    } else {
      PaintWindowScrollBars(window);
    }
  }
  return pos;
}

// A mouse message's point on a control: how far along the bar, and the
// bar's length and thickness.
struct ControlPoint {
  int32_t along, length, thickness;
};
ControlPoint ControlPointOf(HWND window, bool vertical, LPARAM lParam) {
  RECT r{};
  GetClientRect(window, &r);
  const int32_t along = vertical ? static_cast<int16_t>(lParam >> 16) : static_cast<int16_t>(lParam & 0xFFFF);
  return vertical ? ControlPoint{along, r.bottom, r.right} : ControlPoint{along, r.right, r.bottom};
}

LRESULT ScrollBarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const bool vertical = (GetWindowLongA(window, GWL_STYLE) & SBS_VERT) != 0;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT r{};
      GetClientRect(window, &r);
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(window, SB_CTL, &info);
      // A tracked thumb is drawn where it is being dragged.
      info.nPos = info.nTrackPos;
      if (dc) DrawScrollBar(dc, r, vertical, info);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const ControlPoint p = ControlPointOf(window, vertical, lParam);
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(window, SB_CTL, &info);
      const uint32_t part = ScrollBarPartAt(info, p.length, p.thickness, p.along);
      if (part == kScrollPartNone) return 0;
      const ScrollBarLayout l = LayOutScrollBar(info, p.length, p.thickness);
      if (auto w = FindWindow(window)) {
        std::lock_guard<std::mutex> g(Shared().lock);
        ScrollBarState* b = ScrollBarLocked(*w, SB_CTL, true);
        b->pressed = true;
        b->request = part;
        b->pressAlong = p.along;
        b->pressThumbStart = l.thumbStart;
        b->trackPos = b->pos;
      }
      SetCapture(window);
      if (part != SB_THUMBTRACK) {
        SendScroll(GetParent(window), vertical, part, 0, window);
        SetTimer(window, kScrollRepeatTimer, kScrollRepeatDelay, nullptr);
      }
      return 0;
    }
    case WM_TIMER: {
      // A held arrow or track sends its request again, first after the
      // delay, then every repeat period, until the release.
      if (wParam != kScrollRepeatTimer) return 0;
      auto w = FindWindow(window);
      uint32_t request = SB_THUMBTRACK;
      if (w) {
        std::lock_guard<std::mutex> g(Shared().lock);
        if (const ScrollBarState* b = ScrollBarLocked(*w, SB_CTL, false); b && b->pressed) request = b->request;
      }
      if (request == SB_THUMBTRACK) {
        KillTimer(window, kScrollRepeatTimer);
        return 0;
      }
      SetTimer(window, kScrollRepeatTimer, kScrollRepeatPeriod, nullptr);
      SendScroll(GetParent(window), vertical, request, 0, window);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const ControlPoint p = ControlPointOf(window, vertical, lParam);
      auto w = FindWindow(window);
      if (!w) return 0;
      int32_t track;
      {
        std::lock_guard<std::mutex> g(Shared().lock);
        ScrollBarState* b = ScrollBarLocked(*w, SB_CTL, false);
        if (!b || !b->pressed || b->request != SB_THUMBTRACK) return 0;
        const SCROLLINFO info = ScrollInfoOf(*b);
        const ScrollBarLayout l = LayOutScrollBar(info, p.length, p.thickness);
        const int64_t room = int64_t{p.length} - 2 * l.arrow - l.thumbLength;
        if (room <= 0) return 0;
        const int64_t offset = std::clamp<int64_t>(int64_t{b->pressThumbStart} - l.arrow + p.along - b->pressAlong, 0, room);
        const int64_t span = ScrollMaxPos(b->min, b->max, b->page) - b->min;
        track = static_cast<int32_t>(b->min + (offset * span + room / 2) / room);
        if (track == b->trackPos) return 0;
        b->trackPos = track;
      }
      InvalidateRect(window, nullptr, 0);
      SendScroll(GetParent(window), vertical, SB_THUMBTRACK, track, window);
      return 0;
    }
    case WM_LBUTTONUP: {
      auto w = FindWindow(window);
      if (!w) return 0;
      uint32_t request;
      int32_t track;
      {
        std::lock_guard<std::mutex> g(Shared().lock);
        ScrollBarState* b = ScrollBarLocked(*w, SB_CTL, false);
        if (!b || !b->pressed) return 0;
        b->pressed = false;
        request = b->request;
        track = b->trackPos;
      }
      KillTimer(window, kScrollRepeatTimer);
      if (GetCapture() == window) ReleaseCapture();
      const HWND owner = GetParent(window);
      if (request == SB_THUMBTRACK) {
        InvalidateRect(window, nullptr, 0);
        SendScroll(owner, vertical, SB_THUMBPOSITION, track, window);
      }
      SendScroll(owner, vertical, SB_ENDSCROLL, 0, window);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture ends a press without a release.
      if (auto w = FindWindow(window)) {
        std::lock_guard<std::mutex> g(Shared().lock);
        if (ScrollBarState* b = ScrollBarLocked(*w, SB_CTL, false)) b->pressed = false;
      }
      return 0;
    case SBM_SETSCROLLINFO:
      if (!lParam) return 0;
      return SetBar(window, SB_CTL, *reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0);
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(window, SB_CTL, reinterpret_cast<SCROLLINFO*>(lParam));
    case SBM_SETPOS: {
      const int32_t previous = GetScrollPos(window, SB_CTL);
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int32_t>(wParam), 0};
      SetBar(window, SB_CTL, info, lParam != 0);
      return previous;
    }
    case SBM_GETPOS:
      return GetScrollPos(window, SB_CTL);
    case SBM_SETRANGE: {
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam), 0, 0, 0};
      return SetBar(window, SB_CTL, info, false);
    }
    case SBM_GETRANGE: {
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
      GetScrollInfo(window, SB_CTL, &info);
      if (wParam) *reinterpret_cast<int32_t*>(wParam) = info.nMin;
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = info.nMax;
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterScrollBarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.lpfnWndProc = ScrollBarProc;
    c.lpszClassName = kScrollBarClass;
    RegisterClassA(&c);
  });
}

ScrollBarLayout LayOutScrollBar(const SCROLLINFO& info, int32_t length, int32_t thickness) {
  ScrollBarLayout l{};
  l.arrow = length < 2 * thickness ? length / 2 : thickness;
  const int64_t track = int64_t{length} - 2 * l.arrow;
  const int64_t maxPos = ScrollMaxPos(info.nMin, info.nMax, info.nPage);
  if (track <= 0 || maxPos <= info.nMin) return l;
  const int64_t range = int64_t{info.nMax} - info.nMin + 1;
  const int64_t thumb = info.nPage ? std::max<int64_t>(track * info.nPage / range, kScrollThumbMinimum) : thickness;
  if (thumb > track) return l;
  const int64_t pos = std::clamp<int64_t>(info.nPos, info.nMin, maxPos);
  l.thumbStart = static_cast<int32_t>(l.arrow + (track - thumb) * (pos - info.nMin) / (maxPos - info.nMin));
  l.thumbLength = static_cast<int32_t>(thumb);
  return l;
}

uint32_t ScrollBarPartAt(const SCROLLINFO& info, int32_t length, int32_t thickness, int32_t along) {
  if (along < 0 || along >= length) return kScrollPartNone;
  const ScrollBarLayout l = LayOutScrollBar(info, length, thickness);
  if (along < l.arrow) return SB_LINEUP;
  if (along >= length - l.arrow) return SB_LINEDOWN;
  if (l.thumbLength == 0) return kScrollPartNone;
  if (along < l.thumbStart) return SB_PAGEUP;
  if (along < l.thumbStart + l.thumbLength) return SB_THUMBTRACK;
  return SB_PAGEDOWN;
}

void AddScrollBarWidths(const Window& w, RECT* nonClient) {
  if (w.style & WS_VSCROLL) nonClient->right += kScrollBarThickness;
  if (w.style & WS_HSCROLL) nonClient->bottom += kScrollBarThickness;
}

int32_t ScrollBarHitLocked(const Window& w, int32_t x, int32_t y) {
  const WindowBarPlaces p = WindowBarPlacesLocked(w);
  if (ScrollInRect(p.vertical, x, y)) return HTVSCROLL;
  if (ScrollInRect(p.horizontal, x, y)) return HTHSCROLL;
  return HTNOWHERE;
}

void PaintWindowScrollBars(HWND window) {
  auto w = FindWindow(window);
  if (!w) return;
  WindowBarPlaces p;
  SCROLLINFO bars[2]{};
  {
    std::lock_guard<std::mutex> g(Shared().lock);
    if (!w->alive || !(w->style & (WS_VSCROLL | WS_HSCROLL))) return;
    p = WindowBarPlacesLocked(*w);
    for (int32_t bar : {SB_HORZ, SB_VERT}) {
      const ScrollBarState* b = w->scrollBars[bar].get();
      bars[bar] = b ? ScrollInfoOf(*b) : ScrollInfoOf(ScrollBarState{});
    }
  }
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  if (p.vertical.right > p.vertical.left) DrawScrollBar(dc, p.vertical, true, bars[SB_VERT]);
  if (p.horizontal.right > p.horizontal.left) DrawScrollBar(dc, p.horizontal, false, bars[SB_HORZ]);
  FillBox(dc, p.corner, GetSysColor(COLOR_BTNFACE));
  ReleaseDC(window, dc);
}

void PressWindowScrollBar(HWND window, int32_t hit, int32_t screenX, int32_t screenY) {
  auto w = FindWindow(window);
  if (!w || (hit != HTVSCROLL && hit != HTHSCROLL)) return;
  const bool vertical = hit == HTVSCROLL;
  SCROLLINFO info{};
  RECT r{};
  int32_t along;
  {
    State& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    if (!w->alive) return;
    const WindowBarPlaces p = WindowBarPlacesLocked(*w);
    r = vertical ? p.vertical : p.horizontal;
    POINT origin{0, 0};
    if (w->parent) origin = ClientOriginLocked(s, w->parent);
    const int32_t x = screenX - origin.x - w->rect.left, y = screenY - origin.y - w->rect.top;
    along = vertical ? y - r.top : x - r.left;
    const ScrollBarState* b = w->scrollBars[vertical ? SB_VERT : SB_HORZ].get();
    info = b ? ScrollInfoOf(*b) : ScrollInfoOf(ScrollBarState{});
  }
  const int32_t length = vertical ? r.bottom - r.top : r.right - r.left;
  const uint32_t part = ScrollBarPartAt(info, length, kScrollBarThickness, along);
  if (part == kScrollPartNone) return;
  if (part == SB_THUMBTRACK) {
    SendScroll(window, vertical, SB_THUMBPOSITION, info.nPos, 0);
  } else {
    SendScroll(window, vertical, part, 0, 0);
  }
  SendScroll(window, vertical, SB_ENDSCROLL, 0, 0);
}

}  // namespace platform

int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, int32_t redraw) {
  if (!info) return 0;
  return platform::SetBar(window, bar, *info, redraw != 0);
}

int32_t GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info) {
  auto w = platform::FindWindow(window);
  if (!w || !info || bar < SB_HORZ || bar > SB_CTL) return 0;
  std::lock_guard<std::mutex> g(platform::Shared().lock);
  if (!w->alive || !platform::WindowHasBar(*w, bar)) return 0;
  platform::ScrollRead(*platform::ScrollBarLocked(*w, bar, true), info);
  return 1;
}

int32_t SetScrollPos(HWND window, int32_t bar, int32_t pos, int32_t redraw) {
  const int32_t previous = GetScrollPos(window, bar);
  const SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return previous;
}

int32_t GetScrollPos(HWND window, int32_t bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

int32_t ShowScrollBar(HWND window, int32_t bar, int32_t show) {
  if (bar == SB_CTL) return IsWindow(window) ? (ShowWindow(window, show ? SW_SHOWNA : SW_HIDE), 1) : 0;
  uint32_t style = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? WS_VSCROLL | WS_HSCROLL : 0;
  auto w = platform::FindWindow(window);
  if (!w || !style) return 0;
  bool changed;
  {
    std::lock_guard<std::mutex> g(platform::Shared().lock);
    if (!w->alive) return 0;
    const uint32_t before = w->style;
    w->style = show ? w->style | style : w->style & ~style;
    changed = before != w->style;
    if (changed) {
      platform::RecomputeNonClient(*w);
      if (w->visible) platform::InvalidateLocked(*w, nullptr, true, true);
    }
  }
  if (changed) platform::SendSizeAndMove(window);
  return 1;
}

namespace platform {
namespace {

// "SCROLLBAR" is a class of the system: there from the start, for every module.
const bool gScrollBarClassRegistered = [] {
  RegisterScrollBarClass();
  return true;
}();

}  // namespace
}  // namespace platform
