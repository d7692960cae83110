// The tab strip: its tab operations over TCM_* messages and the event rule
// that keeps the copy of the current tab.
#include "framework/frTabs.h"

#include "core/kernel/frEvent.h"
#include "framework/frCommonControlClass.h"

frTabs::frTabs(frLink* parent, const frRect& bounds)
    : frNativeControl(parent, bounds, bounds, frCommonControlClass(ICC_TAB_CLASSES, WC_TABCONTROLA), 0) {}

UINT32 frTabs::GetTag() { return kTagTabs; }

BOOL frTabs::IsKindOf(UINT32 t) { return t == kTagTabs || frWidget::IsKindOf(t); }

BOOL frTabs::CanFocus() { return TRUE; }

INT32 frTabs::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // The owner told of a new tab may end the strip (and its dialog): then
  // the event goes no further.
  frViewNotice notice(this);
  if (IsOwnMessage(event)) CallNativeProc(event);
  if (!notice.Gone() && NativeWindow()) {
    const INT32 now = static_cast<INT32>(SendNative(TCM_GETCURSEL, 0, 0));
    if (now != currentTab) {
      currentTab = now;
      NotifyOwner();
    }
  }
  if (notice.Gone() || event->type == frROLLOVER) return 1;
  return frWidget::HandleEvent(event);
}

void frTabs::TakeCurrentTab() {
  if (NativeWindow()) currentTab = static_cast<INT32>(SendNative(TCM_GETCURSEL, 0, 0));
}

INT32 frTabs::SetCurSel(INT32 index) {
  const INT32 previous = static_cast<INT32>(SendNative(TCM_SETCURSEL, static_cast<WPARAM>(index), 0));
  // The answer is the tab current before: the copy takes what the control
  // holds now, so the next event does not see a change that was not made.
  TakeCurrentTab();
  return previous;
}

INT32 frTabs::AddTab(const CHAR* text, UINT32 data) { return InsertTab(GetCount(), text, data); }

INT32 frTabs::InsertTab(INT32 index, const CHAR* text, UINT32 data) {
  if (!NativeWindow() || index < 0) return -1;
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<CHAR*>(text ? text : "");
  item.lParam = static_cast<LPARAM>(data);
  const INT32 at = static_cast<INT32>(
      SendNative(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  TakeCurrentTab();
  return at;
}

BOOL frTabs::SetTabData(INT32 index, UINT32 data) {
  if (index < 0) return FALSE;
  TCITEMA item{};
  item.mask = TCIF_PARAM;
  item.lParam = static_cast<LPARAM>(data);
  return SendNative(TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item), 0) ? TRUE
                                                                                                  : FALSE;
}

UINT32 frTabs::GetTabData(INT32 index) {
  if (index < 0) return 0;
  TCITEMA item{};
  item.mask = TCIF_PARAM;
  if (!SendNative(TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item), 0)) return 0;
  return static_cast<UINT32>(item.lParam);
}

void frTabs::GetTabText(INT32 index, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (index < 0) return;
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = size;
  if (!SendNative(TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item), 0))
    buffer[0] = 0;
}

INT32 frTabs::GetCount() { return static_cast<INT32>(SendNative(TCM_GETITEMCOUNT, 0, 0)); }

BOOL frTabs::DeleteTab(INT32 index) {
  if (index < 0) return FALSE;
  const BOOL done = SendNative(TCM_DELETEITEM, static_cast<WPARAM>(index), 0, 0) ? TRUE : FALSE;
  TakeCurrentTab();
  return done;
}

void frTabs::DeleteAll() {
  SendNative(TCM_DELETEALLITEMS, 0, 0);
  TakeCurrentTab();
}
