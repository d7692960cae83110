// Floating palettes: a kind-3 docked window that hands its events to the
// current document's content.
#include "framework/frFloat.h"

#include "framework/frApp.h"
#include "framework/osWinSvc.h"

// Bypasses frDock's own event handling and activation in favour of frWindow's. Events are
// redirected only when the current panel is a docked window other than this palette, which keeps
// it from forwarding to itself; if that panel has no content the answer is 0, without falling back
// to frWindow.
frFloat::frFloat(frLink* parent, const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey)
    : frDock(parent, bounds, flags, layoutKind, layoutKey, osKindFloating) {}

UINT32 frFloat::GetTag() { return kTagFlot; }

BOOL frFloat::IsKindOf(UINT32 tag) { return tag == kTagFlot || frDock::IsKindOf(tag); }

INT32 frFloat::HandleEvent(frEvent* event) {
  frApp* app = frApp::Current();
  frWindow* panel = app ? app->GetCurrentPanel() : nullptr;
  if (panel && panel != this && panel->IsKindOf(kTagFdok)) {
    frWindow* content = static_cast<frDock*>(panel)->GetContent();
    return content ? content->HandleEvent(event) : 0;
  }
  return frWindow::HandleEvent(event);
}

void frFloat::Activate() { frWindow::Activate(); }

void frFloat::Deactivate() { frWindow::Deactivate(); }
