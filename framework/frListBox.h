// frListBox ('flst'): a native "LISTBOX" (LBS_NOTIFY | LBS_USETABSTOPS,
// LBS_SORT when sorted, WS_VSCROLL | WS_BORDER). It keeps a copy of the
// selection; the owner hears of a change by the user only while the
// notify-on-selection flag is set, and of every double click.
#pragma once

#include "framework/frNativeControl.h"

constexpr UINT32 kTagFlst = MakeTag("flst");

// The native style of a list box, sorted or not.
constexpr UINT32 kListBoxStyle = 0xA00081;
constexpr UINT32 kListBoxSortedStyle = 0xA00083;
// Entry texts are compared as read into this many bytes.
constexpr INT32 kListTextBytes = 256;

class frListBox : public frNativeControl {
 public:
  frListBox(frLink* parent, const frRect& bounds, BOOL sorted);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Tab, Return and Escape go to the dialog first; a message of the native
  // window goes to the native procedure, after which a new selection is
  // stored (and the owner told with the notify flag); a double click always
  // tells the owner; keys and mouse events are consumed.
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;

  // Operation table after frWidget's, in order.
  // LB_ADDSTRING, then LB_SETITEMDATA at its index: the index or -1.
  virtual INT32 AddString(const CHAR* text, UINT32 data);

  // LB_SETCURSEL; the stored selection becomes what the list then reports.
  void SetCurSel(INT32 index);
  INT32 GetCurSel() const { return curSel; }
  INT32 GetCount();                                                // -1 on error
  INT32 InsertString(INT32 index, const CHAR* text, UINT32 data);  // the index or -1
  void DeleteString(INT32 index);
  // The entry's text cut to size - 1 characters and terminated; empty
  // when the entry has no text (or there is none).
  void GetString(INT32 index, CHAR* buffer, INT32 size);
  INT32 GetTextLength(INT32 index);  // -1 on error
  void Reset();
  UINT32 GetItemData(INT32 index);  // 0 on error
  // The first entry whose text equals the text byte for byte; -1.
  INT32 FindItemText(const CHAR* text);

  // Fields, in order.
  INT32 curSel = -1;
  BOOL notifyOnSelection = FALSE;
};
