// The progress bar "msctls_progress32" (CommonControls.h): a range and a
// position kept inside it, and its drawing.
#include <algorithm>

#include "platform/win/Buttons.h"
#include "platform/win/CommonControls.h"
#include "platform/win/CommonControlsShared.h"
#include "platform/win/ControlDrawing.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// Keeps a low end, a high end and a position for each bar window and draws the position as a
// filled share of the box. ProgressProc finds the window's state and hands range and position
// messages to two setters, which clamp the position, ask for a repaint and answer the old value.
// Painting only reads the state.
struct ProgressState {
  int32_t low = 0;
  int32_t high = 100;
  int32_t position = 0;
};

ProgressState* ProgressStateOf(HWND window) { return ControlStateOf<ProgressState>(window); }

int32_t ClampProgress(const ProgressState& s, int64_t position) {
  // A reversed range would break std::clamp, which needs low <= high; here 50 to 10 pins the
  // position at 50.
  const int64_t high = std::max(s.low, s.high);
  return static_cast<int32_t>(std::clamp<int64_t>(position, s.low, high));
}

// The old range as PBM_SETRANGE answers it: both ends in 16 bits.
LRESULT PackedProgressRange(const ProgressState& s) {
  return static_cast<LRESULT>(static_cast<uint16_t>(s.low) |
                              static_cast<uint32_t>(static_cast<uint16_t>(s.high)) << 16);
}

void PaintProgress(HWND window, HDC dc) {
  RECT r{};
  GetClientRect(window, &r);
  PrepareControlContext(window, dc, WM_CTLCOLORSTATIC);
  DrawFramedBox(dc, r, GetSysColorBrush(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
  const ProgressState* s = ProgressStateOf(window);
  // An empty or reversed range shows just the frame, and the division below never meets a zero.
  if (!s || s->high <= s->low) return;
  // One pixel on each side belongs to the frame.
  const int64_t inside = std::max(0, r.right - r.left - 2);
  // Multiplies before dividing, in 64 bits so a wide range cannot overflow. With 198 pixels
  // inside, position 50 of 0 to 100 gives 99.
  const int64_t width =
      inside * (static_cast<int64_t>(s->position) - s->low) / (static_cast<int64_t>(s->high) - s->low);
  const RECT bar{r.left + 1, r.top + 1, r.left + 1 + static_cast<int32_t>(width), r.bottom - 1};
  if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
}

LRESULT SetProgressRange(HWND window, ProgressState& s, int32_t low, int32_t high) {
  const LRESULT old = PackedProgressRange(s);
  s.low = low;
  s.high = high;
  // The position must be clamped after both ends are set: at 80, a new range of 0 to 50 moves it
  // to 50.
  s.position = ClampProgress(s, s.position);
  InvalidateRect(window, nullptr, 1);
  return old;
}

LRESULT SetProgressPos(HWND window, ProgressState& s, int64_t position) {
  const int32_t old = s.position;
  s.position = ClampProgress(s, position);
  // Setting the same position again, or pushing past an end already reached, causes no repaint.
  if (s.position != old) InvalidateRect(window, nullptr, 1);
  return old;
}

LRESULT ProgressProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT made = 0;
  if (ControlStateLifetime<ProgressState>(window, message, wParam, lParam, &made)) return made;
  ProgressState* state = ProgressStateOf(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  ProgressState& s = *state;
  switch (message) {
    case PBM_SETRANGE:
      // Both ends are unsigned 16-bit halves: 0x00C8000A means 10 to 200.
      return SetProgressRange(window, s, static_cast<uint16_t>(lParam & 0xFFFF),
                              static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
    case PBM_SETRANGE32:
      return SetProgressRange(window, s, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    case PBM_SETPOS:
      return SetProgressPos(window, s, static_cast<int32_t>(wParam));
    case PBM_DELTAPOS:
      // The sum is made in 64 bits and then clamped: 90 plus 20 in 0 to 100 stops at 100, and the
      // answer is 90.
      return SetProgressPos(window, s, static_cast<int64_t>(s.position) + static_cast<int32_t>(wParam));
    case PBM_GETRANGE:
      return wParam ? s.low : s.high;
    case PBM_GETPOS:
      return s.position;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default: {
      LRESULT result = 0;
      if (HandleCommonControlMessage(window, message, wParam, lParam, PaintProgress, &result)) return result;
      return DefWindowProcA(window, message, wParam, lParam);
    }
  }
}

}  // namespace

void RegisterProgressBarClass() {
  WNDCLASSA c{};
  c.lpfnWndProc = ProgressProc;
  c.cbWndExtra = static_cast<int32_t>(sizeof(LONG_PTR));
  c.lpszClassName = PROGRESS_CLASSA;
  RegisterClassA(&c);
}

}  // namespace platform
