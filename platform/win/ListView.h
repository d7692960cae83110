// The list view common control ("SysListView32", InitCommonControlsEx with
// ICC_LISTVIEW_CLASSES) in its report view: rows of items, each a text, a
// small image, a data word and a state, under columns; every view style is
// laid out as the report view.
//
// Items. LVM_INSERTITEMA puts an item at iItem (past the end: appended;
// iSubItem must be 0) and answers its index, -1 when refused. An item made
// without LVIF_IMAGE shows image 0. Only column 0 is shown; texts of other
// columns (iSubItem not 0) are refused. The selection mark follows its item
// through insertions and deletions and is -1 once its item is deleted.
//
// Selection. Each item may hold LVIS_SELECTED and LVIS_FOCUSED; one item at
// most holds LVIS_FOCUSED, and under LVS_SINGLESEL one at most is selected
// (selecting one clears the others). Every change of an item's state tells
// the parent WM_NOTIFY LVN_ITEMCHANGED (NMLISTVIEW: iItem, uChanged
// LVIF_STATE, uNewState, uOldState, lParam the item's data), in item order
// after all the changes of one call are made.
//
// Mouse and keys. A left press takes the focus; on an item's icon or label
// it selects and focuses that item alone and sets the selection mark to it,
// on no item it clears the selection. The parent then hears NM_CLICK
// (NMITEMACTIVATE: iItem the item pressed or -1, ptAction the point in
// client coordinates, uKeyFlags the MK_ keys); a double click NM_DBLCLK
// the same way. A key press first tells LVN_KEYDOWN (NMLVKEYDOWN with the
// key); then Up, Down, Home, End, Page Up and Page Down select and focus
// another item alone, set the mark and bring it into view. WM_GETDLGCODE
// answers DLGC_WANTARROWS | DLGC_WANTCHARS. WM_SETREDRAW FALSE holds every
// repaint off until WM_SETREDRAW TRUE.
//
// Scrolling. Rows below the client area scroll with a vertical bar, columns
// wider than it with a horizontal one (10 pixels a line, the client width a
// page); each bar shows only while it is needed. The wheel scrolls three
// rows a notch. LVM_ENSUREVISIBLE scrolls an item into view.
//
// Layout and drawing (one plain style). Without LVS_NOCOLUMNHEADER a header
// the font's height + 6 high runs along the top: each column a box of its
// width filled with COLOR_BTNFACE in a raised frame (COLOR_BTNHIGHLIGHT top
// and left, COLOR_BTNSHADOW bottom and right), its title 4 pixels in. Rows
// follow, max(font height, image height) + 2 high, on COLOR_WINDOW. In a
// row (x from the left edge less the horizontal scroll), the small image
// sits at x = 0 centred in height (LVIR_ICON: [0, image width), or empty
// without a small image list), the label from the icon's right + 2 to the
// right of column 0 (the client's right when there are no columns), its text
// 2 pixels in, in COLOR_WINDOWTEXT (COLOR_GRAYTEXT while disabled). A
// selected label is filled with COLOR_HIGHLIGHT and written in
// COLOR_HIGHLIGHTTEXT while the control has the focus; without the focus it
// is filled with COLOR_BTNFACE under LVS_SHOWSELALWAYS and plain otherwise.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/ImageList.h"
#include "platform/win/TreeView.h"
#include "platform/win/User.h"

constexpr uint32_t ICC_LISTVIEW_CLASSES = 0x0001;
constexpr const char* WC_LISTVIEWA = "SysListView32";

// Redrawing held off (wParam FALSE) and on again (TRUE).
constexpr uint32_t WM_SETREDRAW = 0x000B;

// Styles.
constexpr uint32_t LVS_REPORT = 0x0001;
constexpr uint32_t LVS_TYPEMASK = 0x0003;
constexpr uint32_t LVS_SINGLESEL = 0x0004;
constexpr uint32_t LVS_SHOWSELALWAYS = 0x0008;
constexpr uint32_t LVS_NOCOLUMNHEADER = 0x4000;

// Item records.
constexpr uint32_t LVIF_TEXT = 0x0001;
constexpr uint32_t LVIF_IMAGE = 0x0002;
constexpr uint32_t LVIF_PARAM = 0x0004;
constexpr uint32_t LVIF_STATE = 0x0008;
constexpr uint32_t LVIS_FOCUSED = 0x0001;
constexpr uint32_t LVIS_SELECTED = 0x0002;
struct LVITEMA {
  uint32_t mask;
  int32_t iItem;
  int32_t iSubItem;
  uint32_t state;
  uint32_t stateMask;
  char* pszText;  // reading: at most cchTextMax - 1 bytes and the zero
  int32_t cchTextMax;
  int32_t iImage;
  LPARAM lParam;
  int32_t iIndent;  // not kept
};

// Column records.
constexpr uint32_t LVCF_FMT = 0x0001;
constexpr uint32_t LVCF_WIDTH = 0x0002;
constexpr uint32_t LVCF_TEXT = 0x0004;
constexpr int32_t LVCFMT_LEFT = 0;  // titles are drawn from the left whatever fmt says
struct LVCOLUMNA {
  uint32_t mask;
  int32_t fmt;
  int32_t cx;
  char* pszText;
  int32_t cchTextMax;
  int32_t iSubItem;
};

// Messages.
constexpr uint32_t LVM_FIRST = 0x1000;
constexpr uint32_t LVM_GETIMAGELIST = LVM_FIRST + 2;    // wParam LVSIL_*; the list
constexpr uint32_t LVM_SETIMAGELIST = LVM_FIRST + 3;    // wParam LVSIL_*, lParam the list; the one before
constexpr uint32_t LVM_GETITEMCOUNT = LVM_FIRST + 4;    //
constexpr uint32_t LVM_GETITEMA = LVM_FIRST + 5;        // lParam LVITEMA*; nonzero when done
constexpr uint32_t LVM_SETITEMA = LVM_FIRST + 6;        // lParam LVITEMA*; nonzero when done
constexpr uint32_t LVM_INSERTITEMA = LVM_FIRST + 7;     // lParam LVITEMA*; the index or -1
constexpr uint32_t LVM_DELETEITEM = LVM_FIRST + 8;      // wParam index; nonzero when done
constexpr uint32_t LVM_DELETEALLITEMS = LVM_FIRST + 9;  //
constexpr uint32_t LVM_GETNEXTITEM =
    LVM_FIRST + 12;  // wParam the item to start after (-1: all), lParam LVNI_*
constexpr uint32_t LVM_GETITEMRECT = LVM_FIRST + 14;    // wParam index, lParam RECT* (left: LVIR_*); client
constexpr uint32_t LVM_HITTEST = LVM_FIRST + 18;        // lParam LVHITTESTINFO*; the item or -1
constexpr uint32_t LVM_ENSUREVISIBLE = LVM_FIRST + 19;  // wParam index; nonzero when done
constexpr uint32_t LVM_INSERTCOLUMNA = LVM_FIRST + 27;  // wParam index, lParam LVCOLUMNA*; the index or -1
constexpr uint32_t LVM_SETITEMSTATE = LVM_FIRST + 43;   // wParam index (-1: all), lParam LVITEMA*
constexpr uint32_t LVM_GETITEMSTATE = LVM_FIRST + 44;   // wParam index, lParam the bits asked
constexpr uint32_t LVM_GETITEMTEXTA = LVM_FIRST + 45;   // wParam index, lParam LVITEMA*; the bytes copied
constexpr uint32_t LVM_GETSELECTIONMARK = LVM_FIRST + 66;  //
constexpr uint32_t LVM_SETSELECTIONMARK = LVM_FIRST + 67;  // lParam index; the mark before
constexpr int32_t LVSIL_NORMAL = 0;                        // kept, not drawn
constexpr int32_t LVSIL_SMALL = 1;
constexpr int32_t LVSIL_STATE = 2;  // kept, not drawn
constexpr uint32_t LVNI_ALL = 0x0000;
constexpr uint32_t LVNI_FOCUSED = 0x0001;
constexpr uint32_t LVNI_SELECTED = 0x0002;
constexpr int32_t LVIR_BOUNDS = 0;  // the row across all columns
constexpr int32_t LVIR_ICON = 1;
constexpr int32_t LVIR_LABEL = 2;
constexpr int32_t LVIR_SELECTBOUNDS = 3;  // icon and label

// LVM_HITTEST: pt in client coordinates in; flags and the item out.
struct LVHITTESTINFO {
  POINT pt;
  uint32_t flags;
  int32_t iItem;
  int32_t iSubItem;
};
constexpr uint32_t LVHT_NOWHERE = 0x0001;  // in the client area on no item's icon or label
constexpr uint32_t LVHT_ONITEMICON = 0x0002;
constexpr uint32_t LVHT_ONITEMLABEL = 0x0004;
constexpr uint32_t LVHT_ONITEM = 0x000E;
constexpr uint32_t LVHT_ABOVE = 0x0008;
constexpr uint32_t LVHT_BELOW = 0x0010;
constexpr uint32_t LVHT_TORIGHT = 0x0020;
constexpr uint32_t LVHT_TOLEFT = 0x0040;

// Notices.
constexpr uint32_t LVN_ITEMCHANGED = static_cast<uint32_t>(-101);
constexpr uint32_t LVN_KEYDOWN = static_cast<uint32_t>(-155);
struct NMLISTVIEW {
  NMHDR hdr;
  int32_t iItem;
  int32_t iSubItem;
  uint32_t uNewState;
  uint32_t uOldState;
  uint32_t uChanged;
  POINT ptAction;
  LPARAM lParam;
};
struct NMITEMACTIVATE {
  NMHDR hdr;
  int32_t iItem;
  int32_t iSubItem;
  uint32_t uNewState;
  uint32_t uOldState;
  uint32_t uChanged;
  POINT ptAction;
  LPARAM lParam;
  uint32_t uKeyFlags;
};
// Native layout (the original packs it to 1 byte).
struct NMLVKEYDOWN {
  NMHDR hdr;
  uint16_t wVKey;
  uint32_t flags;
};

namespace platform {

// Registers "SysListView32" (InitCommonControlsEx, ICC_LISTVIEW_CLASSES).
void RegisterListViewClass();

// What a list view shows, for the test driver: its items' texts, images,
// data and states, the first row shown, the row height and the screen
// rectangle of the rows' area. False for another window.
struct ListViewShown {
  struct Item {
    std::string text;
    int32_t image;
    LPARAM data;
    uint32_t state;
  };
  std::vector<Item> items;
  int32_t top = 0;
  int32_t scrollX = 0;
  int32_t rowHeight = 0;
  RECT rowsScreen{};
  int32_t selectionMark = -1;
};
bool ReadListView(HWND window, ListViewShown* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
