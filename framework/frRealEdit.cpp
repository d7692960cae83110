// The real-number field: its bounded formatting with the precision and the
// rewrite on focus loss.
#include "framework/frRealEdit.h"

#include <cstdio>

#include "framework/frIntEdit.h"

void frFormatRealText(float value, INT32 precision, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  // The precision is one digit of the format: outside 0 to 9 it would put
  // another character there, so it is clamped.
  if (precision < 0) precision = 0;
  if (precision > 9) precision = 9;
  CHAR format[] = "%0.0f";
  format[3] = static_cast<CHAR>('0' + precision);
  std::snprintf(buffer, static_cast<size_t>(size), format, static_cast<double>(value));
}

frRealEdit::frRealEdit(frLink* parent, const frRect& bounds, INT32 options, float value)
    : frEdit(parent, bounds, options, "") {
  SetValue(value);
}

UINT32 frRealEdit::GetTag() { return kTagRealEdit; }

BOOL frRealEdit::IsKindOf(UINT32 t) { return t == kTagRealEdit || frEdit::IsKindOf(t); }

void frRealEdit::SetValue(float value) {
  CHAR text[kRealEditTextBytes];
  frFormatRealText(value, precision, text, sizeof text);
  frWidget::SetText(text);
}

float frRealEdit::GetValue() {
  CHAR text[kNumberTextBytes] = {};
  GetText(text, sizeof text);
  return frParseRealText(text);
}

void frRealEdit::LoseFocus(frWindow* to) {
  if (!IsDying()) SetValue(GetValue());
  frEdit::LoseFocus(to);
}
