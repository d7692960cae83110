// frEdit ('Edit'): an edit field over the native "EDIT" control. It tells
// its owner when the user types (when asked to, change kind 2) and when
// editing finishes as it loses the focus (change kind 1); it performs the
// clipboard commands and its own one-step undo, and passes the commands it
// does not take on to its owner and the application (pass-on), so Undo in
// a field that cannot undo reaches the document's history.
#pragma once

#include "framework/frWidget.h"
#include "platform/win/User.h"

// The option bits of the constructor (the dialog parser makes them from
// the item's ES_ and WS_ styles).
constexpr INT32 kEditVScroll = 0x008;    // with kEditMultiLine: a vertical scroll bar
constexpr INT32 kEditReadOnly = 0x100;   // ES_READONLY
constexpr INT32 kEditMultiLine = 0x200;  // ES_MULTILINE

// Change kinds: why the edit told its owner last.
constexpr INT32 kEditChangeFinished = 1;  // the edit lost the focus
constexpr INT32 kEditChangeTyped = 2;     // a key changed the text

// The text string of Paste with its key ("&Paste\tCtrl+V").
constexpr UINT32 kPasteMenuTextString = 3;

class frEdit : public frWidget {
 public:
  // The native edit control under the parent with the text, its style
  // from the option bits, placed at the rectangle.
  frEdit(frLink* parent, const frRect& bounds, INT32 options, const CHAR* text);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  // Takes the keyboard focus and selects the whole text (nothing in a
  // read-only field) when the native control does not have it yet.
  void SetFocus() override;
  // Remembers the window taking the focus and, unless the edit is being
  // deleted, tells the owner that editing finished (change kind 1).
  void LoseFocus(frWindow* to) override;

  using frWidget::SetFont;
  // The field's font: face index of the drawing device's face table (0 the
  // system's face, 1 Arial, 2 MS Serif, 3 Courier), style bits (bit 0
  // bold, bit 1 italic) and size in points.
  void SetFont(INT32 face, INT32 style, INT32 points);
  // At most count bytes may be typed or pasted in.
  void LimitText(INT32 count);

  BOOL IsMultiLine();
  BOOL IsReadOnly();

  // Fields, in order.
  INT32 notifyOnChange = 0;
  INT32 changeKind = 0;
  INT32 passOn = 1;
  frWindow* nextFocus = nullptr;

 private:
  INT32 HandleCommand(frEvent* event);
  INT32 HandleCommandQuery(frEvent* event);
  LRESULT SendNative(UINT32 message, WPARAM wParam, LPARAM lParam);
};

// The native style of an edit field with the option bits.
UINT32 frEditNativeStyle(INT32 options);
