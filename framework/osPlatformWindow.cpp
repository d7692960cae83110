// The platform window record's operations: placing, showing, enabling,
// focusing, text, drawing and the record's lifetime. Scrolling lives in
// osPlatformWindowScroll.cpp, the service operations on records in
// osPlatformWindowSvc.cpp.
#include "framework/osPlatformWindow.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindowOwner.h"
#include "framework/osWinSvc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Mdi.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowPlacement.h"

namespace {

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
  if (BlockHeader(self)->refCount > 1) return pool->vtbl->ReleaseBlock(pool, self);
  if (osWinSvcFull* svc = self->service) osWinSvcRemoveActivation(svc, self);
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

namespace {

void MoveRect(INT32* r, INT32 dx, INT32 dy) {
  r[0] += dx;
  r[2] += dx;
  r[1] += dy;
  r[3] += dy;
}

// The service of a record; a wrapped native window's record has none and
// uses the live one.
osWinSvcFull* ServiceOf(osPlatformWindow* self) {
  return self->service ? self->service.get() : osWinSvcLive();
}

// Kinds 0 and 1 inside an attached parent window: how far the parent's
// content lies inside the native window (its native corner less its scroll
// position); nothing for another parent.
void ParentNativeShift(osPlatformWindow* self, INT32* dx, INT32* dy) {
  *dx = *dy = 0;
  frWindow* parent = osOwnerParentWindow(self->owner);
  osPlatformWindow* parentRecord = parent ? osOwnerRecord(parent) : nullptr;
  if (!parentRecord || parentRecord->kind != osKindAttached) return;
  INT32 native[4];
  INT32 origin[2];
  osPlatformWindowNativeRect(parentRecord, native);
  osOwnerGetOrigin(parent, origin);
  *dx = native[0] - origin[0];
  *dy = native[1] - origin[1];
}

// The rectangle moves from the parent's content into the native window's
// coordinates.
void IntoParentNative(osPlatformWindow* self, INT32* r) {
  INT32 dx, dy;
  ParentNativeShift(self, &dx, &dy);
  MoveRect(r, dx, dy);
}

// A shown scroll-bar control's thickness, 0 for none or a hidden one.
INT32 VisibleBar(HWND bar, INT32 metric) {
  return bar && IsWindowVisible(bar) ? GetSystemMetrics(metric) : 0;
}

// The borders AdjustWindowRectEx adds for the window's styles, without a
// menu: left, top, right, bottom insets.
void BorderInsets(HWND window, INT32* insets) {
  RECT r{50, 50, 100, 100};
  AdjustWindowRectEx(&r, static_cast<UINT32>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                     static_cast<UINT32>(GetWindowLongA(window, GWL_EXSTYLE)));
  insets[0] = 50 - r.left;
  insets[1] = 50 - r.top;
  insets[2] = r.right - 100;
  insets[3] = r.bottom - 100;
}

// The record whose native window an attached record draws into: the first
// enclosing window whose record is not attached (its owner into *holder),
// or none.
osPlatformWindow* NativeHolder(osPlatformWindow* self, frWindow** holder) {
  for (frWindow* w = osOwnerParentWindow(self->owner); w; w = osOwnerParentWindow(w)) {
    osPlatformWindow* r = osOwnerRecord(w);
    if (r && r->kind != osKindAttached) {
      *holder = w;
      return r;
    }
  }
  return nullptr;
}

// Where a kind's rectangle lies: the frame's client area (documents, whose
// MDI client fills it, floating palettes and tips), or the screen (dialogs
// and the frame).
bool InFrameClient(INT32 kind) {
  return kind == osKindDocument || kind == osKindFloating || kind == osKindTip;
}

// A window's rectangle from its outer one on the screen: into frame client
// coordinates where its kind lies there, less the borders but for the
// frame, whose rectangle is its whole window.
void PlaceFromOuter(osPlatformWindow* record, RECT r, INT32* rect) {
  osWinSvcFull* svc = ServiceOf(record);
  if (InFrameClient(record->kind) && svc && svc->frameWindow) {
    POINT a{r.left, r.top};
    POINT b{r.right, r.bottom};
    ::ScreenToClient(svc->frameWindow, &a);
    ::ScreenToClient(svc->frameWindow, &b);
    r = RECT{a.x, a.y, b.x, b.y};
  }
  INT32 insets[4] = {0, 0, 0, 0};
  if (record->kind != osKindFrame) BorderInsets(record->window, insets);
  rect[0] = r.left + insets[0];
  rect[1] = r.top + insets[1];
  rect[2] = r.right - insets[2];
  rect[3] = r.bottom - insets[3];
}

// The rectangle of an attached view or a native control, as SetBounds
// takes it: the owner's bounds for a view, the control's whole window in
// its parent window's content for a control. False when there is none.
bool ChildPlace(osPlatformWindow* self, INT32* rect) {
  if (self->kind == osKindAttached) {
    if (!self->owner) return false;
    frRectToInts(self->owner->GetBounds(), rect);
    return true;
  }
  RECT r{};
  if (!self->window || !GetWindowRect(self->window, &r)) return false;
  POINT a{r.left, r.top};
  POINT b{r.right, r.bottom};
  if (const HWND parent = GetParent(self->window)) {
    ::ScreenToClient(parent, &a);
    ::ScreenToClient(parent, &b);
  }
  INT32 dx, dy;
  ParentNativeShift(self, &dx, &dy);
  rect[0] = a.x - dx;
  rect[1] = a.y - dy;
  rect[2] = b.x - dx;
  rect[3] = b.y - dy;
  return true;
}

// Reads a place: an attached view's or a control's as SetBounds takes it,
// any other record's from its native window's outer rectangle on the
// screen, which `read` answers; false when it could not be read.
template <class Read>
bool ReadPlace(osPlatformWindow* self, INT32* rect, Read read) {
  if (self->kind == osKindAttached || self->kind == osKindControl) return ChildPlace(self, rect);
  if (!self->window) return false;
  RECT r{};
  if (!read(self, &r)) return false;
  PlaceFromOuter(self, r, rect);
  return true;
}

// The origins and clips of the contexts BeginDraw set up, so that the
// matching EndDraw gives a shared context back as it found it.
struct osSavedDrawPlace {
  HDC dc;
  platform::GdiContextPlace place;
  bool valid;
};
constexpr INT32 kDrawDepth = 32;
osSavedDrawPlace g_drawSaved[kDrawDepth];
INT32 g_drawDepth = 0;

}  // namespace

// Placing by kind (the rule osPlatformWindow.h gives): attached views move
// only their scroll-bar controls, controls move inside their parent,
// palettes and tips come from frame client coordinates, windows with
// borders take the client rectangle and the frame its whole window.
// Nothing moves while the owner is being told of a native move.
void osPlatformWindow::SetBounds(osPlatformWindow* self, const INT32* rect) {
  if (!rect || self->resizing != 0) return;
  INT32 r[4] = {rect[0], rect[1], rect[2], rect[3]};
  switch (self->kind) {
    case osKindAttached: {
      IntoParentNative(self, r);
      const INT32 h = self->hScroll ? GetSystemMetrics(SM_CYHSCROLL) : 0;
      const INT32 w = self->vScroll ? GetSystemMetrics(SM_CXVSCROLL) : 0;
      if (self->hScroll) MoveWindow(self->hScroll, r[0], r[3] - h, r[2] - w - r[0], h, TRUE);
      if (self->vScroll) MoveWindow(self->vScroll, r[2] - w, r[1], w, r[3] - h - r[1], TRUE);
      return;
    }
    case osKindControl:
      IntoParentNative(self, r);
      break;
    case osKindFrame:
      break;
    case osKindFloating:
    case osKindTip: {
      osWinSvcFull* svc = ServiceOf(self);
      if (svc && svc->frameWindow) {
        POINT a{r[0], r[1]};
        POINT b{r[2], r[3]};
        ::ClientToScreen(svc->frameWindow, &a);
        ::ClientToScreen(svc->frameWindow, &b);
        r[0] = a.x;
        r[1] = a.y;
        r[2] = b.x;
        r[3] = b.y;
      }
    }
      [[fallthrough]];
    default: {
      if (!self->window) return;
      RECT adjusted{r[0], r[1], r[2], r[3]};
      AdjustWindowRectEx(&adjusted, static_cast<UINT32>(GetWindowLongA(self->window, GWL_STYLE)), FALSE,
                         static_cast<UINT32>(GetWindowLongA(self->window, GWL_EXSTYLE)));
      r[0] = adjusted.left;
      r[1] = adjusted.top;
      r[2] = adjusted.right;
      r[3] = adjusted.bottom;
      break;
    }
  }
  if (self->window)
    SetWindowPos(self->window, 0, r[0], r[1], r[2] - r[0], r[3] - r[1], SWP_NOACTIVATE | SWP_NOZORDER);
}

// The owner's visible rectangle, or the given owner-local rectangle moved
// into it and clipped by it; an empty result invalidates nothing.
BOOL osPlatformWindow::Invalidate(osPlatformWindow* self, const INT32* rect) {
  frWindow* owner = self->owner;
  if (!self->window || !owner) return FALSE;
  INT32 visible[4];
  if (!osOwnerGetVisibleRect(owner, visible)) return FALSE;
  INT32 r[4] = {visible[0], visible[1], visible[2], visible[3]};
  if (rect) {
    INT32 offset[2];
    osOwnerScrollOffset(owner, offset);
    r[0] = std::max(rect[0] + visible[0] - offset[0], visible[0]);
    r[1] = std::max(rect[1] + visible[1] - offset[1], visible[1]);
    r[2] = std::min(rect[2] + visible[0] - offset[0], visible[2]);
    r[3] = std::min(rect[3] + visible[1] - offset[1], visible[3]);
  }
  if (r[2] <= r[0] || r[3] <= r[1]) return FALSE;
  const RECT area{r[0], r[1], r[2], r[3]};
  InvalidateRect(self->window, &area, TRUE);
  return TRUE;
}

// The port of the window being painted, or a new one on the window's
// context, becomes current, with the origin at the owner's content and the
// clip on its native rectangle less the visible scroll bars.
osDevice* osPlatformWindow::BeginDraw(osPlatformWindow* self, osDevice** previous) {
  osWinSvcFull* svc = ServiceOf(self);
  osDevice* current = svc ? svc->drawPort.get() : nullptr;
  if (previous) *previous = current;
  if (!self->window || !svc || !self->owner) return current;
  osDevice* port = nullptr;
  if (self->window == svc->paintWindow && svc->paintPort) {
    port = svc->paintPort;
    osDevice::AddRef(port);
  } else {
    const HDC dc = GetDC(self->window);
    if (!dc) return current;
    port = CreateGdiDrawDevice(PoolOf(svc), dc);
    if (!port) {
      ReleaseDC(self->window, dc);
      return current;
    }
  }
  svc->drawPort = port;
  const HDC dc = port->dc;
  platform::GdiContextPlace before{};
  const bool placed = platform::GdiGetContextPlace(dc, &before);
  if (g_drawDepth < kDrawDepth) {
    osSavedDrawPlace& saved = g_drawSaved[g_drawDepth];
    saved.dc = dc;
    saved.valid = placed;
    saved.place = before;
  }
  ++g_drawDepth;
  INT32 native[4];
  INT32 offset[2];
  osPlatformWindowNativeRect(self, native);
  osOwnerScrollOffset(self->owner, offset);
  SetViewportOrgEx(dc, native[0] - offset[0], native[1] - offset[1], nullptr);
  if (self->kind == osKindAttached) {
    native[3] -= VisibleBar(self->hScroll, SM_CYHSCROLL);
    native[2] -= VisibleBar(self->vScroll, SM_CXVSCROLL);
  }
  // Inside a paint the drawing stays within what the paint covers, so a
  // view repaints only the part that needs it (the strip a scroll uncovered).
  if (port == svc->paintPort && placed && before.clipped) {
    native[0] = std::max<INT32>(native[0], before.clip.left);
    native[1] = std::max<INT32>(native[1], before.clip.top);
    native[2] = std::max<INT32>(native[0], std::min<INT32>(native[2], before.clip.right));
    native[3] = std::max<INT32>(native[1], std::min<INT32>(native[3], before.clip.bottom));
  }
  const HRGN clip = CreateRectRgn(native[0], native[1], native[2], native[3]);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  return port;
}

// Gives back what BeginDraw took: a context of its own goes back to the
// window with the stock pen, brush and font in it; a shared one gets its
// origin and clip back. The previous port becomes current again. A record
// without a native window took nothing.
void osPlatformWindow::EndDraw(osPlatformWindow* self, osDevice* previous) {
  osWinSvcFull* svc = ServiceOf(self);
  if (!self->window || !svc || !self->owner) return;
  osDevice* port = svc->drawPort;
  if (!port) return;
  const HDC dc = port->dc;
  if (g_drawDepth > 0 && --g_drawDepth < kDrawDepth) {
    const osSavedDrawPlace& saved = g_drawSaved[g_drawDepth];
    if (saved.valid && saved.dc == dc) platform::GdiSetContextPlace(dc, saved.place);
  }
  if (self->window != svc->paintWindow) {
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
    DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
    ReleaseDC(self->window, dc);
  }
  osDevice::Release(port);
  svc->drawPort = previous;
}

void osPlatformWindow::Activate(osPlatformWindow* self) {
  if (osWinSvcFull* svc = ServiceOf(self)) osWinSvcPushActivation(svc, self);
}
void osPlatformWindow::NoOperation(osPlatformWindow*) {}
HWND osPlatformWindow::GetNativeWindow(osPlatformWindow* self) { return self->window; }

void osPlatformWindow::ScreenToClient(osPlatformWindow* self, INT32* point) {
  if (!point || !self->window) return;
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

// The record's rectangle as SetBounds takes it (osPlatformWindow.h).
void osPlatformWindow::GetBounds(osPlatformWindow* self, INT32* rect) {
  if (!rect) return;
  ReadPlace(self, rect,
            [](osPlatformWindow* record, RECT* r) { return GetWindowRect(record->window, r) != 0; });
}

// As GetBounds from the restored rectangle, which the placement gives on
// the screen, but for documents in the MDI client's coordinates: those
// need no turning into frame client coordinates.
BOOL osPlatformWindow::GetNormalBounds(osPlatformWindow* self, INT32* rect) {
  if (!rect) return FALSE;
  const bool read = ReadPlace(self, rect, [](osPlatformWindow* record, RECT* r) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(record->window, &placement)) return false;
    *r = placement.rcNormalPosition;
    if (record->kind == osKindDocument) {
      osWinSvcFull* svc = ServiceOf(record);
      if (svc && svc->frameWindow) {
        POINT a{r->left, r->top};
        POINT b{r->right, r->bottom};
        ::ClientToScreen(svc->frameWindow, &a);
        ::ClientToScreen(svc->frameWindow, &b);
        *r = RECT{a.x, a.y, b.x, b.y};
      }
    }
    return true;
  });
  return read ? TRUE : FALSE;
}

BOOL osPlatformWindow::IsNormal(osPlatformWindow* self) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!self->window || !GetWindowPlacement(self->window, &placement)) return TRUE;
  return placement.showCmd == SW_SHOWNORMAL ? TRUE : FALSE;
}

void osPlatformWindow::Update(osPlatformWindow* self) {
  if (self->window) UpdateWindow(self->window);
}

// Tips show without activation; hiding touches only a visible window.
// Windows with borders then activate or deactivate their owner.
void osPlatformWindow::Show(osPlatformWindow* self, BOOL show) {
  if (!self->window || self->kind == osKindAttached) return;
  if (show)
    ShowWindow(self->window, self->kind == osKindTip ? SW_SHOWNA : SW_SHOWNORMAL);
  else if (IsWindowVisible(self->window))
    ShowWindow(self->window, SW_HIDE);
  if (self->kind < osKindDocument || self->kind > osKindFrame || !self->owner) return;
  if (show) {
    osOwnerActivate(self->owner);
    Activate(self);
  } else {
    osOwnerDeactivate(self->owner);
  }
}

void osPlatformWindow::Focus(osPlatformWindow* self) {
  if (!self->window) return;
  SetFocus(self->window);
  osWinSvcFull* svc = ServiceOf(self);
  if (svc && svc->frameObject) osFrameSetFocusWindow(svc->frameObject, self->owner);
}

// Attached views keep their enabled state in bit 0 of the view flags.
void osPlatformWindow::Enable(osPlatformWindow* self, BOOL enable) {
  if (self->kind == osKindAttached) {
    if (frWindow* owner = self->owner) {
      const UINT32 flags = osOwnerViewFlags(owner);
      osOwnerSetViewFlags(owner, enable ? flags | 1u : flags & ~1u);
    }
  } else if (self->window) {
    EnableWindow(self->window, enable);
  }
}
BOOL osPlatformWindow::IsEnabled(osPlatformWindow* self) {
  if (self->kind == osKindAttached) return self->owner && (osOwnerViewFlags(self->owner) & 1u) ? TRUE : FALSE;
  return self->window && IsWindowEnabled(self->window) ? TRUE : FALSE;
}

void osPlatformWindow::GetText(osPlatformWindow* self, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (self->window && self->kind != osKindAttached)
    SendMessageA(self->window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}
void osPlatformWindow::SetText(osPlatformWindow* self, const CHAR* text) {
  if (self->window && self->kind != osKindAttached)
    SendMessageA(self->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

// The drag state is the service's (osDragDrop.cpp).
void osPlatformWindow::BeginDragDrop(osPlatformWindow* self, INT32 kind) {
  osPlatformWindowBeginDragDrop(self, kind);
}

// The window object whose native window the record uses.
frWindow* osPlatformWindow::GetNativeOwner(osPlatformWindow* self) {
  if (self->kind == osKindFrame) return nullptr;
  if (self->kind != osKindAttached) return self->owner;
  frWindow* holder = nullptr;
  NativeHolder(self, &holder);
  return holder;
}

// An attached view's outline, drawn over its whole native rectangle (scroll
// bars included) through the current port, in black; then the clip leaves
// the visible bars out again.
void osPlatformWindow::DrawFrame(osPlatformWindow* self) {
  osWinSvcFull* svc = ServiceOf(self);
  frWindow* owner = self->owner;
  if (self->kind != osKindAttached || !svc || !owner) return;
  osDevice* port = svc->drawPort;
  if (!port) return;
  INT32 native[4];
  osPlatformWindowNativeRect(self, native);
  const HRGN clip = CreateRectRgn(native[0], native[1], native[2], native[3]);
  SelectClipRgn(port->dc, clip);
  INT32 local[4];
  INT32 offset[2];
  osOwnerGetLocalRect(owner, local);
  osOwnerScrollOffset(owner, offset);
  MoveRect(local, offset[0], offset[1]);
  const ctColor black{};
  osDevice::ForeColor(port, &black, nullptr);
  osDevice::FrameRect(port, local);
  SetRectRgn(clip, native[0], native[1], native[2] - VisibleBar(self->vScroll, SM_CXVSCROLL),
             native[3] - VisibleBar(self->hScroll, SM_CYHSCROLL));
  SelectClipRgn(port->dc, clip);
  DeleteObject(clip);
}

// Windows moves the window from here on, as if its caption was pressed.
void osPlatformWindow::StartCaptionDrag(osPlatformWindow* self, const INT32* point) {
  if (!self->window || !point) return;
  ReleaseCapture();
  PostMessageA(self->window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point[0], point[1]));
}

const osPlatformWindowMethods* osPlatformWindow::Methods() {
  using W = osPlatformWindow;
  static const osPlatformWindowMethods* table = MakeStaticTable(osPlatformWindowMethods{
      W::QueryInterface, W::AddRef,         W::Release,        W::SetBounds,        W::Invalidate,
      W::BeginDraw,      W::EndDraw,        W::Activate,       W::NoOperation,      W::GetNativeWindow,
      W::NoOperation,    W::ScreenToClient, W::ClientToScreen, W::GetOwner,         W::GetBounds,
      W::Update,         W::Show,           W::Focus,          W::Enable,           W::IsEnabled,
      W::SetScrollRange, W::GetScrollInfo,  W::GetText,        W::SetText,          W::BeginDragDrop,
      W::GetNativeOwner, W::DrawFrame,      W::Scroll,         W::StartCaptionDrag, W::IsNormal,
      W::GetNormalBounds});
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
