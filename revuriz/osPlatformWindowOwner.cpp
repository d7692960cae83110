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

namespace {
// The frame object's access, installed by its class.
const osFrameAccess* g_frameAccess = nullptr;
}  // namespace

void osSetFrameAccess(const osFrameAccess* access) { g_frameAccess = access; }

frWindow* osFrameActiveWindow(frWindow* frame) {
  frWindow* active = frame && g_frameAccess && g_frameAccess->GetActiveWindow ? g_frameAccess->GetActiveWindow(frame)
                                                                                : nullptr;
  return active ? active : frame;
}

void osFrameSetFocusWindow(frWindow* frame, frWindow* window) {
  if (frame && g_frameAccess && g_frameAccess->SetFocusWindow) g_frameAccess->SetFocusWindow(frame, window);
}

frMenuItem osMakeMenuItem(HMENU menu, INT32 position) {
  return frMenuItem{menu, position, GetMenuItemID(menu, position - 1), FALSE};
}

HBITMAP osLoadSharedBitmap(UINT32 module, UINT32 id) { return LoadBitmapA(module, MAKEINTRESOURCEA(id)); }
