// The status bar "msctls_statusbar32" (BarControls.h): its parts, texts and
// simple mode in a state record behind the window's extra word, its place
// at the parent's bottom, its drawing, and the driver's view.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/win/BarControls.h"
#include "platform/win/CommonControlsShared.h"
#include "platform/win/ControlDrawing.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// Runs the status bar window: messages change a StatusState kept per window and invalidate it, and
// the next paint draws from that state. PartRects computes the part geometry for painting,
// SB_GETRECT and ReadStatusBar alike, so all three start from the same rectangles. The bar places
// itself along the parent's bottom on creation and on WM_SIZE, with a height taken from its font
// or the set minimum. RegisterStatusBarClass must run before such a window can be created.
constexpr int32_t kPartTop = 2;    // the parts' top edge
constexpr int32_t kPartGap = 2;    // between two parts
constexpr int32_t kTextLeft = 3;   // a text's inset from its part's left edge
constexpr int32_t kHeightPad = 8;  // the bar's height beyond the font's
constexpr size_t kMostParts = 256;

struct StatusPart {
  int32_t right = -1;  // -1: the bar's right end
  std::string text;
  uint32_t type = 0;  // SBT_ bits
};

struct StatusState {
  // One part with right at -1, so a new bar is a single part over its whole width.
  std::vector<StatusPart> parts = std::vector<StatusPart>(1);
  // Held apart from the parts, so switching modes loses neither side's text.
  StatusPart simplePart;
  bool simple = false;
  int32_t minHeight = 0;
  // Set while PlaceStatusBar moves the window, so that the WM_SIZE caused by the move does not
  // place the bar again.
  bool placing = false;
};

StatusState* StatusStateOf(HWND window) { return ControlStateOf<StatusState>(window); }

// Measured in a memory context: a bar not yet placed has no pixels.
int32_t FontHeight(HWND window) {
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return 12;
  HGDIOBJ font = static_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  // The old font goes back before the context is deleted, as a font must not stay selected in a
  // dying context.
  SelectObject(dc, old);
  DeleteDC(dc);
  return metrics.tmHeight > 0 ? metrics.tmHeight : 12;
}

int32_t BarHeight(HWND window, const StatusState& s) {
  // A font 13 high gives 21; a minimum of 30 raises that to 30, while a minimum of 10 changes
  // nothing.
  return std::max(FontHeight(window) + kHeightPad, s.minHeight);
}

// The parts' client rectangles as shown now (one in simple mode).
std::vector<RECT> PartRects(HWND window, const StatusState& s) {
  RECT client{};
  GetClientRect(window, &client);
  std::vector<RECT> out;
  if (s.simple) {
    out.push_back(RECT{0, kPartTop, client.right, client.bottom});
    return out;
  }
  int32_t left = 0;
  for (const StatusPart& p : s.parts) {
    // An edge left of the part's start gives an empty part instead of a reversed one. In a client
    // 300 wide, edges 100, 50 and -1 give 0 to 100, 102 to 102 and 104 to 300.
    const int32_t right = p.right < 0 ? client.right : std::max(left, p.right);
    out.push_back(RECT{left, kPartTop, right, client.bottom});
    left = right + kPartGap;
  }
  return out;
}

void PlaceStatusBar(HWND window, StatusState& s) {
  // Either style leaves the bar where its creator put it.
  if (static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & (CCS_NORESIZE | CCS_NOPARENTALIGN)) return;
  RECT parent{};
  if (!GetClientRect(GetParent(window), &parent)) return;
  const int32_t height = BarHeight(window, s);
  s.placing = true;
  // In a parent client of 400 by 300, a bar 21 high lands at y 279 and is 400 wide.
  MoveWindow(window, 0, parent.bottom - height, parent.right, height, 1);
  s.placing = false;
}

void DrawPart(HDC dc, const StatusPart& part, const RECT& r, int32_t textHeight) {
  if (!(part.type & SBT_NOBORDERS)) {
    if (part.type & SBT_POPOUT)
      DrawControlFrame(dc, r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    else
      DrawControlFrame(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  }
  // Up to the first tab: left; to the second: centred; the rest: right.
  std::string pieces[3];
  size_t piece = 0;
  for (char c : part.text) {
    // Only the first two tabs separate; a later one stays in the right-hand piece as text.
    if (c == '\t' && piece < 2)
      ++piece;
    else
      pieces[piece] += c;
  }
  // Centres the text vertically: in a part from 2 to 21, text 13 high starts at 2 + 6 / 2 = 5.
  const int32_t top = r.top + (r.bottom - r.top - textHeight) / 2;
  const int32_t left = r.left + kTextLeft, right = r.right - kTextLeft;
  // A part too narrow for both insets shows its frame but no text.
  if (right <= left) return;
  for (uint32_t align = 0; align < 3; ++align)
    if (!pieces[align].empty()) DrawControlText(dc, pieces[align].c_str(), left, right, top, align);
}

void PaintStatusBar(HWND window, HDC dc) {
  RECT client{};
  GetClientRect(window, &client);
  // The returned brush is not used. The text colour is set after this call, so it replaces one the
  // parent may have chosen.
  PrepareControlContext(window, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const StatusState* s = StatusStateOf(window);
  if (!s) return;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const std::vector<RECT> rects = PartRects(window, *s);
  if (s->simple) {
    DrawPart(dc, s->simplePart, rects[0], metrics.tmHeight);
    return;
  }
  // Outside simple mode PartRects gives one rectangle per part in the same order, so one index
  // serves both.
  for (size_t i = 0; i < s->parts.size(); ++i) {
    // A part whose right edge lies left of the bar's end is cut there.
    RECT r = rects[i];
    r.right = std::min(r.right, client.right);
    if (r.right > r.left) DrawPart(dc, s->parts[i], r, metrics.tmHeight);
  }
}

// The part a message names: one of the parts, or the simple part.
StatusPart* PartOf(StatusState& s, WPARAM wParam) {
  // The low byte names the part and the next byte carries the type in SB_SETTEXTA: 0x0201 is part
  // 1 with type 0x0200.
  const uint32_t index = static_cast<uint32_t>(wParam & 0xFF);
  if (index == SB_SIMPLEID) return &s.simplePart;
  return index < s.parts.size() ? &s.parts[index] : nullptr;
}

LRESULT StatusBarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT made = 0;
  if (ControlStateLifetime<StatusState>(window, message, wParam, lParam, &made)) return made;
  StatusState* state = StatusStateOf(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  StatusState& s = *state;
  switch (message) {
    case WM_CREATE:
      PlaceStatusBar(window, s);
      return 0;
    case WM_SIZE:
      // The size in the message is ignored and the place is worked out afresh from the parent, so
      // a parent can simply pass its own WM_SIZE on.
      if (!s.placing) PlaceStatusBar(window, s);
      InvalidateRect(window, nullptr, 1);
      return 0;
    case SB_SETPARTS: {
      const auto* edges = reinterpret_cast<const int32_t*>(lParam);
      if (wParam == 0 || wParam > kMostParts || !edges) return 0;
      // Parts that remain keep their text and type; added ones start empty.
      s.parts.resize(wParam);
      for (size_t i = 0; i < wParam; ++i) s.parts[i].right = edges[i] < 0 ? -1 : edges[i];
      InvalidateRect(window, nullptr, 1);
      return 1;
    }
    case SB_GETPARTS: {
      auto* edges = reinterpret_cast<int32_t*>(lParam);
      if (edges)
        for (size_t i = 0; i < std::min<size_t>(wParam, s.parts.size()); ++i) edges[i] = s.parts[i].right;
      // The answer is the full count, however few edges were copied, so a caller can ask with a
      // null array first.
      return static_cast<LRESULT>(s.parts.size());
    }
    case SB_SETTEXTA: {
      StatusPart* part = PartOf(s, wParam);
      if (!part) return 0;
      const char* text = reinterpret_cast<const char*>(lParam);
      part->text = text ? text : "";
      // Kept in its original bit position, which both the SBT_ tests in DrawPart and the packed
      // answer of SB_GETTEXTA rely on.
      part->type = static_cast<uint32_t>(wParam & 0xFF00);
      InvalidateRect(window, nullptr, 1);
      return 1;
    }
    case SB_GETTEXTLENGTHA:
    case SB_GETTEXTA: {
      const StatusPart* part = PartOf(s, wParam);
      if (!part) return 0;
      // The caller's buffer must hold the text and its terminator; SB_GETTEXTLENGTHA tells the
      // length beforehand.
      if (message == SB_GETTEXTA && lParam)
        std::memcpy(reinterpret_cast<char*>(lParam), part->text.c_str(), part->text.size() + 1);
      // Length in the low word, type in the high word: five characters of type 0x0200 answer
      // 0x02000005.
      return static_cast<LRESULT>((part->text.size() & 0xFFFF) | static_cast<uint32_t>(part->type) << 16);
    }
    case SB_GETBORDERS: {
      auto* out = reinterpret_cast<int32_t*>(lParam);
      if (!out) return 0;
      out[0] = 0;
      out[1] = kPartTop;
      out[2] = kPartGap;
      return 1;
    }
    case SB_SETMINHEIGHT:
      // Only stored here; the height changes when the bar is next placed, for instance on a
      // WM_SIZE.
      s.minHeight = static_cast<int32_t>(wParam);
      return 0;
    case SB_SIMPLE:
      s.simple = wParam != 0;
      InvalidateRect(window, nullptr, 1);
      return 0;
    case SB_ISSIMPLE:
      return s.simple ? 1 : 0;
    case SB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      const std::vector<RECT> rects = PartRects(window, s);
      const size_t i = s.simple ? 0 : static_cast<size_t>(wParam);  // simple mode: its one part
      if (!out || i >= rects.size()) return 0;
      *out = rects[i];
      return 1;
    }
    default: {
      LRESULT result = 0;
      if (HandleCommonControlMessage(window, message, wParam, lParam, PaintStatusBar, &result)) return result;
      return DefWindowProcA(window, message, wParam, lParam);
    }
  }
}

}  // namespace

void RegisterStatusBarClass() {
  WNDCLASSA c{};
  c.lpfnWndProc = StatusBarProc;
  c.cbWndExtra = static_cast<int32_t>(sizeof(LONG_PTR));
  c.lpszClassName = STATUSCLASSNAMEA;
  RegisterClassA(&c);
}

bool ReadStatusBar(HWND window, StatusBarView* out) {
  // The class is checked before the state is fetched, because another class's extra word would not
  // hold a StatusState.
  if (!out || !IsControlOfClass(window, STATUSCLASSNAMEA)) return false;
  StatusState* s = StatusStateOf(window);
  if (!s) return false;
  *out = StatusBarView{};
  out->simple = s->simple;
  if (s->simple)
    out->texts.push_back(s->simplePart.text);
  else
    for (const StatusPart& p : s->parts) out->texts.push_back(p.text);
  // Texts and rectangles pair up by index. Unlike in painting, a part reaching past the bar's end
  // is reported uncut and an empty one is still listed.
  for (RECT r : PartRects(window, *s)) {
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    out->screenRects.push_back(RECT{a.x, a.y, b.x, b.y});
  }
  return true;
}

}  // namespace platform
