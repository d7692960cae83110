// frRadioButton ('Rado'): a native automatic radio button; its value is
// the native check state (0 or 1). A change the native control makes is
// stored and told to the owner.
#pragma once

#include "framework/frOsButton.h"

constexpr UINT32 kTagRado = MakeTag("Rado");

class frRadioButton : public frNativeButton {
 public:
  frRadioButton(frLink* parent, const frRect& bounds, const CHAR* text);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;
  // Stores the value and sets the native check state.
  void SetValue(INT32 value) override;
  // The native check state.
  INT32 GetValue() override;
};
