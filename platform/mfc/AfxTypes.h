// The class library's small shared vocabulary: its integer and text types,
// positions, points, sizes and rectangles over the window system's POINT
// and RECT, and the identifiers of its standard commands, strings, windows
// and messages (the numbers the programs' resources use).
#pragma once

#include <cstdint>

#include "generic/Types.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

typedef uint32_t UINT;
typedef uintptr_t UINT_PTR;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int32_t LONG;  // as the window system has it
typedef const char* LPCTSTR;
typedef char* LPTSTR;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;
typedef CREATESTRUCTA* LPCREATESTRUCT;

// A place in one of the class library's lists: null before the first and
// after the last element.
struct __POSITION {};
typedef __POSITION* POSITION;

#define afx_msg

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int32_t px, int32_t py) : POINT{px, py} {}
  CPoint(POINT p) : POINT(p) {}
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int32_t x, int32_t y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int32_t l, int32_t t, int32_t r, int32_t b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// Standard commands.
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_FILE_NEW = 0xE100;  // 57600
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;
constexpr UINT ID_FILE_SAVE_AS = 0xE104;
constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;  // 57616: the first recent file
constexpr UINT ID_FILE_MRU_FILE16 = 0xE11F;
constexpr UINT ID_EDIT_COPY = 0xE122;
constexpr UINT ID_EDIT_CUT = 0xE123;
constexpr UINT ID_EDIT_PASTE = 0xE125;
constexpr UINT ID_EDIT_UNDO = 0xE12B;
constexpr UINT ID_APP_ABOUT = 0xE140;  // 57664
constexpr UINT ID_APP_EXIT = 0xE141;   // 57665
constexpr UINT ID_NEXT_PANE = 0xE150;
constexpr UINT ID_PREV_PANE = 0xE151;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;  // 59137
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
constexpr UINT ID_INDICATOR_OVR = 0xE704;    // 59140
constexpr UINT ID_VIEW_TOOLBAR = 0xE800;     // 59392
constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;  // 59393

// Standard child window ids.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;

// The framework's strings (the library's own resource text, MfcStrings.krc,
// but 57344, which each program gives).
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;    // 57344
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;  // the status bar's "Ready"
constexpr UINT AFX_IDS_OPENFILE = 0xF000;     // the open dialog's title
constexpr UINT AFX_IDS_SAVEFILE = 0xF001;     // the save dialog's title
constexpr UINT AFX_IDS_ALLFILTER = 0xF002;    // the all-files filter's text
constexpr UINT AFX_IDS_UNTITLED = 0xF003;
constexpr UINT AFX_IDP_INVALID_FILENAME = 0xF100;
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;
constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF103;
constexpr UINT AFX_IDP_FAILED_TO_CREATE_DOC = 0xF104;

// Frame styles (in the style word's low bits, which the window system leaves
// to the window class).
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
constexpr DWORD FWS_SNAPTOBARS = 0x00002000;

// The framework's own messages.
constexpr UINT WM_SIZEPARENT = 0x0361;        // lParam: AFX_SIZEPARENTPARAMS*, to the frame's children
constexpr UINT WM_SETMESSAGESTRING = 0x0362;  // wParam: a string id (or 0 with lParam a text)
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;   // wParam: disable when no handler
constexpr UINT WM_INITIALUPDATE = 0x0364;

// What WM_SIZEPARENT hands each child: the client room still free (a bar
// takes its part and shrinks it) and whether the bars only measure.
struct AFX_SIZEPARENTPARAMS {
  RECT rect;
  CSize sizeTotal;
  BOOL bStretch;
};
