// The whole-number field, and the reading of typed text as a number that
// both number fields share.
#include "framework/frIntEdit.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <string>

namespace {

bool IsNumberSpace(CHAR c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsNumberDigit(CHAR c) { return c >= '0' && c <= '9'; }

}  // namespace

INT32 frParseIntText(const CHAR* text) {
  if (!text) return 0;
  const CHAR* p = text;
  while (IsNumberSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Gathered as a magnitude that stops growing past the range, so a long
  // run of digits saturates instead of overflowing.
  constexpr int64_t kCap = static_cast<int64_t>(INT32_MAX) + 1;
  int64_t magnitude = 0;
  for (; IsNumberDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  if (negative) return static_cast<INT32>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<INT32>(magnitude);
}

float frParseRealText(const CHAR* text) {
  if (!text) return 0.0f;
  const CHAR* p = text;
  while (IsNumberSpace(*p)) ++p;
  // The longest prefix of the decimal form: sign, digits, point, digits,
  // and an exponent only when digits follow its letter and sign.
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::string whole, fraction;
  for (; IsNumberDigit(*p); ++p) whole += *p;
  if (*p == '.')
    for (++p; IsNumberDigit(*p); ++p) fraction += *p;
  if (whole.empty() && fraction.empty()) return 0.0f;
  constexpr int64_t kExponentCap = 100000;  // far past any double
  int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const CHAR* e = p + 1;
    bool negativeExponent = false;
    if (*e == '+' || *e == '-') negativeExponent = *e++ == '-';
    for (; IsNumberDigit(*e); ++e) exponent = std::min(kExponentCap, exponent * 10 + (*e - '0'));
    if (negativeExponent) exponent = -exponent;
  }
  const std::string number = (whole.empty() ? "0" : whole) + "." + fraction + "e" + std::to_string(exponent);
  double value = 0.0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec ==
      std::errc::result_out_of_range) {
    // Past the double range: the place of the first non-zero digit tells
    // too large (saturates) from too small (0).
    const std::string digits = whole + fraction;
    const size_t lead = digits.find_first_not_of('0');
    const int64_t place = static_cast<int64_t>(whole.size()) - static_cast<int64_t>(lead) - 1 + exponent;
    value = lead != std::string::npos && place >= 0 ? DBL_MAX : 0.0;
  }
  if (value > FLT_MAX) value = FLT_MAX;
  return static_cast<float>(negative ? -value : value);
}

frIntEdit::frIntEdit(frLink* parent, const frRect& bounds, INT32 options, INT32 value)
    : frEdit(parent, bounds, options, "") {
  SetValue(value);
}

UINT32 frIntEdit::GetTag() { return kTagIntEdit; }

BOOL frIntEdit::IsKindOf(UINT32 t) { return t == kTagIntEdit || frEdit::IsKindOf(t); }

void frIntEdit::SetValue(INT32 value) {
  CHAR text[16];
  std::snprintf(text, sizeof text, "%d", value);
  frWidget::SetText(text);
}

INT32 frIntEdit::GetValue() {
  CHAR text[kNumberTextBytes] = {};
  GetText(text, sizeof text);
  return frParseIntText(text);
}

void frIntEdit::LoseFocus(frWindow* to) {
  if (!IsDying()) SetValue(GetValue());
  frEdit::LoseFocus(to);
}
