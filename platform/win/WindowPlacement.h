// A window's placement: its show state and its restored (normal)
// rectangle. Minimising and maximising here change only the window's state
// (WindowTree.h), so the restored rectangle is the window's rectangle:
// screen coordinates for a top-level window (the work area is not taken
// off), the parent's client coordinates for a child.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/User.h"

// 44 bytes. The minimised and maximised positions are not kept: (-1, -1).
struct WINDOWPLACEMENT {
  uint32_t length;   // sizeof(WINDOWPLACEMENT), set by the caller
  uint32_t flags;    // 0
  uint32_t showCmd;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_SHOWNORMAL
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// Fills the placement; 0 for a window that is not there, no record or a
// length other than 44.
int32_t GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);

KEMRA_PLATFORM_API_END
