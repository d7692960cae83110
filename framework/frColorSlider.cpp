// frColorSlider: one channel of a colour as a ramp with a thumb, its
// letter and its value label; the value at a point and the point of a
// value; the channel set from RGB or HSV.
#include "framework/frColorSlider.h"

#include <cstdint>
#include <cstdio>

#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/ctab.h"
#include "framework/frApp.h"

namespace {

// Maps a horizontal position to one channel of a colour and back, and paints the result as a ramp,
// a thumb, a letter and a number. The mode picks the channel and its range; other1 and other2 hold
// the same colour's remaining channels and shape the ramp, while the value itself moves the thumb
// and label. Mouse input goes through ValueFromX and SetValue to a partial repaint and then to the
// owner; the SetFrom methods store channels and repaint without telling the owner. lastThumb
// carries the drawn thumb position from one paint to the next.
constexpr ctColor kColorSliderGrey192{192, 192, 192, 192};

// The label font: the drawing device's face 1 (Arial), plain, 8 points.
void ColorSliderFont(osDevice* context) { context->vtbl->TextFont(context, 1, 0, 8); }

// The channel letters and the label's unit characters by mode.
constexpr CHAR kColorSliderLetters[7] = {'K', 'R', 'G', 'B', 'H', 'S', 'B'};
constexpr CHAR kColorSliderUnits[7] = {' ', ' ', ' ', ' ', static_cast<CHAR>(176), '%', '%'};

// Null without a current application or a host; ColourAt then leaves the hue, saturation and
// brightness ramps black.
ctab* ColorSliderTable() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetCtab() : nullptr;
}

}  // namespace

frColorSlider::frColorSlider(frLink* parent, const frRect& bounds, INT32 m) : frWidget(parent, bounds, 0) {
  lastThumb = -1;
  // The mode comes first because ValueFromX needs its range. With bounds starting at 0 or more, x
  // = 0 lies left of the ramp and gives the minimum.
  SetMode(m);
  SetValue(ValueFromX(0, bounds));
}

UINT32 frColorSlider::GetTag() { return kTagColorSlider; }

BOOL frColorSlider::IsKindOf(UINT32 tag) { return tag == kTagColorSlider || frWidget::IsKindOf(tag); }

INT32 frColorSlider::GetValue() { return static_cast<INT32>(reinterpret_cast<intptr_t>(child)); }

// The number itself is stored in the pointer, so child must not be dereferenced here. Nothing is
// clamped or repainted.
void frColorSlider::SetValue(INT32 v) { child = reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

void frColorSlider::SetMode(INT32 m) {
  mode = m;
  other1 = 0;
  other2 = 0;
  minimum = 0;
  maximum = m == kColorSliderHue ? 360 : (m == kColorSliderSaturation || m == kColorSliderValue) ? 100 : 255;
}

void frColorSlider::SetGrey(INT32 v) {
  const INT32 before = GetValue();
  if (mode == kColorSliderGrey) SetValue(v);
  Redraw(FALSE, GetValue() != before);
}

void frColorSlider::SetFromRGB(const UINT8* rgb) {
  if (!rgb) return;
  const INT32 red = rgb[0], green = rgb[1], blue = rgb[2];
  const INT32 before = GetValue();
  switch (mode) {
    case kColorSliderGrey:
      // Integer mean, fraction dropped: 10, 20 and 40 give 23.
      SetValue((red + green + blue) / 3);
      break;
    case kColorSliderRed:
      SetValue(red);
      other1 = green;
      other2 = blue;
      break;
    case kColorSliderGreen:
      SetValue(green);
      other1 = red;
      other2 = blue;
      break;
    case kColorSliderBlue:
      SetValue(blue);
      other1 = red;
      other2 = green;
      break;
    default:
      break;
  }
  // The ramp is repainted even if the value stayed the same, since the other two channels may have
  // changed; the thumb is redrawn only when the value moved.
  Redraw(FALSE, GetValue() != before);
}

void frColorSlider::SetFromHSV(INT32 hue, INT32 saturation, INT32 value) {
  const INT32 before = GetValue();
  switch (mode) {
    case kColorSliderHue:
      SetValue(hue);
      other1 = saturation;
      other2 = value;
      break;
    case kColorSliderSaturation:
      SetValue(saturation);
      other1 = hue;
      other2 = value;
      break;
    case kColorSliderValue:
      SetValue(value);
      other1 = hue;
      other2 = saturation;
      break;
    default:
      break;
  }
  Redraw(FALSE, GetValue() != before);
}

INT32 frColorSlider::ValueFromX(INT32 x, const frRect& r) {
  const INT32 s = r.left + 23;
  // Keeps the divisor below positive: a widget 56 pixels wide or less answers 0.
  if (s >= r.right - 33) return 0;
  // For r from 0 to 156 and a range of 0 to 255, s is 23 and the divisor 100, so x = 73 gives 255
  // * 50 / 100 = 127. Points beyond either end are clamped.
  INT32 v = minimum + (maximum - minimum) * (x - s) / (r.right - s - 33);
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  return v;
}

// On a track from 23 to 118 with a range of 0 to 255, the value 127 lands at 23 + 95 * 127 / 255 =
// 70. An empty range would divide by zero, so it answers the left end.
INT32 frColorSlider::XFromValue(INT32 value, const frRect& track) {
  const INT32 span = maximum - minimum;
  if (span == 0) return track.left;
  return track.left + (track.right - track.left) * (value - minimum) / span;
}

void frColorSlider::ColourAt(INT32 v, UINT8* out) {
  out[3] = 0;
  switch (mode) {
    case kColorSliderRed:
      out[0] = static_cast<UINT8>(v), out[1] = static_cast<UINT8>(other1),
      out[2] = static_cast<UINT8>(other2);
      return;
    case kColorSliderGreen:
      out[0] = static_cast<UINT8>(other1), out[1] = static_cast<UINT8>(v),
      out[2] = static_cast<UINT8>(other2);
      return;
    case kColorSliderBlue:
      out[0] = static_cast<UINT8>(other1), out[1] = static_cast<UINT8>(other2),
      out[2] = static_cast<UINT8>(v);
      return;
    case kColorSliderHue:
    case kColorSliderSaturation:
    case kColorSliderValue: {
      // The hue ramp runs at full saturation and brightness whatever the other channels are; the
      // other two modes take theirs from other1 and other2.
      INT32 h = v, s = 100, b = 100;
      if (mode == kColorSliderSaturation) h = other1, s = v, b = other2;
      if (mode == kColorSliderValue) h = other1, s = other2, b = v;
      out[0] = out[1] = out[2] = 0;
      if (ctab* table = ColorSliderTable()) table->Ops()->HsvToRgb(table, h, s, b, out);
      return;
    }
    default:
      out[0] = out[1] = out[2] = static_cast<UINT8>(v);
      return;
  }
}

void frColorSlider::DrawRamp(osDevice* context) {
  const frRect r = GetLocalRect();
  if (r.left + 20 >= r.right - 35) return;
  const INT32 mid = r.top + (r.bottom - r.top) / 2;
  const INT32 frame[4] = {r.left + 20, r.top, r.right - 35, mid};
  context->vtbl->FrameRect(context, frame);
  for (INT32 x = r.left + 21; x < r.right - 36; ++x) {
    UINT8 rgba[4];
    // Uses the same mapping as a click, so each column shows the colour that clicking it would
    // select.
    ColourAt(ValueFromX(x, r), rgba);
    const ctColor c{rgba[0], rgba[1], rgba[2], rgba[3]};
    const INT32 column[4] = {x, r.top + 1, x + 1, mid - 1};
    context->vtbl->PaintRect(context, column, &c);
  }
}

void frColorSlider::DrawThumb(osDevice* context) {
  const frRect r = GetLocalRect();
  if (r.left + 20 >= r.right - 35) return;
  const INT32 x = XFromValue(GetValue(), frRect{r.left + 23, r.top, r.right - 38, r.bottom});
  const INT32 y = r.top + (r.bottom - r.top) / 2 + 1;
  if (lastThumb != -1) {
    // The old thumb is erased before the new one is drawn, as the two may overlap after a small
    // move. The rectangle encloses the whole triangle drawn below.
    const INT32 erase[4] = {lastThumb - 3, y, lastThumb + 5, y + 5};
    context->vtbl->PaintRect(context, erase, &kColorSliderGrey192);
  }
  const POINT triangle[3] = {{x - 3, y + 3}, {x + 3, y + 3}, {x, y}};
  context->vtbl->FramePoly(context, 3, triangle);
  lastThumb = x;
}

void frColorSlider::DrawValueLabel(osDevice* context) {
  const frRect r = GetLocalRect();
  const INT32 area[4] = {r.right - 30, r.top, r.right, r.bottom / 2};
  context->vtbl->PaintRect(context, area, &kColorSliderGrey192);
  context->vtbl->MoveTo(context, r.right - 30, r.bottom / 2 - 2);
  ColorSliderFont(context);
  CHAR text[24];
  // A mode outside the tables falls back to entry 0.
  const INT32 unit = mode >= 0 && mode < 7 ? mode : 0;
  std::snprintf(text, sizeof text, "%d%c", GetValue(), kColorSliderUnits[unit]);
  context->vtbl->TextString(context, text);
}

void frColorSlider::DrawLetter(osDevice* context) {
  const frRect r = GetLocalRect();
  context->vtbl->MoveTo(context, 5, (r.bottom - r.top) / 2 - 2);
  ColorSliderFont(context);
  const INT32 m = mode >= 0 && mode < 7 ? mode : 0;
  context->vtbl->TextOut(context, &kColorSliderLetters[m], 1);
}

void frColorSlider::Redraw(BOOL whole, BOOL thumb) {
  osDevice* context = GetDrawContext();
  if (!context) return;
  if (whole) {
    INT32 all[4];
    frRectToInts(GetLocalRect(), all);
    context->vtbl->PaintRect(context, all, &kColorSliderGrey192);
    DrawLetter(context);
  }
  DrawRamp(context);
  // The thumb lies below the ramp's lower edge, so repainting the ramp leaves it intact and it can
  // be skipped.
  if (thumb) DrawThumb(context);
  DrawValueLabel(context);
  ReleaseDrawContext(context);
}

void frColorSlider::Draw() { Redraw(TRUE, TRUE); }

INT32 frColorSlider::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frCLICK:
    case frUNCLICK:
    case frDRAG: {
      const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
      const INT32 v = ValueFromX(p.x, GetLocalRect());
      // Dragging within the same value neither repaints nor tells the owner. The ramp needs no
      // repaint on a change, because its colours don't depend on the current value.
      if (v != GetValue()) {
        SetValue(v);
        if (osDevice* context = GetDrawContext()) {
          DrawThumb(context);
          DrawValueLabel(context);
          ReleaseDrawContext(context);
        }
        // Told last, with the value stored and the drawing context released, and even when there
        // was no context to draw in.
        NotifyOwner();
      }
      return 1;
    }
    default:
      return frWidget::HandleEvent(event);
  }
}
