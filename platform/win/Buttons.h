// The "BUTTON" control, a class of the system there from the start for
// every module: push buttons (the default one drawn with a heavier frame),
// check boxes (two-state or three-state), radio buttons and group boxes,
// each kind automatic or not (BS_* in the low four bits of the style).
//
// A button keeps its check state (BST_UNCHECKED, BST_CHECKED, and for a
// three-state box BST_INDETERMINATE), whether it is pushed (BST_PUSHED) and
// whether it has the focus (BST_FOCUS). A left press on an enabled button
// takes the focus and the mouse capture and pushes it; moves keep it pushed
// while the point lies inside the client area; the release inside it
// clicks, outside it does nothing. Space pushes it and its release clicks;
// BM_CLICK clicks at once. A click on an automatic kind first changes its
// state: an automatic check box toggles, an automatic three-state box goes
// unchecked -> checked -> indeterminate -> unchecked, an automatic radio
// button checks itself and unchecks the automatic radio buttons of its
// group (its siblings in the order they were made, from the bottom of the
// z-order up: from the nearest one at or before it with WS_GROUP up to the
// next one with WS_GROUP); then the parent hears WM_COMMAND (wParam
// the control id | BN_CLICKED << 16, lParam the control). A group box takes
// no input and sends nothing. A disabled button ignores the mouse and keys.
//
// Drawing goes through the GDI into the control's pixels in the font of
// WM_SETFONT (the default font when none): a push button a raised (or, when
// pushed, sunken) face of COLOR_BTNFACE with its text centred; a check box a
// 13 x 13 box (a tick when checked, a grey fill when indeterminate) and a
// radio button a 12 x 12 circle (a dot when checked), each followed by the
// text; a group box a frame under a caption at its top left. Check boxes,
// radio buttons and group boxes ask their parent WM_CTLCOLORSTATIC for the
// background brush and text colours, push buttons WM_CTLCOLORBTN (Statics.h);
// a parent answering 0 leaves the system colours (COLOR_BTNFACE, and
// COLOR_BTNTEXT, or COLOR_GRAYTEXT for a disabled button).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/ControlMessages.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"

// Button styles: the kind (the low four bits) and the text on the left.
constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_RADIOBUTTON = 0x4;
constexpr uint32_t BS_3STATE = 0x5;
constexpr uint32_t BS_AUTO3STATE = 0x6;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_USERBUTTON = 0x8;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t BS_OWNERDRAW = 0xB;
constexpr uint32_t BS_TYPEMASK = 0xF;
constexpr uint32_t BS_LEFTTEXT = 0x20;

// Button messages. BM_GETCHECK answers the check state; BM_SETCHECK sets it
// (wParam; BST_INDETERMINATE only for a three-state box, else checked) on a
// check box or radio button and repaints; BM_GETSTATE answers the check
// state with BST_PUSHED and BST_FOCUS; BM_SETSTATE pushes (wParam nonzero)
// or releases the button without a click; BM_SETSTYLE changes the style's
// kind (wParam; lParam nonzero repaints); BM_CLICK clicks an enabled button
// as a press and release would.
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BM_GETSTATE = 0x00F2;
constexpr uint32_t BM_SETSTATE = 0x00F3;
constexpr uint32_t BM_SETSTYLE = 0x00F4;
constexpr uint32_t BM_CLICK = 0x00F5;

// Check states (BST_UNCHECKED and BST_CHECKED: Dialogs.h) and state bits.
constexpr uint32_t BST_INDETERMINATE = 2;
constexpr uint32_t BST_PUSHED = 4;
constexpr uint32_t BST_FOCUS = 8;

// Notifications in WM_COMMAND's high word (BN_CLICKED: Dialogs.h).
constexpr uint32_t BN_DOUBLECLICKED = 5;

// WM_GETDLGCODE answers of buttons and statics (beside ControlMessages.h's).
constexpr uint32_t DLGC_DEFPUSHBUTTON = 0x0010;
constexpr uint32_t DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr uint32_t DLGC_RADIOBUTTON = 0x0040;
constexpr uint32_t DLGC_STATIC = 0x0100;
constexpr uint32_t DLGC_BUTTON = 0x2000;

// Sets the check state of the button item `check` of the dialog (a parent
// window) and clears those from `first` to `last` but it. Nonzero when
// `check`'s item is there.
int32_t CheckRadioButton(HWND dialog, int32_t first, int32_t last, int32_t check);

KEMRA_PLATFORM_API_END
