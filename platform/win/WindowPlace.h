// Window places on a screen that is not there: each window's rectangle
// (in its parent's client coordinates, or the screen's for a top-level
// window), the frame sizes of window styles, point conversion between a
// window's client area and the screen, the foreground window and a settable
// screen size. A window is placed where CreateWindowExA put it; moving or
// sizing it changes its rectangle, and its pixels follow the new size
// (what was drawn stays at the top left). The tree behind them: WindowTree.h.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/ClipBoxes.h"
#include "platform/win/User.h"

// Window styles that have a frame.
constexpr uint32_t WS_BORDER = 0x00800000;      // 1 pixel on each side
constexpr uint32_t WS_DLGFRAME = 0x00400000;    // 3 pixels on each side
constexpr uint32_t WS_CAPTION = 0x00C00000;     // border and dialog frame: a caption bar of 18 pixels above
constexpr uint32_t WS_THICKFRAME = 0x00040000;  // 4 more pixels on each side
constexpr uint32_t WS_CHILD = 0x40000000;

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;

// GetSystemMetrics' screen size indices (Input.h answers them).
constexpr int32_t SM_CXSCREEN = 0;
constexpr int32_t SM_CYSCREEN = 1;
// The largest size a window takes: the screen and a sizing frame on each
// side. CreateWindowExA, SetWindowPos and MoveWindow cut larger sizes to it.
constexpr int32_t SM_CXMAXTRACK = 59;
constexpr int32_t SM_CYMAXTRACK = 60;

// Moves and sizes the window (x, y in its parent's client coordinates);
// SWP_NOMOVE and SWP_NOSIZE keep those parts, SWP_NOZORDER the z-order
// (else the window goes after insertAfter, or to HWND_TOP / HWND_BOTTOM,
// WindowTree.h). WM_MOVE and WM_SIZE follow a change. Nonzero for a live
// window.
int32_t SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags);
// The frame in screen coordinates. 0 for a handle that names no window.
int32_t GetWindowRect(HWND window, RECT* out);
// Grows a client rectangle by the frame of the style (and a menu bar of 20
// pixels when menu is nonzero). Nonzero.
int32_t AdjustWindowRect(RECT* rect, uint32_t style, int32_t menu);
// Client coordinates of the window to screen coordinates and back: the
// client origin is the window's frame origin plus its frame, its parent's
// client origin added for a child. 0 for a handle that names no window.
int32_t ClientToScreen(HWND window, POINT* point);
int32_t ScreenToClient(HWND window, POINT* point);

// GetWindowLongA's index of the window's style (WS_VISIBLE and WS_DISABLED
// as they stand now); the others are in WindowTree.h.
constexpr int32_t GWL_STYLE = -16;
// The word of the index; 0 for an unknown index or a handle that names no window.
int32_t GetWindowLongA(HWND window, int32_t index);

// Window regions: rectangles only. A region is a handle (Handles.h) until
// SetWindowRgn hands it to a window, which owns it from then on (the
// window's earlier region goes); SetWindowRgn with 0 removes the region.
// DeleteObject (Gdi.h) or CloseHandle ends a region no window owns.
typedef HANDLE HRGN;
constexpr int32_t RGN_ERROR = 0;  // NULLREGION and SIMPLEREGION: ClipBoxes.h
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Nonzero for a live window and a region (or 0).
int32_t SetWindowRgn(HWND window, HRGN region, int32_t redraw);
// The window's region's rectangle: SIMPLEREGION (NULLREGION when empty), or
// RGN_ERROR when the window has no region.
int32_t GetWindowRgnBox(HWND window, RECT* out);
namespace platform {
bool IsRegionHandle(HANDLE h);  // for DeleteObject
}  // namespace platform

// The foreground window: the process's active window (0 when none).
HWND GetForegroundWindow();
// Activates the window's top-level window; 0 for a handle that names no
// window or a disabled one.
int32_t SetForegroundWindow(HWND window);

// SystemParametersInfoA's action that answers the work area (a RECT in
// screen coordinates): the screen less what the desktop keeps for itself.
constexpr uint32_t SPI_GETWORKAREA = 0x0030;
// Answers the action's value into out; 0 for any other action.
int32_t SystemParametersInfoA(uint32_t action, uint32_t param, void* out, uint32_t winIni);

namespace platform {

// The style of a window's frame, replacing the one it was made with (its
// client area changes with it).
void SetWindowFrameStyle(HWND window, uint32_t style);
uint32_t WindowFrameStyle(HWND window);
// The screen's size in pixels (1024 x 768 until set).
void SetScreenSize(int32_t width, int32_t height);
void GetScreenSize(int32_t* width, int32_t* height);
// The work area; null gives back the whole screen (the default).
void SetWorkArea(const RECT* area);
// How many times SetWindowPos moved or sized the window, and the flags of
// its last call (a test reads them).
int32_t WindowPosCalls(HWND window, uint32_t* lastFlags);

}  // namespace platform

KEMRA_PLATFORM_API_END
