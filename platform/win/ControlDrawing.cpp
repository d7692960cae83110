// The colours, font, text and notification the standard controls share
// (ControlDrawing.h).
#include "platform/win/ControlDrawing.h"

#include <array>
#include <string_view>
#include <vector>

#include "platform/win/ClipBoxes.h"
#include "platform/win/WindowTree.h"

namespace platform {

HBRUSH PrepareControlContext(HWND control, HDC dc, uint32_t colourMessage) {
  HGDIOBJ font = static_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
  SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(IsWindowEnabled(control) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  const HWND parent = GetParent(control);
  const LRESULT brush =
      parent ? SendMessageA(parent, colourMessage, static_cast<WPARAM>(dc), static_cast<LPARAM>(control)) : 0;
  return brush ? static_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_BTNFACE);
}

void NotifyControlParent(HWND control, uint32_t code) {
  const HWND parent = GetParent(control);
  if (!parent) return;
  const uint32_t id = static_cast<uint16_t>(GetDlgCtrlID(control));
  SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id | code << 16), static_cast<LPARAM>(control));
}

int32_t DrawControlText(HDC dc, const char* text, int32_t left, int32_t right, int32_t top, uint32_t align) {
  std::string shown;
  for (const char* p = text; *p && *p != '\r' && *p != '\n'; ++p) {
    if (*p == '&') {
      if (p[1] != '&') continue;  // a mnemonic's mark
      ++p;
    }
    shown += *p;
  }
  SIZE extent{};
  GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int32_t>(shown.size()), &extent);
  int32_t x = left;
  if (align == 1) x = left + (right - left - extent.cx) / 2;
  if (align == 2) x = right - extent.cx;
  TextOutA(dc, x, top, shown.c_str(), static_cast<int32_t>(shown.size()));
  return extent.cy;
}

namespace {

// One line of a control's text as it shows: a mnemonic's '&' dropped, "&&"
// shown as one '&'.
std::string ControlLineShown(std::string_view line) {
  std::string shown;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '&') {
      if (i + 1 >= line.size() || line[i + 1] != '&') continue;  // a mnemonic's mark
      ++i;
    }
    shown += line[i];
  }
  return shown;
}

// The advance of each character in the context's font, asked once per
// character: a line's width is the sum of its characters' advances.
class ControlTextAdvances {
 public:
  explicit ControlTextAdvances(HDC dc) : dc_(dc) { advance_.fill(-1); }
  int32_t Of(char c) {
    int32_t& a = advance_[static_cast<uint8_t>(c)];
    if (a < 0) {
      SIZE extent{};
      a = GetTextExtentPoint32A(dc_, &c, 1, &extent) ? extent.cx : 0;
    }
    return a;
  }

 private:
  HDC dc_;
  std::array<int32_t, 256> advance_;
};

// Where the line of `text` starting at `start` ends (its drawn characters
// are [start, end)) and where the line after it starts (*next): as many
// words as fit in `width`, or the characters of a lone word that fit (at
// least one). The blanks at a wrap belong to neither line.
size_t WrapControlLine(const std::string& text, size_t start, int32_t width, ControlTextAdvances& advances,
                       size_t* next) {
  const size_t n = text.size();
  size_t end = start;  // the end of the last word that fitted
  int64_t used = 0;    // the width of [start, end)
  size_t i = start;
  while (i < n) {
    // The next word with the blanks before it, measured no further than
    // the line's end (a long word is not walked for every line it fills).
    size_t wordEnd = i;
    int64_t wordWidth = 0;
    while (wordEnd < n && text[wordEnd] == ' ' && used + wordWidth <= width)
      wordWidth += advances.Of(text[wordEnd++]);
    while (wordEnd < n && text[wordEnd] != ' ' && used + wordWidth <= width)
      wordWidth += advances.Of(text[wordEnd++]);
    if (used + wordWidth <= width) {
      used += wordWidth;
      end = i = wordEnd;
      continue;
    }
    if (end > start) {  // wrap before the word, dropping its blanks
      *next = end;
      while (*next < n && text[*next] == ' ') ++*next;
      return end;
    }
    // A word wider than the line alone: its characters that fit, at least
    // one (so that every line moves on, however narrow the control).
    size_t k = start;
    int64_t w = advances.Of(text[k++]);
    while (k < n && w + advances.Of(text[k]) <= width) w += advances.Of(text[k++]);
    *next = k;
    return k;
  }
  *next = n;
  return end;
}

}  // namespace

int32_t DrawControlTextLines(HDC dc, const char* text, const RECT& r, uint32_t align) {
  TEXTMETRICA metrics{};
  int32_t lineHeight = GetTextMetricsA(dc, &metrics) ? metrics.tmHeight : 0;
  if (lineHeight <= 0) {
    SIZE extent{};
    GetTextExtentPoint32A(dc, "X", 1, &extent);
    lineHeight = extent.cy > 0 ? extent.cy : 1;
  }
  platform::GdiContextPlace saved{};
  const bool placed = platform::GdiGetContextPlace(dc, &saved);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  ControlTextAdvances advances(dc);
  const int32_t width = r.right - r.left;
  const std::string_view all(text ? text : "");
  int32_t top = r.top;
  size_t paragraphStart = 0;
  while (top < r.bottom && paragraphStart <= all.size()) {
    size_t paragraphEnd = paragraphStart;
    while (paragraphEnd < all.size() && all[paragraphEnd] != '\r' && all[paragraphEnd] != '\n')
      ++paragraphEnd;
    const std::string paragraph = ControlLineShown(all.substr(paragraphStart, paragraphEnd - paragraphStart));
    size_t start = 0;
    do {
      size_t next = 0;
      const size_t end = WrapControlLine(paragraph, start, width, advances, &next);
      int32_t lineWidth = 0;
      for (size_t i = start; i < end; ++i) lineWidth += advances.Of(paragraph[i]);
      int32_t x = r.left;
      if (align == 1) x = r.left + (width - lineWidth) / 2;
      if (align == 2) x = r.right - lineWidth;
      TextOutA(dc, x, top, paragraph.data() + start, static_cast<int32_t>(end - start));
      top += lineHeight;
      start = next;
    } while (start < paragraph.size() && top < r.bottom);
    if (paragraphEnd >= all.size()) break;
    // "\r\n" is one break.
    paragraphStart =
        paragraphEnd +
        (all[paragraphEnd] == '\r' && paragraphEnd + 1 < all.size() && all[paragraphEnd + 1] == '\n' ? 2 : 1);
  }
  if (placed) platform::GdiSetContextPlace(dc, saved);
  return top - r.top;
}

void DrawControlFrame(HDC dc, const RECT& r, int32_t topLeft, int32_t bottomRight) {
  HPEN a = CreatePen(PS_SOLID, 1, GetSysColor(topLeft));
  HPEN b = CreatePen(PS_SOLID, 1, GetSysColor(bottomRight));
  HGDIOBJ old = SelectObject(dc, a);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, b);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left - 1, r.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(a);
  DeleteObject(b);
}

std::string ControlText(HWND control) {
  const int32_t length = GetWindowTextLengthA(control);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1);
  const int32_t got = GetWindowTextA(control, text.data(), length + 1);
  return std::string(text.data(), static_cast<size_t>(got > 0 ? got : 0));
}

bool HandleCommonControlMessage(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam,
                                void (*paint)(HWND control, HDC dc), LRESULT* result) {
  switch (message) {
    case WM_SETTEXT:
      *result = DefWindowProcA(control, message, wParam, lParam);
      InvalidateRect(control, nullptr, 1);
      return true;
    case WM_SETFONT:
      *result = DefWindowProcA(control, message, wParam, lParam);
      if (lParam) InvalidateRect(control, nullptr, 1);
      return true;
    case WM_ENABLE:
      InvalidateRect(control, nullptr, 1);
      *result = 0;
      return true;
    case WM_ERASEBKGND:
      *result = 1;  // the paint fills the whole control
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(control, &ps);
      if (dc) paint(control, dc);
      EndPaint(control, &ps);
      *result = 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform
