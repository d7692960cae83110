// frSlider: the layout in the small font, the track and thumb, the value
// at a point, the drag and the field's notices, and the replacement of a
// dialog control by a slider.
#include "framework/frSlider.h"

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frRealEdit.h"

namespace {

INT32 g_sliderLastDragX = -1;

// The small font: the drawing device's face 1 (Arial), plain, 8 points.
constexpr UINT32 kSliderFontFace = 1;
constexpr UINT32 kSliderFontStyle = 0;
constexpr INT32 kSliderFontPoints = 8;

constexpr ctColor kSliderGrey192{192, 192, 192, 192};

}  // namespace

INT32& frSliderLastDragX() { return g_sliderLastDragX; }

frSlider::frSlider(frLink* parent, const frRect& bounds, float value, float low, float high)
    : frWidget(parent, bounds, kSliderWindowFlags) {
  const frRect local = GetLocalRect();
  const INT32 w = local.right - local.left;
  const INT32 h = local.bottom - local.top;
  INT32 th = 0, tw = 0;
  if (osDevice* context = GetDrawContext()) {
    context->vtbl->TextFont(context, kSliderFontFace, kSliderFontStyle, kSliderFontPoints);
    INT32 ascent = 0, descent = 0, leading = 0;
    context->vtbl->TextMetrics(context, &ascent, &descent, &leading);
    th = ascent + descent + leading;
    tw = context->vtbl->TextWidth(context, "XXXX", 4);
    ReleaseDrawContext(context);
  }
  const INT32 m = (h - th) / 2;
  const frRect field{w - (tw + 6) - 8, m - 3, w + 2, m + th + 3};
  fieldWidth = tw + 12;
  lastThumb = -1;
  minimum = low;
  range = high - low;
  valueField = new frRealEdit(this, field, 0, 0.0f);
  if (valueField) {
    valueField->frWindow::SetFont(nullptr, kSliderFontFace, kSliderFontStyle, kSliderFontPoints);
    // The native field shows the same font.
    valueField->SetFont(static_cast<INT32>(kSliderFontFace), static_cast<INT32>(kSliderFontStyle),
                        kSliderFontPoints);
  }
  SetValue(value);
}

UINT32 frSlider::GetTag() { return kTagSlider; }

BOOL frSlider::IsKindOf(UINT32 tag) { return tag == kTagSlider || frWidget::IsKindOf(tag); }

void frSlider::SetValue(float v) {
  if (!valueField || valueField->GetValue() == v) return;
  valueField->SetValue(v);
  Refresh();
}

float frSlider::GetValue() { return valueField ? valueField->GetValue() : 0.0f; }

void frSlider::SetFocus() {
  if (IsDying() || !valueField) return;
  valueField->SetFocus();
}

BOOL frSlider::HasFocus() { return valueField ? valueField->HasFocus() : FALSE; }

float frSlider::ValueFromX(INT32 x) {
  const frRect r = GetLocalRect();
  // Tracks narrower than the field's reserve plus the thumb's margins
  // (width 6 or less) would divide by zero or a negative width.
  const INT32 width = r.right - fieldWidth - r.left - 6;
  if (r.right - fieldWidth <= r.left || width <= 0) return minimum;
  float f = static_cast<float>(x - r.left - 3) / static_cast<float>(width);
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  return minimum + range * f;
}

void frSlider::DrawThumb(osDevice* context) {
  if (!context) return;
  const frRect r = GetLocalRect();
  if (r.right - fieldWidth - 5 <= r.left) return;
  // A zero range would divide by zero: the thumb sits at the minimum.
  float f = range != 0.0f ? (GetValue() - minimum) / range : 0.0f;
  if (!(f >= 0.0f)) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  const INT32 x = r.left + 3 + static_cast<INT32>(f * static_cast<float>(r.right - fieldWidth - r.left - 11));
  const INT32 y = r.top + (r.bottom - r.top) / 3 + 1;
  if (lastThumb != -1) {
    const INT32 erase[4] = {lastThumb - 3, y, lastThumb + 5, y + 5};
    context->vtbl->PaintRect(context, erase, &kSliderGrey192);
  }
  const POINT triangle[3] = {{x - 3, y + 3}, {x + 3, y + 3}, {x, y}};
  context->vtbl->FramePoly(context, 3, triangle);
  lastThumb = x;
}

void frSlider::Draw() {
  osDevice* context = GetDrawContext();
  if (!context) return;
  const frRect r = GetLocalRect();
  const INT32 e = r.right - fieldWidth - 5;
  if (e > r.left) {
    const INT32 y = r.top + (r.bottom - r.top) / 3;
    context->vtbl->MoveTo(context, r.left, y);
    context->vtbl->LineTo(context, e, y);
  }
  DrawThumb(context);
  ReleaseDrawContext(context);
}

INT32 frSlider::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frKEY:
      if (valueField && ((event->value & K_RETURN) == K_RETURN || (event->value & K_TAB) == K_TAB))
        valueField->NotifyOwner();
      return frWidget::HandleEvent(event);
    case frCLICK:
    case frDRAG: {
      const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
      if (event->type == frCLICK || p.x != g_sliderLastDragX) {
        const float v = ValueFromX(p.x);
        if (valueField) {
          valueField->SetValue(v);
          valueField->UpdateNow();
        }
        if (osDevice* context = GetDrawContext()) {
          DrawThumb(context);
          ReleaseDrawContext(context);
        }
        g_sliderLastDragX = p.x;
      }
      return 1;
    }
    case frUNCLICK:
      NotifyOwner();
      return frWidget::HandleEvent(event);
    case frNOTIFY:
      if (valueField && FromLowWord<frRealEdit>(event->value) == valueField) {
        Refresh();
        NotifyOwner();
      }
      return 1;
    default:
      return frWidget::HandleEvent(event);
  }
}

frSlider* ReplaceWithSlider(frWidget* control, float value, float minimum, float maximum) {
  if (!control) return nullptr;
  frLink* parent = control->Parent();
  const INT32 id = control->GetId();
  const frRect bounds = control->GetBounds();
  control->Destroy(1);
  auto* slider = new frSlider(parent, bounds, value, minimum, maximum);
  if (slider) slider->SetId(id);
  return slider;
}
