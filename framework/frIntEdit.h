// frIntEdit ('fINT'): an edit field that holds a whole number. It shows
// the value as "%d"; whatever text the user typed is read as a number and
// shown again in that form when the field loses the focus.
#pragma once

#include "framework/frEdit.h"

constexpr UINT32 kTagIntEdit = MakeTag("fINT");

// The text a number field reads: at most 255 characters and the NUL.
constexpr INT32 kNumberTextBytes = 256;

class frIntEdit : public frEdit {
 public:
  // An edit field without text (option bits as frEdit's), then SetValue.
  frIntEdit(frLink* parent, const frRect& bounds, INT32 options, INT32 value);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Rewrites the text from its value, then the edit field's focus loss.
  void LoseFocus(frWindow* to) override;

  // Operation table after frWidget's, in order.
  // Shows the value ("%d") without a change notification.
  virtual void SetValue(INT32 value);
  // The text (at most 255 characters) read as a signed decimal number
  // (frParseIntText).
  virtual INT32 GetValue();
};

// Text as a number field reads it: leading white space, an optional sign,
// then decimal digits up to the first other character; 0 without digits.
// A number past the type's range gives the nearest limit (INT32_MIN or
// INT32_MAX).
INT32 frParseIntText(const CHAR* text);
// The same for a real number: digits with an optional decimal point and
// optional exponent (e or E, optional sign, digits); 0 without digits. A
// magnitude past the float range gives +-FLT_MAX, one below it 0.
float frParseRealText(const CHAR* text);
