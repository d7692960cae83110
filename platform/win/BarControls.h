// The bar controls a program asks for with InitCommonControlsEx and
// ICC_BAR_CLASSES: the toolbar ("ToolbarWindow32"), its tool tip window
// ("tooltips_class32") and the status bar ("msctls_statusbar32"). The class
// library's control bars sit on them.
//
// Toolbar. Buttons stand in one row from (4, 2) of the client area, each of
// the button size (24 x 22 at first; TB_SETBUTTONSIZE), a separator 8
// pixels wide; hidden buttons take no room. Images come from bitmaps added
// with TB_ADDBITMAP, cut into cells of the bitmap size (16 x 15 at first;
// TB_SETBITMAPSIZE) from the left; the pixels are copied, so the caller may
// delete its bitmap. A button's image is its iBitmap-th cell.
// A left press on an enabled button presses it (TBSTATE_PRESSED, the
// capture taken); moving off and on again lifts and presses it; the release
// over it toggles TBSTATE_CHECKED of a TBSTYLE_CHECK button and sends
// WM_COMMAND (the command id, code 0 in the high word, the toolbar in lParam)
// to the parent (or the window of TB_SETPARENT).
// The pointer over a button (enabled or not) makes it the hot item: each
// change is told to the parent as WM_NOTIFY TBN_HOTITEMCHANGE (idOld, idNew;
// HICF_LEAVING with idNew 0 when the pointer left the buttons). With
// TBSTYLE_TOOLTIPS the parent is then asked WM_NOTIFY TTN_NEEDTEXTA (hwndFrom
// the tip window, idFrom the command id) and the answer is shown at once in
// the tip window under the pointer (an empty answer shows no tip). While a
// button is hot, a timer (id 1, every 100 ms) looks where the pointer is and
// ends the hot item and the tip once it has left the button.
// Drawing (one plain style): the client area COLOR_BTNFACE; a button a
// raised one-pixel frame (COLOR_BTNHIGHLIGHT top and left, COLOR_BTNSHADOW
// bottom and right) with its image centred; pressed or checked, a sunken
// frame (the colours swapped) with the image one pixel right and down; a
// checked button that is not pressed has its inside filled with
// COLOR_BTNHIGHLIGHT. Image pixels of light grey 0xC0C0C0 are transparent
// (the face shows); a disabled button draws every other image pixel in
// COLOR_GRAYTEXT. A separator is a COLOR_BTNSHADOW line down its middle.
// With CCS_TOP or CCS_BOTTOM and neither CCS_NORESIZE nor
// CCS_NOPARENTALIGN, TB_AUTOSIZE and the parent's WM_SIZE handed on place
// the bar across the parent's top (or bottom), button height + 4 high.
//
// Tool tip. A borderless top-level window (WS_POPUP) shown without taking
// activation: its text in COLOR_INFOTEXT on COLOR_INFOBK inside a one-pixel
// COLOR_WINDOWFRAME frame, 3 pixels of padding, 20 pixels below the pointer.
//
// Status bar. Parts side by side (SB_SETPARTS: their right edges, -1 for the
// bar's right end; at most 256), each with a text and a drawing type
// (SBT_NOBORDERS, SBT_POPOUT). Simple mode (SB_SIMPLE) shows one part over
// the whole bar with the simple text (part SB_SIMPLEID) and keeps the parts'
// texts for when it ends. The bar is the font's height + 8 high (or the
// SB_SETMINHEIGHT height when larger) and, with neither CCS_NORESIZE nor
// CCS_NOPARENTALIGN, places itself across the parent's bottom when made and
// at every WM_SIZE handed on to it.
// Drawing (one plain style): COLOR_BTNFACE; each part's rectangle (top 2,
// bottom the bar's height, from the previous part's right edge + 2, the
// first from 0) gets a sunken one-pixel frame (COLOR_BTNSHADOW top and
// left, COLOR_BTNHIGHLIGHT bottom and right; raised for SBT_POPOUT, none for
// SBT_NOBORDERS), and its text in COLOR_BTNTEXT, 3 pixels in from the left,
// centred in height, cut at the part's right edge: the text after a first
// tab is centred in the part, after a second one right-aligned. No size
// grip is drawn.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"

constexpr uint32_t ICC_BAR_CLASSES = 0x0004;

// Styles the bars share (the low bits of the window style).
constexpr uint32_t CCS_TOP = 0x0001;
constexpr uint32_t CCS_NOMOVEY = 0x0002;
constexpr uint32_t CCS_BOTTOM = 0x0003;
constexpr uint32_t CCS_NORESIZE = 0x0004;
constexpr uint32_t CCS_NOPARENTALIGN = 0x0008;
constexpr uint32_t CCS_NODIVIDER = 0x0040;

// Toolbar.
constexpr const char* TOOLBARCLASSNAMEA = "ToolbarWindow32";
constexpr uint32_t TBSTYLE_TOOLTIPS = 0x0100;
constexpr uint32_t TBSTYLE_FLAT = 0x0800;  // kept; the plain style draws the same

// Button styles and states.
constexpr uint8_t TBSTYLE_BUTTON = 0x00;
constexpr uint8_t TBSTYLE_SEP = 0x01;
constexpr uint8_t TBSTYLE_CHECK = 0x02;
constexpr uint8_t TBSTATE_CHECKED = 0x01;
constexpr uint8_t TBSTATE_PRESSED = 0x02;
constexpr uint8_t TBSTATE_ENABLED = 0x04;
constexpr uint8_t TBSTATE_HIDDEN = 0x08;

// One button (TB_ADDBUTTONSA, TB_INSERTBUTTONA, TB_GETBUTTON). The layout
// of the 64-bit system: six reserved bytes pad the states to the data word.
struct TBBUTTON {
  int32_t iBitmap;    // image cell; for a separator its width (0: 8 pixels)
  int32_t idCommand;  // the command id (0 for a separator)
  uint8_t fsState;
  uint8_t fsStyle;
  uint8_t bReserved[6];
  uintptr_t dwData;
  intptr_t iString;  // not kept
};
static_assert(sizeof(TBBUTTON) == 32);

// TB_ADDBITMAP's source: with hInst 0, nID is a bitmap handle (HBITMAP);
// else nID is the id of a bitmap resource of the module hInst.
struct TBADDBITMAP {
  HMODULE hInst;
  uintptr_t nID;
};

// Messages: "id" is a command id, "index" a button's place in the row.
constexpr uint32_t TB_ENABLEBUTTON = WM_USER + 1;     // id, lParam nonzero to enable; nonzero when done
constexpr uint32_t TB_CHECKBUTTON = WM_USER + 2;      // id, lParam nonzero to check
constexpr uint32_t TB_PRESSBUTTON = WM_USER + 3;      // id, lParam nonzero to press
constexpr uint32_t TB_HIDEBUTTON = WM_USER + 4;       // id, lParam nonzero to hide
constexpr uint32_t TB_ISBUTTONENABLED = WM_USER + 9;  // id; nonzero when so (0 for an unknown id)
constexpr uint32_t TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr uint32_t TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr uint32_t TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr uint32_t TB_SETSTATE = WM_USER + 17;       // id, lParam the TBSTATE_ bits; nonzero when done
constexpr uint32_t TB_GETSTATE = WM_USER + 18;       // id; the TBSTATE_ bits, -1 for an unknown id
constexpr uint32_t TB_ADDBITMAP = WM_USER + 19;      // wParam cells, lParam TBADDBITMAP*; first cell or -1
constexpr uint32_t TB_ADDBUTTONSA = WM_USER + 20;    // wParam count, lParam TBBUTTON*; nonzero when done
constexpr uint32_t TB_INSERTBUTTONA = WM_USER + 21;  // index (past the end: appended), lParam TBBUTTON*
constexpr uint32_t TB_DELETEBUTTON = WM_USER + 22;   // index; nonzero when done
constexpr uint32_t TB_GETBUTTON = WM_USER + 23;      // index, lParam TBBUTTON* filled; nonzero when done
constexpr uint32_t TB_BUTTONCOUNT = WM_USER + 24;
constexpr uint32_t TB_COMMANDTOINDEX = WM_USER + 25;    // id; its index or -1
constexpr uint32_t TB_GETITEMRECT = WM_USER + 29;       // index, lParam RECT* (client); 0 when hidden or none
constexpr uint32_t TB_BUTTONSTRUCTSIZE = WM_USER + 30;  // wParam sizeof(TBBUTTON); nothing else is taken
constexpr uint32_t TB_SETBUTTONSIZE = WM_USER + 31;     // lParam width | height << 16
constexpr uint32_t TB_SETBITMAPSIZE = WM_USER + 32;     // lParam width | height << 16
constexpr uint32_t TB_AUTOSIZE = WM_USER + 33;
constexpr uint32_t TB_GETTOOLTIPS = WM_USER + 35;    // the tip window (0 without TBSTYLE_TOOLTIPS)
constexpr uint32_t TB_SETPARENT = WM_USER + 37;      // wParam the window told; answers the one before
constexpr uint32_t TB_GETRECT = WM_USER + 51;        // id, lParam RECT* (client); 0 when hidden or none
constexpr uint32_t TB_GETBUTTONSIZE = WM_USER + 58;  // width | height << 16
constexpr uint32_t TB_HITTEST = WM_USER + 69;        // lParam POINT* (client), below
constexpr uint32_t TB_GETHOTITEM = WM_USER + 71;     // the hot button's index or -1
// TB_HITTEST answers the index of the button under the point; a point on a
// separator answers -1 - its index, one on no item -1 - the button count.

// TBN_HOTITEMCHANGE's record (WM_NOTIFY code -713).
constexpr uint32_t TBN_HOTITEMCHANGE = static_cast<uint32_t>(-713);
constexpr uint32_t HICF_MOUSE = 0x0001;
constexpr uint32_t HICF_LEAVING = 0x0020;
struct NMTBHOTITEM {
  NMHDR hdr;
  int32_t idOld;
  int32_t idNew;
  uint32_t dwFlags;
};

// Tool tips. TTN_NEEDTEXTA (code -520) asks for a tip's text: the answer is
// lpszText (a text, or with hinst a string id of that module made with
// MAKEINTRESOURCEA) or, when lpszText is left null or points at szText,
// szText.
constexpr const char* TOOLTIPS_CLASSA = "tooltips_class32";
constexpr uint32_t TTN_NEEDTEXTA = static_cast<uint32_t>(-520);
struct NMTTDISPINFOA {
  NMHDR hdr;
  char* lpszText;
  char szText[80];
  HMODULE hinst;
  uint32_t uFlags;
  LPARAM lParam;
};

// Status bar.
constexpr const char* STATUSCLASSNAMEA = "msctls_statusbar32";
constexpr uint32_t SBARS_SIZEGRIP = 0x0100;          // kept; no grip is drawn
constexpr uint32_t SB_SETTEXTA = WM_USER + 1;        // wParam part | type, lParam the text; nonzero when done
constexpr uint32_t SB_GETTEXTA = WM_USER + 2;        // wParam part, lParam a buffer of SB_GETTEXTLENGTHA + 1
constexpr uint32_t SB_GETTEXTLENGTHA = WM_USER + 3;  // wParam part; length | type << 16
constexpr uint32_t SB_SETPARTS = WM_USER + 4;        // wParam count (1 to 256), lParam int32_t right edges
constexpr uint32_t SB_GETPARTS = WM_USER + 6;        // wParam edges wanted, lParam int32_t* or null; count
constexpr uint32_t SB_GETBORDERS = WM_USER + 7;      // lParam int32_t[3]: 0, 2, 2
constexpr uint32_t SB_SETMINHEIGHT = WM_USER + 8;    // wParam the least height
constexpr uint32_t SB_SIMPLE = WM_USER + 9;          // wParam nonzero: simple mode
constexpr uint32_t SB_GETRECT = WM_USER + 10;        // wParam part, lParam RECT* (client); nonzero when done
constexpr uint32_t SB_ISSIMPLE = WM_USER + 14;
constexpr uint32_t SB_SIMPLEID = 0x00FF;  // the simple mode's part
constexpr uint32_t SBT_NOBORDERS = 0x0100;
constexpr uint32_t SBT_POPOUT = 0x0200;
// SB_GETTEXTA copies the part's whole text and its zero and answers its
// length | type << 16; SB_GETTEXTLENGTHA tells the size the buffer needs.
// A part out of range answers 0 to both and copies nothing.

namespace platform {

// Registers the three classes (InitCommonControlsEx, ICC_BAR_CLASSES).
void RegisterBarControlClasses();

// What a toolbar shows, for the test driver: each item's command id, state,
// style and screen rectangle (empty when hidden), the hot item (-1 for
// none) and the tip's text while one shows. False for another window.
struct ToolbarView {
  struct Item {
    int32_t id;
    uint8_t state;
    uint8_t style;
    RECT screenRect;
  };
  std::vector<Item> items;
  int32_t hot = -1;
  std::string tip;
};
bool ReadToolbar(HWND window, ToolbarView* out);

// What a status bar shows: each part's text and screen rectangle (one part,
// the simple text, in simple mode). False for another window.
struct StatusBarView {
  std::vector<std::string> texts;
  std::vector<RECT> screenRects;
  bool simple = false;
};
bool ReadStatusBar(HWND window, StatusBarView* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
