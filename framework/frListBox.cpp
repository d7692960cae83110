// frListBox: the native list box with a stored copy of its selection.
#include "framework/frListBox.h"

#include "core/kernel/frEvent.h"
#include "platform/win/ListBox.h"

frListBox::frListBox(frLink* parent, const frRect& bounds, BOOL sorted)
    : frNativeControl(parent, bounds, bounds, "LISTBOX", sorted ? kListBoxSortedStyle : kListBoxStyle) {}

UINT32 frListBox::GetTag() { return kTagFlst; }

BOOL frListBox::IsKindOf(UINT32 tag) { return tag == kTagFlst || frWidget::IsKindOf(tag); }

BOOL frListBox::CanFocus() { return TRUE; }

INT32 frListBox::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  if (OfferDialogKey(event)) return 1;
  // The owner may end the dialog and the list with it (a double click
  // choosing an entry): then the event goes no further.
  frViewNotice notice(this);
  if (IsOwnMessage(event)) {
    CallNativeProc(event);
    const INT32 now = static_cast<INT32>(SendNative(LB_GETCURSEL, 0, 0));
    if (now != curSel) {
      curSel = now;
      if (notifyOnSelection) NotifyOwner();
    }
  }
  if (event->type == frDOUBLE && !notice.Gone()) NotifyOwner();
  if (notice.Gone()) return 1;
  return IsListInput(event->type) ? 1 : frWidget::HandleEvent(event);
}

INT32 frListBox::AddString(const CHAR* text, UINT32 data) {
  return AddEntry(LB_ADDSTRING, 0, text, LB_SETITEMDATA, data);
}

// What the list reports afterwards, not the call's answer: clearing
// answers -1 by definition.
void frListBox::SetCurSel(INT32 index) {
  SendNative(LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  curSel = static_cast<INT32>(SendNative(LB_GETCURSEL, 0, 0));
}

INT32 frListBox::GetCount() { return static_cast<INT32>(SendNative(LB_GETCOUNT, 0, 0)); }

INT32 frListBox::InsertString(INT32 index, const CHAR* text, UINT32 data) {
  return AddEntry(LB_INSERTSTRING, index, text, LB_SETITEMDATA, data);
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

UINT32 frListBox::GetItemData(INT32 index) { return EntryData(LB_GETITEMDATA, index); }

INT32 frListBox::FindItemText(const CHAR* text) {
  return FindEntryExact(LB_FINDSTRINGEXACT, LB_GETTEXTLEN, LB_GETTEXT, text);
}
