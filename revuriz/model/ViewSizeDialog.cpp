// ViewSizeDialog: the view size dialog (see the header).
#include "revuriz/model/ViewSizeDialog.h"

#include <cmath>

#include "core/kernel/frEvent.h"
#include "framework/frRealEdit.h"
#include "framework/frTag.h"

namespace {

// Item numbers in the template.
constexpr INT32 kItemWidth = 3;
constexpr INT32 kItemHeight = 4;

frRealEdit* SizeField(frDialog* dialog, INT32 item) {
  frWindow* w = dialog->FindChild(item);
  return w && w->IsKindOf(kTagRealEdit) ? static_cast<frRealEdit*>(w) : nullptr;
}

// A typed real as whole pixels: truncated toward zero, and kept inside
// the 32-bit range so that no value typed makes the conversion undefined.
INT32 WholePixels(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483520.0f) return 2147483520;
  if (v <= -2147483520.0f) return -2147483520;
  return static_cast<INT32>(v);
}

}  // namespace

ViewSizeDialog::ViewSizeDialog(UINT32 id) : frDialog(id, TRUE, 0) {
  for (INT32 item : {kItemWidth, kItemHeight})
    if (frRealEdit* field = SizeField(this, item)) field->precision = 0;
}

UINT32 ViewSizeDialog::GetTag() { return kTagViewSizeDialog; }

BOOL ViewSizeDialog::IsKindOf(UINT32 t) { return t == kTagViewSizeDialog || frDialog::IsKindOf(t); }

void ViewSizeDialog::SetSize(INT32 w, INT32 h) {
  width = w;
  height = h;
  if (frRealEdit* field = SizeField(this, kItemWidth)) field->SetValue(static_cast<float>(w));
  if (frRealEdit* field = SizeField(this, kItemHeight)) field->SetValue(static_cast<float>(h));
}

void ViewSizeDialog::OnItem(frEvent* event) {
  frTag* sender = event ? FromLowWord<frTag>(event->value) : nullptr;
  frRealEdit* widthField = SizeField(this, kItemWidth);
  frRealEdit* heightField = SizeField(this, kItemHeight);
  if (sender && sender == widthField) {
    width = WholePixels(widthField->GetValue());
    return;
  }
  if (sender && sender == heightField) {
    height = WholePixels(heightField->GetValue());
    return;
  }
  // OK reads both fields: the one being typed in has not told its change
  // yet when the button is pressed with Return.
  if (sender && sender->IsKindOf(kTagWidg) && (static_cast<frWidget*>(sender)->controlFlags & kWidgetOk)) {
    if (widthField) width = WholePixels(widthField->GetValue());
    if (heightField) height = WholePixels(heightField->GetValue());
  }
  frDialog::OnItem(event);
}
