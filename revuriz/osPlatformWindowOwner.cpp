// The records' view of their owners over the framework's window classes.
#include "revuriz/osPlatformWindowOwner.h"

#include "platform/win/Bitmaps.h"
#include "revuriz/frWindow.h"
#include "revuriz/osPlatformWindow.h"

bool osOwnerIsKindOf(frWindow* window, UINT32 tag) { return window && window->vtbl->GetTag(window) == tag; }
frWindow* osOwnerFirstChildOfKind(frWindow*, UINT32) { return nullptr; }
void osOwnerActivate(frWindow* window) {
  if (window) window->vtbl->Activate(window);
}
void osOwnerDeactivate(frWindow*) {}

frWindow* osFrameActiveWindow(frWindow* frame) {
  const osWindowCalls& calls = osWinSvcWindowCalls();
  frWindow* active = frame && calls.activeWindow ? calls.activeWindow(frame) : nullptr;
  return active ? active : frame;
}

void osFrameSetFocusWindow(frWindow* frame, frWindow* window) {
  const osWindowCalls& calls = osWinSvcWindowCalls();
  if (frame && calls.setFocusWindow) calls.setFocusWindow(frame, window);
}

HBITMAP osLoadSharedBitmap(UINT32 module, UINT32 id) { return LoadBitmapA(module, MAKEINTRESOURCEA(id)); }
