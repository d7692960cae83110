// The "COMBOBOX" control (ComboBox.h): its entries and selection kept apart
// from the window tree, keyed by window; the drop-down list's popup window
// ("ComboLBox"), which shows the combo box's own entries; the edit field of
// a drop-down box, whose navigation keys the box takes over.
#include "platform/win/ComboBox.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/win/ControlDrawing.h"
#include "platform/win/EditControl.h"
#include "platform/win/Input.h"
#include "platform/win/ListEntries.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/ScrollBarsState.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// Runs the combo box as one window procedure over a ComboState kept for each window. ComboProc
// turns messages into calls such as ComboSelect, ComboOpen and ComboClose, which change the state,
// then repaint and notify the parent. The popup is created at the first opening and finds its box
// through its user data. While the list is open the box takes the mouse capture, so presses on the
// list reach ComboProc as well. An editable box adds a child edit field whose replaced procedure
// passes the navigation keys up.
constexpr const char* kComboClass = "COMBOBOX";
constexpr const char* kComboListClass = "ComboLBox";
constexpr int32_t kComboEdge = 2;     // the sunken field's frame
constexpr int32_t kComboTextPad = 1;  // between the frame and the text cell
constexpr int32_t kComboWheelRows = 3;

// In selected and lit, -1 means no entry. The procedures hold the record through a shared_ptr, so
// it outlives a WM_NCDESTROY that arrives while one of them is still working with it.
struct ComboState {
  ListEntries entries;
  ListLook look;
  int32_t selected = -1;
  bool dropped = false;
  int32_t lit = -1;     // the open list's lit entry
  int32_t listTop = 0;  // the open list's first visible entry
  // Height of the field and the open list together, as given at creation or by a later resize;
  // ComboListRows takes the field off again.
  int32_t dropHeight = 0;
  int32_t fieldHeight = 0;
  bool hasScrollBar = false;  // WS_VSCROLL asked for the list
  HWND popup = 0;
  // Zero in a drop-down list; the rest of the code tests this to tell an editable box from one
  // that draws its own text.
  HWND edit = 0;
  bool openingPress = false;  // the press that opened the list is still down
  // While this is set, an EN_CHANGE from the field is not taken for typing and no CBN_EDITCHANGE
  // goes out.
  bool settingText = false;   // the box itself is setting the edit's text
  // Keeps the WM_SIZE caused by ComboFit from being read as a new height for the list.
  bool fitting = false;       // the box is sizing itself to its field
  ListPressRepeat repeat;
};

// Allocated once and never freed, so the states can still be looked up when windows are destroyed
// during program exit.
ListStates<ComboState>& ComboShared() {
  static auto* s = new ListStates<ComboState>;
  return *s;
}

// The low two style bits hold the kind: 1 is simple, 2 drop-down and 3 drop-down list.
uint32_t ComboKind(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & 3; }

// The control's identifier goes in the low word and the code in the high word: identifier 5 with
// CBN_SELCHANGE (1) gives 0x10005. The message is sent, not posted, so the parent's handler runs
// before this returns and may change the box; callers bring the state up to date first.
void ComboTell(HWND window, uint16_t code) {
  const HWND parent = GetParent(window);
  if (!parent) return;
  const auto id = static_cast<uint16_t>(GetDlgCtrlID(window));
  SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id | static_cast<uint32_t>(code) << 16),
               static_cast<LPARAM>(window));
}

int32_t ComboButtonWidth() { return std::max<int32_t>(8, GetSystemMetrics(SM_CXVSCROLL)); }

RECT ComboButtonRect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  // In a client area of 100 by 21 with a 16-pixel button this is 82 to 98 across and 2 to 19 down.
  // The lower bounds keep the edges from passing the frame when the box is very small.
  return RECT{std::max<int32_t>(kComboEdge, r.right - kComboEdge - ComboButtonWidth()), kComboEdge,
              r.right - kComboEdge, std::max<int32_t>(kComboEdge, r.bottom - kComboEdge)};
}

// The text cell left of the button, inside the frame.
RECT ComboTextRect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  const RECT button = ComboButtonRect(window);
  // For the same 100 by 21 box this is 3 to 81 across and 3 to 18 down: 15 pixels high, the row
  // height for which ComboFit chooses a field of 21.
  return RECT{kComboEdge + kComboTextPad, kComboEdge + kComboTextPad,
              std::max<int32_t>(kComboEdge, button.left - kComboTextPad),
              std::max<int32_t>(kComboEdge, r.bottom - kComboEdge - kComboTextPad)};
}

// Rows the open list shows, at least 1.
int32_t ComboListRows(const ComboState& s) {
  // The 2 is the list's one-pixel frame at top and bottom. A drop height of 121, a field of 21 and
  // rows of 15 leave 98 / 15 = 6 rows, or 4 when there are just 4 entries. An empty list, or a
  // drop height no larger than the field, still gives one row.
  const int32_t room = (s.dropHeight - s.fieldHeight - 2) / s.look.rowHeight;
  return std::clamp<int32_t>(room, 1, std::max<int32_t>(1, s.entries.Count()));
}

// The open list's window rectangle in screen coordinates: below the box,
// as wide as it, its rows within a one-pixel frame.
RECT ComboListScreenRect(HWND window, const ComboState& s) {
  // Worked out from the box, not read from the popup, so CB_GETDROPPEDCONTROLRECT gets an answer
  // while the list is closed or was never created.
  RECT box{};
  GetWindowRect(window, &box);
  return RECT{box.left, box.bottom, box.right, box.bottom + ComboListRows(s) * s.look.rowHeight + 2};
}

// Shows the entry's text: in the edit field, or as the box's own text.
void ComboShowText(HWND window, ComboState& s) {
  // With nothing selected there is no entry, and the empty text is shown.
  const ListEntry* e = s.entries.At(s.selected);
  const char* text = e ? e->text.c_str() : "";
  if (s.edit) {
    s.settingText = true;
    SetWindowTextA(s.edit, text);
    SendMessageA(s.edit, EM_SETSEL, 0, -1);
    s.settingText = false;
  }
  // Handed straight to the default procedure. SetWindowTextA would come back as this box's own
  // WM_SETTEXT, which in a drop-down list calls this function again without end.
  DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  InvalidateRect(window, nullptr, 1);
}

// Selects the entry (-1: none); a change by the user tells CBN_SELCHANGE.
bool ComboSelect(HWND window, ComboState& s, int32_t index, bool tell) {
  if (index < -1 || index >= s.entries.Count()) index = -1;
  // Choosing the entry that is already selected neither repaints nor notifies.
  if (index == s.selected) return false;
  s.selected = index;
  ComboShowText(window, s);
  // Told last, so a parent that asks for CB_GETCURSEL or the text in its handler gets the new
  // selection.
  if (tell) ComboTell(window, CBN_SELCHANGE);
  return true;
}

void ComboShowLit(ComboState& s) {
  // Scrolls no further than needed to bring the lit entry into view: with 6 rows and the top at 0,
  // lighting entry 8 of 20 moves the top to 8 - 6 + 1 = 3. The final clamp stops the list from
  // running past its last full page.
  const int32_t rows = ComboListRows(s);
  if (s.lit >= 0 && s.lit < s.listTop) s.listTop = s.lit;
  if (s.lit >= s.listTop + rows) s.listTop = s.lit - rows + 1;
  s.listTop = std::clamp<int32_t>(s.listTop, 0, std::max<int32_t>(0, s.entries.Count() - rows));
}

// Whether the open list shows a scroll bar: asked for (WS_VSCROLL) and more
// entries than rows.
bool ComboHasBar(const ComboState& s) { return s.hasScrollBar && s.entries.Count() > ComboListRows(s); }

// Repaints the open list; its scroll bar follows the first visible entry.
void ComboRepaintList(const ComboState& s) {
  if (!s.popup) return;
  if (ComboHasBar(s)) {
    // The range is inclusive and the page shortens the travel: 20 entries in 6 rows give a range
    // of 0 to 19 and a last position of 19 - 6 + 1 = 14, the same limit ComboScrollList puts on
    // listTop.
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    s.entries.Count() - 1,
                    static_cast<uint32_t>(ComboListRows(s)),
                    s.listTop,
                    0};
    SetScrollInfo(s.popup, SB_VERT, &info, 1);
  }
  InvalidateRect(s.popup, nullptr, 1);
}

void ComboScrollList(ComboState& s, int32_t top) {
  s.listTop = std::clamp<int32_t>(top, 0, std::max<int32_t>(0, s.entries.Count() - ComboListRows(s)));
  ComboRepaintList(s);
}

void ComboOpen(HWND window, ComboState& s) {
  if (s.dropped || !IsWindowEnabled(window)) return;
  // Comes before the rows are counted and the list is placed, so the parent can fill the box in
  // its handler.
  ComboTell(window, CBN_DROPDOWN);
  if (!s.popup) {
    s.popup = CreateWindowExA(WS_EX_TOPMOST, kComboListClass, "", WS_POPUP | WS_BORDER, 0, 0, 10, 10, 0, 0, 0,
                              nullptr);
    if (!s.popup) return;
    // The popup has no parent or owner window, so this is its one link back to the box;
    // ComboListProc reads it to find the state.
    SetWindowLongPtrA(s.popup, GWLP_USERDATA, static_cast<LONG_PTR>(window));
  }
  s.lit = s.selected;
  // Starting from the top, ComboShowLit scrolls just far enough to show the selection; a scroll
  // position from an earlier opening is not carried over.
  s.listTop = 0;
  ComboShowLit(s);
  const RECT r = ComboListScreenRect(window, s);
  s.dropped = true;
  // Decided anew at each opening, since the number of entries may have changed. The style is set
  // before the popup gets its size, so it is sized with its bar already in place or gone.
  const auto popupStyle = static_cast<LONG>(WS_POPUP | WS_BORDER | (ComboHasBar(s) ? WS_VSCROLL : 0));
  SetWindowLongA(s.popup, GWL_STYLE, popupStyle);
  SetWindowPos(s.popup, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  // Shown without activation: the focus has to stay with the box or its field, because losing it
  // closes the list.
  ShowWindow(s.popup, SW_SHOWNOACTIVATE);
  ComboRepaintList(s);
  // With the capture, a press anywhere comes to the box, which can then choose an entry or close
  // the list.
  SetCapture(window);
  InvalidateRect(window, nullptr, 1);
}

// Closes the open list; `choose` takes the lit entry. Every close tells
// CBN_CLOSEUP.
void ComboClose(HWND window, ComboState& s, bool choose) {
  if (!s.dropped) return;
  // Cleared first, because hiding the popup, releasing the capture and notifying the parent can
  // all lead back here; a nested call must find the list already closed.
  s.dropped = false;
  s.openingPress = false;
  if (s.popup) ShowWindow(s.popup, SW_HIDE);
  if (GetCapture() == window) ReleaseCapture();
  // The selection is settled before CBN_CLOSEUP goes out, so the parent can rely on it there. If
  // the lit entry was already selected, CBN_CLOSEUP is the only notice.
  if (choose && s.lit >= 0) ComboSelect(window, s, s.lit, true);
  s.lit = -1;
  InvalidateRect(window, nullptr, 1);
  ComboTell(window, CBN_CLOSEUP);
}

// The entry of the open list under a screen point, -1 for none.
int32_t ComboListEntryAt(HWND window, const ComboState& s, POINT screen) {
  if (!s.dropped) return -1;
  const RECT r = ComboListScreenRect(window, s);
  // The frame and the scroll bar belong to no entry, so they are left out of the area that is
  // tested.
  const int32_t right = r.right - 1 - (ComboHasBar(s) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  if (screen.x < r.left + 1 || screen.x >= right || screen.y < r.top + 1 || screen.y >= r.bottom - 1)
    return -1;
  // With the list's top at 100 and rows of 15, a point at 131 lies in row (131 - 100 - 1) / 15 =
  // 2; with listTop at 3 that is entry 5. A blank row below the last entry gives -1.
  const int32_t index = s.listTop + (screen.y - r.top - 1) / s.look.rowHeight;
  return index < s.entries.Count() ? index : -1;
}

// The right and bottom edges are outside, so two rectangles that share an edge never both claim a
// point.
bool ComboInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A navigation key's target from `at`, or -2 for a key that is none.
int32_t ComboKeyTarget(const ComboState& s, int32_t key, int32_t at) {
  const int32_t count = s.entries.Count();
  // One less than the visible rows, so one row stays in sight as a landmark; never below 1, so the
  // page keys still move in a one-row list.
  const int32_t page = std::max(1, ComboListRows(s) - 1);
  int32_t to;
  switch (key) {
    case VK_UP:
      to = at < 0 ? 0 : at - 1;
      break;
    case VK_DOWN:
      to = at < 0 ? 0 : at + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = count - 1;
      break;
    case VK_PRIOR:
      to = at < 0 ? 0 : at - page;
      break;
    case VK_NEXT:
      to = at < 0 ? 0 : at + page;
      break;
    default:
      return -2;
  }
  // Keys stop at the ends and do not wrap: Page Down from entry 17 of 20 with a page of 5 gives
  // 19, not 22. An empty list gives -1, kept apart from the -2 of a key that does not navigate.
  return count == 0 ? -1 : std::clamp(to, 0, count - 1);
}

void ComboKey(HWND window, ComboState& s, int32_t key) {
  // While the list is open the keys move only the lit entry, and the selection changes when Return
  // or F4 takes it. Closed, the same keys change the selection at once and tell the parent.
  if (s.dropped) {
    if (key == VK_RETURN || key == VK_F4) return ComboClose(window, s, true);
    if (key == VK_ESCAPE) return ComboClose(window, s, false);
    const int32_t to = ComboKeyTarget(s, key, s.lit);
    if (to < -1 || to == s.lit) return;
    s.lit = to;
    ComboShowLit(s);
    ComboRepaintList(s);
    return;
  }
  if (key == VK_F4) return ComboOpen(window, s);
  const int32_t to = ComboKeyTarget(s, key, s.selected);
  // Drops both special answers: -2 for a key that does not navigate and -1 for an empty list.
  if (to >= 0) ComboSelect(window, s, to, true);
}

// The edit field of a drop-down box: the navigation keys, F4, Alt+Up or
// Down, Return, Escape and Tab go to the box (a program that watches the
// box's keys sees those of its field; closed, the box leaves Return,
// Escape and Tab alone), and while the list is open Home and End too. The
// field's own procedure is kept in its user data, so that the field ends
// as itself even after its box has gone.
LRESULT ComboEditProc(HWND edit, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_USERDATA));
  const HWND combo = GetParent(edit);
  // Empty once the box's state has been dropped; the field then behaves as a plain edit control.
  const std::shared_ptr<ComboState> state = ComboShared().Of(combo);
  if (!state) return CallWindowProcA(previous, edit, message, wParam, lParam);
  const auto key = static_cast<int32_t>(wParam);
  switch (message) {
    case WM_KEYDOWN:
      if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_F4 ||
          key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB ||
          (state->dropped && (key == VK_HOME || key == VK_END)))
        return SendMessageA(combo, message, wParam, lParam);
      break;
    case WM_SYSKEYDOWN:
      if (key == VK_UP || key == VK_DOWN) return SendMessageA(combo, message, wParam, lParam);
      break;
    case WM_CHAR:
      if (state->dropped && (key == '\r' || key == 0x1B)) return 0;
      break;
    case WM_GETDLGCODE:
      // In a dialog, Return and Escape would otherwise go to the default and cancel buttons. While
      // the list is open the field claims all keys, so these two can close it.
      return CallWindowProcA(previous, edit, message, wParam, lParam) |
             (state->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KILLFOCUS: {
      // The field finishes its own handling first, since closing the list notifies the parent.
      // Focus that moves to the box itself leaves the list open.
      const LRESULT result = CallWindowProcA(previous, edit, message, wParam, lParam);
      if (static_cast<HWND>(wParam) != combo) ComboClose(combo, *state, false);
      return result;
    }
    default:
      break;
  }
  return CallWindowProcA(previous, edit, message, wParam, lParam);
}

// Sizes the box to its field; the height it was given stays the list's.
void ComboFit(HWND window, ComboState& s) {
  // The row height plus frame and padding on both sides: a row of 15 gives 15 + 2 * (2 + 1) = 21.
  s.fieldHeight = s.look.rowHeight + 2 * (kComboEdge + kComboTextPad);
  RECT r{};
  GetWindowRect(window, &r);
  if (r.bottom - r.top != s.fieldHeight) {
    // SetWindowPos delivers WM_SIZE before it returns, so the flag needs to cover just this call.
    s.fitting = true;
    SetWindowPos(window, 0, 0, 0, r.right - r.left, s.fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    s.fitting = false;
  }
  if (s.edit) {
    // Taken after the box has its final size, because the text cell is derived from the client
    // area.
    const RECT t = ComboTextRect(window);
    MoveWindow(s.edit, t.left, t.top, t.right - t.left, t.bottom - t.top, 1);
  }
  InvalidateRect(window, nullptr, 1);
}

void ComboLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  // LineTo leaves out the end point, so x1 is one past the last pixel drawn; the triangle in
  // ComboPaint counts on this.
  LineTo(dc, x1, y1);
}

void ComboPaint(HWND window, ComboState& s) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (dc) {
    RECT r{};
    GetClientRect(window, &r);
    const bool enabled = IsWindowEnabled(window) != 0;
    FillRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    DrawControlFrame(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    // The second of two nested frames; together they fill the kComboEdge of 2 that the button and
    // text rectangles leave free.
    DrawControlFrame(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_3DDKSHADOW,
                     COLOR_3DLIGHT);
    // The button: a raised face with a triangle pointing down.
    const RECT button = ComboButtonRect(window);
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    DrawControlFrame(dc, button, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    HPEN ink = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(dc, ink);
    const int32_t cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    // Four lines of 7, 5, 3 and 1 pixels centred on cx: the first runs from cx - 3 up to but not
    // including cx + 4, the last covers cx alone.
    for (int32_t row = 0; row < 4; ++row) ComboLine(dc, cx - 3 + row, cy + row, cx + 4 - row, cy + row);
    // The old pen goes back first, since a pen still selected into a device context must not be
    // deleted.
    SelectObject(dc, oldPen);
    DeleteObject(ink);
    if (!s.edit) {  // a drop-down list shows the selected entry's text itself
      const RECT cell = ComboTextRect(window);
      // The text cell is highlighted only while the list is closed; once it is open, the highlight
      // belongs to the lit entry there.
      const bool lit = GetFocus() == window && !s.dropped;
      if (lit) FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
      HGDIOBJ oldFont =
          SelectObject(dc, s.look.font ? static_cast<HGDIOBJ>(s.look.font) : GetStockObject(SYSTEM_FONT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      if (const ListEntry* e = s.entries.At(s.selected)) {
        const int32_t top = cell.top + (cell.bottom - cell.top - s.look.rowHeight) / 2;
        TextOutA(dc, cell.left + 1, top, e->text.c_str(), static_cast<int32_t>(e->text.size()));
      }
      if (oldFont) SelectObject(dc, oldFont);
    }
  }
  EndPaint(window, &ps);
}

// A mouse press while the list is open: on the list it lights the entry;
// on the box it closes the list; elsewhere it closes the list and goes on
// to the window under it.
void ComboPressWhileOpen(HWND window, ComboState& s, uint32_t message, WPARAM keys, POINT client) {
  // The list is a separate window, so the press is compared with it in screen coordinates.
  POINT screen = client;
  ClientToScreen(window, &screen);
  const RECT list = ComboListScreenRect(window, s);
  if (ComboInRect(list, screen)) {
    s.openingPress = false;
    // Because the box has the capture, the popup never receives this press itself; it is handed to
    // the popup's scroll bar here.
    if (ComboHasBar(s) && screen.x >= list.right - 1 - GetSystemMetrics(SM_CXVSCROLL) &&
        screen.x < list.right - 1) {
      PressWindowScrollBar(s.popup, HTVSCROLL, screen.x, screen.y);
      return;
    }
    const int32_t at = ComboListEntryAt(window, s, screen);
    // The press only lights the entry. Choosing it is left to WM_LBUTTONUP, so the pointer can
    // still be dragged to another one.
    if (at >= 0 && at != s.lit) {
      s.lit = at;
      ComboRepaintList(s);
    }
    return;
  }
  RECT box{};
  GetWindowRect(window, &box);
  // Closing also releases the capture; otherwise the press injected below would come straight back
  // to the box.
  ComboClose(window, s, false);
  if (ComboInRect(box, screen)) return;
  // A double-click is passed on as a plain press, because the window below has not seen the first
  // press of the pair.
  const uint32_t press = message == WM_LBUTTONDBLCLK   ? WM_LBUTTONDOWN
                         : message == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN
                                                       : message;
  InjectMouse(press, screen.x, screen.y, static_cast<uint32_t>(keys));
}

LRESULT ComboProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto s = std::make_shared<ComboState>();
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    MeasureListFont(&s->look, 0);
    // The height asked for at creation is meant for field and list together; ComboFit later
    // shrinks the window to the field alone.
    s->dropHeight = create ? create->cy : 0;
    s->hasScrollBar = create && (create->style & WS_VSCROLL);
    ComboShared().Set(window, std::move(s));
    // The scroll bar belongs to the list, not to the field.
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~static_cast<LONG>(WS_VSCROLL));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    ComboShared().Drop(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // This copy keeps the state alive to the end of the handler, even if a parent's reaction to a
  // notification destroys the box. Messages outside the span from WM_NCCREATE to WM_NCDESTROY find
  // no state and take the default path.
  const std::shared_ptr<ComboState> state = ComboShared().Of(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  ComboState& s = *state;
  if (s.repeat.IsRepeat(message, lParam)) return 0;
  switch (message) {
    case WM_CREATE:
      if (ComboKind(window) != CBS_DROPDOWNLIST) {
        s.edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, window,
                                 static_cast<HMENU>(kComboEditId), 0, nullptr);
        // The inner call runs first: it installs ComboEditProc and returns the field's former
        // procedure, which the outer call stores as user data for ComboEditProc to call.
        if (s.edit)
          SetWindowLongPtrA(
              s.edit, GWLP_USERDATA,
              SetWindowLongPtrA(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
      }
      ComboFit(window, s);
      return 0;
    case WM_DESTROY:
      // Cleared directly and not through ComboClose, so no CBN_CLOSEUP goes to the parent during
      // teardown. The popup is not a child of the box and would stay behind if it were not
      // destroyed here.
      s.dropped = false;
      if (GetCapture() == window) ReleaseCapture();
      if (s.popup) DestroyWindow(s.popup);
      s.popup = 0;
      return 0;
    case WM_SIZE:
      if (!s.fitting) {
        const int32_t height = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        // Only a height greater than the field's is a new drop height. Resizing to 200 with a
        // field of 21 and rows of 15 leaves room for (200 - 21 - 2) / 15 = 11 rows; resizing to 21
        // keeps the former value.
        if (height > s.fieldHeight) s.dropHeight = height;
        ComboFit(window, s);
      }
      return 0;
    case WM_MOVE:
      // The popup does not follow the box, so it would be left hanging at the old place.
      ComboClose(window, s, false);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: ComboPaint fills the whole client area itself, and
      // erasing first would only flicker.
      return 1;
    case WM_PAINT:
      ComboPaint(window, s);
      return 0;
    case WM_SETFONT:
      // The new row height has to be known before ComboFit derives the field's height from it.
      MeasureListFont(&s.look, static_cast<HFONT>(wParam));
      DefWindowProcA(window, message, wParam, 0);
      if (s.edit) SendMessageA(s.edit, WM_SETFONT, wParam, lParam);
      ComboFit(window, s);
      return 0;
    case WM_ENABLE:
      // Disabling a window does not mark its children as disabled, so the field is switched
      // separately.
      if (s.edit) EnableWindow(s.edit, wParam != 0);
      if (!wParam) ComboClose(window, s, false);
      InvalidateRect(window, nullptr, 1);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      if (s.edit) {
        SetFocus(s.edit);
        return 0;
      }
      InvalidateRect(window, nullptr, 1);
      ComboTell(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // The focus passing to the box's own field is the hand-over made in WM_SETFOCUS and must not
      // close the list.
      if (static_cast<HWND>(wParam) != s.edit) ComboClose(window, s, false);
      InvalidateRect(window, nullptr, 1);
      if (!s.edit) ComboTell(window, CBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      ComboKey(window, s, static_cast<int32_t>(wParam));
      return 0;
    case WM_SYSKEYDOWN:
      if (static_cast<int32_t>(wParam) == VK_DOWN || static_cast<int32_t>(wParam) == VK_UP) {
        // Alt with an arrow toggles the list; closing it this way accepts the lit entry, as Return
        // does.
        if (s.dropped)
          ComboClose(window, s, true);
        else
          ComboOpen(window, s);
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_CHAR:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
      const POINT p = ListPointOf(lParam);
      if (s.dropped) {
        ComboPressWhileOpen(window, s, message, wParam, p);
        return 0;
      }
      if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK || !IsWindowEnabled(window)) return 0;
      const HWND focus = s.edit ? s.edit : window;
      if (GetFocus() != focus) SetFocus(focus);
      // In an editable box only the button opens the list, while a drop-down list opens from a
      // press anywhere on it.
      if (s.edit && !ComboInRect(ComboButtonRect(window), p)) return 0;
      ComboOpen(window, s);
      s.openingPress = s.dropped;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.dropped && GetCapture() != window) SetCapture(window);
      // The lit entry follows the pointer only while the left button is down; plain movement
      // leaves it alone.
      if (s.dropped && (wParam & MK_LBUTTON)) {
        POINT screen = ListPointOf(lParam);
        ClientToScreen(window, &screen);
        const int32_t at = ComboListEntryAt(window, s, screen);
        if (at >= 0 && at != s.lit) {
          s.lit = at;
          ComboRepaintList(s);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.dropped) {
        POINT screen = ListPointOf(lParam);
        ClientToScreen(window, &screen);
        const int32_t at = ComboListEntryAt(window, s, screen);
        // Letting go over an entry chooses it, which completes a press, drag and release in one
        // movement. Letting go elsewhere, as after a simple click on the button, leaves the list
        // open for a second click.
        if (at >= 0) {
          s.lit = at;
          ComboClose(window, s, true);
        } else {
          s.openingPress = false;  // the list stays open for a click
          if (GetCapture() != window) SetCapture(window);
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (s.dropped) {
        // One notch away from the user is +120 and moves the top up by 3 entries. The division
        // comes first, so a movement smaller than a full notch scrolls nothing.
        ComboScrollList(s, s.listTop - static_cast<int16_t>(wParam >> 16) / WHEEL_DELTA * kComboWheelRows);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Taken by another window, the list closes; released (the program's
      // own tracking of a press lets go of it), the list stays open and the
      // box takes the capture back on its next mouse message.
      if (s.dropped && static_cast<HWND>(lParam) != 0 && static_cast<HWND>(lParam) != window)
        ComboClose(window, s, false);
      return 0;
    case WM_COMMAND:
      if (s.edit && static_cast<HWND>(lParam) == s.edit && (wParam >> 16) == EN_CHANGE && !s.settingText) {
        // Copies what was typed into the box's own text, so that a program reading the box's text
        // gets it. The default procedure is used because the box's WM_SETTEXT would write to the
        // field again.
        DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ControlText(s.edit).c_str()));
        ComboTell(window, CBN_EDITCHANGE);
      }
      return 0;
    case WM_SETTEXT: {
      const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (s.edit) {
        s.settingText = true;
        SetWindowTextA(s.edit, text);
        s.settingText = false;
        return DefWindowProcA(window, message, wParam, reinterpret_cast<LPARAM>(text));
      }
      // A drop-down list can show nothing but one of its entries, so other text is refused and the
      // selection stays.
      const int32_t at = s.entries.Find(-1, text, true);
      if (at < 0) return CB_ERR;
      s.selected = at;
      ComboShowText(window, s);
      return 1;
    }
    case CB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      const int32_t at = (GetWindowLongA(window, GWL_STYLE) & CBS_SORT) ? s.entries.InsertSorted(text)
                                                                        : s.entries.Insert(-1, text);
      // An entry placed at or before the selection pushes it down by one: with 2 selected, an
      // insertion at 1 makes it 3, still the same entry. No selection (-1) stays as it is.
      if (s.selected >= at) ++s.selected;
      ComboRepaintList(s);
      return at;
    }
    case CB_INSERTSTRING: {
      const int32_t at =
          s.entries.Insert(static_cast<int32_t>(wParam), reinterpret_cast<const char*>(lParam));
      if (at < 0) return CB_ERR;
      if (s.selected >= at) ++s.selected;
      ComboRepaintList(s);
      return at;
    }
    case CB_DELETESTRING: {
      const auto index = static_cast<int32_t>(wParam);
      if (!s.entries.Erase(index)) return CB_ERR;
      // Losing the selected entry clears the selection and the shown text without a notice; losing
      // an earlier one moves the index up so that it still names the same entry.
      if (s.selected == index)
        ComboSelect(window, s, -1, false);
      else if (s.selected > index)
        --s.selected;
      // Brings the lit index back inside the list when the end was removed; an emptied list gives
      // -1.
      if (s.lit >= s.entries.Count()) s.lit = s.entries.Count() - 1;
      ComboRepaintList(s);
      return s.entries.Count();
    }
    case CB_RESETCONTENT:
      s.entries.Clear();
      s.lit = -1;
      s.listTop = 0;
      ComboSelect(window, s, -1, false);
      ComboRepaintList(s);
      return CB_OKAY;
    case CB_SETCURSEL: {
      const auto index = static_cast<int32_t>(wParam);
      const bool valid = index >= 0 && index < s.entries.Count();
      // A selection made by the program is not reported to the parent. An index out of range
      // clears the selection and answers CB_ERR, so passing -1 to clear it gets that answer too.
      ComboSelect(window, s, valid ? index : -1, false);
      if (s.dropped) {
        s.lit = s.selected;
        ComboShowLit(s);
        ComboRepaintList(s);
      }
      return valid ? index : CB_ERR;
    }
    case CB_GETCURSEL:
      return s.selected;
    case CB_GETLBTEXT:
      return AnswerListAsk(s.entries, ListAsk::kText, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return AnswerListAsk(s.entries, ListAsk::kTextLength, wParam, lParam);
    case CB_GETCOUNT:
      return AnswerListAsk(s.entries, ListAsk::kCount, wParam, lParam);
    case CB_FINDSTRING:
      return AnswerListAsk(s.entries, ListAsk::kFindPrefix, wParam, lParam);
    case CB_FINDSTRINGEXACT:
      return AnswerListAsk(s.entries, ListAsk::kFindExact, wParam, lParam);
    case CB_GETITEMDATA:
      return AnswerListAsk(s.entries, ListAsk::kData, wParam, lParam);
    case CB_SETITEMDATA:
      return AnswerListAsk(s.entries, ListAsk::kSetData, wParam, lParam);
    case CB_SELECTSTRING: {
      const int32_t at =
          s.entries.Find(static_cast<int32_t>(wParam), reinterpret_cast<const char*>(lParam), false);
      // A search without a match leaves the selection untouched.
      if (at >= 0) ComboSelect(window, s, at, false);
      return at;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        ComboOpen(window, s);
      else
        ComboClose(window, s, false);
      return 1;
    case CB_GETDROPPEDSTATE:
      return s.dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ComboListScreenRect(window, s);
      return 1;
    case CB_GETITEMHEIGHT:
      return s.look.rowHeight;
    case CB_LIMITTEXT:
      if (!s.edit) return CB_ERR;
      SendMessageA(s.edit, EM_LIMITTEXT, wParam, 0);
      return 1;
    case CB_GETEDITSEL:
      return s.edit ? SendMessageA(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s.edit) return CB_ERR;
      // The start is in the low word and the end in the high word, both signed: 0xFFFF0000 becomes
      // 0 and -1, which selects the whole text.
      SendMessageA(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(lParam & 0xFFFF)),
                   static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      return 1;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The open list: the rows of the box it belongs to (its user data), in a
// one-pixel frame; it is never activated.
LRESULT ComboListProc(HWND popup, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // Activating the popup would take the focus from the box, and that closes the list.
      return MA_NOACTIVATE;
    case WM_VSCROLL: {
      const auto combo = static_cast<HWND>(GetWindowLongPtrA(popup, GWLP_USERDATA));
      const std::shared_ptr<ComboState> state = ComboShared().Of(combo);
      if (!state) return 0;
      const int32_t page = ComboListRows(*state), top = state->listTop;
      switch (wParam & 0xFFFF) {
        case SB_LINEUP:
          ComboScrollList(*state, top - 1);
          break;
        case SB_LINEDOWN:
          ComboScrollList(*state, top + 1);
          break;
        case SB_PAGEUP:
          ComboScrollList(*state, top - page);
          break;
        case SB_PAGEDOWN:
          ComboScrollList(*state, top + page);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // The thumb's position arrives in the high word and is already an entry index, because
          // the bar's range counts entries.
          ComboScrollList(*state, static_cast<int16_t>(wParam >> 16));
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(popup, &ps);
      const auto combo = static_cast<HWND>(GetWindowLongPtrA(popup, GWLP_USERDATA));
      const std::shared_ptr<ComboState> state = ComboShared().Of(combo);
      if (dc && state) {
        RECT r{};
        GetClientRect(popup, &r);
        PaintListRows(dc, state->entries, state->look, r, state->listTop, state->lit, -1, true,
                      GetSysColorBrush(COLOR_WINDOW));
      }
      // Called even when the box's state is gone, since each BeginPaint needs its EndPaint.
      EndPaint(popup, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(popup, message, wParam, lParam);
  }
}

// "COMBOBOX" is a class of the system: there from the start, for every module.
const bool gComboClassRegistered = [] {
  WNDCLASSA c{};
  // Without this style a quick second press would arrive as an ordinary press, and the
  // double-click cases in ComboProc would never run.
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = ComboProc;
  c.lpszClassName = kComboClass;
  RegisterClassA(&c);
  WNDCLASSA list{};
  list.lpfnWndProc = ComboListProc;
  list.lpszClassName = kComboListClass;
  RegisterClassA(&list);
  return true;
}();

}  // namespace

// Copies what a combo box currently shows into a plain record, so the caller holds nothing of the
// live state. It answers false, leaving the record unchanged, for a window of another class, for
// one without state and for a null record.
bool ReadComboBoxShown(HWND window, ListControlShown* out) {
  char name[32] = {};
  GetClassNameA(window, name, sizeof name);
  if (strcasecmp(name, kComboClass) != 0) return false;
  const std::shared_ptr<ComboState> state = ComboShared().Of(window);
  if (!state || !out) return false;
  const ComboState& s = *state;
  *out = ListControlShown{};
  for (int32_t i = 0; i < s.entries.Count(); ++i) {
    out->entries.push_back(s.entries.At(i)->text);
    out->data.push_back(s.entries.At(i)->data);
  }
  out->selected = s.selected;
  out->dropped = s.dropped;
  // The closed list reports no lit entry and a top of 0, because listTop keeps its last value
  // after closing.
  out->highlighted = s.dropped ? s.lit : -1;
  out->top = s.dropped ? s.listTop : 0;
  out->rowHeight = s.look.rowHeight;
  if (s.dropped && s.popup) {  // the rows: the open list's client area
    RECT r{};
    GetClientRect(s.popup, &r);
    POINT origin{0, 0};
    ClientToScreen(s.popup, &origin);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height to add
    // to the origin on the screen.
    out->listScreen = RECT{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
    out->listWindow = s.popup;
  }
  const int32_t length = GetWindowTextLengthA(window);
  // One character more than the text, for the terminator GetWindowTextA writes; the assignment
  // through c_str below stops at the first zero and drops the spare space.
  std::string text(static_cast<size_t>(std::max(0, length)) + 1, '\0');
  if (length > 0) GetWindowTextA(window, text.data(), length + 1);
  out->editText = text.c_str();
  return true;
}

}  // namespace platform
