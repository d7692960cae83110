// The tab strip "SysTabControl32" (CommonControls.h): its tabs in a state
// record behind the window's extra word, the press and arrow keys that
// choose a tab and tell the parent, its drawing, and the driver's view.
#include <strings.h>

#include <algorithm>

#include "platform/win/CommonControls.h"
#include "platform/win/CommonControlsShared.h"
#include "platform/win/ControlDrawing.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

constexpr int32_t kTabPadX = 12;  // added to a tab's text width
constexpr int32_t kTabPadY = 6;   // added to the font's height
constexpr int32_t kTabLeft = 2;   // the first tab's left edge
constexpr int32_t kTabRaise = 2;  // how much taller the current tab stands
// Holds for short or empty texts: an empty tab would be 0 + 12 = 12 wide and becomes 16, so it can
// still be pressed.
constexpr int32_t kTabMinWidth = 16;

struct TabItem {
  std::string text;
  LPARAM data = 0;
};

// `current` is -1 for no tab or a valid index into `items`; each message that inserts, deletes or
// chooses tabs keeps it so, because painting and hit testing compare it with item positions.
struct TabState {
  std::vector<TabItem> items;
  int32_t current = -1;
};

TabState* TabStateOf(HWND window) { return ControlStateOf<TabState>(window); }

int32_t TabCount(const TabState& s) { return static_cast<int32_t>(s.items.size()); }

// The tabs' rectangles in client coordinates, measured in the control's
// font: one row along the top.
std::vector<RECT> TabRects(HWND window, const TabState& s, int32_t* rowHeight) {
  // Holds one rectangle per item in item order, even when no device context is had, so callers may
  // index it by tab number. Nothing is cached: each call measures anew.
  std::vector<RECT> out;
  HDC dc = GetDC(window);
  HGDIOBJ font = static_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = dc ? SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT)) : 0;
  TEXTMETRICA metrics{};
  if (dc) GetTextMetricsA(dc, &metrics);
  const int32_t height = (metrics.tmHeight > 0 ? metrics.tmHeight : 12) + kTabPadY;
  int32_t x = kTabLeft;
  for (const TabItem& item : s.items) {
    SIZE extent{};
    if (dc) GetTextExtentPoint32A(dc, item.text.c_str(), static_cast<int32_t>(item.text.size()), &extent);
    const int32_t width = std::max(kTabMinWidth, extent.cx + kTabPadX);
    // With a font 16 high and texts 30 and 2 wide, the height is 22 and the tabs are {2, 2, 44,
    // 24} and {44, 2, 60, 24}: neighbours share an edge, and the second takes the minimum width.
    // The row height is then 24.
    out.push_back(RECT{x, kTabRaise, x + width, kTabRaise + height});
    x += width;
  }
  if (dc) {
    // The old font goes back in before the release, so the context does not keep the control's
    // font selected.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
  }
  if (rowHeight) *rowHeight = kTabRaise + height;
  return out;
}

void PaintTabs(HWND window, HDC dc) {
  TabState* s = TabStateOf(window);
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH background = PrepareControlContext(window, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &client, background);
  if (!s) return;
  int32_t rowHeight = 0;
  const std::vector<RECT> rects = TabRects(window, *s, &rowHeight);
  const COLORREF frame = GetSysColor(COLOR_BTNSHADOW);
  // The page area starts on the tabs' last pixel row (23 for a row height of 24), so its top frame
  // line and the tabs' bottom lines fall together.
  const RECT area{client.left, rowHeight - 1, client.right, client.bottom};
  if (area.bottom > area.top) DrawFramedBox(dc, area, GetSysColorBrush(COLOR_BTNFACE), frame);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  for (int32_t i = 0; i < TabCount(*s); ++i) {
    RECT r = rects[static_cast<size_t>(i)];
    const bool current = i == s->current;
    if (current) r.top -= kTabRaise;
    // The box reaches one row lower than its rectangle: the current tab
    // covers the area's top line, so it reads as the page in front.
    DrawFramedBox(dc, RECT{r.left, r.top, r.right, r.bottom + (current ? 1 : 0)},
                  GetSysColorBrush(current ? COLOR_WINDOW : COLOR_BTNFACE), frame);
    if (current) {
      // Wipes the two rows where the area's top line and the current tab's own bottom line were
      // drawn, sparing the side lines. It must come after the box, which would otherwise draw its
      // bottom line again.
      const RECT gap{r.left + 1, r.bottom - 1, r.right - 1, r.bottom + 1};
      FillRect(dc, &gap, GetSysColorBrush(COLOR_WINDOW));
    }
    // Centres the text in the box. With a font 16 high, the raised tab (0 to 24) has its text at 4
    // and the others (2 to 24) at 5, so the current text sits one pixel higher.
    const int32_t top = r.top + (r.bottom - r.top - metrics.tmHeight) / 2;
    DrawControlText(dc, s->items[static_cast<size_t>(i)].text.c_str(), r.left, r.right, top, 1);
  }
}

// Makes `index` current and tells the parent, when it is another tab.
void ChooseTab(HWND window, TabState& s, int32_t index) {
  // Callers rely on this check: TabAt answers -1 for a press beside the tabs, and the right arrow
  // on the last tab passes an index one too high.
  if (index < 0 || index >= TabCount(s) || index == s.current) return;
  s.current = index;
  InvalidateRect(window, nullptr, 1);
  const HWND parent = GetParent(window);
  if (!parent) return;
  NMHDR notice{window, static_cast<uintptr_t>(static_cast<uint16_t>(GetDlgCtrlID(window))), TCN_SELCHANGE};
  // Sent last, with `current` already changed, so a parent that asks for the selection while
  // handling the notice gets the new tab. The send returns only after the handling, so the notice
  // can live on the stack.
  SendMessageA(parent, WM_NOTIFY, notice.idFrom, reinterpret_cast<LPARAM>(&notice));
}

// Answers the tab under a client point, or -1. Right and bottom edges are exclusive, so a shared
// edge belongs to the tab on its right; the current tab also answers in its raised strip.
int32_t TabAt(HWND window, const TabState& s, int32_t x, int32_t y) {
  const std::vector<RECT> rects = TabRects(window, s, nullptr);
  for (int32_t i = 0; i < TabCount(s); ++i) {
    RECT r = rects[static_cast<size_t>(i)];
    if (i == s.current) r.top -= kTabRaise;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

// Cuts the text to fit and always ends it with a zero: "General" into 5 bytes gives "Gene". A null
// buffer or a size below 1 writes nothing.
void CopyTabText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(buffer, n);
  buffer[n] = 0;
}

LRESULT TabProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT made = 0;
  if (ControlStateLifetime<TabState>(window, message, wParam, lParam, &made)) return made;
  TabState* state = TabStateOf(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  TabState& s = *state;
  // Worked out for every message but meaningful only for those that carry a tab index in wParam;
  // the same goes for `item` and lParam.
  const int32_t index = static_cast<int32_t>(wParam);
  const bool inRange = index >= 0 && index < TabCount(s);
  auto* item = reinterpret_cast<TCITEMA*>(lParam);
  switch (message) {
    case TCM_GETITEMCOUNT:
      return TabCount(s);
    case TCM_GETITEMA:
      if (!inRange || !item) return 0;
      if (item->mask & TCIF_TEXT)
        CopyTabText(s.items[static_cast<size_t>(index)].text, item->pszText, item->cchTextMax);
      if (item->mask & TCIF_PARAM) item->lParam = s.items[static_cast<size_t>(index)].data;
      return 1;
    case TCM_SETITEMA:
      if (!inRange || !item) return 0;
      if (item->mask & TCIF_TEXT)
        s.items[static_cast<size_t>(index)].text = item->pszText ? item->pszText : "";
      if (item->mask & TCIF_PARAM) s.items[static_cast<size_t>(index)].data = item->lParam;
      InvalidateRect(window, nullptr, 1);
      return 1;
    case TCM_INSERTITEMA: {
      if (!item || index < 0) return -1;
      TabItem made;
      if ((item->mask & TCIF_TEXT) && item->pszText) made.text = item->pszText;
      if (item->mask & TCIF_PARAM) made.data = item->lParam;
      // An index past the end appends: 9 with three tabs inserts at 3, which is also the answer.
      const int32_t at = std::min(index, TabCount(s));
      s.items.insert(s.items.begin() + at, made);
      // Keeps the same tab current when one goes in at or before it. With none current, -1 is
      // below any position and stays.
      if (s.current >= at) ++s.current;
      InvalidateRect(window, nullptr, 1);
      return at;
    }
    case TCM_DELETEITEM:
      if (!inRange) return 0;
      s.items.erase(s.items.begin() + index);
      // Deleting the current tab leaves none current, without a notice to the parent; deleting an
      // earlier one moves the index down, from 2 to 1 for example.
      if (s.current == index)
        s.current = -1;
      else if (s.current > index)
        --s.current;
      InvalidateRect(window, nullptr, 1);
      return 1;
    case TCM_DELETEALLITEMS:
      s.items.clear();
      s.current = -1;
      InvalidateRect(window, nullptr, 1);
      return 1;
    case TCM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!inRange || !out) return 0;
      *out = TabRects(window, s, nullptr)[static_cast<size_t>(index)];
      return 1;
    }
    case TCM_GETCURSEL:
      return s.current;
    // Unlike ChooseTab, this sends no notice, so a parent setting the tab itself is not called
    // back.
    case TCM_SETCURSEL: {
      if (!inRange) return -1;
      const int32_t previous = s.current;
      s.current = index;
      if (previous != index) InvalidateRect(window, nullptr, 1);
      return previous;
    }
    case WM_GETDLGCODE:
      // Asks a dialog to leave the arrow keys to this control, so that they arrive as WM_KEYDOWN
      // below.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(window)) return 0;
      SetFocus(window);
      // The halves are signed: 0xFFFE means -2, not 65534.
      const int32_t x = static_cast<int16_t>(lParam & 0xFFFF),
                    y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      ChooseTab(window, s, TabAt(window, s, x, y));
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_LEFT && s.current > 0) ChooseTab(window, s, s.current - 1);
      // With no tab current this chooses tab 0, since -1 + 1 is 0.
      if (wParam == VK_RIGHT) ChooseTab(window, s, s.current + 1);
      return 0;
    default: {
      LRESULT result = 0;
      if (HandleCommonControlMessage(window, message, wParam, lParam, PaintTabs, &result)) return result;
      return DefWindowProcA(window, message, wParam, lParam);
    }
  }
}

}  // namespace

void RegisterTabControlClass() {
  WNDCLASSA c{};
  // Makes the second of two quick presses arrive as a double-click message, which TabProc treats
  // as a press.
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = TabProc;
  c.cbWndExtra = static_cast<int32_t>(sizeof(LONG_PTR));
  c.lpszClassName = WC_TABCONTROLA;
  RegisterClassA(&c);
}

bool ReadTabControl(HWND window, TabControlView* out) {
  if (!out || !IsControlOfClass(window, WC_TABCONTROLA)) return false;
  TabState* s = TabStateOf(window);
  if (!s) return false;
  *out = TabControlView{};
  for (const TabItem& item : s->items) out->texts.push_back(item.text);
  // The rectangles match `texts` by position and leave out the current tab's raise.
  for (RECT r : TabRects(window, *s, nullptr)) {
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    out->screenRects.push_back(RECT{a.x, a.y, b.x, b.y});
  }
  out->current = s->current;
  return true;
}

}  // namespace platform
