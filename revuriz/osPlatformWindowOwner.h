// What the platform window records ask of their owners, the framework's
// window objects, and of the frame window object: one place that knows the
// window classes' shapes, so the record code reads in the records' terms.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Menus.h"
#include "revuriz/osWinSvc.h"

struct frWindow;

// Class test by tag; the frame's first child window of the class.
bool osOwnerIsKindOf(frWindow* window, UINT32 tag);
frWindow* osOwnerFirstChildOfKind(frWindow* frame, UINT32 tag);
// The window object's Activate and Deactivate operations.
void osOwnerActivate(frWindow* window);
void osOwnerDeactivate(frWindow* window);
// The frame's active window (the frame itself until its class tells) and
// its focus window.
frWindow* osFrameActiveWindow(frWindow* frame);
void osFrameSetFocusWindow(frWindow* frame, frWindow* window);

// The module's bitmap resource, shared and at its own size; 0 when missing.
HBITMAP osLoadSharedBitmap(UINT32 module, UINT32 id);
