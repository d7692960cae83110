// The user's hand at an open popup menu, for the steps a test queues with
// platform::WhilePopupMenuOpen: the popup read back, and clicks and keys
// injected (not dispatched: the popup's own loop takes them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

// The open popup as the driver reads it.
inline platform::MenuShown ShownPopup() {
  platform::MenuShown shown;
  EXPECT_TRUE(platform::OpenMenuShown(&shown));
  return shown;
}

// A press and release at the middle of a screen rectangle (or any point),
// with the primary or the secondary button.
inline void ClickPopupAt(POINT at, bool secondary = false) {
  platform::InjectMouse(secondary ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, at.x, at.y, 0);
  platform::InjectMouse(secondary ? WM_RBUTTONUP : WM_LBUTTONUP, at.x, at.y, 0);
}
inline void ClickPopupItem(const RECT& r, bool secondary = false) {
  ClickPopupAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, secondary);
}

// A key pressed and let go.
inline void TapPopupKey(int32_t key) {
  platform::InjectKey(key, true);
  platform::InjectKey(key, false);
}
