// What the platform window records ask of their owners, the framework's
// window objects, and of the frame window object: one place that knows the
// window classes' shapes, so the record code reads in the records' terms.
#pragma once

#include "framework/osWinSvc.h"
#include "platform/win/Gdi.h"
#include "platform/win/Menus.h"

class frWindow;
struct osPlatformWindow;

// Class test by tag; the frame's first child window of the class.
bool osOwnerIsKindOf(frWindow* window, UINT32 tag);
frWindow* osOwnerFirstChildOfKind(frWindow* frame, UINT32 tag);
// The window object's Activate and Deactivate operations.
void osOwnerActivate(frWindow* window);
void osOwnerDeactivate(frWindow* window);
// The record of a window object, and its parent window (the nearest
// enclosing window object), or none.
osPlatformWindow* osOwnerRecord(frWindow* window);
frWindow* osOwnerParentWindow(frWindow* window);
// View geometry: the scroll position (GetOrigin) and SetOrigin, the scroll
// offset, the local and visible rectangles (false when it has none), the
// view flags (bit 0 enabled, 0x2 keeps its pixels when scrolled).
void osOwnerGetOrigin(frWindow* window, INT32* point);
void osOwnerSetOrigin(frWindow* window, const INT32* point);
void osOwnerScrollOffset(frWindow* window, INT32* offset);
void osOwnerGetLocalRect(frWindow* window, INT32* rect);
bool osOwnerGetVisibleRect(frWindow* window, INT32* rect);
UINT32 osOwnerViewFlags(frWindow* window);
void osOwnerSetViewFlags(frWindow* window, UINT32 flags);
// Window scrolling: pixels per scroll step (0: an eighth of the page), and
// the window's UpdateScrollBars.
INT32 osOwnerScrollStep(frWindow* window);
void osOwnerUpdateScrollBars(frWindow* window);

// The frame's active window (the frame itself until its class tells) and
// its focus window.
frWindow* osFrameActiveWindow(frWindow* frame);
void osFrameSetFocusWindow(frWindow* frame, frWindow* window);

// The module's bitmap resource, shared and at its own size; 0 when missing.
HBITMAP osLoadSharedBitmap(UINT32 module, UINT32 id);
