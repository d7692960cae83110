// frToolButton: a tool palette's button, a latch push button that owns an
// interaction controller (its child object). Releasing it on the button
// selects the tool; the application's current tool button is pressed and
// the previous one is released; the current docked panel hears that the
// tool changed. A command the application reports as disabled ignores it.
#pragma once

#include "framework/frPushButton.h"

class frController;

// A tool button's class tag, so that a palette tells its tool buttons'
// notices from other controls' by kind.
constexpr UINT32 kTagTool = MakeTag("tool");

class frToolButton : public frPushButton {
 public:
  // A latch button with the two bitmaps that owns the controller.
  frToolButton(frLink* parent, const frRect& bounds, frController* controller, UINT32 normalBitmap,
               UINT32 pressedBitmap);
  // When it is the current tool, the application has none any more and the
  // controller's target loses its attached handler; the controller is
  // deleted.
  ~frToolButton() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Nothing (0) while the application reports the button's command (its
  // item number) disabled; a release that leaves it pressed selects the
  // tool; a double click asks the controller's options (1).
  INT32 HandleEvent(frEvent* event) override;

  // Shows the button pressed; chosen again, the controller's options (0);
  // otherwise the previous tool is released, the current docked panel's
  // content gets frEXIT_TOOL (when there was a previous tool) and
  // frENTER_TOOL, and the button becomes the current tool.
  void Select();

  frController* GetController() { return static_cast<frController*>(child); }
};
