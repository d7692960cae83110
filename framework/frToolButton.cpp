// frToolButton: a tool palette's latch button, its controller and the
// application's current tool.
#include "framework/frToolButton.h"

#include "core/kernel/frEvent.h"
#include "framework/frApp.h"
#include "framework/frController.h"
#include "framework/frDock.h"
#include "framework/frMenuItem.h"
#include "framework/osWinSvc.h"

namespace {

// The event is zeroed and lives on the stack for the length of the send.
void ToolButtonSendEvent(frEventNode* target, INT32 type) {
  frEvent event{};
  event.type = type;
  target->SendEvent(&event);
}

}  // namespace

frToolButton::frToolButton(frLink* parent, const frRect& bounds, frController* controller,
                           UINT32 normalBitmap, UINT32 pressedBitmap)
    : frPushButton(parent, bounds, normalBitmap, pressedBitmap, kPushLatch) {
  child = controller;
}

frToolButton::~frToolButton() {
  // Controller and target are read while the child pointer still stands, since both are needed
  // after it is cleared.
  frController* controller = GetController();
  frView* target = controller ? controller->GetTarget() : nullptr;
  frApp* app = frApp::Current();
  if (app && app->currentToolButton == this) {
    app->currentToolButton = nullptr;
    if (target) target->SetAttachedHandler(nullptr);
  } else if (target && target->AttachedHandler() == controller) {
    // The view must not keep a controller that is about to go.
    target->SetAttachedHandler(nullptr);
  }
  // Cleared before the controller is destroyed, so that the base destructors find no dangling
  // child.
  child = nullptr;
  if (controller) controller->Destroy(1);
}

UINT32 frToolButton::GetTag() { return kTagTool; }

BOOL frToolButton::IsKindOf(UINT32 tag) { return tag == kTagTool || frPushButton::IsKindOf(tag); }

INT32 frToolButton::HandleEvent(frEvent* event) {
  if (!event) return 0;
  // The application decides whether the button's command is enabled.
  frMenuItem item(GetId());
  frEvent query{};
  query.type = frMENUINIT;
  // The query carries the address of the local item. Whoever answers writes the enabled state
  // there, and it is read right after the delivery returns.
  query.value = LowWord(&item);
  if (osWinSvcFull* svc = osWinSvcLive())
    svc->Ops()->DeliverEvent(svc, nullptr, &query);
  else if (frApp* app = frApp::Current())
    app->HandleEvent(&query);
  // The test comes before the switch, so a disabled command holds back every type of event, not
  // just clicks.
  if (!item.enabled) return 0;
  switch (event->type) {
    case frUNCLICK: {
      // The base settles the latch first. Only then does the value tell whether the release left
      // the button pressed.
      const INT32 handled = frPushButton::HandleEvent(event);
      if (GetValue()) Select();
      return handled;
    }
    case frDOUBLE:
      if (frController* controller = GetController()) controller->Options(1);
      return 1;
    default:
      return frPushButton::HandleEvent(event);
  }
}

void frToolButton::Select() {
  if (GetValue() != 1) SetValue(1);
  frApp* app = frApp::Current();
  if (!app) return;
  // Choosing the current tool again opens its options and sends neither exit nor enter.
  if (app->currentToolButton == this) {
    if (frController* controller = GetController()) controller->Options(0);
    return;
  }
  frWindow* previous = app->currentToolButton;
  if (previous && previous->IsKindOf(kTagPush)) static_cast<frPushButton*>(previous)->SetValue(0);
  frWindow* panel = app->GetCurrentPanel();
  if (panel && panel->IsKindOf(kTagFdok)) {
    frEventNode* content = static_cast<frDock*>(panel)->GetContent();
    // Exit goes out before enter, and both before currentToolButton changes below, so a handler
    // that reads it during these events still finds the previous button.
    if (previous) ToolButtonSendEvent(content, frEXIT_TOOL);
    ToolButtonSendEvent(content, frENTER_TOOL);
  }
  app->currentToolButton = this;
}
