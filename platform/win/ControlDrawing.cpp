// The colours, font, text and notification the standard controls share
// (ControlDrawing.h).
#include "platform/win/ControlDrawing.h"

#include <vector>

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
