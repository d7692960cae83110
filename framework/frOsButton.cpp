// The native buttons' shared part and frOsButton, the native push button.
#include "framework/frOsButton.h"

#include "core/kernel/frEvent.h"
#include "framework/frText.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

// The native window is created under parentWindow, which the frButton base must have set up first.
// A null text becomes an empty caption, and without a live service the object exists with no
// native window.
frNativeButton::frNativeButton(frLink* parent, const frRect& bounds, const CHAR* text, UINT32 style)
    : frButton(parent) {
  if (osWinSvcFull* svc = osWinSvcLive()) {
    INT32 rect[4];
    frRectToInts(bounds, rect);
    svc->Ops()->CreateChildControl(svc, this, parentWindow, rect, text ? text : "", "BUTTON", style);
  }
  SetBounds(bounds);
}

// The window may have gone already with its parent, hence the IsWindow test before destroying it.
frNativeButton::~frNativeButton() {
  const HWND window = NativeWindow();
  if (window && IsWindow(window)) DestroyWindow(window);
}

HWND frNativeButton::NativeWindow() {
  osPlatformWindow* record = platformWindow;
  return record ? record->window : 0;
}

INT32 frNativeButton::GetNativeCheck() {
  const HWND window = NativeWindow();
  return window ? static_cast<INT32>(SendMessageA(window, BM_GETCHECK, 0, 0)) : 0;
}

void frNativeButton::SetNativeCheck(UINT32 state) {
  if (const HWND window = NativeWindow()) SendMessageA(window, BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

BOOL frNativeButton::IsOwnMessage(const frEvent* event) {
  const HWND window = NativeWindow();
  return event && window && event->osEvent[1] != 0 && event->osEvent[0] == static_cast<UINT32>(window);
}

void frNativeButton::CallNativeProc(const frEvent* event) { frPassNativeMessage(this, event); }

// The native control changes its check state itself, and this method notices by comparing it with
// value after the native procedure has run. If value is 0 and a click turns the native state to 1,
// TakeCheck(1) stores it and notifies the owner once. Code that sets value must also call
// SetNativeCheck, or the next native message reports a difference.
INT32 frNativeButton::HandleCheckEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  if (IsOwnMessage(event)) {
    CallNativeProc(event);
    const INT32 state = GetNativeCheck();
    if (state != value) TakeCheck(state);
  }
  // Runs for the button's own messages too: the native procedure has had them, and those that are
  // not mouse events still reach frButton.
  switch (event->type) {
    case frCLICK:
    case frUNCLICK:
    case frDRAG:
    case frROLLOVER:
      return 1;
    default:
      return frButton::HandleEvent(event);
  }
}

// The value is stored before the owner is told, so the owner reads the new state. An override that
// leaves value unchanged is called again at the next native message.
void frNativeButton::TakeCheck(INT32 state) {
  value = state;
  NotifyOwner();
}

frOsButton::frOsButton(frLink* parent, const frRect& bounds, const CHAR* text, BOOL isDefault)
    : frNativeButton(parent, bounds, text, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) {
  // Set in the body because controlFlags belongs to a base class; it is added to the flags already
  // there.
  if (isDefault) controlFlags |= kWidgetOk;
}

UINT32 frOsButton::GetTag() { return kTagFosb; }

BOOL frOsButton::IsKindOf(UINT32 tag) { return tag == kTagFosb || frButton::IsKindOf(tag); }

BOOL frOsButton::CanFocus() { return TRUE; }

INT32 frOsButton::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frNULL:
    case frIDLE:
      return 1;
    case frCLICK:
      Activate();
      CallNativeProc(event);
      return 1;
    case frUNCLICK:
    case frDRAG:
    case frROLLOVER:
      CallNativeProc(event);
      return 1;
    case frKEY:
    case frMENU:
      // frButton has first refusal of keys and menu events, and the native procedure gets only
      // what it declines. The event counts as consumed either way.
      if (!frButton::HandleEvent(event)) CallNativeProc(event);
      return 1;
    default:
      return frButton::HandleEvent(event);
  }
}
