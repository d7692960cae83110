// frComboBox: the native combo box with a stored copy of its selection,
// which counts once the drop-down list is closed.
#include "framework/frComboBox.h"

#include "core/kernel/frEvent.h"
#include "platform/win/ComboBox.h"
#include "platform/win/WindowTree.h"

namespace {

constexpr UINT32 kComboVScroll = 0x200000;  // WS_VSCROLL

frRect ComboNativeRect(const frRect& bounds, INT32 dropHeight) {
  return frRect{bounds.left, bounds.top, bounds.right, bounds.top + dropHeight};
}

}  // namespace

frComboBox::frComboBox(frLink* parent, const frRect& bounds, INT32 dropHeight, BOOL isEditable)
    : frNativeControl(parent, bounds, ComboNativeRect(bounds, dropHeight), "COMBOBOX",
                      (isEditable ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | kComboVScroll),
      editable(isEditable) {}

frComboBox::~frComboBox() {
  while (PointerNode* node = pointers) {
    pointers = node->next;
    delete node;
  }
}

UINT32 frComboBox::GetTag() { return kTagFpop; }

BOOL frComboBox::IsKindOf(UINT32 tag) { return tag == kTagFpop || frWidget::IsKindOf(tag); }

BOOL frComboBox::CanFocus() { return TRUE; }

INT32 frComboBox::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // While the list is open Return and Escape are its own: they choose or
  // close it rather than end the dialog.
  if (!SendNative(CB_GETDROPPEDSTATE, 0, 0, 0) && OfferDialogKey(event)) return 1;
  // The owner told of a change may end the box (and its dialog): then the
  // event goes no further.
  frViewNotice notice(this);
  if (IsOwnMessage(event)) {
    CallNativeProc(event);
    if (!notice.Gone() && !SendNative(CB_GETDROPPEDSTATE, 0, 0, 0)) {
      const INT32 now = static_cast<INT32>(SendNative(CB_GETCURSEL, 0, 0));
      if (now != curSel) {
        curSel = now;
        NotifyOwner();
      }
    }
  }
  if (notice.Gone()) return 1;
  return IsListInput(event->type) ? 1 : frWidget::HandleEvent(event);
}

// What the box reports afterwards, not the call's answer: clearing
// answers -1 by definition.
void frComboBox::SetCurSel(INT32 index) {
  SendNative(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  curSel = static_cast<INT32>(SendNative(CB_GETCURSEL, 0, 0));
}

INT32 frComboBox::AddString(const CHAR* text, UINT32 data) {
  return AddEntry(CB_ADDSTRING, 0, text, CB_SETITEMDATA, data);
}

INT32 frComboBox::InsertString(INT32 index, const CHAR* text, UINT32 data) {
  return AddEntry(CB_INSERTSTRING, index, text, CB_SETITEMDATA, data);
}

void frComboBox::SetItemData(INT32 index, UINT32 data) {
  SendNative(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

UINT32 frComboBox::GetItemData(INT32 index) { return EntryData(CB_GETITEMDATA, index); }

void frComboBox::GetString(INT32 index, CHAR* buffer, INT32 size) {
  ReadEntryText(CB_GETLBTEXTLEN, CB_GETLBTEXT, index, buffer, size);
}

INT32 frComboBox::GetCount() { return static_cast<INT32>(SendNative(CB_GETCOUNT, 0, 0)); }

void frComboBox::DeleteString(INT32 index) {
  SendNative(CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  curSel = static_cast<INT32>(SendNative(CB_GETCURSEL, 0, 0));
}

void frComboBox::Reset() {
  SendNative(CB_RESETCONTENT, 0, 0);
  curSel = static_cast<INT32>(SendNative(CB_GETCURSEL, 0, 0));
}

void frComboBox::SetEditText(const CHAR* text) {
  const INT32 saved = controlFlags;
  controlFlags |= kWidgetQuiet;
  if (const HWND window = NativeWindow()) SetWindowTextA(window, text ? text : "");
  controlFlags = saved;
  // A drop-down list selects the entry of that text: the copy follows.
  curSel = static_cast<INT32>(SendNative(CB_GETCURSEL, 0, 0));
}

void frComboBox::GetEditText(CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (const HWND window = NativeWindow()) GetWindowTextA(window, buffer, size);
}

INT32 frComboBox::GetEditTextLength() {
  const HWND window = NativeWindow();
  return window ? GetWindowTextLengthA(window) : 0;
}

INT32 frComboBox::FindString(const CHAR* text) {
  return FindEntryExact(CB_FINDSTRINGEXACT, CB_GETLBTEXTLEN, CB_GETLBTEXT, text);
}
