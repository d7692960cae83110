// The platform window record behind every framework window: its kind, its
// native window and, for attached views, its scroll-bar controls. The
// window-system service makes one per window object; its 31 slots are the
// only place where a framework window is moved, shown, enabled, focused,
// scrolled, invalidated or drawn into. Below the record: the service
// operations that work on records (scroll messages, the activation stack,
// keeping rectangles inside the frame, the menu bar, the work area, fonts).
#pragma once

#include <cstddef>

#include "core/kernel/piCom.h"
#include "core/kernel/spSlots.h"
#include "platform/win/Menus.h"
#include "platform/win/User.h"

struct frMenuItem;
class frWindow;
struct osDevice;
struct osPlatformWindow;
struct osWinSvc;
struct osWinSvcFull;
struct osWinSvcMethodsFull;
struct Pool;

// Slots in binding order; rectangles are INT32[4] left, top, right, bottom
// (right and bottom exclusive), points INT32[2].
//
// A record's rectangle is one rectangle for every kind: the service's
// CreatePlatformWindow and SetBounds place the window by it, and GetBounds
// answers it, so SetBounds of what GetBounds answers leaves the window where
// it is. It is the client area of a window with borders of its own, in the
// frame's client coordinates for a document (the MDI client fills the
// frame's client area), a floating palette and a tip, on the screen for a
// dialog; the whole window of a native control, in its parent window's
// content (as a dialog template places it), and of the frame, on the screen
// (the work area it fills); an attached view's own bounds in its parent
// window's content. GetNormalBounds answers the restored window's alike.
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
  void (*GetBounds)(osPlatformWindow* self, INT32* rect);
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
constexpr INT32 kOsPlatformWindowNumMethods = 31;
static_assert(sizeof(osPlatformWindowMethods) == kOsPlatformWindowNumMethods * 8);
SP_SLOT_LIST(osPlatformWindowMethods, spNoSlots, QueryInterface, AddRef, Release, SetBounds, Invalidate,
             BeginDraw, EndDraw, Activate, NoOperation1, GetNativeWindow, NoOperation2, ScreenToClient,
             ClientToScreen, GetOwner, GetBounds, Update, Show, Focus, Enable, IsEnabled, SetScrollRange,
             GetScrollInfo, GetText, SetText, BeginDragDrop, GetNativeOwner, DrawFrame, Scroll,
             StartCaptionDrag, IsNormal, GetNormalBounds);

// The record (40 bytes after the pool's block header, 4-byte words). Taken
// from the host's pool zeroed; the pool block counts its references.
struct osPlatformWindow {
  ptr32<const osPlatformWindowMethods> vtbl;
  ptr32<osWinSvcFull> service;  // none for a wrapped native window
  INT32 kind;                   // osWindowKind (osWinSvc.h)
  UINT16 flags;                 // creation flags
  UINT16 unused;
  ptr32<frWindow> owner;  // its platform-window field points back here
  HWND window;            // kind 0: the enclosing native window
  INT32 resizing;         // not 0 while the owner hears a native move
  UINT32 previousProc;    // kind 1: the control's own procedure (a GWL_WNDPROC word)
  HWND hScroll;           // kind 0 with flag 0x10: "SCROLLBAR" control along the bottom
  HWND vScroll;           // kind 0 with flag 0x8: SBS_VERT control along the right

  static const osPlatformWindowMethods* Methods();

  // The slots, by their names.
  static HRESULT QueryInterface(osPlatformWindow* self, const GUID* iid, void** out);
  static UINT32 AddRef(osPlatformWindow* self);
  static UINT32 Release(osPlatformWindow* self);
  static void SetBounds(osPlatformWindow* self, const INT32* rect);
  static BOOL Invalidate(osPlatformWindow* self, const INT32* rect);
  static osDevice* BeginDraw(osPlatformWindow* self, osDevice** previous);
  static void EndDraw(osPlatformWindow* self, osDevice* previous);
  static void Activate(osPlatformWindow* self);
  static void NoOperation(osPlatformWindow* self);
  static HWND GetNativeWindow(osPlatformWindow* self);
  static void ScreenToClient(osPlatformWindow* self, INT32* point);
  static void ClientToScreen(osPlatformWindow* self, INT32* point);
  static frWindow* GetOwner(osPlatformWindow* self);
  static void GetBounds(osPlatformWindow* self, INT32* rect);
  static void Update(osPlatformWindow* self);
  static void Show(osPlatformWindow* self, BOOL show);
  static void Focus(osPlatformWindow* self);
  static void Enable(osPlatformWindow* self, BOOL enable);
  static BOOL IsEnabled(osPlatformWindow* self);
  static void SetScrollRange(osPlatformWindow* self, BOOL vertical, INT32 content, INT32 page,
                             INT32 position);
  static void GetScrollInfo(osPlatformWindow* self, BOOL vertical, INT32* position, INT32* minimum,
                            INT32* maximum);
  static void GetText(osPlatformWindow* self, CHAR* buffer, INT32 size);
  static void SetText(osPlatformWindow* self, const CHAR* text);
  static void BeginDragDrop(osPlatformWindow* self, INT32 kind);
  static frWindow* GetNativeOwner(osPlatformWindow* self);
  static void DrawFrame(osPlatformWindow* self);
  static void Scroll(osPlatformWindow* self, const INT32* rect, INT32 dx, INT32 dy);
  static void StartCaptionDrag(osPlatformWindow* self, const INT32* point);
  static BOOL IsNormal(osPlatformWindow* self);
  static BOOL GetNormalBounds(osPlatformWindow* self, INT32* rect);
};
static_assert(sizeof(osPlatformWindow) == 40);
static_assert(offsetof(osPlatformWindow, service) == 4 && offsetof(osPlatformWindow, kind) == 8 &&
              offsetof(osPlatformWindow, flags) == 12 && offsetof(osPlatformWindow, owner) == 16 &&
              offsetof(osPlatformWindow, window) == 20 && offsetof(osPlatformWindow, resizing) == 24 &&
              offsetof(osPlatformWindow, previousProc) == 28 && offsetof(osPlatformWindow, hScroll) == 32 &&
              offsetof(osPlatformWindow, vScroll) == 36);

// A new record from the pool, zeroed, with the table; null when memory runs out.
osPlatformWindow* NewPlatformWindow(Pool* pool);

// The owner's native rectangle: its bounds moved outward through its
// enclosing views into the coordinates of the native window it draws into
// (a window with its own native window: its local rectangle).
void osPlatformWindowNativeRect(osPlatformWindow* self, INT32* rect);
// The part of an attached record's native rectangle that its content
// shows: less its shown scroll bars, and inset by `inset` pixels from the
// other edges.
void osPlatformWindowPixelRect(osPlatformWindow* self, INT32 inset, INT32* rect);
// Moves those pixels (a record with a native window of its own: the whole
// client area) by dx, dy and invalidates what they uncover.
void osPlatformWindowScrollPixels(osPlatformWindow* self, INT32 inset, INT32 dx, INT32 dy);

// --- Service operations on records (the service's slots point here) ------

// WM_HSCROLL, WM_VSCROLL and WM_MOUSEWHEEL of documents, dialogs, floating
// palettes and scroll-bar controls; nothing without a frame object.
void osWinSvcOnScroll(osWinSvcFull* self, const MSG* message);
// Keeps a rectangle in frame client coordinates reachable; true when moved.
BOOL osWinSvcKeepInFrame(osWinSvc* self, INT32* rect);
// The activation stack: at most 10 records, newest last.
void osWinSvcPushActivation(osWinSvc* self, osPlatformWindow* record);
void osWinSvcRemoveActivation(osWinSvc* self, osPlatformWindow* record);
void osWinSvcClearActivation(osWinSvc* self);
// The newest activated window of the class, else the frame's first child of it.
frWindow* osWinSvcFindWindowByTag(osWinSvc* self, UINT32 tag);

// A command item of the menu bar handed to EnumMenuItems' callback with the
// path of its sub-menus (titles joined by ">"); false stops the walk.
typedef BOOL (*osMenuItemVisitor)(frMenuItem* item, const CHAR* path, void* data);
BOOL osWinSvcRemoveMenuItem(osWinSvc* self, UINT32 id);
BOOL osWinSvcEnumMenuItems(osWinSvc* self, INT32 position, osMenuItemVisitor callback, void* data);
void osWinSvcSetMenuBitmaps(osWinSvc* self, HMENU menu);

void osWinSvcGetWorkArea(osWinSvc* self, INT32* rect);

void osWinSvcSetWindowFont(osWinSvc* self, HWND window, HFONT font);
HFONT osWinSvcGetWindowFont(osWinSvc* self, HWND window);
void osWinSvcGetFontMetrics(osWinSvc* self, HFONT font, INT32* averageWidth, INT32* height);
HFONT osWinSvcGetDefaultFont(osWinSvc* self);
HFONT osWinSvcCreateFontFace(osWinSvc* self, const CHAR* face, INT32 points);

// Points the service table's slots above at these operations; the service
// calls it once while it builds its table.
void osPlatformWindowServiceSlots(osWinSvcMethodsFull* table);
