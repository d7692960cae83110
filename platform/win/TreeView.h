// The tree view common control ("SysTreeView32", InitCommonControlsEx with
// ICC_TREEVIEW_CLASSES): items with a text and a data word under a parent,
// shown as rows that open and close.
//
// Items. An item handle (HTREEITEM) names one item until it is deleted and
// never names another afterwards; a handle that names no item is refused
// (0 or null answers), never followed. TVM_INSERTITEMA puts an item under
// hParent (TVI_ROOT or null: at the root) first (TVI_FIRST), last
// (TVI_LAST), after the last sibling whose text does not sort after its own
// (TVI_SORT: letters compared without case) or after a given sibling.
// TVM_DELETEITEM deletes an item with everything under it (TVI_ROOT or
// null: all); deleting the caret item leaves no caret, without a notice.
// TVIF_CHILDREN sets whether a button is shown whatever the item holds (0
// none, any other value one; the parent is never asked); without it an item
// shows a button while it has children.
//
// Opening. TVM_EXPAND (TVE_EXPAND, TVE_COLLAPSE, TVE_TOGGLE; with
// TVE_COLLAPSE, TVE_COLLAPSERESET also deletes the children) asks the
// parent first with WM_NOTIFY TVN_ITEMEXPANDINGA (NMTREEVIEWA: action
// TVE_EXPAND or TVE_COLLAPSE, itemNew the item's handle, state and data); a
// nonzero answer cancels. The parent may add or delete items while it is
// asked. TVN_ITEMEXPANDEDA follows a change. Asked in code, the parent is
// told only until the item has once been expanded (TVIS_EXPANDEDONCE); by
// the user, every time. An item that has no children after the question
// stays closed. Expanding an open item answers nonzero and tells nothing;
// collapsing a closed one answers 0. Closing an item whose descendant is
// the caret makes the item the caret.
//
// The caret. TVM_SELECTITEM TVGN_CARET makes an item (null: none) the
// caret, opens its ancestors and scrolls it into view; TVGN_FIRSTVISIBLE
// scrolls the item to the top row. Each change of the caret tells the
// parent TVN_SELCHANGEDA (itemOld, itemNew; action TVC_BYMOUSE,
// TVC_BYKEYBOARD or TVC_UNKNOWN). The caret item alone holds TVIS_SELECTED;
// TVM_SETITEMA changes TVIS_EXPANDED, TVIS_EXPANDEDONCE and TVIS_BOLD.
//
// Mouse and keys. A left press takes the focus; on an item's button it opens
// or closes the item, on its label it makes the item the caret; the parent
// then hears NM_CLICK. A double click on a label tells NM_DBLCLK and, when
// the parent answers 0, opens or closes the item. Up and Down move the caret
// through the visible rows; Left closes an open item or moves to the
// parent; Right opens a closed item or moves to its first child; + and - of
// the number pad open and close the caret item; Enter tells NM_RETURN.
// WM_GETDLGCODE answers DLGC_WANTARROWS | DLGC_WANTCHARS.
//
// Scrolling. The rows below the client area scroll with a vertical bar,
// shown while the rows exceed the height; the wheel scrolls three rows a
// notch. TVM_ENSUREVISIBLE opens the ancestors and scrolls the item into
// view (nonzero when it scrolled without opening anything).
//
// Drawing (one plain style). The client area is COLOR_WINDOW. Rows are the
// font's height + 2 high (at least 16), from the top; an item at depth d
// (the root's items 0) has its label from x = (d + r) x 19, where r is 1
// with TVS_LINESATROOT and 0 without; the 19-pixel cell left of the label
// holds its lines and button (root items have them only with
// TVS_LINESATROOT). The label is the text's width + 4 wide, the text 2
// pixels in, in COLOR_WINDOWTEXT (COLOR_GRAYTEXT while disabled); the caret
// label is filled with COLOR_HIGHLIGHT and written in COLOR_HIGHLIGHTTEXT
// while the control has the focus, filled with COLOR_BTNFACE without it
// under TVS_SHOWSELALWAYS, and plain otherwise. TVS_HASBUTTONS: a 9 x 9
// box centred in the cell (centre x = cell left + 9, y = row top + height /
// 2), framed in COLOR_BTNSHADOW and filled with COLOR_WINDOW, holding a
// 5-pixel COLOR_WINDOWTEXT minus, crossed by a 5-pixel upright when closed.
// TVS_HASLINES: COLOR_BTNSHADOW lines through the cells' centres: from the
// centre to the label, up to the row's top unless the item is the first
// root item, down to the row's bottom when a sibling follows, and through
// the whole row in every ancestor's cell whose ancestor has a sibling
// following.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/User.h"

constexpr uint32_t ICC_TREEVIEW_CLASSES = 0x0002;
constexpr const char* WC_TREEVIEWA = "SysTreeView32";

// Styles.
constexpr uint32_t TVS_HASBUTTONS = 0x0001;
constexpr uint32_t TVS_HASLINES = 0x0002;
constexpr uint32_t TVS_LINESATROOT = 0x0004;
constexpr uint32_t TVS_DISABLEDRAGDROP = 0x0010;  // kept; nothing is dragged
constexpr uint32_t TVS_SHOWSELALWAYS = 0x0020;

// An item; the special values below are no items.
struct TreeViewItem;
typedef TreeViewItem* HTREEITEM;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD));

// What an item record carries (mask) and the item states.
constexpr uint32_t TVIF_TEXT = 0x0001;
constexpr uint32_t TVIF_IMAGE = 0x0002;  // kept; no image is drawn
constexpr uint32_t TVIF_PARAM = 0x0004;
constexpr uint32_t TVIF_STATE = 0x0008;
constexpr uint32_t TVIF_HANDLE = 0x0010;
constexpr uint32_t TVIF_SELECTEDIMAGE = 0x0020;  // kept; no image is drawn
constexpr uint32_t TVIF_CHILDREN = 0x0040;
constexpr uint32_t TVIS_SELECTED = 0x0002;
constexpr uint32_t TVIS_BOLD = 0x0010;  // kept; drawn as any other
constexpr uint32_t TVIS_EXPANDED = 0x0020;
constexpr uint32_t TVIS_EXPANDEDONCE = 0x0040;
constexpr int32_t I_CHILDRENCALLBACK = -1;  // a button; the parent is not asked

// One item's fields. TVM_GETITEMA copies at most cchTextMax - 1 bytes of
// the text and its zero; state answers the item's states within stateMask.
struct TVITEMA {
  uint32_t mask;
  HTREEITEM hItem;
  uint32_t state;
  uint32_t stateMask;
  char* pszText;
  int32_t cchTextMax;
  int32_t iImage;
  int32_t iSelectedImage;
  int32_t cChildren;
  LPARAM lParam;
};
// TVM_INSERTITEMA's record. Native: the item record alone (the original's
// union also holds the larger extended record, which nothing here calls).
struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
};

// Messages.
constexpr uint32_t TV_FIRST = 0x1100;
constexpr uint32_t TVM_INSERTITEMA = TV_FIRST + 0;     // lParam TVINSERTSTRUCTA*; the new item or null
constexpr uint32_t TVM_DELETEITEM = TV_FIRST + 1;      // lParam the item; nonzero when done
constexpr uint32_t TVM_EXPAND = TV_FIRST + 2;          // wParam TVE_*, lParam the item; nonzero when done
constexpr uint32_t TVM_GETCOUNT = TV_FIRST + 5;        // all items
constexpr uint32_t TVM_GETNEXTITEM = TV_FIRST + 10;    // wParam TVGN_*, lParam the item; an item or null
constexpr uint32_t TVM_SELECTITEM = TV_FIRST + 11;     // wParam TVGN_CARET or _FIRSTVISIBLE, lParam the item
constexpr uint32_t TVM_GETITEMA = TV_FIRST + 12;       // lParam TVITEMA* (hItem set); nonzero when done
constexpr uint32_t TVM_SETITEMA = TV_FIRST + 13;       // lParam TVITEMA* (hItem set); nonzero when done
constexpr uint32_t TVM_HITTEST = TV_FIRST + 17;        // lParam TVHITTESTINFO*; the item or null
constexpr uint32_t TVM_ENSUREVISIBLE = TV_FIRST + 20;  // lParam the item
constexpr uint32_t TVE_COLLAPSE = 0x0001;
constexpr uint32_t TVE_EXPAND = 0x0002;
constexpr uint32_t TVE_TOGGLE = 0x0003;
constexpr uint32_t TVE_COLLAPSERESET = 0x8000;
constexpr uint32_t TVGN_ROOT = 0x0000;  // the first root item
constexpr uint32_t TVGN_NEXT = 0x0001;
constexpr uint32_t TVGN_PREVIOUS = 0x0002;
constexpr uint32_t TVGN_PARENT = 0x0003;        // null for a root item
constexpr uint32_t TVGN_CHILD = 0x0004;         // the first child (of the root for null or TVI_ROOT)
constexpr uint32_t TVGN_FIRSTVISIBLE = 0x0005;  // the top row's item
constexpr uint32_t TVGN_CARET = 0x0009;

// TVM_HITTEST: pt in client coordinates in, the place and item out.
struct TVHITTESTINFO {
  POINT pt;
  uint32_t flags;
  HTREEITEM hItem;
};
constexpr uint32_t TVHT_NOWHERE = 0x0001;  // in the client area below the rows
constexpr uint32_t TVHT_ONITEMLABEL = 0x0004;
constexpr uint32_t TVHT_ONITEMINDENT = 0x0008;  // left of the label, off the button
constexpr uint32_t TVHT_ONITEMBUTTON = 0x0010;  // the button's cell of an item that shows one
constexpr uint32_t TVHT_ONITEMRIGHT = 0x0020;   // right of the label
constexpr uint32_t TVHT_ABOVE = 0x0100;
constexpr uint32_t TVHT_BELOW = 0x0200;
constexpr uint32_t TVHT_TORIGHT = 0x0400;
constexpr uint32_t TVHT_TOLEFT = 0x0800;

// Notices (WM_NOTIFY codes) and their record.
constexpr uint32_t NM_CLICK = static_cast<uint32_t>(-2);
constexpr uint32_t NM_DBLCLK = static_cast<uint32_t>(-3);
constexpr uint32_t NM_RETURN = static_cast<uint32_t>(-4);
constexpr uint32_t TVN_SELCHANGEDA = static_cast<uint32_t>(-402);
constexpr uint32_t TVN_ITEMEXPANDINGA = static_cast<uint32_t>(-405);
constexpr uint32_t TVN_ITEMEXPANDEDA = static_cast<uint32_t>(-406);
constexpr uint32_t TVC_UNKNOWN = 0;
constexpr uint32_t TVC_BYMOUSE = 1;
constexpr uint32_t TVC_BYKEYBOARD = 2;
struct NMTREEVIEWA {
  NMHDR hdr;
  uint32_t action;
  TVITEMA itemOld;  // mask TVIF_HANDLE | TVIF_STATE | TVIF_PARAM where an item is named
  TVITEMA itemNew;
  POINT ptDrag;
};

namespace platform {

// Registers "SysTreeView32" (InitCommonControlsEx, ICC_TREEVIEW_CLASSES).
void RegisterTreeViewClass();

// What a tree view shows, for the test driver: its visible rows from the
// top of the whole list (scrolled off or not), the caret, the first row
// shown, and how often an item's text was set by TVM_SETITEMA. False for
// another window.
struct TreeViewShown {
  struct Row {
    HTREEITEM item;
    std::string text;
    int32_t depth;
    bool expanded;
    bool button;
    RECT screenLabel;  // where the label would stand on the screen
  };
  std::vector<Row> rows;
  HTREEITEM caret = nullptr;
  int32_t top = 0;
  int32_t rowHeight = 0;
  uint64_t textSets = 0;
};
bool ReadTreeView(HWND window, TreeViewShown* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
