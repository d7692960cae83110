// Scrolling a window's pixels (Scrolling.h): the moved rectangle, the
// strips it uncovers, the update region and the children moved along.
#include "platform/win/Scrolling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/WindowTree.h"

namespace platform {
namespace {

bool ScrollRectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT ScrollIntersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return ScrollRectEmpty(r) ? RECT{} : r;
}

RECT ScrollShift(const RECT& r, int32_t dx, int32_t dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// a less b (b within a or not) as up to four rectangles: the rows above
// and below b, then the parts left and right of it in b's rows.
std::vector<RECT> ScrollDifference(const RECT& a, const RECT& b) {
  std::vector<RECT> out;
  if (ScrollRectEmpty(a)) return out;
  const RECT in = ScrollIntersect(a, b);
  if (ScrollRectEmpty(in)) return {a};
  if (in.top > a.top) out.push_back(RECT{a.left, a.top, a.right, in.top});
  if (in.bottom < a.bottom) out.push_back(RECT{a.left, in.bottom, a.right, a.bottom});
  if (in.left > a.left) out.push_back(RECT{a.left, in.top, in.left, in.bottom});
  if (in.right < a.right) out.push_back(RECT{in.right, in.top, a.right, in.bottom});
  return out;
}

// Moves the pixels of `from` by (dx, dy) onto `to` (from moved, within the
// clip), rows in the order that never reads a row already written.
void ScrollPixels(const WindowPixelsView& v, const RECT& to, int32_t dx, int32_t dy) {
  if (!v.bits || ScrollRectEmpty(to)) return;
  const size_t bytes = static_cast<size_t>(to.right - to.left) * 4;
  auto move = [&](int32_t y) {
    std::memmove(v.bits + static_cast<size_t>(y) * v.rowBytes + static_cast<size_t>(to.left) * 4,
                 v.bits + static_cast<size_t>(y - dy) * v.rowBytes + static_cast<size_t>(to.left - dx) * 4, bytes);
  };
  if (dy > 0) {
    for (int32_t y = to.bottom - 1; y >= to.top; --y) move(y);
  } else {
    for (int32_t y = to.top; y < to.bottom; ++y) move(y);
  }
}

}  // namespace
}  // namespace platform

int32_t ScrollWindowEx(HWND window, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip, HRGN update,
                       RECT* updateRect, uint32_t flags) {
  RECT client{};
  if (!IsWindow(window) || !GetClientRect(window, &client)) return RGN_ERROR;
  platform::WindowPixelsView pixels{};
  platform::WindowPixels(window, &pixels);
  // The pixels kept are those the client area has.
  client.right = std::min(client.right, pixels.bits ? pixels.width : client.right);
  client.bottom = std::min(client.bottom, pixels.bits ? pixels.height : client.bottom);
  const RECT bounds = clip ? platform::ScrollIntersect(*clip, client) : client;
  const RECT moved = platform::ScrollIntersect(scroll ? *scroll : client, bounds);
  const RECT landed = platform::ScrollIntersect(platform::ScrollShift(moved, dx, dy), bounds);
  platform::ScrollPixels(pixels, landed, dx, dy);
  const std::vector<RECT> strips = platform::ScrollDifference(moved, landed);
  RECT box{};
  for (const RECT& s : strips)
    box = platform::ScrollRectEmpty(box) ? s
                                         : RECT{std::min(box.left, s.left), std::min(box.top, s.top),
                                                std::max(box.right, s.right), std::max(box.bottom, s.bottom)};
  if (flags & SW_INVALIDATE) {
    // A part of the update region that was moved must be painted where it
    // went, as well as where it was.
    RECT pending{};
    if (GetUpdateRect(window, &pending, 0)) {
      const RECT carried =
          platform::ScrollIntersect(platform::ScrollShift(platform::ScrollIntersect(pending, moved), dx, dy), bounds);
      if (!platform::ScrollRectEmpty(carried)) InvalidateRect(window, &carried, (flags & SW_ERASE) != 0);
    }
    for (const RECT& s : strips) InvalidateRect(window, &s, (flags & SW_ERASE) != 0);
  }
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (HWND c : children) {
      RECT r{};
      GetWindowRect(c, &r);
      POINT corner{r.left, r.top};
      ScreenToClient(window, &corner);
      const RECT place{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
      if (scroll && platform::ScrollRectEmpty(platform::ScrollIntersect(place, *scroll))) continue;
      SetWindowPos(c, 0, place.left + dx, place.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  if (update) SetRectRgn(update, box.left, box.top, box.right, box.bottom);
  if (updateRect) *updateRect = box;
  return strips.empty() ? NULLREGION : strips.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int32_t ScrollWindow(HWND window, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip) {
  const uint32_t flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(window, dx, dy, scroll, clip, 0, nullptr, flags) != RGN_ERROR ? 1 : 0;
}
