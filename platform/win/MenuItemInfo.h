// Reading a menu item whole: GetMenuItemInfoA with the parts its mask asks
// for: its state, command id, sub-menu and the bitmaps it shows beside
// itself when checked and unchecked (SetMenuItemBitmaps, Menus.h).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Gdi.h"
#include "platform/win/PopupMenus.h"

constexpr uint32_t MIIM_STATE = 0x0001;
constexpr uint32_t MIIM_ID = 0x0002;
constexpr uint32_t MIIM_SUBMENU = 0x0004;
constexpr uint32_t MIIM_CHECKMARKS = 0x0008;

// The parts of MENUITEMINFOA this layer fills (handles are 32-bit words).
struct MENUITEMINFOA {
  uint32_t cbSize;
  uint32_t fMask;
  uint32_t fState;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE
  uint32_t wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
};

// The item named by position (byPosition nonzero) or by command id
// (searched through sub-menus); the parts fMask names. 0 when there is no
// such item or no info.
int32_t GetMenuItemInfoA(HMENU menu, uint32_t item, int32_t byPosition, MENUITEMINFOA* info);

KEMRA_PLATFORM_API_END
