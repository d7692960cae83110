// The static text control and the native-message step it shares with the
// edit control.
#include "framework/frText.h"

#include "framework/frApp.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

BOOL frPassNativeMessage(frWindow* control, const frEvent* event) {
  osPlatformWindow* record = control ? control->platformWindow.get() : nullptr;
  // A message for another native window, or an event with no native message in it, is left alone
  // and answered FALSE.
  if (!record || !record->window || event->osEvent[1] == 0 || event->osEvent[0] != record->window)
    return FALSE;
  // Rebuilt as the service keeps it (lParam sign-extended).
  const MSG m = osWinSvcMessageOf(event);
  CallPreviousProc(record->previousProc, m.hwnd, m.message, m.wParam, m.lParam);
  return TRUE;
}

frText::frText(frLink* parent, const frRect& bounds, const CHAR* text) : frWidget(parent) {
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (!svc) return;
  // The native window is created first so that SetBounds has something to place. Without an
  // application or service the constructor has already returned, leaving no native control.
  svc->Ops()->CreateChildControl(svc, this, parentWindow, nullptr, text ? text : "", "STATIC", 0);
  SetBounds(bounds);
}

UINT32 frText::GetTag() { return kTagText; }

BOOL frText::IsKindOf(UINT32 t) { return t == kTagText || frWidget::IsKindOf(t); }

INT32 frText::HandleEvent(frEvent* event) {
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // The answer is ignored on purpose: after the native procedure has seen the message, the event
  // is still handled below.
  frPassNativeMessage(this, event);
  switch (event->type) {
    case frKEY:
    case frUNCLICK:
    case frDRAG:
      return 1;
    case frCLICK:
      if (notifyOnClick) NotifyOwner();
      return 1;
    case frDOUBLE:
      NotifyOwner();
      return 1;
    // This goes straight to frWindow's handler and passes over frWidget's.
    default:
      // frROLLOVER's arrow cursor is the window's.
      return frWindow::HandleEvent(event);
  }
}
