// frTabs ('frtb'): a tab strip over the native "SysTabControl32" control.
// Each tab holds a text and a data word; the strip keeps a copy of the
// current tab and tells its owner (NotifyOwner) when the user chooses
// another one.
#pragma once

#include "framework/frNativeControl.h"
#include "platform/win/CommonControls.h"

constexpr UINT32 kTagTabs = MakeTag("frtb");

class frTabs : public frNativeControl {
 public:
  // The native strip (style 0) under the parent window, placed at the
  // bounds; the common-control classes are asked for first.
  frTabs(frLink* parent, const frRect& bounds);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Null and idle consumed; a native message goes to the native procedure
  // first; then a current tab that differs from the copy is stored and the
  // owner told. Every event but frROLLOVER goes on to the widget.
  INT32 HandleEvent(frEvent* event) override;
  BOOL CanFocus() override;

  // TCM_SETCURSEL: answers the tab current before (-1 for none or for an
  // index out of range). The copy becomes the tab the control reports
  // afterwards.
  INT32 SetCurSel(INT32 index);
  // Appends a tab with the text and data; its index, or -1.
  INT32 AddTab(const CHAR* text, UINT32 data);
  // Inserts a tab before index (past the end: appended); its index, or -1.
  INT32 InsertTab(INT32 index, const CHAR* text, UINT32 data);
  BOOL SetTabData(INT32 index, UINT32 data);
  // The tab's data, 0 for a bad index.
  UINT32 GetTabData(INT32 index);
  // The tab's text into buffer (size bytes), cut and terminated; empty for
  // a bad index.
  void GetTabText(INT32 index, CHAR* buffer, INT32 size);
  INT32 GetCount();
  BOOL DeleteTab(INT32 index);
  void DeleteAll();

  // Fields, in order.
  INT32 currentTab = -1;

 private:
  // The copy follows the control after a change made in code.
  void TakeCurrentTab();
};
