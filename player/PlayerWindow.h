// The player's window-system service (service 4): the core is a guest in
// the host's window, so it carries a small service of its own. It keeps the
// host's window, device context and position, hands out window objects
// (osWindow) through which the view draws into the host's window (the
// player's screen among them), turns the window messages a host forwards
// into engine events, pumps pending messages and reports the screen size.
#pragma once

#include "core/kernel/osWinSvc.h"
#include "platform/win/Library.h"
#include "player/CoreBlocks.h"

struct PlayerInstance;
struct osDevice;
struct osWindow;

// The service's twelve operations after the 18 of spService, in slot
// order, then the framework's slots up to the two the kernel calls (48 and
// 49), which answer the module handle and the top-level window.
struct PlayerWinSvcMethods : spServiceMethods {
  UINT32 (*CreateFrameWindow)(osWinSvc* self);  // not in the player: 0
  osWindow* (*CreateWindowObject)(osWinSvc* self, UINT32 owner, HWND window, UINT32 dc, const INT32* rect);
  void (*Run)(osWinSvc* self);
  void (*GetScreenBounds)(osWinSvc* self, INT32* rect);
  void (*Empty1)(osWinSvc* self);
  void (*Empty2)(osWinSvc* self);
  void (*SetHostWindow)(osWinSvc* self, UINT32 dc, HWND window, INT32 x, INT32 y, const INT32* rect);
  osDevice* (*PortForDC)(osWinSvc* self, UINT32 dc);
  BOOL (*IsForeground)(osWinSvc* self);
  UINT32 (*GetModuleHandle)(osWinSvc* self);
  HWND (*GetTopLevelWindow)(osWinSvc* self);
  BOOL(*HandleMessage)
  (osWinSvc* self, HWND window, UINT32 message, UINT32 wParam, UINT32 lParam, INT32* result);
  void (*FrameworkTail[18])();
  UINT32 (*GetInstance)(osWinSvc* self);
  HWND (*GetFrameWindow)(osWinSvc* self);
};
static_assert(sizeof(PlayerWinSvcMethods) == 50 * 8);
SP_NATIVE_SLOT(PlayerWinSvcMethods, FrameworkTail);
SP_SLOT_LIST(PlayerWinSvcMethods, spServiceMethods, CreateFrameWindow, CreateWindowObject, Run,
             GetScreenBounds, Empty1, Empty2, SetHostWindow, PortForDC, IsForeground, GetModuleHandle,
             GetTopLevelWindow, HandleMessage, FrameworkTail, GetInstance, GetFrameWindow);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(PlayerWinSvcMethods, IsForeground) == 8 * kOsWinPlayerForegroundSlot);
static_assert(offsetof(PlayerWinSvcMethods, GetInstance) == offsetof(osWinSvcMethods, GetInstance));
static_assert(offsetof(PlayerWinSvcMethods, GetFrameWindow) == offsetof(osWinSvcMethods, GetFrameWindow));
#pragma GCC diagnostic pop

// The service (in the host's pool, zeroed). moduleInstance is the core
// library's module handle and frameWindow the host window's top-level
// ancestor, both written at start.
struct PlayerWinSvc : osWinSvc {
  UINT32 palette;            // owned from the start on; deleted at stop
  UINT32 dc;                 // the host's drawing context, or 0
  UINT32 window;             // the host window, or 0
  INT32 point[2];            // the host window's position
  INT32 rect[4];             // and rectangle
  INT32 clip[4];             // the screen's clip rectangle; -1 values: unclipped
  ptr32<osDevice> port;      // the drawing device of the window object being drawn, or none
  ptr32<osDevice> keptPort;  // the port kept for the view's own window (a reference), or none
  HWND viewWindow;           // the window whose kept port is reused, or 0
  BOOL returnAfterPending;   // Run returns once the pending messages are handled
  BOOL pumpFlag;             // its companion, set with it
  INT32 pendingCode;         // an error raised while a forwarded message was handled, or 0
  CHAR pendingText[256];     // and its message (up to 255 characters)
};
static_assert(sizeof(PlayerWinSvc) == 352);

INT32 CreatePlayerWinSvc(spInstance* host, void** out);
const PlayerWinSvcMethods* PlayerWinSvcOps(osWinSvc* service);

void PlayerSetWindowService(PlayerInstance* p, HMODULE module, UINT32 palette, HWND mainWindow);
void PlayerDeletePalette(PlayerInstance* p);
// The service's message handler (under its own error frame).
BOOL PlayerHandleWindowMessage(PlayerInstance* p, UINT32 window, UINT32 message, UINT32 wParam, UINT32 lParam,
                               INT32* result);
void PlayerSetScreenClip(PlayerInstance* p, const INT32* rect);
// The window whose drawing reuses the port given (a reference is kept; the
// one kept before is given back); null port or 0 window forgets it.
void PlayerKeepViewPort(PlayerInstance* p, HWND window, osDevice* port);

// A new window object of the service (one reference; kind 0, unclipped)
// with its owner word, window handle and device context; null when memory
// runs out. Drawing on it goes to the host's device context when the host
// handed one in, else the host window's, else the object's own window's
// (the kept port for the view's window), else the object's own context.
osWindow* PlayerCreateWindowObject(PlayerInstance* p, UINT32 owner, HWND window, UINT32 dc);
void PlayerPlaceWindow(PlayerInstance* p, const WindowPlaceBlock* block);

// The name of the window property that leads from a window handle to its
// window object; its global atom lives while a window service does.
constexpr const CHAR* kWindowRefProperty = "WindowRef";
