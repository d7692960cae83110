// Scrolling through platform window records: the ranges of a record's bars
// (its own scroll-bar controls for attached views, the native window's bars
// for the others), reading them back, moving pixels, and the service's
// answer to scroll-bar requests and wheel turns.
#include <algorithm>

#include "framework/osPlatformWindow.h"
#include "framework/osPlatformWindowOwner.h"
#include "framework/osWinSvc.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/Scrolling.h"
#include "platform/win/WindowMessages.h"

namespace {

// The low and high 16 bits of a message word.
UINT32 LowWordOf(WPARAM w) { return static_cast<UINT32>(w & 0xFFFF); }
INT32 SignedHighWordOf(WPARAM w) { return static_cast<INT16>((w >> 16) & 0xFFFF); }

// The record's scroll-bar control of the direction (attached views only).
HWND ScrollControl(osPlatformWindow* self, BOOL vertical) {
  if (self->kind != osKindAttached) return 0;
  return vertical ? self->vScroll : self->hScroll;
}

bool ShownControl(HWND bar) { return bar && IsWindowVisible(bar); }

// The bar's whole state: from the control, or the native window's own bar.
bool ReadBar(osPlatformWindow* self, BOOL vertical, SCROLLINFO* info) {
  *info = SCROLLINFO{};
  info->cbSize = sizeof *info;
  info->fMask = SIF_ALL;
  if (self->kind == osKindAttached) {
    const HWND bar = ScrollControl(self, vertical);
    return bar && SendMessageA(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
  }
  return self->window && ::GetScrollInfo(self->window, vertical ? SB_VERT : SB_HORZ, info) != 0;
}

// The step of a scroll request: the owner's, else an eighth of the page.
INT32 StepOf(frWindow* owner, const SCROLLINFO& info) {
  const INT32 step = osOwnerScrollStep(owner);
  return step != 0 ? step : static_cast<INT32>(info.nPage) / 8;
}

// The record that a scroll message concerns and its direction; null when
// nothing is to scroll.
osPlatformWindow* ScrollTarget(osWinSvcFull* self, const MSG& message, BOOL* vertical) {
  if (message.message == WM_MOUSEWHEEL) {
    *vertical = (LowWordOf(message.wParam) & MK_SHIFT) ? FALSE : TRUE;
    for (frWindow* w = osFrameActiveWindow(self->frameObject); w; w = osOwnerParentWindow(w)) {
      osPlatformWindow* r = osOwnerRecord(w);
      if (r && ShownControl(ScrollControl(r, *vertical))) return r;
    }
    return nullptr;
  }
  *vertical = message.message == WM_VSCROLL ? TRUE : FALSE;
  const HWND bound = message.lParam ? static_cast<HWND>(message.lParam) : message.hwnd;
  return osWinSvcRecordOf(bound);
}

}  // namespace

// The page leaves room for a visible bar across it, is held to whole scroll
// steps, and a content smaller than the page shows from its start. Attached
// views show their control only while there is something to scroll.
void osPlatformWindow::SetScrollRange(osPlatformWindow* self, BOOL vertical, INT32 content, INT32 page,
                                      INT32 position) {
  frWindow* owner = self->owner;
  if (!owner) return;
  if (self->kind == osKindAttached) {
    if (vertical && ShownControl(self->hScroll)) page -= GetSystemMetrics(SM_CYHSCROLL);
    if (!vertical && ShownControl(self->vScroll)) page -= GetSystemMetrics(SM_CXVSCROLL);
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = std::max(content, page);
  const INT32 step = osOwnerScrollStep(owner);
  info.nPage = static_cast<UINT32>(step != 0 ? page / step * step : page);
  info.nPos = content < page ? 0 : position;
  if (self->kind != osKindAttached) {
    if (self->window) SetScrollInfo(self->window, vertical ? SB_VERT : SB_HORZ, &info, TRUE);
    return;
  }
  const HWND bar = ScrollControl(self, vertical);
  if (!bar) return;
  SendMessageA(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
  ShowWindow(bar, static_cast<INT32>(info.nPage) < content ? SW_SHOWNA : SW_HIDE);
}

void osPlatformWindow::GetScrollInfo(osPlatformWindow* self, BOOL vertical, INT32* position, INT32* minimum,
                                     INT32* maximum) {
  SCROLLINFO info{};
  ReadBar(self, vertical, &info);
  if (position) *position = info.nPos;
  if (minimum) *minimum = info.nMin;
  if (maximum) *maximum = info.nMax;
}

void osPlatformWindow::Scroll(osPlatformWindow* self, const INT32* rect, INT32 dx, INT32 dy) {
  if (!self->window) return;
  RECT r{};
  if (rect) r = RECT{rect[0], rect[1], rect[2], rect[3]};
  ScrollWindowEx(self->window, dx, dy, rect ? &r : nullptr, rect ? &r : nullptr, 0, nullptr,
                 SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN);
}

void osPlatformWindowPixelRect(osPlatformWindow* self, INT32 inset, INT32* rect) {
  osPlatformWindowNativeRect(self, rect);
  const INT32 bar = ShownControl(self->vScroll) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  const INT32 band = ShownControl(self->hScroll) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
  rect[0] += inset;
  rect[1] += inset;
  rect[2] -= std::max(inset, bar);
  rect[3] -= std::max(inset, band);
}

void osPlatformWindowScrollPixels(osPlatformWindow* self, INT32 inset, INT32 dx, INT32 dy) {
  if (!self || !self->window) return;
  if (self->kind != osKindAttached) {
    ScrollWindow(self->window, dx, dy, nullptr, nullptr);
    return;
  }
  INT32 area[4];
  osPlatformWindowPixelRect(self, inset, area);
  RECT r{area[0], area[1], area[2], area[3]};
  ScrollWindowEx(self->window, dx, dy, &r, &r, 0, nullptr, SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN);
}

// A scroll request or a wheel turn: the new position from the request, held
// within the range, the pixels moved (unless the view redraws itself) and
// the owner's origin set.
void osWinSvcOnScroll(osWinSvcFull* self, const MSG* message) {
  if (!self || !message || !self->frameObject) return;
  BOOL vertical = TRUE;
  osPlatformWindow* record = ScrollTarget(self, *message, &vertical);
  frWindow* owner = record ? record->owner.get() : nullptr;
  if (!owner) return;
  INT32 origin[2];
  osOwnerGetOrigin(owner, origin);
  const INT32 pos = vertical ? origin[1] : origin[0];
  SCROLLINFO info{};
  ReadBar(record, vertical, &info);
  const INT32 step = StepOf(owner, info);
  const INT32 page = static_cast<INT32>(info.nPage);
  INT32 next = pos;
  if (message->message == WM_MOUSEWHEEL) {
    next = pos - step * (SignedHighWordOf(message->wParam) / WHEEL_DELTA);
  } else {
    const INT32 track = SignedHighWordOf(message->wParam);
    switch (LowWordOf(message->wParam)) {
      case SB_LINEUP:
        next = pos - step;
        break;
      case SB_LINEDOWN:
        next = pos + step;
        break;
      case SB_PAGEUP:
        next = pos - page + step;
        break;
      case SB_PAGEDOWN:
        next = pos + page - step;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        next = step != 0 ? step * ((track + step / 2) / step) : track;
        break;
      case SB_TOP:
        next = info.nMin;
        break;
      case SB_BOTTOM:
        next = info.nMax - page;
        break;
      case SB_ENDSCROLL:
        osOwnerUpdateScrollBars(owner);
        return;
      default:
        return;
    }
  }
  next = std::max(std::min(next, info.nMax - page), info.nMin);
  if (next == pos) return;
  if (!(osOwnerViewFlags(owner) & 0x2) && record->window) {
    const INT32 delta = pos - next;
    const INT32 dx = vertical ? 0 : delta;
    const INT32 dy = vertical ? delta : 0;
    if (record->kind == osKindAttached) UpdateWindow(record->window);
    // One pixel in from the view's edges.
    osPlatformWindowScrollPixels(record, 1, dx, dy);
  }
  origin[vertical ? 1 : 0] = next;
  osOwnerSetOrigin(owner, origin);
  osOwnerUpdateScrollBars(owner);
}
