// The keys of a dialog a person drives: the modal windows the platform
// shows itself (the open and save dialogs, message boxes) take their
// messages through IsDialogMessageA, and wait for a person at the
// presenter's window with WaitForPersonAtDialog.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <functional>

#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"

// Takes the message when it is for the dialog or a window inside it: the
// dialog keys are handled, everything else is translated and dispatched.
// A key message goes to the control that has the focus as it is taken (keys
// queued before a Tab follow the focus). Each control is asked
// WM_GETDLGCODE first, and a control that wants all keys gets them. Tab and Shift+Tab move the focus to the
// next or previous visible, enabled WS_TABSTOP control (in the order the controls were made, into child
// dialogs too, round at the ends; an edit that selects its own text gets it all selected); Enter clicks the
// focused push button, else the dialog's default push button, else sends IDOK; Escape clicks the IDCANCEL
// button, else sends IDCANCEL (BN_CLICKED in WM_COMMAND's high word; a disabled button is not clicked). The
// characters of those keys (posted apart by the presenter) are dropped for a control that does not want them.
// False, untouched, for a message of another window.
int32_t IsDialogMessageA(HWND dialog, MSG* msg);

namespace platform {

// The modal wait of a dialog the platform shows, while a person answers at
// the presenter: the owner disabled, the dialog's messages taken through
// IsDialogMessageA and the presenter's turns run until `ended` answers true
// or the dialog is gone; the owner enabled again as it was. WM_QUIT is
// posted again for the caller's loop and ends the wait.
void WaitForPersonAtDialog(HWND dialog, HWND owner, const std::function<bool()>& ended);

// Moves the focus from `from` to the next (or, `back`, the previous) tab
// stop of the dialog's controls, as Tab and Shift+Tab do.
void MoveDialogFocus(HWND dialog, HWND from, bool back);

}  // namespace platform

KEMRA_PLATFORM_API_END
