// The input test driver of WindowMessages.h.
#include "platform/win/WindowMessages.h"

#include "platform/win/WindowTree.h"

#include "platform/win/Input.h"

namespace platform {

int32_t PostKeyMessage(HWND window, int32_t key, bool down, bool alt) {
  if (!window) return InjectKey(key, down, alt) ? 1 : 0;
  if (!IsWindow(window)) return 0;
  InputSetKey(key, down);
  const uint32_t message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // lParam: a repeat count of 1; bit 29 for a key pressed with Alt, bits
  // 30 and 31 for a key going up.
  uint32_t flags = 1;
  if (alt) flags |= 1u << 29;
  if (!down) flags |= 3u << 30;
  return PostMessageA(window, message, static_cast<WPARAM>(key),
                      static_cast<LPARAM>(static_cast<int32_t>(flags)));
}

int32_t PostMouseMessage(HWND window, uint32_t message, int32_t x, int32_t y, uint32_t keys) {
  if (!window) return InjectMouse(message, x, y, keys) ? 1 : 0;
  if (!IsWindow(window)) return 0;
  return PostMessageA(window, message, keys, MAKELPARAM(x, y));
}

}  // namespace platform
