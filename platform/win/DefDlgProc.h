// The default procedure of a window of a dialog class: a class whose
// windows hold DLGWINDOWEXTRA window extra bytes keeps a dialog procedure
// and its message result in them, and hands what its own procedure does not
// take to DefDlgProcA.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

// The window extra bytes a dialog class reserves, and the window words in
// them (GetWindowLongPtrA / SetWindowLongPtrA): the answer of the last
// message the dialog procedure handled, the dialog procedure (null: none),
// and a word of the program's.
constexpr int32_t DLGWINDOWEXTRA = 30;
constexpr int32_t DWLP_MSGRESULT = 0;
constexpr int32_t DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int32_t>(sizeof(LRESULT));
constexpr int32_t DWLP_USER = DWLP_DLGPROC + static_cast<int32_t>(sizeof(DLGPROC));

// Moves the focus among the dialog's controls: with lParam's low word 0, to
// the next tab stop (wParam 0) or the previous one (wParam nonzero), as Tab
// and Shift+Tab do; else to the control wParam names.
constexpr uint32_t WM_NEXTDLGCTL = 0x0028;

// Offers the message to the window's dialog procedure first: when that
// answers nonzero, the answer is the DWLP_MSGRESULT word. Otherwise
// WM_CLOSE posts WM_COMMAND with IDCANCEL (BN_CLICKED; lParam the item
// IDCANCEL, 0 when the dialog has none), unless that item is disabled;
// the window is not destroyed. WM_NEXTDLGCTL moves the focus within the
// top-level dialog the window belongs to (a dialog inside another takes part
// in its Tab order). Everything else goes to DefWindowProcA.
LRESULT DefDlgProcA(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

KEMRA_PLATFORM_API_END
