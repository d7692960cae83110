// The player's window-system service record and the core's calls into it.
#include "player/PlayerWindow.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWindow.h"
#include "core/render/GdiDrawDevice.h"
#include "platform/win/Gdi.h"
#include "player/PlayerInstance.h"

namespace {

// What a window object keeps in its service words while it draws: the
// window whose device context drawing got (0 when the context was not got
// here) and that context.
constexpr INT32 kDrawnWindow = 0;
constexpr INT32 kDrawnContext = 1;
constexpr INT32 kCreateWindowObjectSlot = 19;

UINT32 GetInstance(osWinSvc* self) { return self->moduleInstance; }
HWND GetFrameWindow(osWinSvc* self) { return self->frameWindow; }

osWindow* CreateWindowObject(osWinSvc* self, UINT32 owner, HWND window, UINT32 dc, const INT32*);

const osWinSvcMethods* Methods() {
  static const osWinSvcMethods* table = [] {
    osWinSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    // The player's own second operation (slot 19): a window object.
    m.FrameworkSlots[kCreateWindowObjectSlot - 18] = reinterpret_cast<void (*)()>(CreateWindowObject);
    m.GetInstance = GetInstance;
    m.GetFrameWindow = GetFrameWindow;
    return MakeStaticTable(m);
  }();
  return table;
}

PlayerWinSvc* WinSvcOf(PlayerInstance* p) { return p ? static_cast<PlayerWinSvc*>(p->GetOsWin()) : nullptr; }

// The window object's operations.
UINT32 WinAddRef(osWindow* self) { return ++self->refCount; }

HRESULT WinQueryInterface(osWindow* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, WinAddRef);
}

UINT32 WinRelease(osWindow* self) {
  UINT32 n = --self->refCount;
  if (n == 0) PoolOf(self)->vtbl->ReleaseBlock(PoolOf(self), self);
  return n;
}

// Only a window of kind 6 moves; the screen and the other objects made here
// are of kind 0.
void WinSetBounds(osWindow*, const INT32*) {}

void WinInvalRect(osWindow* self, const INT32* bounds) {
  if (!self->window || !bounds) return;
  RECT r{bounds[0], bounds[1], bounds[2], bounds[3]};
  InvalidateRect(self->window, &r, FALSE);
}

osDevice* WinBeginDraw(osWindow* self, osDevice** saved) {
  auto* w = static_cast<PlayerWinSvc*>(self->service.get());
  if (saved) *saved = w ? w->port.get() : nullptr;
  HWND from = 0;
  HDC dc = 0;
  if (w && w->dc) {
    dc = w->dc;
  } else if (w && w->window) {
    from = w->window;
  } else if (self->window) {
    from = self->window;
  } else {
    dc = self->dc;
  }
  if (from) dc = GetDC(from);
  self->serviceWords[kDrawnWindow] = from;
  self->serviceWords[kDrawnContext] = dc;
  // Neither a window nor a context anywhere: nothing to draw into.
  if (!dc) return nullptr;
  osDevice* device = CreateGdiDrawDevice(PoolOf(self), dc);
  if (!device) {
    if (from) ReleaseDC(from, dc);
    self->serviceWords[kDrawnWindow] = 0;
    return nullptr;
  }
  if (w) w->port = device;
  return device;
}

void WinEndDraw(osWindow* self, osDevice* device, osDevice* saved) {
  auto* w = static_cast<PlayerWinSvc*>(self->service.get());
  const HWND from = self->serviceWords[kDrawnWindow];
  const HDC dc = self->serviceWords[kDrawnContext];
  if (from && dc) {
    // The context goes back to its window with the stock objects selected.
    if (HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN))) DeleteObject(old);
    if (HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH))) DeleteObject(old);
    if (HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT))) DeleteObject(old);
    ReleaseDC(from, dc);
  }
  self->serviceWords[kDrawnWindow] = 0;
  self->serviceWords[kDrawnContext] = 0;
  if (device) device->vtbl->Release(device);
  if (w) w->port = saved;
}

void WinUnused(osWindow*) {}

HWND WinGetWindowHandle(osWindow* self) { return self->window; }

void WinSetClipRect(osWindow* self, INT32 left, INT32 top, INT32 right, INT32 bottom) {
  self->clip[0] = left;
  self->clip[1] = top;
  self->clip[2] = right;
  self->clip[3] = bottom;
}

// Windows have no place on a screen here: client and screen points agree.
void WinKeepPoint(osWindow*, INT32*) {}

const osWindowMethods* WindowObjectMethods() {
  static const osWindowMethods* table = MakeStaticTable(osWindowMethods{
      WinQueryInterface, WinAddRef, WinRelease, WinSetBounds, WinInvalRect, WinBeginDraw, WinEndDraw, WinUnused,
      WinUnused, WinGetWindowHandle, WinSetClipRect, WinKeepPoint, WinKeepPoint});
  return table;
}

}  // namespace

namespace {

// The rectangle is not used.
osWindow* CreateWindowObject(osWinSvc* self, UINT32 owner, HWND window, UINT32 dc, const INT32*) {
  return PlayerCreateWindowObject(static_cast<PlayerInstance*>(spService::GetInst(self)), owner, window, dc);
}

}  // namespace

osWindow* PlayerCreateWindowObject(PlayerInstance* p, UINT32 owner, HWND window, UINT32 dc) {
  PlayerWinSvc* w = WinSvcOf(p);
  Pool* pool = p ? p->pool.get() : nullptr;
  if (!w || !pool) return nullptr;
  auto* self = static_cast<osWindow*>(pool->vtbl->Alloc(pool, sizeof(osWindow), kOsWindowTag));
  if (!self) return nullptr;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  self->vtbl = WindowObjectMethods();
  self->refCount = 1;
  self->service = w;
  self->owner = owner;
  self->window = window;
  self->dc = dc;
  for (INT32& c : self->clip) c = -1;
  return self;
}

INT32 CreatePlayerWinSvc(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<PlayerWinSvc*>(NewService(host, sizeof(PlayerWinSvc), Methods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0,
              sizeof(PlayerWinSvc) - sizeof(spService));
  for (INT32& c : self->clip) c = -1;
  *out = self;
  return 0;
}

void PlayerSetWindowService(PlayerInstance* p, HMODULE module, UINT32 palette, HWND mainWindow) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (!w) return;
  w->moduleInstance = module;
  if (w->palette && w->palette != palette) DeleteObject(w->palette);
  w->palette = palette;
  w->frameWindow = mainWindow;
}

void PlayerDeletePalette(PlayerInstance* p) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (!w || !w->palette) return;
  DeleteObject(w->palette);
  w->palette = 0;
}

BOOL PlayerHandleWindowMessage(PlayerInstance*, UINT32, UINT32, UINT32, UINT32, INT32*) { return FALSE; }

void PlayerSetScreenClip(PlayerInstance* p, const INT32* rect) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (w) std::memcpy(w->clip, rect, sizeof w->clip);
  if (auto* screen = p ? static_cast<osWindow*>(p->screen.get()) : nullptr)
    screen->vtbl->SetClipRect(screen, rect[0], rect[1], rect[2], rect[3]);
}

void PlayerPlaceWindow(PlayerInstance* p, const WindowPlaceBlock* block) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (!w) return;
  w->dc = block->dc;
  w->window = block->window;
  w->point[0] = block->x;
  w->point[1] = block->y;
  w->rect[0] = block->left;
  w->rect[1] = block->top;
  w->rect[2] = block->right;
  w->rect[3] = block->bottom;
  // A window handle given also becomes the screen's window.
  if (auto* screen = static_cast<osWindow*>(p->screen.get()))
    if (block->window) screen->window = block->window;
}
