// The "LISTBOX" control (ListBox.h): its entries and selection kept apart
// from the window tree, keyed by window, its keys and mouse, and the
// driver's read-back of both list controls.
#include "platform/win/ListBox.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/win/ListEntries.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

constexpr const char* kListBoxClass = "LISTBOX";
constexpr int32_t kListWheelRows = 3;

struct ListBoxState {
  ListEntries entries;
  ListLook look;
  int32_t selected = -1;
  int32_t top = 0;
  bool tracking = false;  // a left press is selecting
  bool barStale = false;  // the scroll bar waits for the next paint
  bool sorted = false;    // LBS_SORT, fixed at creation
  bool noRedraw = false;  // LBS_NOREDRAW, fixed at creation
  int32_t page = 1;       // whole rows the client area shows
  bool painted = true;    // no repaint asked for since the last paint
  ListPressRepeat repeat;
};

ListStates<ListBoxState>& ListBoxShared() {
  static auto* s = new ListStates<ListBoxState>;
  return *s;
}

uint32_t ListBoxStyle(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }

void ListBoxTell(HWND window, uint16_t code) {
  if (!(ListBoxStyle(window) & LBS_NOTIFY)) return;
  const HWND parent = GetParent(window);
  if (!parent) return;
  const auto id = static_cast<uint16_t>(GetDlgCtrlID(window));
  SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id | static_cast<uint32_t>(code) << 16),
               static_cast<LPARAM>(window));
}

// Whole rows that fit the client area, at least 1: measured when the size
// or the font changes.
void ListBoxMeasurePage(HWND window, ListBoxState& s) {
  RECT r{};
  GetClientRect(window, &r);
  s.page = std::max<int32_t>(1, (r.bottom - r.top) / s.look.rowHeight);
}
int32_t ListBoxPage(HWND, const ListBoxState& s) { return s.page; }

// Asks for a repaint once until the paint comes.
void ListBoxRepaint(HWND window, ListBoxState& s) {
  if (!s.painted) return;
  s.painted = false;
  InvalidateRect(window, nullptr, 1);
}

int32_t ListBoxMaxTop(HWND window, const ListBoxState& s) {
  return std::max<int32_t>(0, s.entries.Count() - ListBoxPage(window, s));
}

void ListBoxUpdateScrollBar(HWND window, ListBoxState& s) {
  s.barStale = false;
  if (!(ListBoxStyle(window) & WS_VSCROLL)) return;
  SCROLLINFO info{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                  0,
                  std::max<int32_t>(0, s.entries.Count() - 1),
                  static_cast<uint32_t>(ListBoxPage(window, s)),
                  s.top,
                  0};
  SetScrollInfo(window, SB_VERT, &info, 1);
}

void ListBoxScrollTo(HWND window, ListBoxState& s, int32_t top) {
  top = std::clamp<int32_t>(top, 0, ListBoxMaxTop(window, s));
  if (top == s.top) return;
  s.top = top;
  ListBoxUpdateScrollBar(window, s);
  ListBoxRepaint(window, s);
}

void ListBoxShow(HWND window, ListBoxState& s, int32_t index) {
  if (index < 0) return;
  const int32_t page = ListBoxPage(window, s);
  if (index < s.top)
    ListBoxScrollTo(window, s, index);
  else if (index >= s.top + page)
    ListBoxScrollTo(window, s, index - page + 1);
}

// Selects the entry (-1: none) and brings it into view; true when the
// selection changed.
bool ListBoxSelect(HWND window, ListBoxState& s, int32_t index) {
  if (index < -1 || index >= s.entries.Count()) index = -1;
  ListBoxShow(window, s, index);
  if (index == s.selected) return false;
  s.selected = index;
  ListBoxRepaint(window, s);
  return true;
}

// The entry under a client point, -1 past the last; `clamp` holds a point
// above or below the rows to the nearest visible row.
int32_t ListBoxEntryAt(HWND window, const ListBoxState& s, POINT p, bool clamp) {
  if (s.entries.Count() == 0) return -1;
  int32_t row = p.y < 0 ? -1 : p.y / s.look.rowHeight;
  if (clamp) row = std::clamp<int32_t>(row, 0, ListBoxPage(window, s) - 1);
  if (row < 0) return -1;
  const int32_t index = s.top + row;
  if (clamp) return std::min(index, s.entries.Count() - 1);
  return index < s.entries.Count() ? index : -1;
}

// A selection move by the user: the parent hears LBN_SELCHANGE.
void ListBoxUserSelect(HWND window, ListBoxState& s, int32_t index) {
  if (ListBoxSelect(window, s, index)) ListBoxTell(window, LBN_SELCHANGE);
}

void ListBoxKey(HWND window, ListBoxState& s, int32_t key) {
  const int32_t count = s.entries.Count();
  if (count == 0) return;
  const int32_t page = ListBoxPage(window, s);
  const int32_t at = s.selected;
  int32_t to = at;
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
      to = at < 0 ? 0 : at - std::max(1, page - 1);
      break;
    case VK_NEXT:
      to = at < 0 ? 0 : at + std::max(1, page - 1);
      break;
    default:
      return;
  }
  ListBoxUserSelect(window, s, std::clamp(to, 0, count - 1));
}

void ListBoxPaint(HWND window, ListBoxState& s) {
  s.painted = true;
  if (s.barStale) {
    s.barStale = false;
    ListBoxUpdateScrollBar(window, s);
  }
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (dc) {
    RECT r{};
    GetClientRect(window, &r);
    const HWND parent = GetParent(window);
    const LRESULT brush = parent ? SendMessageA(parent, WM_CTLCOLORLISTBOX, static_cast<WPARAM>(dc),
                                                static_cast<LPARAM>(window))
                                 : 0;
    const bool focused = GetFocus() == window;
    const int32_t framed = focused ? (s.selected >= 0 ? s.selected : 0) : -1;
    PaintListRows(dc, s.entries, s.look, r, s.top, s.selected, framed, IsWindowEnabled(window) != 0,
                  brush ? static_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_WINDOW));
  }
  EndPaint(window, &ps);
}

// Entries changed: the view holds its place within the rows. The scroll
// bar follows at the next paint, so that filling a list draws it once.
void ListBoxChanged(HWND window, ListBoxState& s) {
  s.top = std::clamp<int32_t>(s.top, 0, ListBoxMaxTop(window, s));
  s.barStale = true;
  if (!s.noRedraw) ListBoxRepaint(window, s);
}

LRESULT ListBoxProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto s = std::make_shared<ListBoxState>();
    MeasureListFont(&s->look, 0);
    const auto style = static_cast<uint32_t>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->style);
    s->look.useTabs = (style & LBS_USETABSTOPS) != 0;
    s->sorted = (style & LBS_SORT) != 0;
    s->noRedraw = (style & LBS_NOREDRAW) != 0;
    ListBoxShared().Set(window, std::move(s));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    ListBoxShared().Drop(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  const std::shared_ptr<ListBoxState> state = ListBoxShared().Of(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  ListBoxState& s = *state;
  if (s.repeat.IsRepeat(message, lParam)) return 0;
  switch (message) {
    case WM_CREATE:
      ListBoxMeasurePage(window, s);
      ListBoxUpdateScrollBar(window, s);
      return 0;
    case WM_SIZE:
      ListBoxMeasurePage(window, s);
      ListBoxChanged(window, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      ListBoxPaint(window, s);
      return 0;
    case WM_SETFONT:
      MeasureListFont(&s.look, static_cast<HFONT>(wParam));
      ListBoxMeasurePage(window, s);
      DefWindowProcA(window, message, wParam, 0);
      ListBoxChanged(window, s);
      if (lParam) ListBoxRepaint(window, s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
      ListBoxRepaint(window, s);
      return 0;
    case WM_SETFOCUS:
      ListBoxRepaint(window, s);
      ListBoxTell(window, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.tracking = false;
      if (GetCapture() == window) ReleaseCapture();
      ListBoxRepaint(window, s);
      ListBoxTell(window, LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      ListBoxKey(window, s, static_cast<int32_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      s.tracking = true;
      SetCapture(window);
      const int32_t at = ListBoxEntryAt(window, s, ListPointOf(lParam), false);
      if (at >= 0) ListBoxUserSelect(window, s, at);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking && (wParam & MK_LBUTTON)) {
        const int32_t at = ListBoxEntryAt(window, s, ListPointOf(lParam), true);
        if (at >= 0) ListBoxUserSelect(window, s, at);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s.tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window) SetFocus(window);
      const int32_t at = ListBoxEntryAt(window, s, ListPointOf(lParam), false);
      if (at < 0) return 0;
      ListBoxUserSelect(window, s, at);
      ListBoxTell(window, LBN_DBLCLK);
      return 0;
    }
    case WM_MOUSEWHEEL:
      ListBoxScrollTo(window, s, s.top - static_cast<int16_t>(wParam >> 16) / WHEEL_DELTA * kListWheelRows);
      return 0;
    case WM_VSCROLL: {
      const int32_t page = ListBoxPage(window, s);
      switch (wParam & 0xFFFF) {
        case SB_LINEUP:
          ListBoxScrollTo(window, s, s.top - 1);
          break;
        case SB_LINEDOWN:
          ListBoxScrollTo(window, s, s.top + 1);
          break;
        case SB_PAGEUP:
          ListBoxScrollTo(window, s, s.top - page);
          break;
        case SB_PAGEDOWN:
          ListBoxScrollTo(window, s, s.top + page);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          ListBoxScrollTo(window, s, static_cast<int16_t>(wParam >> 16));
          break;
        case SB_TOP:
          ListBoxScrollTo(window, s, 0);
          break;
        case SB_BOTTOM:
          ListBoxScrollTo(window, s, s.entries.Count());
          break;
        default:
          break;
      }
      return 0;
    }
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      const int32_t at = s.sorted ? s.entries.InsertSorted(text) : s.entries.Insert(-1, text);
      if (s.selected >= at) ++s.selected;
      ListBoxChanged(window, s);
      return at;
    }
    case LB_INSERTSTRING: {
      const int32_t at =
          s.entries.Insert(static_cast<int32_t>(wParam), reinterpret_cast<const char*>(lParam));
      if (at < 0) return LB_ERR;
      if (s.selected >= at) ++s.selected;
      ListBoxChanged(window, s);
      return at;
    }
    case LB_DELETESTRING: {
      const auto index = static_cast<int32_t>(wParam);
      if (!s.entries.Erase(index)) return LB_ERR;
      if (s.selected == index)
        s.selected = -1;
      else if (s.selected > index)
        --s.selected;
      ListBoxChanged(window, s);
      return s.entries.Count();
    }
    case LB_RESETCONTENT:
      s.entries.Clear();
      s.selected = -1;
      s.top = 0;
      ListBoxChanged(window, s);
      return 0;
    case LB_SETCURSEL: {
      const auto index = static_cast<int32_t>(wParam);
      const bool valid = index >= 0 && index < s.entries.Count();
      ListBoxSelect(window, s, valid ? index : -1);
      return valid ? index : LB_ERR;
    }
    case LB_GETCURSEL:
      return s.selected;
    case LB_GETTEXT:
      return AnswerListAsk(s.entries, ListAsk::kText, wParam, lParam);
    case LB_GETTEXTLEN:
      return AnswerListAsk(s.entries, ListAsk::kTextLength, wParam, lParam);
    case LB_GETCOUNT:
      return AnswerListAsk(s.entries, ListAsk::kCount, wParam, lParam);
    case LB_FINDSTRING:
      return AnswerListAsk(s.entries, ListAsk::kFindPrefix, wParam, lParam);
    case LB_FINDSTRINGEXACT:
      return AnswerListAsk(s.entries, ListAsk::kFindExact, wParam, lParam);
    case LB_GETITEMDATA:
      return AnswerListAsk(s.entries, ListAsk::kData, wParam, lParam);
    case LB_SETITEMDATA:
      return AnswerListAsk(s.entries, ListAsk::kSetData, wParam, lParam);
    case LB_SELECTSTRING: {
      const int32_t at =
          s.entries.Find(static_cast<int32_t>(wParam), reinterpret_cast<const char*>(lParam), false);
      if (at >= 0) ListBoxSelect(window, s, at);
      return at;
    }
    case LB_GETTOPINDEX:
      return s.top;
    case LB_SETTOPINDEX: {
      const auto index = static_cast<int32_t>(wParam);
      if (index < 0 || index >= std::max(1, s.entries.Count())) return LB_ERR;
      ListBoxScrollTo(window, s, index);
      return 0;
    }
    case LB_SETTABSTOPS: {
      const auto count = static_cast<int32_t>(wParam);
      const auto* stops = reinterpret_cast<const int32_t*>(lParam);
      s.look.tabStops.assign(stops && count > 0 ? stops : nullptr,
                             stops && count > 0 ? stops + count : nullptr);
      ListBoxRepaint(window, s);
      return (ListBoxStyle(window) & LBS_USETABSTOPS) ? 1 : 0;
    }
    case LB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      const auto index = static_cast<int32_t>(wParam);
      if (!out || index < 0 || index >= std::max(1, s.entries.Count())) return LB_ERR;
      RECT r{};
      GetClientRect(window, &r);
      *out =
          RECT{r.left, (index - s.top) * s.look.rowHeight, r.right, (index - s.top + 1) * s.look.rowHeight};
      return 0;
    }
    case LB_GETITEMHEIGHT:
      return s.look.rowHeight;
    case LB_ITEMFROMPOINT: {
      const POINT p = ListPointOf(lParam);
      const int32_t at = ListBoxEntryAt(window, s, p, false);
      if (at >= 0) return at;
      return static_cast<LRESULT>(std::max(0, s.entries.Count() - 1)) | (1 << 16);
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// "LISTBOX" is a class of the system: there from the start, for every module.
const bool gListBoxClassRegistered = [] {
  WNDCLASSA c{};
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = ListBoxProc;
  c.lpszClassName = kListBoxClass;
  RegisterClassA(&c);
  return true;
}();

bool ListClassIs(HWND window, const char* name) {
  char got[32] = {};
  GetClassNameA(window, got, sizeof got);
  return strcasecmp(got, name) == 0;
}

}  // namespace

bool ReadListBoxShown(HWND window, ListControlShown* out) {
  if (!ListClassIs(window, kListBoxClass)) return false;
  const std::shared_ptr<ListBoxState> state = ListBoxShared().Of(window);
  if (!state || !out) return false;
  const ListBoxState& s = *state;
  *out = ListControlShown{};
  for (int32_t i = 0; i < s.entries.Count(); ++i) {
    out->entries.push_back(s.entries.At(i)->text);
    out->data.push_back(s.entries.At(i)->data);
  }
  out->selected = s.selected;
  out->top = s.top;
  out->rowHeight = s.look.rowHeight;
  RECT r{};
  GetClientRect(window, &r);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  out->listScreen = RECT{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
  out->listWindow = window;
  return true;
}

bool ReadListControl(HWND control, ListControlShown* out) {
  return ReadListBoxShown(control, out) || ReadComboBoxShown(control, out);
}

bool ListEntryScreenRect(HWND control, int32_t index, RECT* out) {
  ListControlShown shown;
  if (!out || !ReadListControl(control, &shown)) return false;
  if (index < shown.top || index >= static_cast<int32_t>(shown.entries.size())) return false;
  const int32_t top = shown.listScreen.top + (index - shown.top) * shown.rowHeight;
  if (top + shown.rowHeight > shown.listScreen.bottom) return false;
  *out = RECT{shown.listScreen.left, top, shown.listScreen.right, top + shown.rowHeight};
  return true;
}

}  // namespace platform
