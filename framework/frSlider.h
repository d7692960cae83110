// frSlider ('fSld'): a horizontal track with a triangular thumb and a
// real-number field at its right end. Dragging the thumb writes the value
// into the field; typing into the field moves the thumb; the owner hears
// on release and when the field reports a typed number. Dialogs lay out an
// ordinary control and replace it with a slider at run time.
#pragma once

#include "framework/frWidget.h"

class frRealEdit;

constexpr UINT32 kTagSlider = MakeTag("fSld");

// The slider's window flags.
constexpr INT32 kSliderWindowFlags = 0x20;

class frSlider : public frWidget {
 public:
  // A slider laid out in the small font (Arial, plain, 8 points) with its
  // value field, then SetValue (value).
  frSlider(frLink* parent, const frRect& bounds, float value, float minimum, float maximum);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  // The track line and the thumb.
  void Draw() override;
  // The focus goes to the value field (not while the slider is deleted).
  void SetFocus() override;
  BOOL HasFocus() override;

  // Operation table after frWidget's, in order.
  // The field takes v and the slider repaints, when it differs.
  virtual void SetValue(float v);
  // The field's value; 0 without a field.
  virtual float GetValue();

  // The value at a local x: the minimum on a track too narrow for the field.
  float ValueFromX(INT32 x);
  // Erases the last thumb and draws it at the value (clamped to the track).
  void DrawThumb(osDevice* context);

  // Fields after the widget's, in order.
  frRealEdit* valueField = nullptr;  // a child window
  float range = 0.0f;                // maximum - minimum
  float minimum = 0.0f;
  INT32 lastThumb = -1;  // x of the thumb as last drawn, -1 for none
  INT32 fieldWidth = 0;  // width of "XXXX" in the small font + 12
};

// The x of the last drag any slider took (-1 at start): a drag to the same
// x does not set the value again.
INT32& frSliderLastDragX();

// Puts a slider in the control's place (its parent, id and bounds) and
// destroys the control; answers the slider.
frSlider* ReplaceWithSlider(frWidget* control, float value, float minimum, float maximum);
