// frListBox: the native list box with a stored copy of its selection.
#include "revuriz/frListBox.h"

#include "core/kernel/frEvent.h"
#include "platform/win/ListBox.h"

// Wraps the native list control and keeps the last known selection in curSel, so that a change can
// be told from a repeat. Events reach the control through CallNativeProc; HandleEvent then asks
// the control for its selection and compares it with curSel. SetCurSel, DeleteString and Reset
// read the selection back into curSel without notifying the owner.
frListBox::frListBox(frLink* parent, const frRect& bounds, BOOL sorted)
    : frNativeControl(parent, bounds, bounds, "LISTBOX", sorted ? kListBoxSortedStyle : kListBoxStyle) {}

UINT32 frListBox::GetTag() { return kTagFlst; }

BOOL frListBox::IsKindOf(UINT32 tag) { return tag == kTagFlst || frWidget::IsKindOf(tag); }

BOOL frListBox::CanFocus() { return TRUE; }

INT32 frListBox::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // A key the dialog takes ends here, before the list's own procedure can act on it.
  if (OfferDialogKey(event)) return 1;
  if (IsOwnMessage(event)) {
    CallNativeProc(event);
    // The native procedure has already run, so this is the selection after the event. With curSel
    // 2 and a click on entry 4, now is 4 and curSel follows; another click on 4 finds no
    // difference.
    const INT32 now = static_cast<INT32>(SendNative(LB_GETCURSEL, 0, 0));
    if (now != curSel) {
      // Stored before the owner is told, so a handler that reads curSel sees the new entry. It is
      // stored even when notifyOnSelection is off.
      curSel = now;
      if (notifyOnSelection) NotifyOwner();
    }
  }
  // A double click notifies whether or not the selection moved, and regardless of
  // notifyOnSelection.
  if (event->type == frDOUBLE) NotifyOwner();
  switch (event->type) {
    case frKEY:
    case frCLICK:
    case frUNCLICK:
    case frDRAG:
    case frROLLOVER:
      return 1;
    default:
      return frWidget::HandleEvent(event);
  }
}

INT32 frListBox::AddString(const CHAR* text, UINT32 data) {
  const INT32 at = static_cast<INT32>(SendNative(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : "")));
  // LB_ERR (-1) and LB_ERRSPACE (-2) both become -1. Otherwise the index is where the list put the
  // entry, which in a sorted list need not be the end, so the data must go to that index.
  if (at < 0) return -1;
  SendNative(LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
  return at;
}

// What the list reports afterwards, not the call's answer: clearing
// answers -1 by definition.
void frListBox::SetCurSel(INT32 index) {
  SendNative(LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  curSel = static_cast<INT32>(SendNative(LB_GETCURSEL, 0, 0));
}

INT32 frListBox::GetCount() { return static_cast<INT32>(SendNative(LB_GETCOUNT, 0, 0)); }

// An index of -1 appends. LB_INSERTSTRING does not sort, so the entry stays where it is put even
// in a sorted list.
INT32 frListBox::InsertString(INT32 index, const CHAR* text, UINT32 data) {
  const INT32 at = static_cast<INT32>(
      SendNative(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text ? text : "")));
  if (at < 0) return -1;
  SendNative(LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
  return at;
}

void frListBox::DeleteString(INT32 index) {
  SendNative(LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  curSel = static_cast<INT32>(SendNative(LB_GETCURSEL, 0, 0));
}

void frListBox::GetString(INT32 index, CHAR* buffer, INT32 size) {
  ReadEntryText(LB_GETTEXTLEN, LB_GETTEXT, index, buffer, size);
}

INT32 frListBox::GetTextLength(INT32 index) {
  return static_cast<INT32>(SendNative(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
}

void frListBox::Reset() {
  SendNative(LB_RESETCONTENT, 0, 0);
  curSel = static_cast<INT32>(SendNative(LB_GETCURSEL, 0, 0));
}

UINT32 frListBox::GetItemData(INT32 index) {
  const LRESULT data = SendNative(LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // A failed query and a stored 0 give the same answer.
  return data == LB_ERR ? 0 : static_cast<UINT32>(data);
}

INT32 frListBox::FindItemText(const CHAR* text) {
  return FindEntryExact(LB_FINDSTRINGEXACT, LB_GETTEXTLEN, LB_GETTEXT, text);
}
