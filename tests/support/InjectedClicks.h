// A user's clicks as the platform tests make them: injected at screen
// points, each step's messages dispatched before the next.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

// Dispatches every message waiting for the calling thread.
inline void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A left press at (x, y) from the screen point `origin`, the moves given,
// and the release at the last point.
inline void InjectClickAt(POINT origin, int32_t x, int32_t y, const std::vector<POINT>& moves = {}) {
  platform::InjectMouse(WM_LBUTTONDOWN, origin.x + x, origin.y + y, MK_LBUTTON);
  DrainMessages();
  POINT last{x, y};
  for (const POINT& m : moves) {
    platform::InjectMouse(WM_MOUSEMOVE, origin.x + m.x, origin.y + m.y, MK_LBUTTON);
    DrainMessages();
    last = m;
  }
  platform::InjectMouse(WM_LBUTTONUP, origin.x + last.x, origin.y + last.y, 0);
  DrainMessages();
}

// A key typed (pressed and released), with Shift held around it or not,
// each message dispatched.
inline void InjectKeyStroke(int32_t vk, bool shift = false) {
  if (shift) platform::InjectKey(VK_SHIFT, true);
  platform::InjectKey(vk, true);
  platform::InjectKey(vk, false);
  if (shift) platform::InjectKey(VK_SHIFT, false);
  DrainMessages();
}
