// The platform window record's operations: what the service and its
// window procedures need, and stand-ins for the rest.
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

constexpr UINT32 kRecordTag = MakeTag("osPW");

UINT32 RecAddRef(osPlatformWindow*) { return 1; }

HRESULT RecQueryInterface(osPlatformWindow* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, RecAddRef);
}

// The last release takes the record off the activation stack, destroys the
// native window it made (a document through its MDI client) and frees it.
UINT32 RecRelease(osPlatformWindow* self) {
  Pool* pool = PoolOf(self);
  if (BlockHeader(self)->refCount > 1) return pool->vtbl->ReleaseBlock(pool, self);
  if (osWinSvcFull* svc = self->service) svc->Ops()->RemoveActivation(svc, self);
  if (self->owner) {
    if (self->kind != osKindAttached) {
      const HWND window = self->window;
      self->window = 0;
      if (window && IsWindow(window)) {
        osWinSvcFull* svc = self->service;
        if (self->kind == osKindDocument && svc && svc->mdiClient)
          SendMessageA(svc->mdiClient, WM_MDIDESTROY, window, 0);
        else
          DestroyWindow(window);
      }
    } else {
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
void RecSetBounds(osPlatformWindow* self, const INT32* rect) {
  if (!rect || self->resizing != 0 || !self->window) return;
  RECT r{rect[0], rect[1], rect[2], rect[3]};
  if (self->kind == osKindAttached) return;
  if (self->kind == osKindFloating || self->kind == osKindTip) {
    osWinSvcFull* svc = self->service;
    if (svc && svc->frameWindow) {
      POINT a{r.left, r.top};
      POINT b{r.right, r.bottom};
      ClientToScreen(svc->frameWindow, &a);
      ClientToScreen(svc->frameWindow, &b);
      r = RECT{a.x, a.y, b.x, b.y};
    }
  }
  if (self->kind != osKindControl)
    AdjustWindowRectEx(&r, static_cast<UINT32>(GetWindowLongA(self->window, GWL_STYLE)), FALSE,
                       static_cast<UINT32>(GetWindowLongA(self->window, GWL_EXSTYLE)));
  SetWindowPos(self->window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | SWP_NOZORDER);
}

BOOL RecInvalidate(osPlatformWindow* self, const INT32* rect) {
  if (!self->window) return FALSE;
  if (!rect) return InvalidateRect(self->window, nullptr, TRUE) != 0;
  RECT r{rect[0], rect[1], rect[2], rect[3]};
  if (r.right <= r.left || r.bottom <= r.top) return FALSE;
  return InvalidateRect(self->window, &r, TRUE) != 0;
}

osDevice* RecBeginDraw(osPlatformWindow* self, osDevice** previous) {
  osWinSvcFull* svc = self->service;
  if (previous) *previous = svc ? svc->drawPort.get() : nullptr;
  return svc ? svc->paintPort.get() : nullptr;
}
void RecEndDraw(osPlatformWindow*, osDevice*) {}

void RecActivate(osPlatformWindow* self) {
  if (osWinSvcFull* svc = self->service) svc->Ops()->PushActivation(svc, self);
}
void RecNoOperation(osPlatformWindow*) {}
HWND RecGetNativeWindow(osPlatformWindow* self) { return self->window; }

void RecScreenToClient(osPlatformWindow* self, INT32* point) {
  if (!point || !self->window) return;
  POINT p{point[0], point[1]};
  ScreenToClient(self->window, &p);
  point[0] = p.x;
  point[1] = p.y;
}
void RecClientToScreen(osPlatformWindow* self, INT32* point) {
  if (!point || !self->window) return;
  POINT p{point[0], point[1]};
  ClientToScreen(self->window, &p);
  point[0] = p.x;
  point[1] = p.y;
}
frWindow* RecGetOwner(osPlatformWindow* self) { return self->owner; }

BOOL RecGetBounds(osPlatformWindow* self, INT32* rect) {
  if (!rect || !self->window) return FALSE;
  RECT r{};
  GetClientRect(self->window, &r);
  POINT a{0, 0};
  ClientToScreen(self->window, &a);
  osWinSvcFull* svc = self->service;
  if (svc && svc->frameWindow && self->kind != osKindFrame) ScreenToClient(svc->frameWindow, &a);
  rect[0] = a.x;
  rect[1] = a.y;
  rect[2] = a.x + r.right;
  rect[3] = a.y + r.bottom;
  return TRUE;
}

void RecUpdate(osPlatformWindow* self) {
  if (self->window) UpdateWindow(self->window);
}

void RecShow(osPlatformWindow* self, BOOL show) {
  if (!self->window || self->kind == osKindAttached) return;
  if (show)
    ShowWindow(self->window, self->kind == osKindTip ? SW_SHOWNA : SW_SHOWNORMAL);
  else if (IsWindowVisible(self->window))
    ShowWindow(self->window, SW_HIDE);
  if (self->kind >= osKindDocument && self->kind <= osKindFrame && show && self->owner) {
    self->owner->vtbl->Activate(self->owner);
    RecActivate(self);
  }
}

void RecFocus(osPlatformWindow* self) {
  if (self->window) SetFocus(self->window);
}

void RecEnable(osPlatformWindow* self, BOOL enable) {
  if (self->kind != osKindAttached && self->window) EnableWindow(self->window, enable);
}
BOOL RecIsEnabled(osPlatformWindow* self) {
  if (self->kind == osKindAttached) return TRUE;
  return self->window ? IsWindowEnabled(self->window) != 0 : FALSE;
}

void RecSetScrollRange(osPlatformWindow*, BOOL, INT32, INT32, INT32) {}
void RecGetScrollInfo(osPlatformWindow*, BOOL, INT32* position, INT32* minimum, INT32* maximum) {
  if (position) *position = 0;
  if (minimum) *minimum = 0;
  if (maximum) *maximum = 0;
}
void RecGetText(osPlatformWindow* self, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (self->window && self->kind != osKindAttached) GetWindowTextA(self->window, buffer, size);
}
void RecSetText(osPlatformWindow* self, const CHAR* text) {
  if (self->window && self->kind != osKindAttached) SetWindowTextA(self->window, text ? text : "");
}
void RecBeginDragDrop(osPlatformWindow* self, INT32 kind) {
  osWinSvcFull* svc = self->service;
  if (!svc) return;
  svc->dragKind = kind;
  svc->dropTarget = self->owner.get();
  svc->dragSource = self->owner.get();
}
frWindow* RecGetNativeOwner(osPlatformWindow* self) {
  return self->kind == osKindFrame ? nullptr : self->owner.get();
}
void RecScroll(osPlatformWindow*, const INT32*, INT32, INT32) {}
void RecStartCaptionDrag(osPlatformWindow*, const INT32*) {}
BOOL RecIsNormal(osPlatformWindow*) { return TRUE; }

}  // namespace

const osPlatformWindowMethods* osPlatformWindow::Methods() {
  static const osPlatformWindowMethods* table = MakeStaticTable(osPlatformWindowMethods{
      RecQueryInterface, RecAddRef,         RecRelease,        RecSetBounds,        RecInvalidate,
      RecBeginDraw,      RecEndDraw,        RecActivate,       RecNoOperation,      RecGetNativeWindow,
      RecNoOperation,    RecScreenToClient, RecClientToScreen, RecGetOwner,         RecGetBounds,
      RecUpdate,         RecShow,           RecFocus,          RecEnable,           RecIsEnabled,
      RecSetScrollRange, RecGetScrollInfo,  RecGetText,        RecSetText,          RecBeginDragDrop,
      RecGetNativeOwner, RecNoOperation,    RecScroll,         RecStartCaptionDrag, RecIsNormal,
      RecGetBounds});
  return table;
}

osPlatformWindow* NewPlatformWindow(Pool* pool) {
  if (!pool) return nullptr;
  auto* self = static_cast<osPlatformWindow*>(pool->vtbl->Alloc(pool, sizeof(osPlatformWindow), kRecordTag));
  if (!self) return nullptr;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  self->vtbl = osPlatformWindow::Methods();
  return self;
}
