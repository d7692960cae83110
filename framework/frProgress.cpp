// The progress bar: its range and position over PBM_* messages.
#include "framework/frProgress.h"

#include "core/kernel/frEvent.h"
#include "framework/frCommonControlClass.h"

// Wraps the native progress control, which holds the range and position itself: the setters send
// it PBM_* messages, and GetPos asks it afresh on each call. The constructor sends the range once
// the base class has been constructed.
frProgress::frProgress(frLink* parent, const frRect& bounds, INT32 /*style: not used*/, INT32 low, INT32 high)
    : frNativeControl(parent, bounds, bounds, frCommonControlClass(ICC_PROGRESS_CLASS, PROGRESS_CLASSA), 0) {
  SetRange(low, high);
}

UINT32 frProgress::GetTag() { return kTagProgress; }

BOOL frProgress::IsKindOf(UINT32 t) { return t == kTagProgress || frWidget::IsKindOf(t); }

BOOL frProgress::CanFocus() { return FALSE; }

INT32 frProgress::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // The native procedure's result is dropped, so a native message still goes through the rollover
  // test and on to the widget.
  if (IsOwnMessage(event)) CallNativeProc(event);
  if (event->type == frROLLOVER) return 1;
  return frWidget::HandleEvent(event);
}

void frProgress::SetPos(INT32 position) { SendNative(PBM_SETPOS, static_cast<WPARAM>(position), 0); }

INT32 frProgress::GetPos() { return static_cast<INT32>(SendNative(PBM_GETPOS, 0, 0, 0)); }

void frProgress::SetRange(INT32 low, INT32 high) {
  SendNative(PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}
