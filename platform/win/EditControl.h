// The "EDIT" control: a box of editable text, one line or many, with a
// caret, a selection made by mouse and keys, a one-step undo, the
// clipboard's cut, copy and paste (CF_TEXT, Clipboard.h), and the change
// notifications its parent hears through WM_COMMAND.
//
// The text is the window's text (WM_GETTEXT and GetWindowTextLengthA read
// it as for any window). Lines of a multi-line control end with CR LF; a
// lone CR or LF is kept as typed text would be and breaks the line too.
// Positions are byte offsets into the text, 0 to its length.
//
// Input. WM_CHAR types a character (0x20 and above) over the selection;
// Backspace (0x08) deletes the selection or the character before the
// caret; in a multi-line control Return (0x0D, and Ctrl+Return's 0x0A)
// inserts CR LF and Tab (0x09) a tab while the control has the focus; a
// single-line control ignores them. Ctrl+A, C, V, X and Z arrive as the
// characters 0x01, 0x03, 0x16, 0x18 and 0x1A: select all, copy, paste, cut
// and undo. WM_KEYDOWN moves the caret: Left and Right by a character (CR
// LF as one), Ctrl with them by a word, Up and Down by a line at the same
// pixel column, Home and End to the line's ends (with Ctrl the text's),
// Page Up and Page Down by the visible lines; Shift held extends the
// selection from its anchor, else the selection collapses at the caret.
// Delete deletes the selection or the character after the caret (Shift+
// Delete cuts, Shift+Insert pastes, Ctrl+Insert copies). A left press puts
// the caret at the character boundary nearest the point (Shift extends the
// selection), dragging with the button down selects (scrolling the text
// when the point leaves the control), and a double click selects the word
// under the point. The control takes the focus on a press.
//
// A read-only control (ES_READONLY) refuses every change by the user
// (typing, deleting, cut, paste, clear and undo do nothing) but moves the
// caret, selects and copies; WM_SETTEXT still sets its text.
//
// Limits: EM_LIMITTEXT's count of bytes (0: the largest, 0x7FFFFFFE; a new
// control's is 32,767) bounds what typing, pasting and EM_REPLACESEL put
// in: what does not fit is cut and the parent hears EN_MAXTEXT. WM_SETTEXT
// is not bounded by it.
//
// Undo keeps one step: the last change by typing, deleting, cut, paste,
// clear or EM_REPLACESEL (a run of characters typed one after another is one
// step). EM_UNDO and WM_UNDO take it back and make the undoing itself the
// step, so a second undo redoes. WM_SETTEXT forgets it.
//
// Scrolling. The text keeps the caret in view: a control with
// ES_AUTOHSCROLL scrolls sideways (a single-line one without it refuses
// typing past its right edge, with EN_MAXTEXT); a multi-line control
// scrolls up and down by lines, and without ES_AUTOHSCROLL wraps its lines
// after the last blank that lets them fit (inside a word too long for a
// line), so they never scroll sideways. A press dragged beyond an edge
// scrolls that way. A vertical bar (WS_VSCROLL) stays shown, follows the
// lines and the first visible one, and its requests scroll the text; the
// wheel scrolls three lines a notch.
//
// Notifications to the parent: WM_COMMAND with the control's id in the low
// word of wParam, the code in the high word, lParam the control.
// EN_CHANGE follows every change of the text, WM_SETTEXT's included (as the
// native control does; a caller that wants quiet keeps its own flag);
// EN_SETFOCUS and EN_KILLFOCUS follow the focus; EN_MAXTEXT a refused
// insertion. Before it draws the control asks its parent WM_CTLCOLOREDIT
// (WM_CTLCOLORSTATIC, 0x0138, when read-only), wParam the drawing context, lParam
// the control: a brush answered fills the background, and the colours the
// parent set in the context draw the text; with no answer the system
// colours do (COLOR_WINDOW, COLOR_WINDOWTEXT; COLOR_BTNFACE when read-only).
//
// Drawing: the border (WS_BORDER) is the window's frame; the text in the
// font WM_SETFONT gave (the system font without one), the selection in
// COLOR_HIGHLIGHT with COLOR_HIGHLIGHTTEXT, and while the control has the
// focus a one-pixel caret of the text's colour before the caret's
// character, as tall as a line. A two-pixel margin keeps the text from
// the edges.
//
// WM_GETDLGCODE answers DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS,
// and for a multi-line control DLGC_WANTALLKEYS too, except that when lParam
// holds a MSG with Return's WM_KEYDOWN and the control lacks ES_WANTRETURN,
// Return is left to the dialog. A multi-line control the dialog keys have
// asked so (a MSG in lParam) passes Escape on to its parent as WM_CLOSE,
// which cancels the dialog, and Tab (without Ctrl; Shift+Tab back) as
// WM_NEXTDLGCTL, which moves the focus on.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/ControlMessages.h"
#include "platform/win/User.h"

// Edit styles (ES_MULTILINE: ControlMessages.h).
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_NOHIDESEL = 0x0100;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_WANTRETURN = 0x1000;

// Edit messages.
// wParam and lParam: null or a uint32_t for the start and end of the
// selection; answers both, the start in the low word and the end in the
// high word (each held to 0xFFFF).
constexpr uint32_t EM_GETSEL = 0x00B0;
// wParam the anchor, lParam the caret end (-1: the end of the text; an
// anchor of -1 leaves only the caret, where it is); held to the text, then
// brought into view.
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
// The modified flag: set by every change by the user, cleared by
// WM_SETTEXT and EM_SETMODIFY (wParam).
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_GETLINECOUNT = 0x00BA;  // 1 for an empty text
// wParam a line (-1: the caret's): the offset of its first character, -1
// past the last line.
constexpr uint32_t EM_LINEINDEX = 0x00BB;
// wParam an offset: the length of its line (without the break).
constexpr uint32_t EM_LINELENGTH = 0x00C1;
// wParam: nonzero when the change may be undone; lParam the text. Replaces
// the selection as typing would, within the limit, even in a read-only
// control.
constexpr uint32_t EM_REPLACESEL = 0x00C2;
// wParam the count of bytes typing and pasting may fill (0: the default).
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_SETLIMITTEXT = 0x00C5;
constexpr uint32_t EM_CANUNDO = 0x00C6;  // nonzero while there is a step to undo
constexpr uint32_t EM_UNDO = 0x00C7;     // nonzero when a step was undone
// wParam an offset (-1: the caret's): its line.
constexpr uint32_t EM_LINEFROMCHAR = 0x00C9;
constexpr uint32_t EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
// wParam: nonzero to make the control read-only (ES_READONLY set), 0 to
// allow changes again. Nonzero.
constexpr uint32_t EM_SETREADONLY = 0x00CF;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
// wParam an offset: the client point of its character's top-left corner,
// x in the low word and y in the high word (signed 16 bits each; beyond
// the edges while scrolled away); -1 for an offset at or past the end.
constexpr uint32_t EM_POSFROMCHAR = 0x00D6;

// The clipboard commands of a control with a selection: cut and copy it as
// CF_TEXT, paste CF_TEXT over it, clear (delete) it; WM_UNDO as EM_UNDO.
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t WM_UNDO = 0x0304;

// The colours a control asks its parent for: wParam the context, lParam
// the control; answer a brush, or 0 for the system colours.
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;

// Notification codes (the high word of WM_COMMAND's wParam).
constexpr uint16_t EN_SETFOCUS = 0x0100;
constexpr uint16_t EN_KILLFOCUS = 0x0200;
constexpr uint16_t EN_CHANGE = 0x0300;
constexpr uint16_t EN_MAXTEXT = 0x0501;

// WM_GETDLGCODE: the control selects its text itself on the dialog's Tab.
constexpr uint32_t DLGC_HASSETSEL = 0x0008;

namespace platform {

// Registers the "EDIT" class (once; it is there from the start, so a
// program need not call it).
void RegisterEditClass();

}  // namespace platform

KEMRA_PLATFORM_API_END
