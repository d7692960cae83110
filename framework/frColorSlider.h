// frColorSlider ('CSld'): one channel of a colour (grey, red, green, blue,
// hue, saturation or value) as a ramp with a thumb, the channel letter at
// its left and the value with its unit at its right. The channel value is
// the widget's child object (GetChild answers it); the two other channels
// of the same colour draw the ramp.
#pragma once

#include "framework/frWidget.h"

constexpr UINT32 kTagColorSlider = MakeTag("CSld");

// Modes.
constexpr INT32 kColorSliderGrey = 0;
constexpr INT32 kColorSliderRed = 1;
constexpr INT32 kColorSliderGreen = 2;
constexpr INT32 kColorSliderBlue = 3;
constexpr INT32 kColorSliderHue = 4;
constexpr INT32 kColorSliderSaturation = 5;
constexpr INT32 kColorSliderValue = 6;

class frColorSlider : public frWidget {
 public:
  // Window flags 0, no thumb drawn, the mode set, value 0.
  frColorSlider(frLink* parent, const frRect& bounds, INT32 mode);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Click, release and drag set the value from the point's x; a change
  // redraws the thumb and label and tells the owner.
  INT32 HandleEvent(frEvent* event) override;
  // Redraw (1, 1).
  void Draw() override;

  // The channel value (the child object).
  INT32 GetValue();
  void SetValue(INT32 v);

  // Stores the mode, clears the other channels, sets the range by mode.
  void SetMode(INT32 m);
  void SetGrey(INT32 v);
  // Bytes red, green, blue.
  void SetFromRGB(const UINT8* rgb);
  void SetFromHSV(INT32 hue, INT32 saturation, INT32 value);
  void Redraw(BOOL whole, BOOL thumb);
  INT32 ValueFromX(INT32 x, const frRect& r);
  INT32 XFromValue(INT32 value, const frRect& track);
  // Red, green, blue, alpha 0 into out (4 bytes).
  void ColourAt(INT32 v, UINT8* out);
  void DrawThumb(osDevice* context);
  void DrawValueLabel(osDevice* context);
  void DrawRamp(osDevice* context);
  void DrawLetter(osDevice* context);

  // Fields after the widget's, in order.
  INT32 mode = 0;
  INT32 minimum = 0;
  INT32 maximum = 255;
  INT32 lastThumb = -1;
  INT32 other1 = 0;  // the first other channel
  INT32 other2 = 0;  // the second other channel
};
