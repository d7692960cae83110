// Injected input's way into the window tree: the test driver and the
// presenter press, move, release, turn the wheel, press keys and type
// through these calls, which set the virtual keyboard and cursor, find the
// window the input belongs to (capture, hit test, key target, open menu)
// and post its message.
#include <mutex>

#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "platform/win/WindowTreeState.h"

namespace platform {
namespace {

// Whether the window and every window above it is enabled.
bool EnabledChain(HWND window) {
  for (HWND h = window; h; h = GetAncestor(h, GA_PARENT))
    if (!IsWindowEnabled(h)) return false;
  return true;
}

}  // namespace

HWND InjectMouse(uint32_t message, int32_t screenX, int32_t screenY, uint32_t keys) {
  if (message == WM_MOUSEWHEEL)
    return InjectWheel(static_cast<int16_t>(keys >> 16), screenX, screenY, keys & 0xFFFF);
  InputMoveCursor(screenX, screenY);
  HWND target = GetCapture();
  const bool captured = target != 0;
  if (!target) target = WindowFromPoint(POINT{screenX, screenY});
  if (!target || !EnabledChain(target)) return 0;
  int32_t hit = HTCLIENT;
  if (!captured)
    hit = static_cast<int32_t>(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screenX, screenY)));
  const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
  if (press && !captured) {
    HWND root = GetAncestor(target, GA_ROOT);
    if (root && ActiveWindowOfProcess() != root) {
      const LRESULT answer = SendMessageA(target, WM_MOUSEACTIVATE, static_cast<WPARAM>(root),
                                          MAKELPARAM(hit, static_cast<int32_t>(message)));
      if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) ActivateTopLevel(root, WA_CLICKACTIVE);
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return target;
    }
  }
  if (hit == HTCLIENT) {
    POINT p{screenX, screenY};
    ScreenToClient(target, &p);
    return PostMessageA(target, message, keys, MAKELPARAM(p.x, p.y)) ? target : 0;
  }
  if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) return 0;
  if (message < WM_MOUSEMOVE || message > WM_MBUTTONDBLCLK) return 0;
  const uint32_t nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
  return PostMessageA(target, nc, static_cast<WPARAM>(hit), MAKELPARAM(screenX, screenY)) ? target : 0;
}

HWND InjectWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys) {
  InputMoveCursor(screenX, screenY);
  const HWND target = KeyTargetWindow();
  if (!target || delta == 0 || !EnabledChain(target)) return 0;
  const WPARAM wParam = (keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
  return PostMessageA(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(screenX, screenY)) ? target : 0;
}

HWND InjectKey(int32_t key, bool down, bool alt, bool textApart) {
  (void)textApart;  // stub: the shapes step
  HWND target = KeyTargetWindow();
  if (!target || !EnabledChain(target)) return 0;
  return PostKeyMessage(target, key, down, alt) ? target : 0;
}

int32_t InjectText(const char* utf8) {
  (void)utf8;  // stub: the shapes step
  return 0;
}

}  // namespace platform
