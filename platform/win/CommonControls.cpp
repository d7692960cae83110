// InitCommonControlsEx (CommonControls.h): each class asked for is
// registered once for the process; and the framed box the common controls
// draw.
#include "platform/win/CommonControls.h"

#include <mutex>

#include "platform/win/BarControls.h"
#include "platform/win/CommonControlsShared.h"
#include "platform/win/ListView.h"
#include "platform/win/TreeView.h"

// Tests each class bit on its own, so one call can register several classes: dwICC 0x28 (0x08 |
// 0x20) brings both the tab strip and the progress bar. The answer is 1 even when no known bit is
// set.
int32_t InitCommonControlsEx(const INITCOMMONCONTROLSEX* request) {
  if (!request || request->dwSize != sizeof(INITCOMMONCONTROLSEX)) return 0;
  // One flag per class, shared by all callers: a repeated request skips the registration, and a
  // concurrent one waits until it has finished.
  static std::once_flag tabs, progress, bars;
  if (request->dwICC & ICC_TAB_CLASSES) std::call_once(tabs, platform::RegisterTabControlClass);
  if (request->dwICC & ICC_PROGRESS_CLASS) std::call_once(progress, platform::RegisterProgressBarClass);
  if (request->dwICC & ICC_BAR_CLASSES) std::call_once(bars, platform::RegisterBarControlClasses);
  static std::once_flag trees;
  if (request->dwICC & ICC_TREEVIEW_CLASSES) std::call_once(trees, platform::RegisterTreeViewClass);
  static std::once_flag lists;
  if (request->dwICC & ICC_LISTVIEW_CLASSES) std::call_once(lists, platform::RegisterListViewClass);
  return 1;
}

namespace platform {

// The frame pen is made and deleted here; `fill` stays the caller's to delete.
void DrawFramedBox(HDC dc, const RECT& r, HBRUSH fill, COLORREF frame) {
  HPEN pen = CreatePen(PS_SOLID, 1, frame);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // Restoring both old objects leaves the caller's dc as it was and frees the pen from it before
  // the delete.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace platform
