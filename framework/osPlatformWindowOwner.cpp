// The records' view of their owners over the framework's class model: the
// window's place among enclosing views, its scroll state and flags, and
// the window operations the records call.
#include "framework/osPlatformWindowOwner.h"

#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Images.h"

namespace {

frWindow* AsWindow(frLink* link) {
  return link && link->IsKindOf(kTagFwin) ? static_cast<frWindow*>(link) : nullptr;
}

}  // namespace

bool osOwnerIsKindOf(frWindow* window, UINT32 tag) { return window && window->IsKindOf(tag); }

frWindow* osOwnerFirstChildOfKind(frWindow* frame, UINT32 tag) {
  for (frLink* child = frame ? frame->FirstChild() : nullptr; child; child = child->Next())
    if (frWindow* w = AsWindow(child); w && w->IsKindOf(tag)) return w;
  return nullptr;
}

void osOwnerActivate(frWindow* window) {
  if (window) window->Activate();
}

void osOwnerDeactivate(frWindow* window) {
  if (window) window->Deactivate();
}

frWindow* osFrameActiveWindow(frWindow* frame) {
  const osWindowCalls& calls = osWinSvcWindowCalls();
  frWindow* active = frame && calls.activeWindow ? calls.activeWindow(frame) : nullptr;
  return active ? active : frame;
}

void osFrameSetFocusWindow(frWindow* frame, frWindow* window) {
  const osWindowCalls& calls = osWinSvcWindowCalls();
  if (frame && calls.setFocusWindow) calls.setFocusWindow(frame, window);
}

HBITMAP osLoadSharedBitmap(UINT32 module, UINT32 id) {
  return static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

osPlatformWindow* osOwnerRecord(frWindow* window) { return window ? window->platformWindow.get() : nullptr; }

frWindow* osOwnerParentWindow(frWindow* window) {
  for (frLink* p = window ? window->Parent() : nullptr; p; p = p->Parent())
    if (frWindow* w = AsWindow(p)) return w;
  return nullptr;
}

void osOwnerGetOrigin(frWindow* window, INT32* point) {
  const frPoint p = window->GetOrigin();
  point[0] = p.x;
  point[1] = p.y;
}

void osOwnerSetOrigin(frWindow* window, const INT32* point) {
  window->SetOrigin(frPoint{point[0], point[1]});
}

void osOwnerScrollOffset(frWindow* window, INT32* offset) {
  const frPoint p = window->ScrollOffset();
  offset[0] = p.x;
  offset[1] = p.y;
}

void osOwnerGetLocalRect(frWindow* window, INT32* rect) { frRectToInts(window->GetLocalRect(), rect); }

bool osOwnerGetVisibleRect(frWindow* window, INT32* rect) {
  frRect r{};
  if (!window->GetVisibleRect(&r)) return false;
  frRectToInts(r, rect);
  return true;
}

UINT32 osOwnerViewFlags(frWindow* window) { return static_cast<UINT32>(window->Flags()); }
void osOwnerSetViewFlags(frWindow* window, UINT32 flags) { window->SetFlags(static_cast<INT32>(flags)); }

INT32 osOwnerScrollStep(frWindow* window) { return window ? window->scrollStep : 0; }

void osOwnerUpdateScrollBars(frWindow* window) {
  if (window) window->UpdateScrollBars();
}

// An attached owner's bounds move outward through its enclosing views, each
// adding its position less its scroll offset, until the window that holds
// the native window, whose content is scrolled by its own offset; a window
// with a native window of its own answers its local rectangle.
void osPlatformWindowNativeRect(osPlatformWindow* self, INT32* rect) {
  frWindow* owner = self ? self->owner.get() : nullptr;
  if (!owner) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return;
  }
  if (self->kind != osKindAttached) {
    osOwnerGetLocalRect(owner, rect);
    return;
  }
  frRect r = owner->GetBounds();
  for (frLink* p = owner->Parent(); p && p->IsKindOf(kTagView); p = p->Parent()) {
    auto* view = static_cast<frView*>(p);
    const frPoint offset = view->ScrollOffset();
    frWindow* window = AsWindow(p);
    osPlatformWindow* record = window ? window->platformWindow.get() : nullptr;
    INT32 dx = -offset.x;
    INT32 dy = -offset.y;
    const bool holder = record && record->kind != osKindAttached;
    if (!holder) {
      const frRect b = view->GetBounds();
      dx += b.left;
      dy += b.top;
    }
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    if (holder) break;
  }
  frRectToInts(r, rect);
}
