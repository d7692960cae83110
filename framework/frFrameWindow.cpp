// The main frame's window object: its platform window, the pump step and
// the active and focus windows.
#include "framework/frFrameWindow.h"

#include "framework/frApp.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Resources.h"

namespace {

// The frame's caption until the application sets its title.
constexpr UINT32 kFrameCaptionString = 18;

frFrameWindow* AsFrame(frWindow* frame) {
  return frame && frame->IsKindOf(kTagDwin) ? static_cast<frFrameWindow*>(frame) : nullptr;
}

}  // namespace

frWindow* frFrameActiveWindowOf(frWindow* frame) {
  frFrameWindow* f = AsFrame(frame);
  return f ? f->GetActiveWindow() : frame;
}

frWindow* frFrameFocusWindowOf(frWindow* frame) {
  frFrameWindow* f = AsFrame(frame);
  return f ? f->GetFocusWindow() : frame;
}

void frFrameSetFocusWindowOf(frWindow* frame, frWindow* window) {
  if (frFrameWindow* f = AsFrame(frame)) f->SetFocusWindow(window);
}

frFrameWindow::frFrameWindow(frApp* owner, const INT32* bounds)
    : frWindow(owner), app(owner), activeWindow(this), focusWindow(this) {
  osWinSvcFull* svc = owner ? owner->GetService() : nullptr;
  if (!svc) return;
  INT32 rect[4] = {0, 0, 0, 0};
  if (bounds) {
    for (INT32 i = 0; i < 4; ++i) rect[i] = bounds[i];
  }
  if (rect[2] == 0 || rect[3] == 0) svc->Ops()->GetWorkArea(svc, rect);
  CHAR title[256] = "Kemra Revuriz";
  LoadStringA(svc->moduleInstance, kFrameCaptionString, title, sizeof title);
  svc->Ops()->CreatePlatformWindow(svc, this, nullptr, rect, osKindFrame, 0, title);
}

frFrameWindow::~frFrameWindow() {
  if (app && app->frameWindow == this) app->frameWindow = nullptr;
  if (osWinSvcFull* svc = app ? app->GetService() : nullptr) {
    if (svc->frameObject == this) {
      svc->frameObject = nullptr;
      svc->frameRecord = nullptr;
    }
  }
}

UINT32 frFrameWindow::GetTag() { return kTagDwin; }

BOOL frFrameWindow::IsKindOf(UINT32 tag) { return tag == kTagDwin || frWindow::IsKindOf(tag); }

void frFrameWindow::Activate() {
  stateFlags |= kWinStateActive;
  SetActiveWindow(this);
  SetFocus();
  frEvent event{};
  event.type = frSELECT;
  HandleEvent(&event);
}

void frFrameWindow::Idle(BOOL wait) {
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (!svc) return;
  svc->Ops()->RunMessageLoop(svc, wait);
  frWindow* active = GetActiveWindow();
  frEvent event{};
  event.type = frIDLE;
  svc->Ops()->DeliverEvent(svc, active, &event);
  // The active window's idle work may close windows (a dialog the driver
  // answers ends there): the focus window is read afresh, never kept.
  frWindow* focus = GetFocusWindow();
  if (focus != active && focus != GetActiveWindow()) {
    frEvent idle{};
    idle.type = frIDLE;
    svc->Ops()->DeliverEvent(svc, focus, &idle);
  }
}

BOOL frFrameWindow::ContainsWindow(const frWindow* window) {
  if (!window) return FALSE;
  if (window == this) return TRUE;
  // Pre-order over the frame's subtree.
  frLink* at = FirstChild();
  while (at) {
    if (at == window) return TRUE;
    if (at->FirstChild()) {
      at = at->FirstChild();
      continue;
    }
    while (at && at != this && !at->Next()) at = at->Parent();
    at = at && at != this ? at->Next() : nullptr;
  }
  return FALSE;
}

frWindow* frFrameWindow::GetActiveWindow() { return ContainsWindow(activeWindow) ? activeWindow : this; }

frWindow* frFrameWindow::GetFocusWindow() { return ContainsWindow(focusWindow) ? focusWindow : this; }

void frFrameWindow::SetActiveWindow(frWindow* window) { activeWindow = window ? window : this; }

void frFrameWindow::SetFocusWindow(frWindow* window) {
  frWindow* next = window ? window : this;
  frWindow* old = GetFocusWindow();
  if (next == old) {
    focusWindow = next;
    return;
  }
  // Losing the focus may end the old window (a label edit commits and goes),
  // and with it the new one: each is touched again only while it is there.
  old->LoseFocus(next);
  if (ContainsWindow(old)) old->UpdateTip();
  focusWindow = next;
  if (ContainsWindow(next)) next->UpdateTip();
}

frWindow* frFrameWindow::FindChildOfKind(UINT32 tag) {
  for (frLink* c = FirstChild(); c; c = c->Next())
    if (c->IsKindOf(kTagFwin) && c->IsKindOf(tag)) return static_cast<frWindow*>(c);
  return nullptr;
}

void frFrameWindow::ForgetWindow(frWindow* window) {
  if (!window || window == this) return;
  if (activeWindow == window) activeWindow = this;
  if (focusWindow == window) focusWindow = this;
}
