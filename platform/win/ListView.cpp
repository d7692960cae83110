// The list view "SysListView32" (ListView.h) in its report view: items and
// columns kept apart from the window tree, selection and its notices,
// mouse and keys, both scroll bars, the header and rows drawn, and the
// driver's read-back.
#include "platform/win/ListView.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/win/CommonControlsShared.h"
#include "platform/win/ControlDrawing.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Input.h"
#include "platform/win/ListEntries.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// LvProc finds the window's LvState and either answers a message from it or changes it and passes
// the new layout to Relayout. Geometry is not stored: the height, width and rectangle helpers work
// it out afresh from the state and the client area, so painting, hit testing and scrolling agree.
// User choices run from Press or Key through Choose and SetState, which writes the state bits
// first and collects the changes; TellChanges then notifies the parent. The parent may send
// messages back during a notice, so callers hold the state by shared pointer and check indices
// again afterwards. State exists from WM_NCCREATE to WM_NCDESTROY.
constexpr int32_t kHeaderPad = 6;  // added to the font's height
constexpr int32_t kTitleIn = 4;
constexpr int32_t kTextIn = 2;
constexpr int32_t kLabelGap = 2;   // between the icon and the label
constexpr int32_t kLineStep = 10;  // horizontal scrolling by a line
constexpr int32_t kWheelRows = 3;

// One row. Selection and focus bits live in the item itself, so they move with it when rows are
// inserted or erased before it.
struct LvItem {
  std::string text;
  int32_t image = 0;
  LPARAM data = 0;
  uint32_t state = 0;
};

struct LvColumn {
  std::string title;
  int32_t width = 0;
};

// Everything one window keeps. After inserting, erasing or resizing anything that affects the
// layout, call Relayout so that top, scrollX and the bars fit again.
struct LvState {
  std::vector<LvItem> items;
  std::vector<LvColumn> columns;
  // Indexed directly by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE (0 to 2); the message handlers
  // check the index before using it.
  HIMAGELIST images[3] = {0, 0, 0};
  // Index of the first row shown, counted in rows, while scrollX below is in pixels.
  int32_t top = 0;
  int32_t scrollX = 0;
  int32_t mark = -1;
  // 0 stands for the system font, both when measuring and when painting.
  HFONT font = 0;
  int32_t fontHeight = 12;
  // While false, Repaint does nothing and Relayout leaves the bars alone; WM_SETREDRAW with a
  // nonzero wParam makes up for both.
  bool redraw = true;
  bool laying = false;  // inside our own bar changes, whose WM_SIZE is ours
  ListPressRepeat repeat;
};

ListStates<LvState>& LvStates() {
  // Allocated once and not destroyed at exit, so a window that goes away late in shutdown can
  // still look up and drop its state.
  static auto* s = new ListStates<LvState>;
  return *s;
}

uint32_t LvStyle(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }

int32_t Count(const LvState& s) { return static_cast<int32_t>(s.items.size()); }

bool Valid(const LvState& s, int32_t index) { return index >= 0 && index < Count(s); }

// Answers 0 by 0 without a small image list, which lets the row height fall back to the font and
// the label start at the row's left edge.
void SmallSize(const LvState& s, int32_t* cx, int32_t* cy) {
  *cx = *cy = 0;
  if (s.images[LVSIL_SMALL]) ImageListSize(s.images[LVSIL_SMALL], cx, cy);
}

int32_t HeaderHeight(HWND window, const LvState& s) {
  return (LvStyle(window) & LVS_NOCOLUMNHEADER) ? 0 : s.fontHeight + kHeaderPad;
}

// The taller of font and image, plus 2. A font height of 12 with 16 pixel images gives rows of 18;
// without images, 14.
int32_t RowHeight(const LvState& s) {
  int32_t cx = 0, cy = 0;
  SmallSize(s, &cx, &cy);
  return std::max(s.fontHeight, cy) + 2;
}

RECT Client(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

// Counts whole rows below the header, at least 1 so that paging and clamping still work in a tiny
// window. With a client height of 210, a header of 18 and rows of 14, 192 / 14 gives 13.
int32_t Page(HWND window, const LvState& s) {
  return std::max<int32_t>(1, (Client(window).bottom - HeaderHeight(window, s)) / RowHeight(s));
}

// Without columns the width equals the client's, so the horizontal scroll range comes out as
// nothing.
int32_t ColumnsWidth(HWND window, const LvState& s) {
  if (s.columns.empty()) return Client(window).right;
  int32_t w = 0;
  for (const LvColumn& c : s.columns) w += c.width;
  return w;
}

int32_t FirstColumnRight(HWND window, const LvState& s) {
  return s.columns.empty() ? Client(window).right : s.columns[0].width;
}

void Repaint(HWND window, const LvState& s) {
  if (s.redraw) InvalidateRect(window, nullptr, 1);
}

// Both bars set from the rows and columns; the view keeps its place within
// them.
void Relayout(HWND window, LvState& s) {
  // SetScrollInfo can show or hide a bar, which resizes the client area and sends WM_SIZE back
  // here; without this return the layout would start again inside itself.
  if (s.laying) return;
  if (!s.redraw) {  // the bars follow once redrawing is on again
    // Keeps top on an existing row, or 0 for an empty list, without asking for the page; the full
    // clamp comes with the next real layout.
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - 1));
    return;
  }
  s.laying = true;
  for (int pass = 0; pass < 2; ++pass) {  // a bar shown narrows the other side
    // Measured inside the loop because the first pass may have shown a bar. A vertical bar takes
    // width, so columns that fitted in the first pass can need the horizontal bar in the second.
    const RECT c = Client(window);
    const int32_t page = Page(window, s), total = ColumnsWidth(window, s);
    // The last row may rise no higher than the bottom of the page: 50 items with a page of 13
    // allow top up to 37. A list shorter than a page stays at 0.
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - page));
    s.scrollX = std::clamp(s.scrollX, 0, std::max(0, total - c.right));
    // The range is inclusive and the page counts within it, so the furthest bar position is max -
    // page + 1. For 50 items and a page of 13 that is 49 - 13 + 1 = 37, the same limit as for top.
    const SCROLLINFO v{sizeof(SCROLLINFO),
                       SIF_RANGE | SIF_PAGE | SIF_POS,
                       0,
                       std::max(0, Count(s) - 1),
                       static_cast<uint32_t>(page),
                       s.top,
                       0};
    SetScrollInfo(window, SB_VERT, &v, 1);
    const SCROLLINFO h{sizeof(SCROLLINFO),
                       SIF_RANGE | SIF_PAGE | SIF_POS,
                       0,
                       std::max(0, total - 1),
                       static_cast<uint32_t>(std::max<int32_t>(0, c.right)),
                       s.scrollX,
                       0};
    SetScrollInfo(window, SB_HORZ, &h, 1);
  }
  s.laying = false;
  Repaint(window, s);
}

// Takes any target and clamps it, so callers may pass positions before the start or past the end.
// Nothing is laid out or repainted when the clamped place is the current one.
void ScrollTo(HWND window, LvState& s, int32_t top, int32_t x) {
  const int32_t maxTop = std::max(0, Count(s) - Page(window, s));
  const int32_t maxX = std::max(0, ColumnsWidth(window, s) - Client(window).right);
  top = std::clamp(top, 0, maxTop);
  x = std::clamp(x, 0, maxX);
  if (top == s.top && x == s.scrollX) return;
  s.top = top;
  s.scrollX = x;
  Relayout(window, s);
}

// Scrolls by the least amount. With a page of 13 and top 0, index 20 moves top to 20 - 13 + 1 = 8,
// which makes it the last whole row; an index above top becomes the first row.
bool EnsureVisible(HWND window, LvState& s, int32_t index) {
  if (!Valid(s, index)) return false;
  const int32_t page = Page(window, s);
  if (index < s.top)
    ScrollTo(window, s, index, s.scrollX);
  else if (index >= s.top + page)
    ScrollTo(window, s, index - page + 1, s.scrollX);
  return true;
}

// A row's parts in client coordinates.
RECT ItemRect(HWND window, const LvState& s, int32_t index, int32_t part) {
  int32_t cx = 0, cy = 0;
  SmallSize(s, &cx, &cy);
  // Rows outside the view get coordinates too: an index below s.top lies above the first row's
  // place, possibly at a negative y. Nothing here checks the index.
  const int32_t top = HeaderHeight(window, s) + (index - s.top) * RowHeight(s);
  const int32_t bottom = top + RowHeight(s);
  const int32_t left = -s.scrollX;
  const int32_t labelLeft = left + (cx > 0 ? cx + kLabelGap : 0);
  // Never left of labelLeft, so a column narrower than the icon gives an empty label rather than
  // an inverted one. With 16 pixel images, a first column of 100 and scrollX 10, the icon spans
  // -10 to 6 and the label 8 to 90.
  const int32_t labelRight = std::max(labelLeft, left + FirstColumnRight(window, s));
  switch (part) {
    case LVIR_ICON:
      return RECT{left, top, left + cx, bottom};
    case LVIR_LABEL:
      return RECT{labelLeft, top, labelRight, bottom};
    case LVIR_SELECTBOUNDS:
      return RECT{left, top, labelRight, bottom};
    default:
      return RECT{left, top, left + ColumnsWidth(window, s), bottom};
  }
}

// Right and bottom edges are outside, so neighbouring rows do not both claim a point.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Writes every output field of info before it returns, on a miss as well; pt is the sole input.
int32_t HitTest(HWND window, const LvState& s, LVHITTESTINFO* info) {
  const RECT c = Client(window);
  const POINT p = info->pt;
  info->iItem = -1;
  info->iSubItem = 0;
  info->flags = 0;
  // Outside the client area two flags can be set together, for instance above and to the left at a
  // corner, and no row is looked up.
  if (p.y < 0) info->flags |= LVHT_ABOVE;
  if (p.y >= c.bottom) info->flags |= LVHT_BELOW;
  if (p.x < 0) info->flags |= LVHT_TOLEFT;
  if (p.x >= c.right) info->flags |= LVHT_TORIGHT;
  if (info->flags) return -1;
  info->flags = LVHT_NOWHERE;
  const int32_t header = HeaderHeight(window, s);
  if (p.y < header) return -1;
  const int32_t index = s.top + (p.y - header) / RowHeight(s);
  if (!Valid(s, index)) return -1;
  // The gap between icon and label, and the columns after the first, match neither rectangle and
  // so remain LVHT_NOWHERE although a row lies there.
  if (Inside(ItemRect(window, s, index, LVIR_ICON), p))
    info->flags = LVHT_ONITEMICON;
  else if (Inside(ItemRect(window, s, index, LVIR_LABEL), p))
    info->flags = LVHT_ONITEMLABEL;
  else
    return -1;
  info->iItem = index;
  return index;
}

// The send returns after the parent has handled the notice, so callers can keep the notice on
// their stack. The parent may change this list meanwhile: indices and item references taken before
// the call must be checked or fetched again.
LRESULT Tell(HWND window, NMHDR* header, uint32_t code) {
  header->hwndFrom = window;
  // Cut to 16 bits first, so that a negative control ID is not sign-extended when it widens to
  // uintptr_t.
  header->idFrom = static_cast<uintptr_t>(static_cast<uint16_t>(GetDlgCtrlID(window)));
  header->code = code;
  const HWND parent = GetParent(window);
  return parent ? SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

// A copy of what a notice needs, including the item's data, so that sending it does not depend on
// the item still being there.
struct StateChange {
  int32_t index;
  uint32_t before, after;
  LPARAM data;
};

// Sets the state bits under `mask` of one item (-1: all), keeping one
// focused item and, under LVS_SINGLESEL, one selected; appends each change.
void SetState(HWND window, LvState& s, int32_t index, uint32_t state, uint32_t mask,
              std::vector<StateChange>* changes) {
  // Bits other than selected and focused are dropped here and so are not stored.
  mask &= LVIS_SELECTED | LVIS_FOCUSED;
  const uint32_t style = LvStyle(window);
  // The new states are worked out beside the old ones, so the comparison at the end yields one
  // change per item and skips items that end up as they began. The index must be -1 or valid;
  // apply does not check it.
  std::vector<uint32_t> next(s.items.size());
  for (size_t i = 0; i < s.items.size(); ++i) next[i] = s.items[i].state;
  auto apply = [&](int32_t i) {
    next[static_cast<size_t>(i)] = (next[static_cast<size_t>(i)] & ~mask) | (state & mask);
  };
  if (index == -1) {
    for (int32_t i = 0; i < Count(s); ++i) apply(i);
  } else {
    apply(index);
    // The single focused item, and the single selection of LVS_SINGLESEL.
    uint32_t exclusive = state & mask & LVIS_FOCUSED;
    if (style & LVS_SINGLESEL) exclusive |= state & mask & LVIS_SELECTED;
    for (int32_t i = 0; i < Count(s); ++i)
      if (i != index) next[static_cast<size_t>(i)] &= ~exclusive;
  }
  if (style & LVS_SINGLESEL) {  // -1 selecting all keeps the first alone
    bool seen = false;
    for (uint32_t& n : next)
      if (n & LVIS_SELECTED) {
        if (seen) n &= ~LVIS_SELECTED;
        seen = true;
      }
  }
  for (size_t i = 0; i < s.items.size(); ++i)
    if (next[i] != s.items[i].state) {
      changes->push_back(StateChange{static_cast<int32_t>(i), s.items[i].state, next[i], s.items[i].data});
      s.items[i].state = next[i];
    }
  if (!changes->empty()) Repaint(window, s);
}

// Called after the states are written, so a parent that queries the list during a notice sees the
// finished result, not a half-made one.
void TellChanges(HWND window, const std::vector<StateChange>& changes) {
  for (const StateChange& c : changes) {
    NMLISTVIEW notice{};
    notice.iItem = c.index;
    notice.uNewState = c.after;
    notice.uOldState = c.before;
    notice.uChanged = LVIF_STATE;
    notice.lParam = c.data;
    Tell(window, &notice.hdr, LVN_ITEMCHANGED);
  }
}

// The user chose an item (-1: none): it alone is selected and focused and
// holds the mark.
void Choose(HWND window, LvState& s, int32_t index) {
  std::vector<StateChange> changes;
  if (index >= 0) {
    // Clears all selections first, because without LVS_SINGLESEL the next call would leave other
    // rows selected. An item can therefore appear in changes twice.
    SetState(window, s, -1, 0, LVIS_SELECTED, &changes);
    SetState(window, s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, &changes);
    s.mark = index;
    EnsureVisible(window, s, index);
  } else {
    // Focus and mark stay where they are, so the keys can carry on from the last focused row.
    SetState(window, s, -1, 0, LVIS_SELECTED, &changes);
  }
  // One notice per item, with its first and last states.
  std::vector<StateChange> merged;
  for (const StateChange& c : changes) {
    auto it =
        std::find_if(merged.begin(), merged.end(), [&](const StateChange& m) { return m.index == c.index; });
    if (it == merged.end())
      merged.push_back(c);
    else
      it->after = c.after;
  }
  merged.erase(
      std::remove_if(merged.begin(), merged.end(), [](const StateChange& m) { return m.before == m.after; }),
      merged.end());
  TellChanges(window, merged);
}

// The shared pointer keeps the state alive even if the parent destroys the window while handling
// one of the notices.
void Press(HWND window, const std::shared_ptr<LvState>& keep, WPARAM keys, LPARAM lParam, bool doubled) {
  LvState& s = *keep;
  // Focus comes first, so that the selection is painted in its focused colours and the hit test
  // runs after any handler of the focus change.
  if (GetFocus() != window) SetFocus(window);
  LVHITTESTINFO hit{ListPointOf(lParam), 0, -1, 0};
  const int32_t index = HitTest(window, s, &hit);
  if (hit.pt.y >= HeaderHeight(window, s)) Choose(window, s, index);  // the header takes no press
  NMITEMACTIVATE notice{};
  notice.iItem = index;
  notice.ptAction = hit.pt;
  notice.uKeyFlags = static_cast<uint32_t>(keys);
  // Checked again because the parent may have deleted items while Choose was telling it; the data
  // then stays 0. A press on the header still sends the notice, with item -1.
  if (Valid(s, index)) notice.lParam = s.items[static_cast<size_t>(index)].data;
  Tell(window, &notice.hdr, doubled ? NM_DBLCLK : NM_CLICK);
}

void Key(HWND window, const std::shared_ptr<LvState>& keep, int32_t key) {
  NMLVKEYDOWN notice{};
  notice.wVKey = static_cast<uint16_t>(key);
  // Sent before the items are read, so that the parent may change the list in its handler and the
  // key then acts on the list as it stands.
  Tell(window, &notice.hdr, LVN_KEYDOWN);
  LvState& s = *keep;
  if (s.items.empty()) return;
  // Movement starts from the focused row, not from the mark; -1 means none has the focus, and Up
  // or Down then goes to the first row.
  int32_t at = -1;
  for (int32_t i = 0; i < Count(s); ++i)
    if (s.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) at = i;
  const int32_t page = Page(window, s);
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
      to = Count(s) - 1;
      break;
    case VK_PRIOR:
      // One row less than a page, so a row of the old page remains in view: with a page of 13 the
      // step is 12. The steps may leave the list at either end; the clamp at the bottom brings
      // them back.
      to = at - std::max(1, page - 1);
      break;
    case VK_NEXT:
      to = at + std::max(1, page - 1);
      break;
    default:
      return;
  }
  Choose(window, s, std::clamp(to, 0, Count(s) - 1));
}

void PaintList(HWND window, LvState& s, HDC dc) {
  const RECT c = Client(window);
  // Fills the whole client area, which is why WM_ERASEBKGND can answer that the erasing is done.
  FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW));
  const uint32_t style = LvStyle(window);
  HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  const bool focused = GetFocus() == window, enabled = IsWindowEnabled(window) != 0;
  const int32_t rowHeight = RowHeight(s);
  int32_t cx = 0, cy = 0;
  SmallSize(s, &cx, &cy);
  // One row beyond the page, for the row that may be cut off at the bottom edge.
  const int32_t end = std::min(Count(s), s.top + Page(window, s) + 1);
  for (int32_t i = s.top; i < end; ++i) {
    const LvItem& item = s.items[static_cast<size_t>(i)];
    const RECT icon = ItemRect(window, s, i, LVIR_ICON), label = ItemRect(window, s, i, LVIR_LABEL);
    if (s.images[LVSIL_SMALL])
      ImageList_Draw(s.images[LVSIL_SMALL], item.image, dc, icon.left, icon.top + (rowHeight - cy) / 2,
                     ILD_NORMAL);
    COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    // Keeps the normal ink in the unfocused case below, where the label lies on the button face
    // colour instead of the highlight.
    if ((item.state & LVIS_SELECTED) && focused) {
      FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
      ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if ((item.state & LVIS_SELECTED) && (style & LVS_SHOWSELALWAYS)) {
      FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    }
    SetTextColor(dc, ink);
    RECT text{label.left + kTextIn, label.top, label.right, label.bottom};
    if (text.right > text.left)
      DrawTextA(dc, item.text.c_str(), static_cast<int32_t>(item.text.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  // The header is drawn after the rows and so lies over them. It starts at -scrollX to move
  // sideways with the rows, but ignores top.
  const int32_t header = HeaderHeight(window, s);
  if (header > 0) {
    const RECT band{0, 0, c.right, header};
    FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int32_t x = -s.scrollX;
    for (const LvColumn& col : s.columns) {
      const RECT box{x, 0, x + col.width, header};
      DrawControlFrame(dc, box, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
      RECT text{x + kTitleIn, 0, x + col.width - 1, header};
      if (text.right > text.left)
        DrawTextA(dc, col.title.c_str(), static_cast<int32_t>(col.title.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      x += col.width;
    }
  }
  // The device context gets its earlier font back, so the control's own font is not left selected
  // in it.
  SelectObject(dc, oldFont);
}

// Copies at most size - 1 bytes and always ends them with a zero: "Report" into 5 bytes gives
// "Repo" and 4 copied. With a null buffer or no room, neither the buffer nor the count is touched.
void CopyText(const std::string& text, char* buffer, int32_t size, LRESULT* copied) {
  if (!buffer || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(buffer, n);
  buffer[n] = 0;
  if (copied) *copied = static_cast<LRESULT>(n);
}

// Must run after each change of font, before Relayout, since row and header heights rest on
// fontHeight.
void MeasureFont(LvState& s) {
  ListLook look;
  MeasureListFont(&look, s.font);
  s.fontHeight = look.rowHeight;
}

LRESULT LvProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The state is stored before the default handling, so that the WM_CREATE and WM_SIZE that
    // follow find it. Messages arriving earlier take the default path below.
    auto made = std::make_shared<LvState>();
    MeasureFont(*made);
    LvStates().Set(window, std::move(made));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    LvStates().Drop(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // Holds a reference for the whole message, because a notice to the parent can lead to
  // WM_NCDESTROY, which drops the stored one.
  const std::shared_ptr<LvState> keep = LvStates().Of(window);
  if (!keep) return DefWindowProcA(window, message, wParam, lParam);
  LvState& s = *keep;
  // Every message passes through here, not just presses: the button releases are what make the
  // memory forget the last press.
  if (s.repeat.IsRepeat(message, lParam)) return 0;
  // These two are read ahead for the LVM_ cases; for other messages they may mean nothing and must
  // not be used.
  auto* item = reinterpret_cast<LVITEMA*>(lParam);
  const auto index = static_cast<int32_t>(wParam);
  switch (message) {
    case WM_CREATE:
    case WM_SIZE:
      Relayout(window, s);
      return 0;
    case WM_SETFONT:
      s.font = static_cast<HFONT>(wParam);
      MeasureFont(s);
      Relayout(window, s);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(s.font);
    case WM_SETREDRAW:
      s.redraw = wParam != 0;
      // Switching on lays out again and repaints, catching up on the changes made while it was
      // off. This makes filling a long list cheaper: the bars are set once rather than for each
      // row.
      if (s.redraw) Relayout(window, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(window, &ps)) PaintList(window, s, dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      // Focus and enabling change the colours of labels and text but not the layout, so a repaint
      // is enough.
      Repaint(window, s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      Key(window, keep, static_cast<int32_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Press(window, keep, wParam, lParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEWHEEL:
      // The upper half of wParam is signed, and positive means away from the user, towards the
      // first row. A value of 240 gives 240 / 120 * 3 = 6 rows up.
      ScrollTo(window, s, s.top - static_cast<int16_t>(wParam >> 16) / WHEEL_DELTA * kWheelRows, s.scrollX);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const bool vertical = message == WM_VSCROLL;
      const int32_t at = vertical ? s.top : s.scrollX;
      const int32_t line = vertical ? 1 : kLineStep;
      const int32_t page = vertical ? Page(window, s) : Client(window).right;
      // One past the furthest place on purpose; ScrollTo clamps it, as it does the line and page
      // steps.
      const int32_t last = vertical ? Count(s) : ColumnsWidth(window, s);
      int32_t to = at;
      switch (wParam & 0xFFFF) {
        case SB_LINEUP:
          to = at - line;
          break;
        case SB_LINEDOWN:
          to = at + line;
          break;
        case SB_PAGEUP:
          to = at - page;
          break;
        case SB_PAGEDOWN:
          to = at + page;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          to = static_cast<int16_t>(wParam >> 16);
          break;
        case SB_TOP:
          to = 0;
          break;
        case SB_BOTTOM:
          to = last;
          break;
        default:
          break;
      }
      if (vertical)
        ScrollTo(window, s, to, s.scrollX);
      else
        ScrollTo(window, s, s.top, to);
      return 0;
    }
    case LVM_GETIMAGELIST:
      return index >= 0 && index <= LVSIL_STATE ? s.images[index] : 0;
    case LVM_SETIMAGELIST: {
      if (index < 0 || index > LVSIL_STATE) return 0;
      const HIMAGELIST before = s.images[index];
      s.images[index] = static_cast<HIMAGELIST>(lParam);
      // A small image list changes the row height, so the page and bars must follow. The list
      // before is handed back and not freed here.
      Relayout(window, s);
      return before;
    }
    case LVM_GETITEMCOUNT:
      return Count(s);
    case LVM_INSERTCOLUMNA: {
      const auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!col || index < 0) return -1;
      LvColumn made;
      if ((col->mask & LVCF_TEXT) && col->pszText) made.title = col->pszText;
      // Without LVCF_WIDTH the column has width 0. Negative widths become 0 so that the summed
      // width cannot shrink.
      if (col->mask & LVCF_WIDTH) made.width = std::max(0, col->cx);
      const int32_t at = std::min(index, static_cast<int32_t>(s.columns.size()));
      s.columns.insert(s.columns.begin() + at, made);
      Relayout(window, s);
      return at;
    }
    case LVM_INSERTITEMA: {
      if (!item || item->iSubItem != 0 || item->iItem < 0) return -1;
      LvItem made;
      if ((item->mask & LVIF_TEXT) && item->pszText) made.text = item->pszText;
      if (item->mask & LVIF_IMAGE) made.image = item->iImage;
      if (item->mask & LVIF_PARAM) made.data = item->lParam;
      const int32_t at = std::min(item->iItem, Count(s));
      s.items.insert(s.items.begin() + at, made);
      // A mark on or after the new row moves down with its item; -1 is below any valid position
      // and stays.
      if (s.mark >= at) ++s.mark;
      Relayout(window, s);
      // States are set after the item is in place and laid out, through SetState, so that other
      // rows give up the focus or the single selection and the parent is told. An item that asks
      // for neither bit causes no notice.
      if ((item->mask & LVIF_STATE) && (item->stateMask & item->state & (LVIS_SELECTED | LVIS_FOCUSED))) {
        std::vector<StateChange> changes;
        SetState(window, s, at, item->state, item->stateMask, &changes);
        TellChanges(window, changes);
      }
      return at;
    }
    case LVM_SETITEMA: {
      if (!item || item->iSubItem != 0 || !Valid(s, item->iItem)) return 0;
      LvItem& it = s.items[static_cast<size_t>(item->iItem)];
      // A null text clears the label here, whereas without LVIF_TEXT the old one is kept.
      if (item->mask & LVIF_TEXT) it.text = item->pszText ? item->pszText : "";
      if (item->mask & LVIF_IMAGE) it.image = item->iImage;
      if (item->mask & LVIF_PARAM) it.data = item->lParam;
      Repaint(window, s);
      if (item->mask & LVIF_STATE) {
        std::vector<StateChange> changes;
        SetState(window, s, item->iItem, item->state, item->stateMask, &changes);
        TellChanges(window, changes);
      }
      return 1;
    }
    case LVM_GETITEMA: {
      if (!item || item->iSubItem != 0 || !Valid(s, item->iItem)) return 0;
      const LvItem& it = s.items[static_cast<size_t>(item->iItem)];
      if (item->mask & LVIF_TEXT) CopyText(it.text, item->pszText, item->cchTextMax, nullptr);
      if (item->mask & LVIF_IMAGE) item->iImage = it.image;
      if (item->mask & LVIF_PARAM) item->lParam = it.data;
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      return 1;
    }
    case LVM_GETITEMTEXTA: {
      if (!item || item->iSubItem != 0 || !Valid(s, index)) return 0;
      LRESULT copied = 0;
      CopyText(s.items[static_cast<size_t>(index)].text, item->pszText, item->cchTextMax, &copied);
      return copied;
    }
    case LVM_DELETEITEM:
      // The item's selection and focus go with it: no neighbour takes them over and no state
      // notice is sent.
      if (!Valid(s, index)) return 0;
      s.items.erase(s.items.begin() + index);
      if (s.mark == index)
        s.mark = -1;
      else if (s.mark > index)
        --s.mark;
      Relayout(window, s);
      return 1;
    case LVM_DELETEALLITEMS:
      s.items.clear();
      s.mark = -1;
      s.top = 0;
      Relayout(window, s);
      return 1;
    case LVM_GETNEXTITEM: {
      const auto flags = static_cast<uint32_t>(lParam) & (LVNI_FOCUSED | LVNI_SELECTED);
      // The search starts after index, so -1 includes row 0. Both flags together require both bits
      // on the same row, and with no flags the next row matches whatever its state.
      for (int32_t i = std::max(0, index + 1); i < Count(s); ++i)
        if ((s.items[static_cast<size_t>(i)].state & flags) == flags) return i;
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      // The caller passes the wanted part in out->left, which is read before the rectangle
      // overwrites it.
      if (!out || !Valid(s, index)) return 0;
      *out = ItemRect(window, s, index, out->left);
      return 1;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      return info ? HitTest(window, s, info) : -1;
    }
    case LVM_ENSUREVISIBLE:
      return EnsureVisible(window, s, index) ? 1 : 0;
    case LVM_SETITEMSTATE: {
      // Of the record just state and stateMask are used; the row comes from wParam, with -1 for
      // all of them.
      if (!item || (index != -1 && !Valid(s, index))) return 0;
      std::vector<StateChange> changes;
      SetState(window, s, index, item->state, item->stateMask, &changes);
      TellChanges(window, changes);
      return 1;
    }
    case LVM_GETITEMSTATE:
      return Valid(s, index) ? static_cast<LRESULT>(s.items[static_cast<size_t>(index)].state &
                                                    static_cast<uint32_t>(lParam))
                             : 0;
    case LVM_GETSELECTIONMARK:
      return s.mark;
    case LVM_SETSELECTIONMARK: {
      const int32_t before = s.mark;
      s.mark = static_cast<int32_t>(lParam) < -1 ? -1 : static_cast<int32_t>(lParam);
      return before;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool IsListView(HWND window) { return IsControlOfClass(window, WC_LISTVIEWA); }

}  // namespace

void RegisterListViewClass() {
  WNDCLASSA c{};
  // Without this style the system sends a second plain press instead of WM_LBUTTONDBLCLK, and
  // NM_DBLCLK would not be sent.
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = LvProc;
  c.lpszClassName = WC_LISTVIEWA;
  RegisterClassA(&c);
}

bool ReadListView(HWND window, ListViewShown* out) {
  if (!out || !IsListView(window)) return false;
  const std::shared_ptr<LvState> keep = LvStates().Of(window);
  if (!keep) return false;
  const LvState& s = *keep;
  *out = ListViewShown{};
  // Texts and states are copied, so the result stays usable after the list changes or its window
  // is gone.
  for (const LvItem& it : s.items)
    out->items.push_back(ListViewShown::Item{it.text, it.image, it.data, it.state});
  out->top = s.top;
  out->scrollX = s.scrollX;
  out->rowHeight = RowHeight(s);
  out->selectionMark = s.mark;
  const RECT c = Client(window);
  // Starts below the header, so the height loses the header again. A client area of 300 by 210 at
  // screen (100, 200) with a header of 18 gives (100, 218) to (400, 410).
  POINT origin{0, HeaderHeight(window, s)};
  ClientToScreen(window, &origin);
  out->rowsScreen =
      RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom - HeaderHeight(window, s)};
  return true;
}

}  // namespace platform
