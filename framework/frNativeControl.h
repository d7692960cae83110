// What the native list, combo, tab and progress controls share: a widget
// without a pane of its own that creates its native child window through
// the window-system service (which subclasses it), passes the messages of
// that window to the native procedure, and destroys the window with
// itself. Also the program-wide flags of the common-control classes.
#pragma once

#include "framework/frWidget.h"
#include "platform/win/User.h"

struct frEvent;

class frNativeControl : public frWidget {
 public:
  // Destroys the native window; the widget frees the tip text.
  ~frNativeControl() override;

  // The native window, 0 for none.
  HWND NativeWindow();
  // Sends a message to the native window; `none` without one.
  LRESULT SendNative(UINT32 message, WPARAM wParam, LPARAM lParam, LRESULT none = -1);

 protected:
  // The widget part under the parent, then the native child of the class
  // and style at `nativeRect` (the parent's coordinates), then the bounds.
  frNativeControl(frLink* parent, const frRect& bounds, const frRect& nativeRect, const CHAR* className,
                  UINT32 style);
  // Whether the event carries a message of this control's own native window.
  BOOL IsOwnMessage(const frEvent* event);
  // Passes the event's message to the native procedure the service replaced.
  void CallNativeProc(const frEvent* event);
  // The lists' key rule: an frKEY for Tab, Return or Escape is offered to
  // frWidget first (so that the dialog sees it). True when that took it.
  BOOL OfferDialogKey(frEvent* event);
  // An entry's text (the list messages of the length and the text) into
  // the buffer, cut to size - 1 characters and terminated, however long the
  // entry is; empty when there is no such entry or it has no text.
  void ReadEntryText(UINT32 lengthMessage, UINT32 textMessage, INT32 index, CHAR* buffer, INT32 size);
  // The first entry whose text equals `text` byte for byte, -1 for none:
  // the native exact search (letters compared without case) finds the
  // candidates, each compared byte for byte.
  INT32 FindEntryExact(UINT32 findMessage, UINT32 lengthMessage, UINT32 textMessage, const CHAR* text);
  // Adds or inserts an entry (the add or insert message at `index`), then
  // sets its data (the data message at the index answered): the index, or
  // -1 when it was not added.
  INT32 AddEntry(UINT32 message, INT32 index, const CHAR* text, UINT32 dataMessage, UINT32 data);
  // An entry's data, 0 on error.
  UINT32 EntryData(UINT32 dataMessage, INT32 index);
  // The events the list controls consume once their native procedure had
  // them: keys and the mouse.
  static BOOL IsListInput(INT32 type);
};

// The common-control classes (InitCommonControlsEx's ICC_ bits) are asked
// for once per program run: true the first time `classes` holds a bit not
// asked for before (the caller then asks the system for them), false after.
// Plain program-wide flags: the UI thread alone calls it.
BOOL frCommonControlsFirstUse(UINT32 classes);
