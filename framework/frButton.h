// frButton ('butn'): the base of every button, a widget with an integer
// value. Space or Return while it has the keyboard focus tells its owner;
// the owner then reads the value.
#pragma once

#include "framework/frWidget.h"

constexpr UINT32 kTagButn = MakeTag("butn");

class frButton : public frWidget {
 public:
  // A drawn button with its own child pane.
  frButton(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // Without a platform window: the base of the native buttons.
  explicit frButton(frLink* parent);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frKEY space or Return while the button has the focus: NotifyOwner,
  // consumed. The rest goes to the widget.
  INT32 HandleEvent(frEvent* event) override;
  // Tab does not stop at a button unless its class says so.
  BOOL CanFocus() override;

  // Operation table after frWidget's, in order.
  // Stores the value and repaints.
  virtual void SetValue(INT32 value);
  virtual INT32 GetValue();

  INT32 value = 0;
};
