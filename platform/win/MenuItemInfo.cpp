// GetMenuItemInfoA, InsertMenuItemA and SetMenuItemInfoA over the menu
// objects (MenuModel.h).
#include "platform/win/MenuItemInfo.h"

#include <algorithm>
#include <cstring>
#include <mutex>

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
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
    info->fType = found.flags & (MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK);
  if (info->fMask & MIIM_STATE)
    info->fState = found.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  if (info->fMask & MIIM_ID) info->wID = found.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = (found.flags & MF_POPUP) ? found.sub : 0;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = found.bitmaps[1];
    info->hbmpUnchecked = found.bitmaps[0];
  }
  if (info->fMask & MIIM_DATA) info->dwItemData = found.data;
  if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !(found.flags & MF_SEPARATOR))) {
    // The text into cch bytes (cut and ended with a zero); cch becomes the
    // text's length. Without a buffer only the length is answered.
    const size_t length = found.text.size();
    if (info->dwTypeData && info->cch > 0) {
      const size_t count = std::min<size_t>(length, info->cch - 1);
      std::memcpy(info->dwTypeData, found.text.data(), count);
      info->dwTypeData[count] = 0;
    }
    info->cch = static_cast<uint32_t>(length);
  }
  return 1;
}

namespace {

// The item's parts from the info, by its mask: onto `item`, which holds
// the item's present parts (or an empty one for a new item).
bool ApplyMenuItemInfo(const MENUITEMINFOA* info, platform::MenuItem* item) {
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) {
    const uint32_t typeBits = MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK;
    item->flags = (item->flags & ~typeBits) | (info->fType & typeBits);
    if (info->fType & MF_SEPARATOR) item->text.clear();
  }
  if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !(info->fType & MF_SEPARATOR)))
    item->text = info->dwTypeData ? info->dwTypeData : "";
  if (info->fMask & MIIM_STATE) {
    const uint32_t stateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE;
    item->flags = (item->flags & ~stateBits) | (info->fState & stateBits);
  }
  if (info->fMask & MIIM_ID) item->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) {
    if (info->hSubMenu && !platform::FindMenu(info->hSubMenu)) return false;
    item->sub = info->hSubMenu;
    item->flags = info->hSubMenu ? (item->flags | MF_POPUP) : (item->flags & ~MF_POPUP);
  }
  if (info->fMask & MIIM_CHECKMARKS) {
    item->bitmaps[0] = info->hbmpUnchecked;
    item->bitmaps[1] = info->hbmpChecked;
  }
  if (info->fMask & MIIM_DATA) item->data = info->dwItemData;
  if (item->flags & MF_SEPARATOR) item->flags &= ~MF_POPUP;
  return true;
}

// Where the item lies: its menu and index, by position or by command id
// (depth first through the sub-menus). Call with the menu lock held.
bool PlaceOfMenuItem(HMENU menu, uint32_t item, int32_t byPosition, std::shared_ptr<platform::MenuObject>* at,
                     size_t* index, int depth) {
  auto m = platform::FindMenu(menu);
  if (!m || depth > 32) return false;
  if (byPosition) {
    if (item >= m->items.size()) return false;
    *at = m;
    *index = item;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const platform::MenuItem& it = m->items[i];
    if ((it.flags & MF_POPUP) && PlaceOfMenuItem(it.sub, item, 0, at, index, depth + 1)) return true;
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == item) {
      *at = m;
      *index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t InsertMenuItemA(HMENU menu, uint32_t item, int32_t byPosition, const MENUITEMINFOA* info) {
  auto m = platform::FindMenu(menu);
  platform::MenuItem made;
  if (!m || !info || !ApplyMenuItemInfo(info, &made)) return 0;
  std::lock_guard<std::mutex> g(platform::MenuLock());
  std::shared_ptr<platform::MenuObject> at = m;
  size_t index = m->items.size();
  if (!PlaceOfMenuItem(menu, item, byPosition, &at, &index, 0)) {
    at = m;  // past the last item, or no such command: at the end
    index = m->items.size();
  }
  at->items.insert(at->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(made));
  return 1;
}

int32_t SetMenuItemInfoA(HMENU menu, uint32_t item, int32_t byPosition, const MENUITEMINFOA* info) {
  if (!info) return 0;
  std::lock_guard<std::mutex> g(platform::MenuLock());
  std::shared_ptr<platform::MenuObject> at;
  size_t index = 0;
  if (!PlaceOfMenuItem(menu, item, byPosition, &at, &index, 0)) return 0;
  platform::MenuItem changed = at->items[index];
  if (!ApplyMenuItemInfo(info, &changed)) return 0;
  at->items[index] = std::move(changed);
  return 1;
}
