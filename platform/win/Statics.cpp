// The "STATIC" control (Statics.h): its text drawn in the parent's colours,
// line by line and wrapped to its width, and its clicks with SS_NOTIFY.
#include "platform/win/Statics.h"

#include "platform/win/Buttons.h"
#include "platform/win/ControlDrawing.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

constexpr const char* kStaticClass = "STATIC";

void PaintStatic(HWND control, HDC dc) {
  const uint32_t style = static_cast<uint32_t>(GetWindowLongA(control, GWL_STYLE));
  RECT r{};
  GetClientRect(control, &r);
  HBRUSH background = PrepareControlContext(control, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, background);
  const uint32_t kind = style & SS_TYPEMASK;
  if (kind > SS_RIGHT) return;  // icons and the other kinds draw no text here
  const std::string text = ControlText(control);
  DrawControlTextLines(dc, text.c_str(), r, kind);
}

LRESULT StaticProc(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const uint32_t style = static_cast<uint32_t>(GetWindowLongA(control, GWL_STYLE));
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // A label lets the mouse through to what lies under it.
      if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProcA(control, message, wParam, lParam);
    case WM_LBUTTONDOWN:
      if ((style & SS_NOTIFY) && IsWindowEnabled(control)) NotifyControlParent(control, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((style & SS_NOTIFY) && IsWindowEnabled(control)) NotifyControlParent(control, STN_DBLCLK);
      return 0;
    default: {
      LRESULT result = 0;
      if (HandleCommonControlMessage(control, message, wParam, lParam, PaintStatic, &result)) return result;
      return DefWindowProcA(control, message, wParam, lParam);
    }
  }
}

// "STATIC" is a class of the system: there from the start, for every module.
const bool gStaticClassRegistered = [] {
  WNDCLASSA c{};
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = StaticProc;
  c.lpszClassName = kStaticClass;
  RegisterClassA(&c);
  return true;
}();

}  // namespace
}  // namespace platform
