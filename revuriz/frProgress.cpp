// The progress bar: its range and position over PBM_* messages.
#include "revuriz/frProgress.h"

#include "core/kernel/frEvent.h"
#include "revuriz/frCommonControls.h"
#include "revuriz/frText.h"
#include "revuriz/osPlatformWindow.h"
#include "revuriz/osWinSvc.h"

// Places a native progress bar in the parent window and drives it with messages. The constructor
// makes sure the control class is registered, has the window service create the control, and only
// then sends the range, which needs a window to receive it. While there is no native window
// SendNative sends nothing and answers 0, so GetPos reads 0.
frProgress::frProgress(frLink* parent, const frRect& bounds, INT32 /*style: not used*/, INT32 low, INT32 high)
    : frWidget(parent) {
  frEnsureCommonControls(ICC_PROGRESS_CLASS);
  if (osWinSvcFull* svc = osWinSvcLive()) {
    INT32 rect[4];
    frRectToInts(bounds, rect);
    svc->Ops()->CreateChildControl(svc, this, parentWindow, rect, "", PROGRESS_CLASSA, 0);
  }
  SetBounds(bounds);
  SetRange(low, high);
}

frProgress::~frProgress() {
  osPlatformWindow* record = platformWindow;
  // Windows destroys child windows along with their parent, so the handle may already be dead
  // here; IsWindow keeps DestroyWindow from being called on it.
  if (record && record->window && IsWindow(record->window)) DestroyWindow(record->window);
}

UINT32 frProgress::GetTag() { return kTagProgress; }

BOOL frProgress::IsKindOf(UINT32 t) { return t == kTagProgress || frWidget::IsKindOf(t); }

BOOL frProgress::CanFocus() { return FALSE; }

LRESULT frProgress::SendNative(UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = platformWindow;
  return record && record->window ? SendMessageA(record->window, message, wParam, lParam) : 0;
}

INT32 frProgress::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // The native control gets the event first; after that a rollover stops here and the rest go on
  // to frWidget.
  frPassNativeMessage(this, event);
  if (event->type == frROLLOVER) return 1;
  return frWidget::HandleEvent(event);
}

void frProgress::SetPos(INT32 position) { SendNative(PBM_SETPOS, static_cast<WPARAM>(position), 0); }

INT32 frProgress::GetPos() { return static_cast<INT32>(SendNative(PBM_GETPOS, 0, 0)); }

void frProgress::SetRange(INT32 low, INT32 high) {
  // PBM_SETRANGE32 takes both limits as full 32-bit values, low in wParam and high in lParam,
  // where PBM_SETRANGE packs them into 16 bits each.
  SendNative(PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}
