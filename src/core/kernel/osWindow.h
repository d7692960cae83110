// The host window a render view draws into (the view's `oswin`): a window
// object that the window-system service hands out. The view invalidates
// rectangles on it, borrows its drawing device for a frame's copy and turns
// screen points into window points; devices read its window handle and its
// clip rectangle (the dirty rectangle of the frame, -1 where there is none).
#pragma once

#include <cstddef>

#include "core/kernel/spSlots.h"
#include "platform/win/User.h"

struct osWindow;
struct osWinSvc;
struct osDevice;

// Allocation tag of a window object block.
constexpr UINT32 kOsWindowTag = FourCC("oWin");

// The window object's operations, in slot order: three handle operations,
// then the window's own.
struct osWindowMethods {
  HRESULT (*QueryInterface)(osWindow* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(osWindow* self);
  UINT32 (*Release)(osWindow* self);
  void (*SetBounds)(osWindow* self, const INT32* bounds);    // moves a window of kind 6
  void (*InvalRect)(osWindow* self, const INT32* bounds);    // left, top, right, bottom
  osDevice* (*BeginDraw)(osWindow* self, osDevice** saved);  // its drawing device; *saved to give back
  void (*EndDraw)(osWindow* self, osDevice* device, osDevice* saved);
  void (*Unused1)(osWindow* self);
  void (*Unused2)(osWindow* self);
  HWND (*GetWindowHandle)(osWindow* self);
  void (*SetClipRect)(osWindow* self, INT32 left, INT32 top, INT32 right, INT32 bottom);
  void (*ScreenToClient)(osWindow* self, INT32* point);  // x, y in place
  void (*ClientToScreen)(osWindow* self, INT32* point);
};
static_assert(sizeof(osWindowMethods) == 13 * 8);
SP_SLOT_LIST(osWindowMethods, spNoSlots, QueryInterface, AddRef, Release, SetBounds, InvalRect, BeginDraw,
             EndDraw, Unused1, Unused2, GetWindowHandle, SetClipRect, ScreenToClient, ClientToScreen);

// The window object (72 bytes, tag 'oWin').
struct osWindow {
  ptr32<const osWindowMethods> vtbl;
  UINT32 refCount;
  ptr32<osWinSvc> service;  // the owning window-system service
  INT32 kind;               // 0 at creation; only kind 6 moves its window
  UINT32 owner;             // given at creation (the player instance for the player's screen)
  HWND window;              // given at creation, or 0
  INT32 clip[4];            // left, top, right, bottom; each -1 = unclipped
  UINT32 dc;                // a device context given at creation, or 0
  UINT32 serviceWords[7];   // the window service's own state while the object draws
};
static_assert(sizeof(osWindow) == 72);
static_assert(offsetof(osWindow, service) == 8 && offsetof(osWindow, window) == 20 &&
              offsetof(osWindow, clip) == 24 && offsetof(osWindow, dc) == 40);
