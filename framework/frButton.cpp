// frButton: the value and the keyboard's press.
#include "framework/frButton.h"

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"

// Keeps a button's integer value and turns a key press into an owner notice; the press path here
// never changes the value itself.
frButton::frButton(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frWidget(parent, bounds, windowFlags) {}

frButton::frButton(frLink* parent) : frWidget(parent) {}

UINT32 frButton::GetTag() { return kTagButn; }

BOOL frButton::IsKindOf(UINT32 tag) { return tag == kTagButn || frWidget::IsKindOf(tag); }

INT32 frButton::HandleEvent(frEvent* event) {
  // A null event skips these tests and reaches frWidget unread.
  if (event && event->type == frKEY && (event->value == 0x20 || event->value == K_RETURN) && HasFocus()) {
    NotifyOwner();
    return 1;
  }
  return frWidget::HandleEvent(event);
}

BOOL frButton::CanFocus() { return FALSE; }

// Stores before drawing, so the repaint can show the new value; an equal value repaints too.
void frButton::SetValue(INT32 v) {
  value = v;
  Draw();
}

INT32 frButton::GetValue() { return value; }
