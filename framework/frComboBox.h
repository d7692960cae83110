// frComboBox ('fpop'): a native "COMBOBOX", editable (CBS_DROPDOWN) or a
// drop-down list (CBS_DROPDOWNLIST), with WS_VSCROLL. It keeps a copy of
// the selection, which counts once the drop-down list is closed: then a
// change tells the owner.
#pragma once

#include "framework/frNativeControl.h"

constexpr UINT32 kTagFpop = MakeTag("fpop");

class frComboBox : public frNativeControl {
 public:
  // The native window at the bounds' left and top, as tall as the
  // drop-down height.
  frComboBox(frLink* parent, const frRect& bounds, INT32 dropHeight, BOOL editable);
  // Frees the nodes of the pointer list.
  ~frComboBox() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Tab, Return and Escape go to the dialog first; a message of the native
  // window goes to the native procedure, after which, with the list
  // closed, a new selection is stored and the owner told; keys and mouse
  // events are consumed.
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;

  // CB_SETCURSEL; the stored selection becomes what the box then reports.
  void SetCurSel(INT32 index);
  INT32 GetCurSel() const { return curSel; }
  INT32 AddString(const CHAR* text, UINT32 data);                  // the index or -1
  INT32 InsertString(INT32 index, const CHAR* text, UINT32 data);  // the index or -1
  void SetItemData(INT32 index, UINT32 data);
  UINT32 GetItemData(INT32 index);  // 0 on error
  // The entry's text cut to size - 1 characters and terminated; empty
  // when the entry has no text (or there is none).
  void GetString(INT32 index, CHAR* buffer, INT32 size);
  INT32 GetCount();  // -1 on error
  void DeleteString(INT32 index);
  void Reset();
  // The field's text, set with change notifications suppressed (a
  // drop-down list selects the entry of that text; the stored selection
  // follows).
  void SetEditText(const CHAR* text);
  void GetEditText(CHAR* buffer, INT32 size);
  INT32 GetEditTextLength();
  // The first entry whose text equals the text byte for byte; -1.
  INT32 FindString(const CHAR* text);

  // A node of the pointer list: nothing fills it; only the nodes are freed.
  struct PointerNode {
    PointerNode* next;
    void* pointer;
  };

  // Fields, in order.
  INT32 curSel = -1;
  PointerNode* pointers = nullptr;
  BOOL editable = FALSE;
};
