// frText ('Text'): a static text control over the native "STATIC" window.
// A click tells the owner only when asked to (notify-on-click); a double
// click always does. Its first handling step, passing a native message to
// the control's own window procedure, is shared with the edit control.
#pragma once

#include "framework/frWidget.h"

constexpr UINT32 kTagText = MakeTag("Text");

class frText : public frWidget {
 public:
  // The native static control under the parent with the text, placed at
  // the rectangle (in the parent's coordinates).
  frText(frLink* parent, const frRect& bounds, const CHAR* text);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;

  // Fields, in order.
  INT32 notifyOnClick = 0;
};

// When the event carries a native message for the control's own native
// window, hands it to the procedure the native control had before the
// window-system service took its messages over. True when it did.
BOOL frPassNativeMessage(frWindow* control, const frEvent* event);
