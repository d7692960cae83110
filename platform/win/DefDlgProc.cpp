// The default procedure of dialog-class windows (DefDlgProc.h).
#include "platform/win/DefDlgProc.h"

#include "platform/win/DialogKeys.h"

namespace {

// The child of the dialog with the item id, or 0.
HWND DefDlgItemOf(HWND dialog, int32_t id) {
  // Only direct children are walked, and the first with the id wins.
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(w) == id) return w;
  }
  return 0;
}

}  // namespace

LRESULT DefDlgProcA(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
  // The procedure's own return value only tells whether it took the message; the result word is
  // read after the call, so a value set during it counts.
  if (proc && proc(dialog, message, wParam, lParam)) return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
  if (message == WM_CLOSE) {
    const HWND cancel = DefDlgItemOf(dialog, IDCANCEL);
    // A dialog without the item still gets the command, with lParam 0.
    if (!cancel || IsWindowEnabled(cancel)) {
      PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL) | (WPARAM{BN_CLICKED} << 16),
                   static_cast<LPARAM>(cancel));
    }
    return 0;
  }
  if (message == WM_NEXTDLGCTL) {
    // Here wParam is a window handle; below it is only a direction flag.
    if (lParam & 0xFFFF) {
      SetFocus(static_cast<HWND>(wParam));
      return 0;
    }
    const HWND top = GetAncestor(dialog, GA_ROOT);
    platform::MoveDialogFocus(top ? top : dialog, GetFocus(), wParam != 0);
    return 0;
  }
  return DefWindowProcA(dialog, message, wParam, lParam);
}
