// frDialog ('fDlg'): a window whose platform window is a dialog window of
// the window-system service and whose controls come from a DIALOG resource.
// A modal dialog runs in the application's own loop (PumpOnce) until it
// ends, with the frame and its other windows (or the dialog it was started
// from) disabled meanwhile; a modeless one stays open. Dialog classes react
// to their controls by overriding OnItem, which gets every control
// notification; controls are found by their item number.
#pragma once

#include "framework/frWindow.h"

constexpr UINT32 kTagDialog = MakeTag("fDlg");

// The dialog whose resource gets the fixed caption "About".
constexpr UINT32 kAboutDialogId = 107;

class frDialog : public frWindow {
 public:
  // A dialog under the main frame window: a kind-4 (modal) or kind-5
  // (modeless) platform window with the creation flags, its controls,
  // caption, font and size from DIALOG resource `dialogId`. A failure while
  // building the controls unwinds through here; the partly built window is
  // destroyed on the way.
  frDialog(UINT32 dialogId, BOOL modal, UINT32 flags);
  // The same without a resource: an empty dialog window of the rectangle.
  frDialog(const frRect& bounds, BOOL modal, UINT32 flags);
  // The window part only, under the parent, without a platform window: for
  // dialog classes that make their own.
  explicit frDialog(frLink* parent);
  ~frDialog() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Tab and Shift+Tab move the focus; Return and Escape press the first
  // OK or Cancel control by item number; frNOTIFY goes to OnItem.
  INT32 HandleEvent(frEvent* event) override;
  // The view bounds become {0, 0, width, height}; the platform window
  // moves to the rectangle.
  void SetBounds(const frRect& r) override;
  // A dialog draws nothing of its own; its controls are native.
  void Draw() override;
  // Modeless: closes as a window. Modal: ends the loop, re-enables and
  // reactivates what RunModal disabled and releases the window.
  void Close() override;
  // Activates the window, then focuses the first enabled edit control by
  // item number, else the first enabled control that takes the focus.
  void Activate() override;

  // The dialog's own operations, in this order.
  // A control notification; the default ends the dialog with 1 for an OK
  // control and 0 for a Cancel control.
  virtual void OnItem(frEvent* event);
  // Ends the dialog with the result.
  virtual void EndModal(INT32 result);
  // Runs the dialog modally in the application's loop; answers the result.
  virtual INT32 RunModal(void* data);

  // The modal dialog that runs now, or none.
  static frDialog* CurrentModal();

  // Fields, in order.
  INT32 modal = 0;
  INT32 ended = 0;
  frWindow* windowToReactivate = nullptr;
  INT32 result = 0;
  void* callerData = nullptr;
  frDialog* previousModal = nullptr;
  // The DIALOG resource the dialog was built from (0 for none): the key
  // under which a test's dialog script answers it.
  UINT32 dialogId = 0;

 protected:
  // The kind-4 or kind-5 platform window under the frame's.
  void CreateDialogWindow(const frRect& bounds, BOOL modal, UINT32 flags, const CHAR* title);
};
