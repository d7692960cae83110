// frRealEdit ('fREL'): an edit field that holds a real number, shown with
// a fixed number of decimal places (its precision, 4 unless its owner
// writes the field). Like frIntEdit it rewrites the typed text in its own
// form when it loses the focus.
#pragma once

#include "framework/frEdit.h"

constexpr UINT32 kTagRealEdit = MakeTag("fREL");

// The shown text of a real value, at most this many bytes with the NUL.
constexpr INT32 kRealEditTextBytes = 64;

class frRealEdit : public frEdit {
 public:
  // An edit field without text (option bits as frEdit's), then SetValue.
  frRealEdit(frLink* parent, const frRect& bounds, INT32 options, float value);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Rewrites the text from its value, then the edit field's focus loss.
  void LoseFocus(frWindow* to) override;

  // Operation table after frWidget's, in order.
  // Shows the value with `precision` decimals ("%0.4f" by default) without
  // a change notification.
  virtual void SetValue(float value);
  // The text (at most 255 characters) read as a real number
  // (frParseRealText).
  virtual float GetValue();

  // Fields, in order.
  // Decimal places, written by owners; used as one digit, so a value
  // outside 0 to 9 is taken as the nearest of them.
  INT32 precision = 4;
};

// The text of a real value with the precision's decimals (clamped to 0 to
// 9), into buffer (size bytes, cut and terminated).
void frFormatRealText(float value, INT32 precision, CHAR* buffer, INT32 size);
