// frCheckBox: the native check box, with the indeterminate state counted
// only while it is allowed.
#include "framework/frCheckBox.h"

#include "core/kernel/frEvent.h"

// A user's click arrives through HandleEvent and ends in TakeCheck, which turns the native state
// into value and tells the owner; code that sets the box goes through SetValue, which stores the
// value and then pushes a state to the native control.
frCheckBox::frCheckBox(frLink* parent, const frRect& bounds, const CHAR* text, BOOL threeState)
    : frNativeButton(parent, bounds, text, threeState ? BS_AUTO3STATE : BS_AUTOCHECKBOX),
      thirdStateAllowed(threeState),
      threeStateStyle(threeState) {}

UINT32 frCheckBox::GetTag() { return kTagChek; }

BOOL frCheckBox::IsKindOf(UINT32 tag) { return tag == kTagChek || frButton::IsKindOf(tag); }

BOOL frCheckBox::CanFocus() { return FALSE; }

INT32 frCheckBox::HandleEvent(frEvent* event) { return HandleCheckEvent(event); }

// The first three branches only record the state. The skip must also correct the native box
// through SetValue: a checked box (value 1) reported as indeterminate becomes 0, unchecked.
void frCheckBox::TakeCheck(INT32 state) {
  if (state == static_cast<INT32>(BST_CHECKED))
    value = 1;
  else if (state == static_cast<INT32>(BST_UNCHECKED))
    value = 0;
  else if (thirdStateAllowed)
    value = 2;
  else
    SetValue(value != 1 ? 1 : 0);  // skip the indeterminate state
  NotifyOwner();
}

void frCheckBox::SetValue(INT32 v) {
  value = v;
  if (v == 0)
    SetNativeCheck(BST_UNCHECKED);
  else if (v == 2 && thirdStateAllowed && threeStateStyle)
    SetNativeCheck(BST_INDETERMINATE);
  else
    SetNativeCheck(BST_CHECKED);
}

void frCheckBox::SetThirdStateAllowed(BOOL allowed) {
  if (!allowed && value == 2) SetValue(1);
  thirdStateAllowed = allowed;
}
