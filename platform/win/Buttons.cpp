// The "BUTTON" control (Buttons.h): its state in the window's extra word,
// the mouse and Space press that clicks it, the automatic kinds' state
// changes, and its drawing.
#include "platform/win/Buttons.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "platform/win/ControlDrawing.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// Runs push buttons, check boxes, radio buttons and group boxes from one window procedure,
// ButtonProc, registered as a window class during static initialisation. What a button remembers
// sits in one word of its window's extra bytes, read by ButtonState and written through
// SetButtonState, which repaints on a change. Mouse, Space and BM_CLICK input ends in ClickButton,
// which updates the automatic kinds and then notifies the parent. PaintButton draws from the style
// and the state word and changes neither. Messages can nest, so a handler that has sent one must
// read the state again before writing it.
constexpr const char* kButtonClass = "BUTTON";

// The state word (window extra bytes at 0): the check state, then flags.
constexpr uint32_t kCheckMask = 0x3;
// The pushed and focus flags use the public BST_ bits, so BM_GETSTATE can answer them straight
// from the state word.
constexpr uint32_t kPushed = BST_PUSHED;
constexpr uint32_t kFocused = BST_FOCUS;
// The two tracking flags lie above BST_FOCUS, clear of the check state and the public bits;
// BM_GETSTATE masks them out.
constexpr uint32_t kMouseDown = 0x10;  // a left press is being tracked
constexpr uint32_t kSpaceDown = 0x20;  // Space is held on it

constexpr int32_t kCheckBoxSize = 13;
constexpr int32_t kRadioSize = 12;
constexpr int32_t kMarkGap = 4;  // between the box or circle and the text

// The kind is read from the style at each use and not cached, so a change by BM_SETSTYLE counts
// from the next message on. A style of 0x50010003 gives 3, BS_AUTOCHECKBOX.
uint32_t ButtonKind(HWND button) {
  return static_cast<uint32_t>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK;
}

uint32_t ButtonState(HWND button) { return static_cast<uint32_t>(GetWindowLongPtrA(button, 0)); }

// Writing an unchanged state returns early, so mouse moves that stay inside a pushed button cause
// no repaint. A changed flag of whatever sort invalidates the whole client area.
void SetButtonState(HWND button, uint32_t state) {
  if (ButtonState(button) == state) return;
  SetWindowLongPtrA(button, 0, static_cast<LONG_PTR>(state));
  InvalidateRect(button, nullptr, 1);
}

bool IsCheckKind(uint32_t kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsRadioKind(uint32_t kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsPushKind(uint32_t kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }
bool IsThreeState(uint32_t kind) { return kind == BS_3STATE || kind == BS_AUTO3STATE; }

// Does nothing for kinds without a mark. A value above 2 becomes BST_CHECKED, and so does 2 on a
// two-state kind. Only the low two bits are replaced: a focused, checked three-state box holds
// 0x9, and setting 2 gives 0xA, with the focus bit kept.
void SetCheck(HWND button, uint32_t check) {
  const uint32_t kind = ButtonKind(button);
  if (!IsCheckKind(kind) && !IsRadioKind(kind)) return;
  if (check == BST_INDETERMINATE && !IsThreeState(kind)) check = BST_CHECKED;
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  SetButtonState(button, (ButtonState(button) & ~kCheckMask) | check);
}

bool IsButtonWindow(HWND window) {
  // Eight bytes hold "BUTTON" and its zero with one to spare. A longer class name is cut to seven
  // characters and so cannot match by its beginning: "ButtonEx" is compared as "ButtonE".
  char name[8] = {};
  GetClassNameA(window, name, sizeof name);
  return strcasecmp(name, kButtonClass) == 0;
}

// The siblings of the window in the order they were made: from the
// bottom of the z-order up.
std::vector<HWND> SiblingsInOrder(HWND window) {
  // The list is a copy, so handlers that run during the later SendMessageA calls cannot disturb
  // the walk over it.
  std::vector<HWND> out;
  for (HWND w = GetWindow(window, GW_HWNDLAST); w; w = GetWindow(w, GW_HWNDPREV)) out.push_back(w);
  return out;
}

// Checks an automatic radio button and unchecks the other automatic radio
// buttons of its group: from the nearest sibling at or before it that
// starts a group (WS_GROUP) up to the next one that does.
void CheckRadioInGroup(HWND button) {
  const std::vector<HWND> siblings = SiblingsInOrder(button);
  const auto at = std::find(siblings.begin(), siblings.end(), button);
  if (at == siblings.end()) return;
  // The backward walk stops at the first sibling when none has WS_GROUP. With siblings A
  // (WS_GROUP), B, C and D (WS_GROUP) and a click on C, first ends at A and last at D, so A and B
  // are cleared and D is left alone.
  auto first = at;
  while (first != siblings.begin() && !(GetWindowLongA(*first, GWL_STYLE) & WS_GROUP)) --first;
  // The search for the end starts one past the button, since its own WS_GROUP begins the group and
  // must not end it.
  auto last = at + 1;
  while (last != siblings.end() && !(GetWindowLongA(*last, GWL_STYLE) & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it) {
    // Other controls in the range, and radio buttons that are not automatic, keep their state. The
    // button itself is skipped so that it is not cleared and then set again.
    if (*it != button && IsButtonWindow(*it) && ButtonKind(*it) == BS_AUTORADIOBUTTON)
      SendMessageA(*it, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  SetCheck(button, BST_CHECKED);
}

// A click: an automatic kind changes its state first, then the parent
// hears BN_CLICKED.
void ClickButton(HWND button) {
  // A plain BS_CHECKBOX, BS_3STATE or BS_RADIOBUTTON passes through with its mark unchanged; its
  // parent has to set it on BN_CLICKED. The parent is told last, so it reads the new state with
  // BM_GETCHECK, and nothing here touches the button after the parent's handler has run.
  const uint32_t kind = ButtonKind(button);
  if (kind == BS_GROUPBOX) return;
  const uint32_t check = ButtonState(button) & kCheckMask;
  if (kind == BS_AUTOCHECKBOX) SetCheck(button, check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
  if (kind == BS_AUTO3STATE) SetCheck(button, (check + 1) % 3);
  if (kind == BS_AUTORADIOBUTTON) CheckRadioInGroup(button);
  NotifyControlParent(button, BN_CLICKED);
}

// While the mouse is captured the point can lie left of or above the client area, so each half of
// lParam is read as signed: 0xFFFF is -1. The right and bottom edges are outside; in a button 80
// wide the last x that counts is 79.
bool PointInClient(HWND button, LPARAM lParam) {
  RECT r{};
  GetClientRect(button, &r);
  const int32_t x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// LineTo leaves out the end pixel, so a line that carries on from x1, y1 has to draw that pixel as
// its start.
void ButtonLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A raised (or sunken) frame: light on the top and left, shadow on the
// bottom and right, the other way round when sunken.
void DrawEdge3d(HDC dc, const RECT& r, bool sunken) {
  // The two shadows are different colours: a raised frame has COLOR_3DDKSHADOW at the bottom
  // right, a sunken one COLOR_BTNSHADOW at the top left.
  DrawControlFrame(dc, r, sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT,
                   sunken ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
}

// Fills the whole client area with the background first, then draws one of three shapes: a
// push-like face, a group frame, or a mark with text. The first two return early. Pens made here
// are deselected before they are deleted, because GDI does not delete a selected pen; the system
// colour and stock brushes are shared and are not deleted.
void PaintButton(HWND button, HDC dc) {
  const uint32_t style = static_cast<uint32_t>(GetWindowLongA(button, GWL_STYLE));
  const uint32_t kind = style & BS_TYPEMASK;
  const uint32_t state = ButtonState(button);
  const std::string text = ControlText(button);
  RECT r{};
  GetClientRect(button, &r);
  HBRUSH background =
      PrepareControlContext(button, dc, IsPushKind(kind) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  FillRect(dc, &r, background);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  // A context that reports no font height still gets a line of 12 pixels to centre by.
  const int32_t lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 12;
  if (IsPushKind(kind) || kind == BS_USERBUTTON || kind == BS_OWNERDRAW) {
    const bool pushed = (state & kPushed) != 0;
    RECT face = r;
    if (kind == BS_DEFPUSHBUTTON) {  // the default button's extra black frame
      HPEN black = CreatePen(PS_SOLID, 1, 0);
      HGDIOBJ oldPen = SelectObject(dc, black);
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(black);
      // The face shrinks by one pixel on each side so that the 3D edge falls inside the black
      // frame and does not cover it.
      face = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    HBRUSH faceBrush = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &face, faceBrush);
    DrawEdge3d(dc, face, pushed);
    // A pushed button moves its text one pixel right and down, along with the sunken edge.
    const int32_t shift = pushed ? 1 : 0;
    const int32_t top = face.top + (face.bottom - face.top - lineHeight) / 2 + shift;
    DrawControlText(dc, text.c_str(), face.left + 2 + shift, face.right - 2 + shift, top, 1);
    return;
  }
  if (kind == BS_GROUPBOX) {
    // The frame's top edge runs through the middle of the caption line: with a line height of 16
    // it lies 8 pixels down.
    const int32_t frameTop = r.top + lineHeight / 2;
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, frameTop, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    if (!text.empty()) {
      SIZE extent{};
      GetTextExtentPoint32A(dc, text.c_str(), static_cast<int32_t>(text.size()), &extent);
      // Wipes the part of the frame behind the caption. The text starts at 8 and the gap runs from
      // 6 to 10 plus the text width, which leaves two pixels free on either side; it stops at the
      // right edge for a long caption.
      RECT gap{r.left + 6, r.top, std::min(r.right, r.left + 10 + extent.cx), r.top + lineHeight};
      FillRect(dc, &gap, background);
      DrawControlText(dc, text.c_str(), r.left + 8, r.right, r.top, 0);
    }
    return;
  }
  // A check box or radio button: the mark at the left (right with
  // BS_LEFTTEXT), vertically centred, then the text.
  const bool radio = IsRadioKind(kind);
  const int32_t size = radio ? kRadioSize : kCheckBoxSize;
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  const int32_t markLeft = leftText ? r.right - size : r.left;
  // In a control 21 pixels high the 13-pixel box starts at (21 - 13) / 2 = 4.
  const int32_t markTop = r.top + (r.bottom - r.top - size) / 2;
  const uint32_t check = state & kCheckMask;
  const bool pushed = (state & kPushed) != 0;
  HBRUSH inside = GetSysColorBrush(pushed || !IsWindowEnabled(button) ? COLOR_BTNFACE : COLOR_WINDOW);
  HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, frame);
  HGDIOBJ oldBrush = SelectObject(dc, inside);
  if (radio) {
    Ellipse(dc, markLeft, markTop, markLeft + size, markTop + size);
    if (check) {
      HBRUSH dot = GetSysColorBrush(COLOR_WINDOWTEXT);
      SelectObject(dc, dot);
      // Without a pen the dot has no outline. In the 12-pixel circle it spans 4 to 8 in both
      // directions.
      SelectObject(dc, GetStockObject(NULL_PEN));
      Ellipse(dc, markLeft + 4, markTop + 4, markLeft + size - 4, markTop + size - 4);
    }
  } else {
    Rectangle(dc, markLeft, markTop, markLeft + size, markTop + size);
    if (check == BST_INDETERMINATE) {
      RECT grey{markLeft + 2, markTop + 2, markLeft + size - 2, markTop + size - 2};
      FillRect(dc, &grey, GetSysColorBrush(COLOR_BTNSHADOW));
    } else if (check == BST_CHECKED) {
      HPEN tick = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
      SelectObject(dc, tick);
      for (int32_t d = 0; d < 3; ++d) {  // a tick three pixels thick
        // Relative to the box, the first pass draws (3,5) and (4,6), then goes from (5,7) up to
        // (9,3). The second stroke begins on the pixel that the first leaves out, so the tick has
        // no hole at its corner.
        ButtonLine(dc, markLeft + 3, markTop + 5 + d, markLeft + 5, markTop + 7 + d);
        ButtonLine(dc, markLeft + 5, markTop + 7 + d, markLeft + 10, markTop + 2 + d);
      }
      // The frame pen goes back in so that the tick pen is free to be deleted.
      SelectObject(dc, frame);
      DeleteObject(tick);
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(frame);
  const int32_t textTop = r.top + (r.bottom - r.top - lineHeight) / 2;
  if (leftText)
    DrawControlText(dc, text.c_str(), r.left, markLeft - kMarkGap, textTop, 0);
  else
    DrawControlText(dc, text.c_str(), markLeft + size + kMarkGap, r.right, textTop, 0);
  if (state & kFocused) {  // the focus: a dotted frame around the text
    HPEN dots = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, dots);
    HGDIOBJ oldFill = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The focus frame sits one pixel outside the text on the side facing the mark: with the box at
    // 0 the text starts at 13 + 4 = 17 and the frame at 16.
    const int32_t textLeft = leftText ? r.left : markLeft + size + kMarkGap - 1;
    const int32_t textRight = leftText ? markLeft - kMarkGap + 1 : r.right;
    Rectangle(dc, textLeft, textTop - 1, textRight, std::min(r.bottom, textTop + lineHeight + 1));
    SelectObject(dc, oldFill);
    SelectObject(dc, old);
    DeleteObject(dots);
  }
}

LRESULT ButtonProc(HWND button, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Kind and state are taken once, before the message is handled. They are stale after any call
  // that can send this button another message.
  const uint32_t kind = ButtonKind(button);
  const uint32_t state = ButtonState(button);
  switch (message) {
    case WM_GETDLGCODE:
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadioKind(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      if (kind == BS_GROUPBOX) return HTTRANSPARENT;  // a frame: the mouse goes to what lies under it
      return DefWindowProcA(button, message, wParam, lParam);
    case BM_GETCHECK:
      return IsCheckKind(kind) || IsRadioKind(kind) ? (state & kCheckMask) : BST_UNCHECKED;
    case BM_SETCHECK:
      SetCheck(button, static_cast<uint32_t>(wParam));
      return 0;
    case BM_GETSTATE:
      return (IsCheckKind(kind) || IsRadioKind(kind) ? (state & kCheckMask) : 0) |
             (state & (kPushed | kFocused));
    case BM_SETSTATE:
      SetButtonState(button, wParam ? state | kPushed : state & ~kPushed);
      return 0;
    case BM_SETSTYLE: {
      const uint32_t style = static_cast<uint32_t>(GetWindowLongA(button, GWL_STYLE));
      // Replaces the low 16 bits of the style and keeps the WS_ bits above them: 0x50010000 with
      // wParam 1 becomes 0x50010001. BS_LEFTTEXT is in the replaced half, so the caller must pass
      // it again to keep it.
      SetWindowLongA(button, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(button, nullptr, 1);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(button)) ClickButton(button);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (kind == BS_GROUPBOX || !IsWindowEnabled(button)) return 0;
      SetFocus(button);
      SetCapture(button);
      // The state is read anew because SetFocus sends WM_SETFOCUS to this procedure, which sets
      // the focus flag; the copy taken at entry would wipe it out.
      SetButtonState(button, ButtonState(button) | kMouseDown | kPushed);
      return 0;
    case WM_MOUSEMOVE:
      // Moves without a tracked press are ignored, so merely passing over a button does not push
      // it.
      if (state & kMouseDown)
        SetButtonState(button, PointInClient(button, lParam) ? state | kPushed : state & ~kPushed);
      return 0;
    case WM_LBUTTONUP:
      if (!(state & kMouseDown)) return 0;
      // The flags are cleared before ReleaseCapture, whose WM_CAPTURECHANGED comes back here and
      // then finds no press to cancel. The click comes last, when the button is already up and the
      // capture is free for the parent's handler.
      SetButtonState(button, state & ~(kMouseDown | kPushed));
      ReleaseCapture();
      if (PointInClient(button, lParam) && IsWindowEnabled(button)) ClickButton(button);
      return 0;
    case WM_CAPTURECHANGED:
      // The capture taken away (not by our own release): the press ends
      // without a click.
      if (state & kMouseDown) SetButtonState(button, state & ~(kMouseDown | kPushed));
      return 0;
    case WM_KEYDOWN:
      if (static_cast<int32_t>(wParam) != VK_SPACE || kind == BS_GROUPBOX || !IsWindowEnabled(button))
        return DefWindowProcA(button, message, wParam, lParam);
      // A held key repeats WM_KEYDOWN; the flag lets only the first one push the button.
      if (!(state & kSpaceDown)) SetButtonState(button, state | kSpaceDown | kPushed);
      return 0;
    case WM_KEYUP:
      // A release counts only when this button saw the press, so Space pressed elsewhere before
      // the focus arrived does not click.
      if (static_cast<int32_t>(wParam) != VK_SPACE || !(state & kSpaceDown))
        return DefWindowProcA(button, message, wParam, lParam);
      SetButtonState(button, state & ~(kSpaceDown | kPushed));
      if (IsWindowEnabled(button)) ClickButton(button);
      return 0;
    case WM_CHAR:
      if (static_cast<int32_t>(wParam) == ' ') return 0;  // Space's press and release do the work
      return DefWindowProcA(button, message, wParam, lParam);
    case WM_SETFOCUS:
      SetButtonState(button, state | kFocused);
      return 0;
    // The pushed look survives when a mouse press is still tracked: 0x1C (mouse down, focus,
    // pushed) becomes 0x14. Otherwise it goes together with the focus.
    case WM_KILLFOCUS:
      // A Space press in progress ends without a click.
      SetButtonState(button, state & ~(kFocused | kSpaceDown | ((state & kMouseDown) ? 0 : kPushed)));
      return 0;
    default: {
      LRESULT result = 0;
      // Painting and the other shared control messages are handled there, with PaintButton as the
      // drawing callback; what it declines gets the default handling.
      if (HandleCommonControlMessage(button, message, wParam, lParam, PaintButton, &result)) return result;
      return DefWindowProcA(button, message, wParam, lParam);
    }
  }
}

// "BUTTON" is a class of the system: there from the start, for every module.
const bool gButtonClassRegistered = [] {
  WNDCLASSA c{};
  // With CS_DBLCLKS the second of two quick presses arrives as WM_LBUTTONDBLCLK. ButtonProc treats
  // it as an ordinary press, so both clicks count.
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = ButtonProc;
  // Room for the state word, which is read and written as a LONG_PTR at offset 0.
  c.cbWndExtra = static_cast<int32_t>(sizeof(LONG_PTR));
  c.lpszClassName = kButtonClass;
  RegisterClassA(&c);
  return true;
}();

}  // namespace
}  // namespace platform

// Goes by control id over the direct children and ignores WS_GROUP. Both ends of the range count:
// with 10, 12 and 11, the items 10 and 12 are cleared and 11 is checked. A `check` outside the
// range is skipped like any other id, and the answer is 0. No BN_CLICKED is sent, since
// BM_SETCHECK does not notify.
int32_t CheckRadioButton(HWND dialog, int32_t first, int32_t last, int32_t check) {
  HWND checked = 0;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const int32_t id = GetDlgCtrlID(w);
    if (id < first || id > last) continue;
    if (id == check) checked = w;
    SendMessageA(w, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return checked != 0;
}
