// The common controls a program asks for by InitCommonControlsEx: the tab
// strip ("SysTabControl32", ICC_TAB_CLASSES) and the progress bar
// ("msctls_progress32", ICC_PROGRESS_CLASS). Neither class exists before
// the program asks for it; once registered it stays for the process.
//
// Tab strip. Items hold a text and a data word (TCITEMA: TCIF_TEXT,
// TCIF_PARAM) in a row from the left; the current tab is -1 while none is
// chosen. A left press on an enabled strip takes the focus; a press on
// another tab than the current one makes it current and tells the parent
// WM_NOTIFY with TCN_SELCHANGE (wParam the control id, lParam an NMHDR).
// With the focus, Left and Right choose the neighbouring tab the same way.
// TCM_SETCURSEL chooses a tab without telling anyone and answers the tab
// current before (-1 for none, and -1 without a change for an index out of
// range). Inserting before the current tab shifts it; deleting the current
// tab leaves none current.
// Drawing (one plain style): each tab a box of its text's width + 12 by the
// font's height + 6, side by side from x = 2 along the top; the current tab
// stands 2 pixels taller, filled with COLOR_WINDOW, the others with
// COLOR_BTNFACE, each framed by COLOR_BTNSHADOW with its text centred in
// COLOR_BTNTEXT (COLOR_GRAYTEXT while disabled); under the row the display
// area is filled with COLOR_BTNFACE and framed by COLOR_BTNSHADOW.
//
// Progress bar. A range (0 to 100 at first) and a position always inside
// it: PBM_SETPOS and PBM_DELTAPOS clamp, and a new range pulls the position
// into itself. A range whose high end is below its low end holds only its
// low end.
// Drawing (one plain style): COLOR_BTNFACE framed by COLOR_BTNSHADOW, and
// from the left a bar of COLOR_HIGHLIGHT whose width inside the frame is
// (position - low) / (high - low) of it, truncated.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/User.h"

// InitCommonControlsEx's request: dwSize is sizeof the record, dwICC the
// classes wanted.
struct INITCOMMONCONTROLSEX {
  uint32_t dwSize;
  uint32_t dwICC;
};
constexpr uint32_t ICC_TAB_CLASSES = 0x0008;
constexpr uint32_t ICC_PROGRESS_CLASS = 0x0020;
// Registers the classes asked for (the others are not built here and are
// ignored). 0 for a null record or one of the wrong size.
int32_t InitCommonControlsEx(const INITCOMMONCONTROLSEX* request);

// A control's notice to its parent: WM_NOTIFY with the control id in
// wParam and this header in lParam.
constexpr uint32_t WM_NOTIFY = 0x004E;
struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  uint32_t code;
};

// Tab strip.
constexpr const char* WC_TABCONTROLA = "SysTabControl32";
constexpr uint32_t TCM_FIRST = 0x1300;
constexpr uint32_t TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr uint32_t TCM_GETITEMA = TCM_FIRST + 5;     // wParam index, lParam TCITEMA*; nonzero when done
constexpr uint32_t TCM_SETITEMA = TCM_FIRST + 6;     // wParam index, lParam TCITEMA*; nonzero when done
constexpr uint32_t TCM_INSERTITEMA = TCM_FIRST + 7;  // wParam index (past the end: appended); the index or -1
constexpr uint32_t TCM_DELETEITEM = TCM_FIRST + 8;   // wParam index; nonzero when done
constexpr uint32_t TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr uint32_t TCM_GETITEMRECT = TCM_FIRST + 10;  // wParam index, lParam RECT* (client coordinates)
constexpr uint32_t TCM_GETCURSEL = TCM_FIRST + 11;
constexpr uint32_t TCM_SETCURSEL = TCM_FIRST + 12;  // wParam index; the tab current before, or -1
constexpr uint32_t TCIF_TEXT = 0x0001;
constexpr uint32_t TCIF_PARAM = 0x0008;
// TCN_SELCHANGE is -551 as the notice's code.
constexpr uint32_t TCN_SELCHANGE = static_cast<uint32_t>(-551);
struct TCITEMA {
  uint32_t mask;
  uint32_t dwState;      // not kept
  uint32_t dwStateMask;  // not kept
  char* pszText;         // TCM_GETITEMA copies at most cchTextMax - 1 bytes, terminated
  int32_t cchTextMax;
  int32_t iImage;  // not kept
  LPARAM lParam;
};

// Progress bar.
constexpr const char* PROGRESS_CLASSA = "msctls_progress32";
constexpr uint32_t PBM_SETRANGE = WM_USER + 1;    // lParam low | high << 16 (16 bits each); the old range so
constexpr uint32_t PBM_SETPOS = WM_USER + 2;      // wParam position; the old position
constexpr uint32_t PBM_DELTAPOS = WM_USER + 3;    // wParam added to the position; the old position
constexpr uint32_t PBM_SETRANGE32 = WM_USER + 6;  // wParam low, lParam high; the old range as PBM_SETRANGE
constexpr uint32_t PBM_GETRANGE = WM_USER + 7;    // wParam nonzero: the low end, else the high end
constexpr uint32_t PBM_GETPOS = WM_USER + 8;

namespace platform {

// What a tab strip shows, for the test driver: its tabs' texts, the
// current tab (-1 for none) and each tab's rectangle on the screen. False
// for a window that is not a tab strip.
struct TabControlView {
  std::vector<std::string> texts;
  std::vector<RECT> screenRects;
  int32_t current = -1;
};
bool ReadTabControl(HWND window, TabControlView* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
