// GetMenuItemInfoA over the menu objects (MenuModel.h).
#include "platform/win/MenuItemInfo.h"

#include "platform/win/MenuModel.h"
#include "platform/win/Menus.h"

namespace {

// The item by command id, depth first through the sub-menus.
bool FindMenuCommand(HMENU menu, uint32_t id, platform::MenuItem* out, int depth) {
  if (depth > 32) return false;
  for (const platform::MenuItem& item : platform::MenuItemsOf(menu)) {
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id) {
      *out = item;
      return true;
    }
    if ((item.flags & MF_POPUP) && FindMenuCommand(item.sub, id, out, depth + 1)) return true;
  }
  return false;
}

}  // namespace

int32_t GetMenuItemInfoA(HMENU menu, uint32_t item, int32_t byPosition, MENUITEMINFOA* info) {
  if (!info || !platform::FindMenu(menu)) return 0;
  platform::MenuItem found;
  if (byPosition) {
    const std::vector<platform::MenuItem> items = platform::MenuItemsOf(menu);
    if (item >= items.size()) return 0;
    found = items[item];
  } else if (!FindMenuCommand(menu, item, &found, 0)) {
    return 0;
  }
  if (info->fMask & MIIM_STATE) info->fState = found.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  if (info->fMask & MIIM_ID) info->wID = found.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = (found.flags & MF_POPUP) ? found.sub : 0;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = found.bitmaps[1];
    info->hbmpUnchecked = found.bitmaps[0];
  }
  return 1;
}
