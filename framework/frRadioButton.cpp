// frRadioButton: the native radio button's check state as the value.
#include "framework/frRadioButton.h"

#include "core/kernel/frEvent.h"

frRadioButton::frRadioButton(frLink* parent, const frRect& bounds, const CHAR* text)
    : frNativeButton(parent, bounds, text, BS_AUTORADIOBUTTON) {}

UINT32 frRadioButton::GetTag() { return kTagRado; }

BOOL frRadioButton::IsKindOf(UINT32 tag) { return tag == kTagRado || frButton::IsKindOf(tag); }

BOOL frRadioButton::CanFocus() { return FALSE; }

INT32 frRadioButton::HandleEvent(frEvent* event) { return HandleCheckEvent(event); }

void frRadioButton::SetValue(INT32 v) {
  value = v;
  SetNativeCheck(v ? BST_CHECKED : BST_UNCHECKED);
}

INT32 frRadioButton::GetValue() { return GetNativeCheck(); }
