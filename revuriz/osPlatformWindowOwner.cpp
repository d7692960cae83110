// The records' view of their owners over the framework's window classes.
#include "revuriz/osPlatformWindowOwner.h"

#include "platform/win/Images.h"
#include "revuriz/frWindow.h"
#include "revuriz/osPlatformWindow.h"

// Answers the record code's questions about owner windows by going through the window object's
// method table and the calls installed with the service. Class tests and activation use the table;
// the frame's active and focus windows use the installed calls, each tested before use because it
// may not be set. The view queries return fixed neutral values, such as a zero origin.
bool osOwnerIsKindOf(frWindow* window, UINT32 tag) { return window && window->vtbl->GetTag(window) == tag; }
frWindow* osOwnerFirstChildOfKind(frWindow*, UINT32) { return nullptr; }
void osOwnerActivate(frWindow* window) {
  if (window) window->vtbl->Activate(window);
}
void osOwnerDeactivate(frWindow*) {}

frWindow* osFrameActiveWindow(frWindow* frame) {
  const osWindowCalls& calls = osWinSvcWindowCalls();
  // Without a frame or an installed call the answer falls back to the frame itself, so it is null
  // only for a null frame.
  frWindow* active = frame && calls.activeWindow ? calls.activeWindow(frame) : nullptr;
  return active ? active : frame;
}

void osFrameSetFocusWindow(frWindow* frame, frWindow* window) {
  const osWindowCalls& calls = osWinSvcWindowCalls();
  if (frame && calls.setFocusWindow) calls.setFocusWindow(frame, window);
}

// A shared bitmap belongs to the system: repeated loads give the same handle, and callers must not
// delete it.
HBITMAP osLoadSharedBitmap(UINT32 module, UINT32 id) {
  return static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

// --- Until the framework's window classes: the stand-in has no view. -------

osPlatformWindow* osOwnerRecord(frWindow* window) { return window ? window->platformWindow.get() : nullptr; }
frWindow* osOwnerParentWindow(frWindow*) { return nullptr; }
void osOwnerGetOrigin(frWindow*, INT32* point) { point[0] = point[1] = 0; }
void osOwnerSetOrigin(frWindow*, const INT32*) {}
void osOwnerScrollOffset(frWindow*, INT32* offset) { offset[0] = offset[1] = 0; }
void osOwnerGetLocalRect(frWindow*, INT32* rect) { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
bool osOwnerGetVisibleRect(frWindow*, INT32* rect) {
  rect[0] = rect[1] = rect[2] = rect[3] = 0;
  return false;
}
UINT32 osOwnerViewFlags(frWindow*) { return 1; }
void osOwnerSetViewFlags(frWindow*, UINT32) {}
INT32 osOwnerScrollStep(frWindow*) { return 0; }
void osOwnerUpdateScrollBars(frWindow*) {}

void osPlatformWindowNativeRect(osPlatformWindow* self, INT32* rect) {
  frWindow* owner = self ? self->owner.get() : nullptr;
  if (owner)
    osOwnerGetLocalRect(owner, rect);
  else
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
}
