// frPushButton ('Push'): a drawn button showing one of two bitmap resources
// of the program, the pressed one while its value is nonzero, stretched to
// its rectangle; tool palettes, panels and title bars use it. Modes:
// momentary (up again on release), toggle (each click flips it) and latch
// (stays down until SetValue (0)). Flash blinks it once.
#pragma once

#include "core/kernel/taskSvc.h"
#include "framework/frButton.h"

constexpr UINT32 kTagPush = MakeTag("Push");

// Modes.
constexpr INT32 kPushMomentary = 0;
constexpr INT32 kPushToggle = 1;
constexpr INT32 kPushLatch = 2;

// Flash's repaint comes after this many 16 ms ticks of the task service.
constexpr INT32 kPushFlashTicks = 8;

class frPushButton : public frButton {
 public:
  // A button with the two bitmaps (0: none) in the mode; window flags 0,
  // not pressed.
  frPushButton(frLink* parent, const frRect& bounds, UINT32 normalBitmap, UINT32 pressedBitmap, INT32 mode);
  // Removes a pending flash repaint, so that it never reaches a button
  // that is gone.
  ~frPushButton() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Press, drag and release by the mode; idle consumed; the rest to frButton.
  INT32 HandleEvent(frEvent* event) override;
  // The pressed bitmap while the value is nonzero, else the normal one,
  // stretched to the local rectangle; ANDed with the window's pixels when
  // combined drawing is set, else copied. Bitmap 0 draws nothing.
  void Draw() override;
  BOOL CanFocus() override;

  // Operation table after frButton's, in order.
  // Draws the opposite bitmap of the current value at once and repaints
  // after 8 ticks through the task service's timer.
  virtual void Flash();

  // Stores both bitmaps and repaints when either differs.
  void SetBitmaps(UINT32 normal, UINT32 pressed);
  // Stores the combined-drawing flag and repaints when it differs.
  void SetPressed(BOOL pressed);
  // Notify the owner on press instead of on release.
  void SetNotifyOnPress(BOOL on) { notifyOnPress = on; }

  // Fields, in order.
  UINT32 normalBitmap = 0;
  UINT32 pressedBitmap = 0;
  INT32 mode = kPushMomentary;
  INT32 valueAtPress = 0;
  BOOL notifyOnPress = FALSE;
  BOOL combined = FALSE;      // the pressed state: AND the bitmap with the pixels
  taskHandle flashTimer = 0;  // the pending flash repaint, 0 for none

 protected:
  // Draws the bitmap into the window now (at once, not through a repaint).
  void DrawBitmapNow(UINT32 bitmap);
  // Whether a point of a mouse event lies on the button.
  BOOL EventOnButton(const frEvent* event);
};
