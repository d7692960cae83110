// The player's window-system service (service 4) as far as the core needs
// it now: the core library's module handle, the palette the host handed
// over, the host window's top-level ancestor as the main window, the window
// placement the host sets, and the window objects (osWindow) through which
// the view draws into the host's window: the player's screen among them.
// Message translation comes with the window service proper; until then the
// message handler answers FALSE.
#pragma once

#include "core/kernel/osWinSvc.h"
#include "platform/win/Library.h"
#include "player/CoreBlocks.h"

struct PlayerInstance;
struct osDevice;
struct osWindow;

struct PlayerWinSvc : osWinSvc {
  UINT32 palette;  // owned from the start on; deleted at stop
  UINT32 dc;       // the host's drawing context, or 0
  UINT32 window;   // the host window, or 0
  INT32 point[2];
  INT32 rect[4];
  INT32 clip[4];  // the screen's clip rectangle; -1 values: unclipped
  ptr32<osDevice> port;  // the drawing device of the window object being drawn, or none
};
static_assert(sizeof(PlayerWinSvc) == 76);

INT32 CreatePlayerWinSvc(spInstance* host, void** out);

void PlayerSetWindowService(PlayerInstance* p, HMODULE module, UINT32 palette, HWND mainWindow);
void PlayerDeletePalette(PlayerInstance* p);
BOOL PlayerHandleWindowMessage(PlayerInstance* p, UINT32 window, UINT32 message, UINT32 wParam, UINT32 lParam,
                               INT32* result);
void PlayerSetScreenClip(PlayerInstance* p, const INT32* rect);

// A new window object of the service (one reference; kind 0, unclipped)
// with its owner word, window handle and device context; null when memory
// runs out. Drawing on it goes to the host's device context when the host
// handed one in, else the host window's, else the object's own window's,
// else the object's own context.
osWindow* PlayerCreateWindowObject(PlayerInstance* p, UINT32 owner, HWND window, UINT32 dc);
void PlayerPlaceWindow(PlayerInstance* p, const WindowPlaceBlock* block);
