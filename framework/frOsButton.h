// The native buttons, each on a native "BUTTON" child window that the
// window-system service subclasses: frOsButton ('fOsB', a push button),
// frRadioButton ('Rado') and frCheckBox ('Chek'). The native control draws
// and tracks the mouse; the framework object keeps the value and tells the
// owner. frOsButton hears of clicks through the service's command notice.
#pragma once

#include "framework/frButton.h"
#include "platform/win/Buttons.h"

constexpr UINT32 kTagFosb = MakeTag("fOsB");

// What the native buttons share: creation of the native window, its
// destruction, the message hand-over and the check state.
class frNativeButton : public frButton {
 public:
  // Destroys the native window.
  ~frNativeButton() override;

  // The native window, 0 for none.
  HWND NativeWindow();
  // BM_GETCHECK and BM_SETCHECK on the native window (0 without one).
  INT32 GetNativeCheck();
  void SetNativeCheck(UINT32 state);

 protected:
  // The widget part under the parent, then the native "BUTTON" child of
  // the parent window with the text and the style, then the bounds.
  frNativeButton(frLink* parent, const frRect& bounds, const CHAR* text, UINT32 style);
  // Whether the event carries a message of this button's own native window.
  BOOL IsOwnMessage(const frEvent* event);
  // Passes the event's message to the native procedure the service replaced.
  void CallNativeProc(const frEvent* event);
  // The radio button's and check box's handling: idle and null consumed;
  // a message of the native window goes to the native procedure first, and
  // a check state that then differs from the value goes to TakeCheck; the
  // mouse events are consumed, the rest goes to frButton.
  INT32 HandleCheckEvent(frEvent* event);
  // A native check state that differs from the stored value.
  virtual void TakeCheck(INT32 state);
};

class frOsButton : public frNativeButton {
 public:
  // A push button; the default button (BS_DEFPUSHBUTTON) also carries the
  // OK flag.
  frOsButton(frLink* parent, const frRect& bounds, const CHAR* text, BOOL isDefault);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;
};
