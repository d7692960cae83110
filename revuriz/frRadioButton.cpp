// frRadioButton: the native radio button's check state as the value.
#include "revuriz/frRadioButton.h"

#include "core/kernel/frEvent.h"

// Mirrors the native button's check state in value. HandleEvent lets the button process the event
// first and then compares, so the owner hears of a change and not of each click. SetValue writes
// both sides without notifying, while GetValue asks the native button.
frRadioButton::frRadioButton(frLink* parent, const frRect& bounds, const CHAR* text)
    : frNativeButton(parent, bounds, text, BS_AUTORADIOBUTTON) {}

UINT32 frRadioButton::GetTag() { return kTagRado; }

BOOL frRadioButton::IsKindOf(UINT32 tag) { return tag == kTagRado || frButton::IsKindOf(tag); }

BOOL frRadioButton::CanFocus() { return FALSE; }

INT32 frRadioButton::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  if (IsOwnMessage(event)) {
    CallNativeProc(event);
    const INT32 state = GetNativeCheck();
    // A click on a button that is already checked reads 1 against a value of 1 and stays silent.
    if (state != value) {
      value = state;
      NotifyOwner();
    }
  }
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

void frRadioButton::SetValue(INT32 v) {
  value = v;
  SetNativeCheck(v ? BST_CHECKED : BST_UNCHECKED);
}

INT32 frRadioButton::GetValue() { return GetNativeCheck(); }
