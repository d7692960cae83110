// Scroll bars: the "SCROLLBAR" control and the bars a window draws in its
// own non-client area (WS_VSCROLL along the right edge, WS_HSCROLL along the
// bottom edge, each SM_CXVSCROLL or SM_CYHSCROLL = 16 pixels thick).
//
// A bar keeps a range (nMin to nMax), a page and a position; the position
// stays within nMin and nMax - max(nPage - 1, 0). A bar is laid out along
// its length L (thickness T): an arrow box of T at each end (both shrink to
// L / 2 when L < 2T), the track between them, and in the track the thumb:
// track x nPage / (nMax - nMin + 1) long, at least 8 (T when the page is 0),
// its offset (track - thumb) x (pos - nMin) / (maxPos - nMin). There is no
// thumb when nothing can be scrolled (maxPos <= nMin) or it does not fit.
//
// A press on a part sends the owner WM_HSCROLL or WM_VSCROLL: the up or left
// arrow SB_LINEUP, the other arrow SB_LINEDOWN, the track before the thumb
// SB_PAGEUP, after it SB_PAGEDOWN; held, a control's arrow or track sends
// its request again after 400 ms and then every 50 ms (window timers); the
// release sends SB_ENDSCROLL. A press
// on the thumb starts tracking: each move sends SB_THUMBTRACK with the track
// position in the high word of wParam, the release SB_THUMBPOSITION with it
// and then SB_ENDSCROLL. The track position follows the thumb moved by the
// mouse's travel along the bar, clamped to the track, rounded to the
// nearest position: nMin + (offset x (maxPos - nMin) + (track - thumb) / 2)
// / (track - thumb). The bar never moves its own position: the owner
// answers with SetScrollInfo (SBM_SETSCROLLINFO).
//
// A control (class "SCROLLBAR", SBS_VERT or SBS_HORZ) fills its window with
// its bar and tells its parent, lParam the control; a window's own bars
// tell the window itself, lParam 0, and track no thumb (a press on it sends
// SB_THUMBPOSITION at the current position and SB_ENDSCROLL). A window's bar
// shows while its style has WS_VSCROLL or WS_HSCROLL: SetScrollInfo shows it
// when the range can scroll (nMax - nMin + 1 > nPage, nMax > nMin) and hides
// it otherwise (unless SIF_DISABLENOSCROLL), and ShowScrollBar sets it;
// showing or hiding changes the client area (WM_SIZE follows). A window made
// with either style starts with the range 0 to 100, page 0, position 0.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/ControlMessages.h"
#include "platform/win/User.h"

// The owner's messages: wParam the request (low word) and, for
// SB_THUMBPOSITION and SB_THUMBTRACK, the position (high word); lParam the
// control, or 0 for a window's own bar.
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;

// Requests.
constexpr uint32_t SB_LINEUP = 0;
constexpr uint32_t SB_LINELEFT = 0;
constexpr uint32_t SB_LINEDOWN = 1;
constexpr uint32_t SB_LINERIGHT = 1;
constexpr uint32_t SB_PAGEUP = 2;
constexpr uint32_t SB_PAGELEFT = 2;
constexpr uint32_t SB_PAGEDOWN = 3;
constexpr uint32_t SB_PAGERIGHT = 3;
constexpr uint32_t SB_THUMBPOSITION = 4;
constexpr uint32_t SB_THUMBTRACK = 5;
constexpr uint32_t SB_TOP = 6;
constexpr uint32_t SB_LEFT = 6;
constexpr uint32_t SB_BOTTOM = 7;
constexpr uint32_t SB_RIGHT = 7;
constexpr uint32_t SB_ENDSCROLL = 8;

// Which bar: a window's own horizontal or vertical one, a control, or both
// of a window's (ShowScrollBar only).
constexpr int32_t SB_HORZ = 0;
constexpr int32_t SB_VERT = 1;
constexpr int32_t SB_CTL = 2;
constexpr int32_t SB_BOTH = 3;

// Scroll-bar control styles: SBS_VERT (ControlMessages.h) or horizontal.
constexpr uint32_t SBS_HORZ = 0x0000;

// What a bar holds (28 bytes). fMask says which fields are read or written.
struct SCROLLINFO {
  uint32_t cbSize;
  uint32_t fMask;
  int32_t nMin;
  int32_t nMax;
  uint32_t nPage;
  int32_t nPos;
  int32_t nTrackPos;  // read only: the thumb's position while it is tracked, else nPos
};
static_assert(sizeof(SCROLLINFO) == 28);
constexpr uint32_t SIF_RANGE = 0x0001;
constexpr uint32_t SIF_PAGE = 0x0002;
constexpr uint32_t SIF_POS = 0x0004;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x0008;
constexpr uint32_t SIF_TRACKPOS = 0x0010;
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// The control's messages. SBM_SETSCROLLINFO: wParam redraw, lParam the
// SCROLLINFO; answers the position. SBM_GETSCROLLINFO: lParam the
// SCROLLINFO to fill; nonzero. SBM_SETPOS: wParam the position, lParam
// redraw; answers the previous position. SBM_GETPOS answers the position.
// SBM_SETRANGE: wParam minimum, lParam maximum.
constexpr uint32_t SBM_SETPOS = 0x00E0;
constexpr uint32_t SBM_GETPOS = 0x00E1;
constexpr uint32_t SBM_SETRANGE = 0x00E2;
constexpr uint32_t SBM_GETRANGE = 0x00E3;
constexpr uint32_t SBM_SETSCROLLINFO = 0x00E9;
constexpr uint32_t SBM_GETSCROLLINFO = 0x00EA;

// Sets the fields fMask names of a window's bar (SB_HORZ, SB_VERT) or of a
// control (SB_CTL, the control's window): the page is held within 0 and
// nMax - nMin + 1, the position within the range as above. Redraws the bar
// when asked. Answers the position; 0 for a window that is not there.
int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, int32_t redraw);
// Reads the fields fMask names; 0 for a window that is not there, a bad
// bar, a window bar the window never had, or a null info.
int32_t GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info);
// The position alone: SetScrollPos answers the previous one.
int32_t SetScrollPos(HWND window, int32_t bar, int32_t pos, int32_t redraw);
int32_t GetScrollPos(HWND window, int32_t bar);
// Shows or hides a window's own bar(s) (SB_HORZ, SB_VERT, SB_BOTH), or the
// control (SB_CTL) as ShowWindow does. Nonzero for a live window.
int32_t ShowScrollBar(HWND window, int32_t bar, int32_t show);

namespace platform {

// Registers the "SCROLLBAR" class (once; CreateWindowExA of the class does
// it too, so a program need not call it).
void RegisterScrollBarClass();
// A bar's part under a point along its length (pixels from its start):
// what a press there sends (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN)
// or SB_THUMBTRACK for the thumb. For tests and the window bars alike.
struct ScrollBarLayout {
  int32_t arrow;       // each arrow box's length
  int32_t thumbStart;  // from the bar's start; 0 and 0 when there is no thumb
  int32_t thumbLength;
};
ScrollBarLayout LayOutScrollBar(const SCROLLINFO& info, int32_t length, int32_t thickness);
uint32_t ScrollBarPartAt(const SCROLLINFO& info, int32_t length, int32_t thickness, int32_t along);

}  // namespace platform

KEMRA_PLATFORM_API_END
