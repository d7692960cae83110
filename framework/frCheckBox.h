// frCheckBox ('Chek'): a native automatic check box, two-state or
// three-state. Values 0 unchecked, 1 checked, 2 indeterminate; the
// indeterminate state counts only while the third state is allowed, and
// the native cycle skips it otherwise.
#pragma once

#include "framework/frOsButton.h"

constexpr UINT32 kTagChek = MakeTag("Chek");

class frCheckBox : public frNativeButton {
 public:
  // The three-state flag chooses the native style (BS_AUTO3STATE or
  // BS_AUTOCHECKBOX); the third state starts allowed exactly for a
  // three-state box.
  frCheckBox(frLink* parent, const frRect& bounds, const CHAR* text, BOOL threeState);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;
  // 0 unchecked; 2 indeterminate only while the third state is allowed and
  // the box is three-state, else checked; any other value checked.
  void SetValue(INT32 value) override;

  // Operation table after frButton's, in order.
  // Clearing the permission while the value is 2 makes it 1 (checked).
  virtual void SetThirdStateAllowed(BOOL allowed);

 protected:
  // Checked gives 1, unchecked 0, indeterminate 2 while the third state is
  // allowed; otherwise the box skips to checked (from 0) or unchecked (from
  // 1). The owner is told.
  void TakeCheck(INT32 state) override;

 public:
  BOOL thirdStateAllowed = FALSE;
  BOOL threeStateStyle = FALSE;  // created BS_AUTO3STATE
};
