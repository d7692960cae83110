// The "COMBOBOX" control: a list of entries (as the list box's, ListBox.h)
// shown one at a time, whose list drops open below the control.
//
// Kinds (the low two bits of the style): CBS_DROPDOWN shows the entries in
// an edit field of its own (a child "EDIT", id 1001, where the user may type
// anything) beside a drop button; CBS_DROPDOWNLIST shows the selected
// entry's text in a field that takes no typing. CBS_SIMPLE is drawn as a
// drop-down. CBS_SORT sorts the entries as LBS_SORT does.
//
// The drop-down list is a popup window (class "ComboLBox", top-level,
// never activated) below the control, as wide as it and as tall as the
// height the control was created with less the field's height, at most the
// rows it needs; with WS_VSCROLL and more entries than rows it shows a
// vertical scroll bar, whose arrows and track scroll it, as the wheel
// does. It opens on a left press on the field or the button (of a
// drop-down list; on the button alone for CBS_DROPDOWN), on Alt+Down or F4,
// and on CB_SHOWDROPDOWN TRUE; the parent hears CBN_DROPDOWN first. While
// it is open the control holds the mouse capture (taken back on its next
// mouse message when a program's own press tracking lets go of it; taken
// by another window, the list closes) and the focus stays on it:
// Up, Down, Home, End, Page Up and Page Down move the highlight only;
// moving over the list with the button down lights the entry under it;
// Return, F4, Alt+Up or Alt+Down, or a release on an entry chooses the lit
// entry; Escape, or a press outside the control and its list, closes it
// unchanged (the press then goes on to the window under it as if the list
// had not been open; a press on the control itself only closes). Choosing an
// entry that differs from the selection selects it and tells CBN_SELCHANGE;
// every close tells CBN_CLOSEUP, after it. Closed, Up and Down (and Home,
// End, Page Up, Page Down) select at once and tell CBN_SELCHANGE.
//
// The field's text: selecting an entry of a CBS_DROPDOWN box puts its text
// into the edit field; typing there clears the selection (CB_GETCURSEL -1)
// and tells CBN_EDITCHANGE. WM_SETTEXT and WM_GETTEXT reach the edit field.
// CB_SETCURSEL selects (-1 clears) without telling; it answers the index,
// or CB_ERR for -1 and for an index past the end.
//
// Drawing (one plain style): a sunken field of COLOR_WINDOW holding the
// text (COLOR_HIGHLIGHT behind it while a drop-down list has the focus),
// and at the right a raised button of COLOR_BTNFACE, as wide as the
// scroll bar, with a small black triangle pointing down; the open list is
// a one-pixel black frame around rows as the list box draws them, the lit
// row in COLOR_HIGHLIGHT.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/ListBox.h"

// Combo box styles.
constexpr uint32_t CBS_SIMPLE = 0x0001;
constexpr uint32_t CBS_DROPDOWN = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr uint32_t CBS_SORT = 0x0100;

// The edit field of a CBS_DROPDOWN box.
constexpr int32_t kComboEditId = 1001;

// Combo box messages (the list's as the list box's of the same name).
constexpr uint32_t CB_GETEDITSEL = 0x0140;
constexpr uint32_t CB_LIMITTEXT = 0x0141;
constexpr uint32_t CB_SETEDITSEL = 0x0142;
constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_DELETESTRING = 0x0144;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_GETLBTEXT = 0x0148;
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_INSERTSTRING = 0x014A;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_FINDSTRING = 0x014C;
constexpr uint32_t CB_SELECTSTRING = 0x014D;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;  // wParam TRUE opens, FALSE closes the list
constexpr uint32_t CB_GETITEMDATA = 0x0150;
constexpr uint32_t CB_SETITEMDATA = 0x0151;
constexpr uint32_t CB_GETDROPPEDCONTROLRECT = 0x0152;  // lParam a RECT: the list's, screen
constexpr uint32_t CB_GETITEMHEIGHT = 0x0154;
constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;  // TRUE while the list is open
constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;

constexpr int32_t CB_OKAY = 0;
constexpr int32_t CB_ERR = -1;

// Notification codes (the high word of WM_COMMAND's wParam).
constexpr uint16_t CBN_SELCHANGE = 1;
constexpr uint16_t CBN_SETFOCUS = 3;
constexpr uint16_t CBN_KILLFOCUS = 4;
constexpr uint16_t CBN_EDITCHANGE = 5;
constexpr uint16_t CBN_DROPDOWN = 7;
constexpr uint16_t CBN_CLOSEUP = 8;

KEMRA_PLATFORM_API_END
