// The menu objects behind HMENU, shared by the menu calls (Menus.cpp) and
// the popup menus that are tracked at a point (PopupMenus.cpp). Internal to
// the platform library.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Handles.h"

namespace platform {

struct MenuItem {
  uint32_t flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, MF_MENUBREAK
  uint32_t id = 0;     // the command id; 0 for a separator and a sub-menu item
  uint32_t sub = 0;    // the sub-menu's handle for MF_POPUP
  std::string text;
  uint32_t bitmaps[2] = {0, 0};  // unchecked, checked
  uint32_t data = 0;             // the item's application value (MIIM_DATA)
};

struct MenuObject : KernelObject {
  std::vector<MenuItem> items;
};

// The lock of every menu's items. Held only while items are read or
// changed, never while a window procedure runs.
std::mutex& MenuLock();

// The menu a handle names, or null.
inline std::shared_ptr<MenuObject> FindMenu(uint32_t menu) { return FindHandleOf<MenuObject>(menu); }

// A menu's items, copied under the lock.
std::vector<MenuItem> MenuItemsOf(uint32_t menu);

// The popup of a TrackPopupMenu (its flags) opened at the screen point;
// false when it could not be shown. While it shows, TrackedMenuOpen is
// true; once it has ended, false with the command chosen (0 for none).
bool BeginTrackedMenu(uint32_t owner, uint32_t menu, int32_t x, int32_t y, uint32_t flags);
bool TrackedMenuOpen(uint32_t* command);

}  // namespace platform
