// The "LISTBOX" control: a column of text entries, each with a 32-bit item
// data word, one of which may be selected.
//
// Entries. LB_ADDSTRING appends a text, or with LBS_SORT inserts it after
// the last entry that does not sort after it (letters compared without
// regard to case), answering its index; LB_INSERTSTRING puts it at an
// index (-1: the end) whatever the style. Both answer LB_ERR for an index
// past the end. Sorted insertion finds its place by halving and moves only
// a block of entries, so filling a list of n entries costs about n log n.
// An entry's text may be of any length: LB_GETTEXTLEN tells it, and
// LB_GETTEXT copies it whole with its terminating zero (the caller's
// buffer must hold LB_GETTEXTLEN + 1 bytes).
//
// Selection. One entry or none (-1). A left press on an entry selects it,
// takes the focus and, while the button stays down, dragging selects the
// entry under the point; the release ends it. Up, Down, Home, End, Page Up
// and Page Down move the selection (from none, Down and Up select the
// first); each change by the user scrolls the selection into view and, with
// LBS_NOTIFY, tells the parent LBN_SELCHANGE. A double click on an entry
// tells LBN_DBLCLK with LBS_NOTIFY. LB_SETCURSEL selects (or, with -1,
// clears) without telling; it answers the index, or LB_ERR for -1 and for
// an index past the end (which clears the selection).
//
// Tabs. With LBS_USETABSTOPS a tab in an entry moves on to the next stop:
// every 32 dialog units by default (the font's average width is 4 units),
// or the stops of LB_SETTABSTOPS (wParam the count, lParam the int32_t
// stops in dialog units; one stop gives the spacing, none the default).
//
// Scrolling. With WS_VSCROLL the vertical bar follows the first visible
// entry (LB_GETTOPINDEX, LB_SETTOPINDEX) and its requests scroll the list;
// the wheel scrolls three entries a notch. Rows are as tall as the font's
// line (LB_GETITEMHEIGHT).
//
// Drawing (one plain style): the window colour (COLOR_WINDOW, or the brush
// the parent answers to WM_CTLCOLORLISTBOX) fills the client area; each
// visible entry is a row of text with a two-pixel margin; the selected row
// is filled with COLOR_HIGHLIGHT and its text drawn in COLOR_HIGHLIGHTTEXT;
// while the control has the focus a dotted frame surrounds the selected
// row (the first row when none is selected). Only the visible rows are
// drawn. A disabled list draws its text in COLOR_GRAYTEXT.
//
// WM_GETDLGCODE answers DLGC_WANTARROWS | DLGC_WANTCHARS.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/ControlMessages.h"
#include "platform/win/User.h"

// List box styles.
constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_SORT = 0x0002;
constexpr uint32_t LBS_NOREDRAW = 0x0004;
constexpr uint32_t LBS_USETABSTOPS = 0x0080;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;

// List box messages.
constexpr uint32_t LB_ADDSTRING = 0x0180;     // lParam the text: the index, LB_ERR
constexpr uint32_t LB_INSERTSTRING = 0x0181;  // wParam the index (-1 the end), lParam the text
constexpr uint32_t LB_DELETESTRING = 0x0182;  // wParam the index: the count left, LB_ERR
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;   // wParam the index, -1 none
constexpr uint32_t LB_GETCURSEL = 0x0188;   // the index, LB_ERR for none
constexpr uint32_t LB_GETTEXT = 0x0189;     // wParam the index, lParam the buffer: the length
constexpr uint32_t LB_GETTEXTLEN = 0x018A;  // wParam the index: the length, LB_ERR
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_SELECTSTRING = 0x018C;  // as LB_FINDSTRING, then selects it
constexpr uint32_t LB_GETTOPINDEX = 0x018E;
// wParam the index to start after (-1: from the first), lParam the text:
// the first entry, searching round to the start, whose text begins with
// the text (LB_FINDSTRINGEXACT: equals it), case not counting; LB_ERR.
constexpr uint32_t LB_FINDSTRING = 0x018F;
constexpr uint32_t LB_SETTABSTOPS = 0x0192;
constexpr uint32_t LB_SETTOPINDEX = 0x0197;
constexpr uint32_t LB_GETITEMRECT = 0x0198;  // wParam the index, lParam a RECT (client)
constexpr uint32_t LB_GETITEMDATA = 0x0199;  // wParam the index: the data, LB_ERR
constexpr uint32_t LB_SETITEMDATA = 0x019A;  // wParam the index, lParam the data
constexpr uint32_t LB_GETITEMHEIGHT = 0x01A1;
constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;
// lParam a client point (x low, y high word): the entry there in the low
// word, 1 in the high word when the point lies past the last entry.
constexpr uint32_t LB_ITEMFROMPOINT = 0x01A9;

constexpr int32_t LB_OKAY = 0;
constexpr int32_t LB_ERR = -1;

// Notification codes (the high word of WM_COMMAND's wParam).
constexpr uint16_t LBN_SELCHANGE = 1;
constexpr uint16_t LBN_DBLCLK = 2;
constexpr uint16_t LBN_SETFOCUS = 4;
constexpr uint16_t LBN_KILLFOCUS = 5;

// The background a list asks its parent for: wParam the context, lParam
// the control; answer a brush, or 0 for COLOR_WINDOW.
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;

namespace platform {

// What a list control shows, for a driver to read: a list box, or a combo
// box with its drop-down list.
struct ListControlShown {
  std::vector<std::string> entries;
  std::vector<uint32_t> data;
  int32_t selected = -1;  // the selection, -1 for none
  int32_t top = 0;        // the first visible entry
  int32_t rowHeight = 0;
  bool dropped = false;      // a combo box whose list is open
  int32_t highlighted = -1;  // the open list's lit entry, -1 for none
  RECT listScreen{};         // where the entries show, in screen coordinates
                             // (the open drop-down list's, for a combo box)
  HWND listWindow = 0;       // the window that shows them (the drop-down popup)
  std::string editText;      // a combo box's edit field or shown text
};
// Reads a "LISTBOX" or "COMBOBOX" window; false for any other window.
bool ReadListControl(HWND control, ListControlShown* out);
// The screen rectangle of the entry at `index` where the control shows it
// (a combo box's open list); false when the entry is not visible there.
bool ListEntryScreenRect(HWND control, int32_t index, RECT* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
