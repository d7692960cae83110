// A small control for the window tests: a widget with its own pane, an
// item number, an enabled state and whether it takes the focus. Taking the
// focus it tells its owner (as an edit field does), so a test sees whether
// the quiet flag held that notice back; it records the flag it saw.
#pragma once

#include "framework/frWidget.h"

struct TestWidget : frWidget {
  TestWidget(frLink* parent, const frRect& bounds, INT32 item, BOOL canFocus = TRUE, BOOL enabled = TRUE)
      : frWidget(parent, bounds, 0), focusable(canFocus) {
    controlId = item;
    Enable(enabled);
  }
  BOOL CanFocus() override { return focusable; }
  void SetFocus() override {
    quietWhileFocusing = (controlFlags & kWidgetQuiet) != 0;
    frWidget::SetFocus();
    NotifyOwner();
  }

  BOOL focusable;
  BOOL quietWhileFocusing = FALSE;
};
