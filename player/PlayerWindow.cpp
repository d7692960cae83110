// The player's window-system service (PlayerWindow.h): its table, the
// window objects and their drawing, the message pump and the translation of
// forwarded window messages into engine events.
//
// Mended:
// - The "WindowRef" property of a window is a word anyone may write: it is
//   used only when it names a live window object of this service.
// - Begin drawing with neither a context nor a window anywhere makes no
//   port, draws nothing and leaves the current port as it was.
// - End drawing selects the stock objects back and deletes what drawing
//   selected only into a context it got itself; a host's context, an
//   object's own context and the kept port are left as they are.
#include "player/PlayerWindow.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWindow.h"
#include "core/render/GdiDrawDevice.h"
#include "platform/win/Atoms.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Palettes.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "player/PlayerInstance.h"

namespace {

// What a window object keeps in its service words while it draws: the
// window whose device context drawing got (0 when the context was not got
// here) and that context.
constexpr INT32 kDrawnWindow = 0;
constexpr INT32 kDrawnContext = 1;
constexpr INT32 kMovableKind = 6;
constexpr UINT32 kSpecialKey = 0x80000000;

// Live window services of the process; the first adds the "WindowRef"
// atom and the last takes it away.
INT32 g_liveServices = 0;
ATOM g_windowRefAtom = 0;

PlayerWinSvc* SvcWinSvcOf(PlayerInstance* p) {
  return p ? static_cast<PlayerWinSvc*>(p->GetOsWin()) : nullptr;
}
PlayerWinSvc* SvcSelf(osWinSvc* s) { return static_cast<PlayerWinSvc*>(s); }
PlayerInstance* SvcPlayerOf(osWinSvc* s) { return static_cast<PlayerInstance*>(spService::GetInst(s)); }

// --- The window objects --------------------------------------------------------

UINT32 WinAddRef(osWindow* self) { return ++self->refCount; }

HRESULT WinQueryInterface(osWindow* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, WinAddRef);
}

UINT32 WinRelease(osWindow* self) {
  UINT32 n = --self->refCount;
  if (n == 0) PoolOf(self)->vtbl->ReleaseBlock(PoolOf(self), self);
  return n;
}

// Only a window of kind 6 with a handle moves: its client rectangle grows
// by the frame of the window's style (no menu), and the window is moved and
// sized without changing its z-order.
void WinSetBounds(osWindow* self, const INT32* bounds) {
  if (self->kind != kMovableKind || !self->window || !bounds) return;
  RECT r{bounds[0], bounds[1], bounds[2], bounds[3]};
  AdjustWindowRect(&r, static_cast<uint32_t>(GetWindowLongA(self->window, GWL_STYLE)), 0);
  SetWindowPos(self->window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
}

void WinInvalRect(osWindow* self, const INT32* bounds) {
  if (!self->window || !bounds) return;
  RECT r{bounds[0], bounds[1], bounds[2], bounds[3]};
  InvalidateRect(self->window, &r, FALSE);
}

osDevice* WinBeginDraw(osWindow* self, osDevice** saved) {
  auto* w = static_cast<PlayerWinSvc*>(self->service.get());
  if (saved) *saved = w ? w->port.get() : nullptr;
  self->serviceWords[kDrawnWindow] = 0;
  self->serviceWords[kDrawnContext] = 0;
  HWND from = 0;
  HDC dc = 0;
  if (w && w->dc) {
    dc = w->dc;
  } else if (w && w->window) {
    from = w->window;
  } else if (self->window) {
    if (w && w->keptPort && self->window == w->viewWindow) {
      osDevice* kept = w->keptPort;
      kept->vtbl->AddRef(kept);
      return kept;
    }
    from = self->window;
  } else {
    dc = self->dc;
  }
  if (from) dc = GetDC(from);
  // Neither a window nor a context anywhere: nothing to draw into.
  if (!dc) return nullptr;
  osDevice* device = CreateGdiDrawDevice(PoolOf(self), dc);
  if (!device) {
    if (from) ReleaseDC(from, dc);
    return nullptr;
  }
  self->serviceWords[kDrawnWindow] = from;
  self->serviceWords[kDrawnContext] = dc;
  if (w) w->port = device;
  const INT32* c = self->clip;
  if (c[0] != -1 && c[1] != -1 && c[2] != -1 && c[3] != -1) IntersectClipRect(dc, c[0], c[1], c[2], c[3]);
  if (w && w->palette) {
    SelectPalette(dc, w->palette, TRUE);
    RealizePalette(dc);
  }
  return device;
}

void WinEndDraw(osWindow* self, osDevice* device, osDevice* saved) {
  auto* w = static_cast<PlayerWinSvc*>(self->service.get());
  const HWND from = self->serviceWords[kDrawnWindow];
  const HDC dc = self->serviceWords[kDrawnContext];
  if (from && dc) {
    // The context goes back to its window with the stock objects selected;
    // what drawing selected into it was made for it alone.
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

void WinScreenToClient(osWindow* self, INT32* point) {
  if (!self->window || !point) return;
  POINT p{point[0], point[1]};
  ScreenToClient(self->window, &p);
  point[0] = p.x;
  point[1] = p.y;
}

void WinClientToScreen(osWindow* self, INT32* point) {
  if (!self->window || !point) return;
  POINT p{point[0], point[1]};
  ClientToScreen(self->window, &p);
  point[0] = p.x;
  point[1] = p.y;
}

const osWindowMethods* WindowObjectMethods() {
  static const osWindowMethods* table = MakeStaticTable(osWindowMethods{
      WinQueryInterface, WinAddRef, WinRelease, WinSetBounds, WinInvalRect, WinBeginDraw, WinEndDraw,
      WinUnused, WinUnused, WinGetWindowHandle, WinSetClipRect, WinScreenToClient, WinClientToScreen});
  return table;
}

// The window object under the window's "WindowRef" property, when the word
// there is the data start of a live window object of this service.
osWindow* SvcWindowObjectOf(PlayerWinSvc* self, HWND window) {
  if (!window || !g_windowRefAtom) return nullptr;
  const UINT32 word = GetPropA(window, MAKEINTATOM(g_windowRefAtom));
  auto* object = FromLowWord<osWindow>(word);
  if (!object || !InHeapSegments(object)) return nullptr;
  spInstance* host = spService::GetInst(self);
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmBlockHeader* h = mm ? FindLiveBlock(mm->heap, object) : nullptr;
  if (!h || h->tag != kOsWindowTag || h->size < sizeof(osWindow)) return nullptr;
  if (object->vtbl.get() != WindowObjectMethods() || object->service.get() != self) return nullptr;
  return object;
}

// --- The service's operations ---------------------------------------------------------

UINT32 SvcCreateFrameWindow(osWinSvc*) { return 0; }

// The rectangle is not used.
osWindow* SvcCreateWindowObject(osWinSvc* self, UINT32 owner, HWND window, UINT32 dc, const INT32*) {
  return PlayerCreateWindowObject(SvcPlayerOf(self), owner, window, dc);
}

// Pumps the pending messages (and, unless the service returns after them,
// waits for more); an error that a forwarded message raised meanwhile is
// raised again here, outside the window procedure.
void SvcRun(osWinSvc* base) {
  PlayerWinSvc* self = SvcSelf(base);
  self->pendingCode = 0;
  self->pendingText[0] = 0;
  osSupSvc* sup = SvcPlayerOf(base)->GetOsSup();
  if (sup) {
    sup->special = 0;
    sup->modifier = 0;
    sup->key = 0;
  }
  for (;;) {
    MSG msg{};
    bool quit = false;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && sup)
        sup->Ops()->PressKey(sup, static_cast<INT32>(msg.wParam));
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (quit || self->returnAfterPending) break;
    WaitMessage();
  }
  if (self->pendingCode != exErrNone) {
    const INT32 code = self->pendingCode;
    self->pendingCode = 0;
    exSetErrorMessage(self->pendingText);
    exThrow(code, exNoWhere);
  }
}

void SvcGetScreenBounds(osWinSvc*, INT32* rect) {
  if (!rect) return;
  rect[0] = 0;
  rect[1] = 0;
  rect[2] = GetSystemMetrics(SM_CXSCREEN);
  rect[3] = GetSystemMetrics(SM_CYSCREEN);
}

void SvcEmpty(osWinSvc*) {}

void SvcSetHostWindow(osWinSvc* base, UINT32 dc, HWND window, INT32 x, INT32 y, const INT32* rect) {
  PlayerWinSvc* self = SvcSelf(base);
  self->dc = dc;
  self->window = window;
  self->point[0] = x;
  self->point[1] = y;
  if (rect) std::memcpy(self->rect, rect, sizeof self->rect);
}

osDevice* SvcPortForDC(osWinSvc* self, UINT32 dc) {
  if (!dc) return nullptr;
  return CreateGdiDrawDevice(PoolOf(self), dc);
}

BOOL SvcIsForeground(osWinSvc* self) {
  const HWND foreground = GetForegroundWindow();
  if (!self->frameWindow || !foreground) return FALSE;
  for (HWND w = self->frameWindow; w; w = GetParent(w))
    if (w == foreground) return TRUE;
  return FALSE;
}

UINT32 SvcGetModuleHandle(osWinSvc* self) { return self->moduleInstance; }
HWND SvcGetTopLevelWindow(osWinSvc* self) { return self->frameWindow; }

// The modifier bits of a mouse message's key flags and the Alt key.
UINT32 SvcMouseModifiers(UINT32 wParam) {
  UINT32 m = 0;
  if (wParam & MK_SHIFT) m |= M_SHIFT;
  if (wParam & MK_CONTROL) m |= M_CONTROL;
  if (wParam & MK_LBUTTON) m |= M_LBUTTON;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) m |= M_OPTION;
  return m;
}

// The modifier bits of the support service's current key state.
UINT32 SvcKeyModifiers(osSupSvc* sup) {
  if (!sup) return 0;
  UINT32 m = 0;
  if (sup->Ops()->IsShiftDown(sup)) m |= M_SHIFT;
  if (sup->Ops()->IsControlDown(sup)) m |= M_CONTROL;
  if (sup->Ops()->IsAltDown(sup)) m |= M_OPTION;
  if (sup->Ops()->IsPrimaryButtonDown(sup)) m |= M_LBUTTON;
  return m;
}

// The event of a message, FALSE when the message makes none.
BOOL SvcTranslate(PlayerWinSvc* self, HWND window, UINT32 message, UINT32 wParam, UINT32 lParam) {
  PlayerInstance* p = SvcPlayerOf(self);
  osSupSvc* sup = p->GetOsSup();
  frEvent e{};
  e.osEvent[0] = window;
  e.osEvent[1] = message;
  e.osEvent[2] = wParam;
  e.osEvent[3] = lParam;
  bool mouse = false;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (!sup) return FALSE;
      sup->Ops()->PressKey(sup, static_cast<INT32>(wParam));
      const UINT32 value = sup->Ops()->KeyCode(sup, static_cast<INT32>(wParam));
      if (!(value & kSpecialKey)) return FALSE;  // its WM_CHAR brings the key
      e.type = frKEY;
      e.value = value;
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      e.type = frKEYUP;
      e.value = sup ? sup->Ops()->KeyCode(sup, static_cast<INT32>(wParam)) : 0;
      break;
    case WM_CHAR:
      e.type = frKEY;
      e.value = wParam;
      break;
    case WM_COMMAND:
      e.type = frMENU;
      e.value = wParam;
      break;
    case WM_MOUSEMOVE:
      e.type = (wParam & MK_LBUTTON) ? frDRAG : frROLLOVER;
      mouse = true;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      e.type = frCLICK;
      mouse = true;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      e.type = frUNCLICK;
      mouse = true;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      e.type = frDOUBLE;
      mouse = true;
      break;
    default:
      return FALSE;
  }
  UINT32 target = 0;
  if (mouse) {
    e.mouseX = static_cast<INT16>(lParam & 0xFFFF);
    e.mouseY = static_cast<INT16>(lParam >> 16);
    e.modifiers = SvcMouseModifiers(wParam);
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK)
      e.modifiers |= M_COMMAND;
  } else {
    e.modifiers = SvcKeyModifiers(sup);
    target = LowWord(SvcWindowObjectOf(self, window));
  }
  PlayerInstance::HandleInput(p, static_cast<INT32>(target), &e);
  return TRUE;
}

// Errors never leave the window procedure: the code and its message are
// kept for the next Run, and the message counts as unhandled.
BOOL SvcHandleMessage(osWinSvc* base, HWND window, UINT32 message, UINT32 wParam, UINT32 lParam,
                      INT32* result) {
  PlayerWinSvc* self = SvcSelf(base);
  if (result) *result = 0;
  BOOL handled = FALSE;
  exTRY {
    handled = SvcTranslate(self, window, message, wParam, lParam);
    exPopTry(FALSE);
  }
  exCATCH {
    handled = FALSE;
    self->pendingCode = exGetErrorCode() ? exGetErrorCode() : exCaught_;
    exGetErrorMessage(self->pendingText, sizeof self->pendingText);
    exPopTry(FALSE);
  }
  exEND
  return handled;
}

UINT32 SvcGetInstance(osWinSvc* self) { return self->moduleInstance; }
HWND SvcGetFrameWindow(osWinSvc* self) { return self->frameWindow; }

UINT32 SvcRelease(spService* base) {
  auto* self = static_cast<PlayerWinSvc*>(base);
  if (self->refCount == 1) {
    if (osDevice* kept = self->keptPort) {
      self->keptPort = nullptr;
      kept->vtbl->Release(kept);
    }
    if (--g_liveServices == 0 && g_windowRefAtom) {
      GlobalDeleteAtom(g_windowRefAtom);
      g_windowRefAtom = 0;
    }
  }
  return spService::Release(base);
}

const PlayerWinSvcMethods* SvcMethods() {
  static const PlayerWinSvcMethods* table = [] {
    PlayerWinSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = SvcRelease;
    m.CreateFrameWindow = SvcCreateFrameWindow;
    m.CreateWindowObject = SvcCreateWindowObject;
    m.Run = SvcRun;
    m.GetScreenBounds = SvcGetScreenBounds;
    m.Empty1 = SvcEmpty;
    m.Empty2 = SvcEmpty;
    m.SetHostWindow = SvcSetHostWindow;
    m.PortForDC = SvcPortForDC;
    m.IsForeground = SvcIsForeground;
    m.GetModuleHandle = SvcGetModuleHandle;
    m.GetTopLevelWindow = SvcGetTopLevelWindow;
    m.HandleMessage = SvcHandleMessage;
    m.GetInstance = SvcGetInstance;
    m.GetFrameWindow = SvcGetFrameWindow;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

const PlayerWinSvcMethods* PlayerWinSvcOps(osWinSvc* service) {
  return service ? reinterpret_cast<const PlayerWinSvcMethods*>(service->vtbl.get()) : nullptr;
}

osWindow* PlayerCreateWindowObject(PlayerInstance* p, UINT32 owner, HWND window, UINT32 dc) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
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

// Init: the service returns after the pending messages, its host fields and
// pending error are clear, and the first service of the process adds the
// "WindowRef" atom.
INT32 CreatePlayerWinSvc(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<PlayerWinSvc*>(NewService(host, sizeof(PlayerWinSvc), SvcMethods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0,
              sizeof(PlayerWinSvc) - sizeof(spService));
  for (INT32& c : self->clip) c = -1;
  self->returnAfterPending = TRUE;
  self->pumpFlag = TRUE;
  if (g_liveServices++ == 0) g_windowRefAtom = GlobalAddAtomA(kWindowRefProperty);
  *out = self;
  return 0;
}

void PlayerSetWindowService(PlayerInstance* p, HMODULE module, UINT32 palette, HWND mainWindow) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
  if (!w) return;
  w->moduleInstance = module;
  if (w->palette && w->palette != palette) DeleteObject(w->palette);
  w->palette = palette;
  w->frameWindow = mainWindow;
}

void PlayerDeletePalette(PlayerInstance* p) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
  if (!w || !w->palette) return;
  DeleteObject(w->palette);
  w->palette = 0;
}

BOOL PlayerHandleWindowMessage(PlayerInstance* p, UINT32 window, UINT32 message, UINT32 wParam, UINT32 lParam,
                               INT32* result) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
  if (!w) return FALSE;
  return SvcHandleMessage(w, window, message, wParam, lParam, result);
}

void PlayerSetScreenClip(PlayerInstance* p, const INT32* rect) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
  if (w) std::memcpy(w->clip, rect, sizeof w->clip);
  if (auto* screen = p ? static_cast<osWindow*>(p->screen.get()) : nullptr)
    screen->vtbl->SetClipRect(screen, rect[0], rect[1], rect[2], rect[3]);
}

void PlayerKeepViewPort(PlayerInstance* p, HWND window, osDevice* port) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
  if (!w) return;
  if (port && window) port->vtbl->AddRef(port);
  if (osDevice* old = w->keptPort) old->vtbl->Release(old);
  w->keptPort = port && window ? port : nullptr;
  w->viewWindow = port && window ? window : 0;
}

void PlayerPlaceWindow(PlayerInstance* p, const WindowPlaceBlock* block) {
  PlayerWinSvc* w = SvcWinSvcOf(p);
  if (!w) return;
  const INT32 rect[4] = {block->left, block->top, block->right, block->bottom};
  SvcSetHostWindow(w, block->dc, block->window, block->x, block->y, rect);
  // A window handle given also becomes the screen's window.
  if (auto* screen = static_cast<osWindow*>(p->screen.get()))
    if (block->window) screen->window = block->window;
}
