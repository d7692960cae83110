// The platform window record's operations: placing, showing, enabling,
// focusing, text, drawing and the record's lifetime. Scrolling lives in
// osPlatformWindowScroll.cpp, the service operations on records in
// osPlatformWindowSvc.cpp.
#include "revuriz/osPlatformWindow.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Mdi.h"
#include "platform/win/WindowPlace.h"
#include "revuriz/frWindow.h"
#include "revuriz/osWinSvc.h"

namespace {

// Places, shows, activates and draws through the record that stands between a framework window
// object and its native window. NewPlatformWindow makes a zeroed record and gives it the shared
// method table; callers go through that table, and Release undoes the record at the last
// reference. Most methods first test the window handle and the kind, so a record with no native
// window does nothing. An attached record only borrows the enclosing native window, so it must not
// move, show, enable or retitle it. Activation order is kept by the service, not here.
constexpr UINT32 kRecordTag = MakeTag("osPW");

}  // namespace

HRESULT osPlatformWindow::QueryInterface(osPlatformWindow* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

// The pool block counts the references; AddRef does not.
UINT32 osPlatformWindow::AddRef(osPlatformWindow*) { return 1; }

// The last release takes the record off the activation stack, destroys the
// native window it made (a document through its MDI client) and frees it.
UINT32 osPlatformWindow::Release(osPlatformWindow* self) {
  Pool* pool = PoolOf(self);
  // While other references remain, only the count changes; the native window and the activation
  // entry stay.
  if (BlockHeader(self)->refCount > 1) return pool->vtbl->ReleaseBlock(pool, self);
  // The activation stack holds plain pointers to records, so the entry must go before the memory
  // does.
  if (osWinSvcFull* svc = self->service) osWinSvcRemoveActivation(svc, self);
  if (self->owner) {
    if (self->kind != osKindAttached) {
      const HWND window = self->window;
      // The handle is cleared before the window is destroyed, because DestroyWindow sends messages
      // synchronously and code reached from them would otherwise still find a window in this
      // record.
      self->window = 0;
      // The native window may already be gone, for instance destroyed along with its parent.
      if (window && IsWindow(window)) {
        osWinSvcFull* svc = self->service;
        // An MDI child has to be closed by its client, which keeps its own list of children and
        // the active one.
        if (self->kind == osKindDocument && svc && svc->mdiClient)
          SendMessageA(svc->mdiClient, WM_MDIDESTROY, window, 0);
        else
          DestroyWindow(window);
      }
    } else {
      // The enclosing window belongs to someone else, so it is only forgotten; the scroll bars are
      // the record's own and are destroyed.
      self->window = 0;
      if (self->hScroll && IsWindow(self->hScroll)) DestroyWindow(self->hScroll);
      if (self->vScroll && IsWindow(self->vScroll)) DestroyWindow(self->vScroll);
    }
    self->owner = nullptr;
  }
  return pool->vtbl->ReleaseBlock(pool, self);
}

// Kinds 2 to 7 take the client rectangle, turned into a window rectangle
// for the window's styles (palettes and tips from frame client coordinates);
// nothing moves while the owner is being told of a native move.
void osPlatformWindow::SetBounds(osPlatformWindow* self, const INT32* rect) {
  if (!rect || self->resizing != 0 || !self->window) return;
  RECT r{rect[0], rect[1], rect[2], rect[3]};
  // The handle is the enclosing window's here, so placing it would move the wrong window.
  if (self->kind == osKindAttached) return;
  if (self->kind == osKindFloating || self->kind == osKindTip) {
    osWinSvcFull* svc = self->service;
    if (svc && svc->frameWindow) {
      // Both corners are shifted by the same offset, so the size is kept. With the frame's client
      // origin at screen (100, 80), {10, 20, 210, 120} becomes {110, 100, 310, 200}.
      POINT a{r.left, r.top};
      POINT b{r.right, r.bottom};
      ::ClientToScreen(svc->frameWindow, &a);
      ::ClientToScreen(svc->frameWindow, &b);
      r = RECT{a.x, a.y, b.x, b.y};
    }
  }
  // Grows the client rectangle by the borders and caption of the window's current styles; a
  // control's rectangle is taken as its outer one.
  if (self->kind != osKindControl)
    AdjustWindowRectEx(&r, static_cast<UINT32>(GetWindowLongA(self->window, GWL_STYLE)), FALSE,
                       static_cast<UINT32>(GetWindowLongA(self->window, GWL_EXSTYLE)));
  // Takes a width and height, not corners. The flags keep a layout change from altering the active
  // window or the stacking order.
  SetWindowPos(self->window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | SWP_NOZORDER);
}

BOOL osPlatformWindow::Invalidate(osPlatformWindow* self, const INT32* rect) {
  if (!self->window) return FALSE;
  if (!rect) return InvalidateRect(self->window, nullptr, TRUE) != 0;
  RECT r{rect[0], rect[1], rect[2], rect[3]};
  // An empty or inverted rectangle, such as {10, 10, 10, 50}, is refused without reaching the
  // system; a null one above means the whole client area.
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  return InvalidateRect(self->window, &r, TRUE) != 0;
}

// Hands out the service's shared paint port and reports its draw port as the previous one. Nothing
// is switched, so EndDraw has nothing to put back. Without a service both are null.
osDevice* osPlatformWindow::BeginDraw(osPlatformWindow* self, osDevice** previous) {
  osWinSvcFull* svc = self->service;
  if (previous) *previous = svc ? svc->drawPort.get() : nullptr;
  return svc ? svc->paintPort.get() : nullptr;
}
void osPlatformWindow::EndDraw(osPlatformWindow*, osDevice*) {}

void osPlatformWindow::Activate(osPlatformWindow* self) {
  if (osWinSvcFull* svc = self->service) osWinSvcPushActivation(svc, self);
}
void osPlatformWindow::NoOperation(osPlatformWindow*) {}
HWND osPlatformWindow::GetNativeWindow(osPlatformWindow* self) { return self->window; }

void osPlatformWindow::ScreenToClient(osPlatformWindow* self, INT32* point) {
  if (!point || !self->window) return;
  // The method's name hides the Win32 function of the same name, so the call needs its leading
  // colons. The pair is converted in place.
  POINT p{point[0], point[1]};
  ::ScreenToClient(self->window, &p);
  point[0] = p.x;
  point[1] = p.y;
}
void osPlatformWindow::ClientToScreen(osPlatformWindow* self, INT32* point) {
  if (!point || !self->window) return;
  POINT p{point[0], point[1]};
  ::ClientToScreen(self->window, &p);
  point[0] = p.x;
  point[1] = p.y;
}
frWindow* osPlatformWindow::GetOwner(osPlatformWindow* self) { return self->owner; }

void osPlatformWindow::GetBounds(osPlatformWindow* self, INT32* rect) {
  if (!rect || !self->window) return;
  RECT r{};
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height; the
  // position comes from the client origin below.
  GetClientRect(self->window, &r);
  POINT a{0, 0};
  ::ClientToScreen(self->window, &a);
  osWinSvcFull* svc = self->service;
  // Positions are relative to the frame's client area, except the frame's own, which stays in
  // screen coordinates. A client origin at screen (150, 120) in a frame at (100, 80), 200 by 100
  // in size, gives {50, 40, 250, 140}.
  if (svc && svc->frameWindow && self->kind != osKindFrame) ::ScreenToClient(svc->frameWindow, &a);
  rect[0] = a.x;
  rect[1] = a.y;
  rect[2] = a.x + r.right;
  rect[3] = a.y + r.bottom;
}

void osPlatformWindow::Update(osPlatformWindow* self) {
  if (self->window) UpdateWindow(self->window);
}

void osPlatformWindow::Show(osPlatformWindow* self, BOOL show) {
  if (!self->window || self->kind == osKindAttached) return;
  if (show)
    ShowWindow(self->window, self->kind == osKindTip ? SW_SHOWNA : SW_SHOWNORMAL);
  else if (IsWindowVisible(self->window))
    ShowWindow(self->window, SW_HIDE);
  // The owner is activated first and the record pushed after it, so this record ends on top
  // whatever the owner's Activate pushed. The test relies on the numeric order of the kinds.
  if (self->kind >= osKindDocument && self->kind <= osKindFrame && show && self->owner) {
    self->owner->vtbl->Activate(self->owner);
    Activate(self);
  }
}

void osPlatformWindow::Focus(osPlatformWindow* self) {
  if (self->window) SetFocus(self->window);
}

void osPlatformWindow::Enable(osPlatformWindow* self, BOOL enable) {
  if (self->kind != osKindAttached && self->window) EnableWindow(self->window, enable);
}
BOOL osPlatformWindow::IsEnabled(osPlatformWindow* self) {
  // An attached view has no enabled state of its own and counts as enabled.
  if (self->kind == osKindAttached) return TRUE;
  return self->window ? IsWindowEnabled(self->window) != 0 : FALSE;
}

void osPlatformWindow::GetText(osPlatformWindow* self, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  // Set first so that the caller gets a valid empty string when there is no text to read.
  buffer[0] = 0;
  if (self->window && self->kind != osKindAttached) GetWindowTextA(self->window, buffer, size);
}
void osPlatformWindow::SetText(osPlatformWindow* self, const CHAR* text) {
  if (self->window && self->kind != osKindAttached) SetWindowTextA(self->window, text ? text : "");
}
// The drag state is the service's (osDragDrop.cpp).
void osPlatformWindow::BeginDragDrop(osPlatformWindow* self, INT32 kind) { osPlatformWindowBeginDragDrop(self, kind); }
frWindow* osPlatformWindow::GetNativeOwner(osPlatformWindow* self) {
  return self->kind == osKindFrame ? nullptr : self->owner.get();
}
void osPlatformWindow::DrawFrame(osPlatformWindow*) {}
void osPlatformWindow::StartCaptionDrag(osPlatformWindow*, const INT32*) {}
BOOL osPlatformWindow::IsNormal(osPlatformWindow*) { return TRUE; }
BOOL osPlatformWindow::GetNormalBounds(osPlatformWindow* self, INT32* rect) {
  GetBounds(self, rect);
  return TRUE;
}

void osPlatformWindowNativeRect(osPlatformWindow*, INT32* rect) {
  if (rect) std::memset(rect, 0, 4 * sizeof(INT32));
}

const osPlatformWindowMethods* osPlatformWindow::Methods() {
  using W = osPlatformWindow;
  // Built on the first call and shared by all records. The entries are positional and must follow
  // the field order of osPlatformWindowMethods.
  static const osPlatformWindowMethods* table = MakeStaticTable(osPlatformWindowMethods{
      W::QueryInterface, W::AddRef,         W::Release,          W::SetBounds,       W::Invalidate,
      W::BeginDraw,      W::EndDraw,        W::Activate,         W::NoOperation,     W::GetNativeWindow,
      W::NoOperation,    W::ScreenToClient, W::ClientToScreen,   W::GetOwner,        W::GetBounds,
      W::Update,         W::Show,           W::Focus,            W::Enable,          W::IsEnabled,
      W::SetScrollRange, W::GetScrollInfo,  W::GetText,          W::SetText,         W::BeginDragDrop,
      W::GetNativeOwner, W::DrawFrame,      W::Scroll,           W::StartCaptionDrag, W::IsNormal,
      W::GetNormalBounds});
  return table;
}

osPlatformWindow* NewPlatformWindow(Pool* pool) {
  if (!pool) return nullptr;
  auto* self = static_cast<osPlatformWindow*>(pool->vtbl->Alloc(pool, sizeof(osPlatformWindow), kRecordTag));
  if (!self) return nullptr;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  // Must follow the clearing, which would wipe it. Service, owner and window stay null until the
  // caller fills them in.
  self->vtbl = osPlatformWindow::Methods();
  return self;
}
