// The platform window record behind every framework window: its kind, its
// native window and, for attached views, its scroll-bar controls. The
// window-system service makes one per window object; the record's table has
// the 31 slots the framework calls. The service and the resize rule use
// Release, SetBounds, Activate, GetNativeWindow, GetOwner, Update, Show,
// Enable and IsEnabled; the others are stand-ins (no work) until the window
// objects that call them come.
#pragma once

#include "core/kernel/piCom.h"
#include "platform/win/User.h"

struct frWindow;
struct osDevice;
struct osPlatformWindow;
struct osWinSvcFull;
struct Pool;

struct osPlatformWindowMethods {
  HRESULT (*QueryInterface)(osPlatformWindow* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(osPlatformWindow* self);
  UINT32 (*Release)(osPlatformWindow* self);
  void (*SetBounds)(osPlatformWindow* self, const INT32* rect);
  BOOL (*Invalidate)(osPlatformWindow* self, const INT32* rect);
  osDevice* (*BeginDraw)(osPlatformWindow* self, osDevice** previous);
  void (*EndDraw)(osPlatformWindow* self, osDevice* previous);
  void (*Activate)(osPlatformWindow* self);
  void (*NoOperation1)(osPlatformWindow* self);
  HWND (*GetNativeWindow)(osPlatformWindow* self);
  void (*NoOperation2)(osPlatformWindow* self);
  void (*ScreenToClient)(osPlatformWindow* self, INT32* point);
  void (*ClientToScreen)(osPlatformWindow* self, INT32* point);
  frWindow* (*GetOwner)(osPlatformWindow* self);
  BOOL (*GetBounds)(osPlatformWindow* self, INT32* rect);
  void (*Update)(osPlatformWindow* self);
  void (*Show)(osPlatformWindow* self, BOOL show);
  void (*Focus)(osPlatformWindow* self);
  void (*Enable)(osPlatformWindow* self, BOOL enable);
  BOOL (*IsEnabled)(osPlatformWindow* self);
  void (*SetScrollRange)(osPlatformWindow* self, BOOL vertical, INT32 content, INT32 page, INT32 position);
  void (*GetScrollInfo)(osPlatformWindow* self, BOOL vertical, INT32* position, INT32* minimum,
                        INT32* maximum);
  void (*GetText)(osPlatformWindow* self, CHAR* buffer, INT32 size);
  void (*SetText)(osPlatformWindow* self, const CHAR* text);
  void (*BeginDragDrop)(osPlatformWindow* self, INT32 kind);
  frWindow* (*GetNativeOwner)(osPlatformWindow* self);
  void (*DrawFrame)(osPlatformWindow* self);
  void (*Scroll)(osPlatformWindow* self, const INT32* rect, INT32 dx, INT32 dy);
  void (*StartCaptionDrag)(osPlatformWindow* self, const INT32* point);
  BOOL (*IsNormal)(osPlatformWindow* self);
  BOOL (*GetNormalBounds)(osPlatformWindow* self, INT32* rect);
};
static_assert(sizeof(osPlatformWindowMethods) == 31 * 8);

struct osPlatformWindow {
  ptr32<const osPlatformWindowMethods> vtbl;
  ptr32<osWinSvcFull> service;  // none for a wrapped native window
  INT32 kind;
  UINT16 flags;
  UINT16 unused;
  ptr32<frWindow> owner;
  HWND window;  // kind 0: the enclosing native window
  INT32 resizing;
  UINT32 previousProc;  // kind 1: the control's own procedure (a GWL_WNDPROC word)
  HWND hScroll;
  HWND vScroll;

  static const osPlatformWindowMethods* Methods();
};
static_assert(sizeof(osPlatformWindow) == 40);

// A new record from the pool, zeroed, with the table; null when memory runs out.
osPlatformWindow* NewPlatformWindow(Pool* pool);
