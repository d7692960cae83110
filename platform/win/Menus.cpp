// Menu objects, menu resources, window menu bars and the popup windows that
// open from them.
#include "platform/win/Menus.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "platform/win/Input.h"
#include "platform/win/MenuModel.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"

namespace platform {

std::mutex& MenuLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<MenuItem> MenuItemsOf(uint32_t menu) {
  auto m = FindMenu(menu);
  if (!m) return {};
  std::lock_guard<std::mutex> g(MenuLock());
  return m->items;
}

namespace {

// Where an item named by command or position lies: its menu and index.
struct ItemPlace {
  std::shared_ptr<MenuObject> menu;
  size_t index = 0;
};

// Searches the menu and its sub-menus (depth first) for the command. Call
// with the lock held.
bool FindCommand(const std::shared_ptr<MenuObject>& menu, uint32_t id, ItemPlace* out, int depth) {
  if (!menu || depth > 16) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.flags & MF_POPUP) {
      if (FindCommand(FindMenu(item.sub), id, out, depth + 1)) return true;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      *out = ItemPlace{menu, i};
      return true;
    }
  }
  return false;
}

// The item named by `item` and the MF_BYPOSITION flag. Call with the lock held.
bool FindItem(HMENU menu, uint32_t item, uint32_t flags, ItemPlace* out) {
  auto m = FindMenu(menu);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out = ItemPlace{m, item};
    return true;
  }
  return FindCommand(m, item, out, 0);
}

// A new item from the flags of InsertMenuA, ModifyMenuA and AppendMenuA.
bool MakeItem(uint32_t flags, uintptr_t id, const char* text, MenuItem* out) {
  MenuItem item;
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK |
                        MF_MENUBARBREAK);
  if (flags & MF_SEPARATOR) {
    item.flags &= ~MF_POPUP;
  } else if (flags & MF_POPUP) {
    if (!FindMenu(static_cast<uint32_t>(id))) return false;
    item.sub = static_cast<uint32_t>(id);
  } else {
    item.id = static_cast<uint32_t>(id);
  }
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  *out = std::move(item);
  return true;
}

void DestroyMenuTree(HMENU menu, int depth) {
  auto m = FindMenu(menu);
  if (!m || depth > 16) return;
  std::vector<HMENU> subs;
  {
    std::lock_guard<std::mutex> g(MenuLock());
    for (const MenuItem& item : m->items)
      if (item.flags & MF_POPUP) subs.push_back(item.sub);
    m->items.clear();
  }
  for (HMENU sub : subs) DestroyMenuTree(sub, depth + 1);
  CloseHandle(menu);
}

// The menus of each window: its bar and its system menu.
struct WindowMenus {
  HMENU bar = 0;
  HMENU system = 0;
};

struct MenuWindows {
  std::mutex lock;
  std::map<HWND, WindowMenus> windows;
};

MenuWindows& TheMenuWindows() {
  static MenuWindows* w = new MenuWindows;
  return *w;
}

// Reads a MENU resource: a header of two words (version 0, header size),
// then items: a flag word; for MF_POPUP the title and the sub-menu's items
// follow, else the command word and the text; MF_END marks the last item
// of each level. Texts are zero-ended UTF-16; units above 0xFF become '?'.
class MenuReader {
 public:
  MenuReader(const uint8_t* data, size_t size) : p_(data), size_(size) {}

  HMENU Read() {
    if (Word() != 0) return 0;  // only the standard layout
    const uint32_t header = Word();
    if (!ok_ || header > size_) return 0;
    at_ += header;
    HMENU bar = CreateMenu();
    if (!bar) return 0;
    if (!Items(bar, 0) || !ok_) {
      DestroyMenu(bar);
      return 0;
    }
    return bar;
  }

 private:
  uint32_t Word() {
    if (at_ + 2 > size_) {
      ok_ = false;
      return 0;
    }
    const uint32_t v = p_[at_] | (p_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  std::string Text() {
    std::string out;
    for (;;) {
      const uint32_t c = Word();
      if (!ok_ || c == 0) return out;
      out += c < 0x100 ? static_cast<char>(c) : '?';
    }
  }
  // The items of one level, up to the one marked MF_END.
  bool Items(HMENU menu, int depth) {
    if (depth > 16) return false;
    for (;;) {
      const uint32_t flags = Word();
      if (!ok_) return false;
      if (flags & MF_POPUP) {
        const std::string title = Text();
        HMENU sub = CreatePopupMenu();
        if (!sub) return false;
        if (!Items(sub, depth + 1) || !ok_ ||
            !AppendMenuA(menu, (flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK)) | MF_POPUP, sub,
                         title.c_str())) {
          DestroyMenu(sub);
          return false;
        }
      } else {
        const uint32_t id = Word();
        const std::string text = Text();
        if (!ok_) return false;
        // A separator is written as an item of id 0 without text.
        const bool separator = (flags & MF_SEPARATOR) || (id == 0 && text.empty());
        const uint32_t keep = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK);
        if (!AppendMenuA(menu, separator ? MF_SEPARATOR : keep, id, text.c_str())) return false;
      }
      if (flags & MF_END) return true;
    }
  }

  const uint8_t* p_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace
}  // namespace platform

using platform::MenuItem;
using platform::MenuLock;

HMENU CreateMenu() { return platform::AddHandle(std::make_shared<platform::MenuObject>()); }

HMENU CreatePopupMenu() { return platform::AddHandle(std::make_shared<platform::MenuObject>()); }

int32_t IsMenu(HMENU menu) { return platform::FindMenu(menu) ? 1 : 0; }

int32_t DestroyMenu(HMENU menu) {
  if (!platform::FindMenu(menu)) return 0;
  platform::DestroyMenuTree(menu, 0);
  return 1;
}

int32_t AppendMenuA(HMENU menu, uint32_t flags, uint32_t id, const char* text) {
  auto m = platform::FindMenu(menu);
  MenuItem item;
  if (!m || !platform::MakeItem(flags, id, text, &item)) return 0;
  std::lock_guard<std::mutex> g(MenuLock());
  m->items.push_back(std::move(item));
  return 1;
}

int32_t InsertMenuA(HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text) {
  auto m = platform::FindMenu(menu);
  MenuItem item;
  if (!m || !platform::MakeItem(flags, id, text, &item)) return 0;
  std::lock_guard<std::mutex> g(MenuLock());
  if (flags & MF_BYPOSITION) {
    const size_t at = std::min<size_t>(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return 1;
  }
  platform::ItemPlace place;
  if (!platform::FindCommand(m, position, &place, 0)) {
    m->items.push_back(std::move(item));  // no such command: at the end
    return 1;
  }
  place.menu->items.insert(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index),
                           std::move(item));
  return 1;
}

int32_t ModifyMenuA(HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text) {
  MenuItem item;
  if (!platform::MakeItem(flags, id, text, &item)) return 0;
  HMENU dropped = 0;
  {
    std::lock_guard<std::mutex> g(MenuLock());
    platform::ItemPlace place;
    if (!platform::FindItem(menu, position, flags, &place)) return 0;
    MenuItem& old = place.menu->items[place.index];
    // A sub-menu replaced by something else is destroyed, as DeleteMenu would.
    if ((old.flags & MF_POPUP) && old.sub != item.sub) dropped = old.sub;
    std::memcpy(item.bitmaps, old.bitmaps, sizeof(item.bitmaps));
    old = std::move(item);
  }
  if (dropped) DestroyMenu(dropped);
  return 1;
}

namespace {

int32_t TakeItem(HMENU menu, uint32_t position, uint32_t flags, bool destroy) {
  HMENU sub = 0;
  {
    std::lock_guard<std::mutex> g(MenuLock());
    platform::ItemPlace place;
    if (!platform::FindItem(menu, position, flags, &place)) return 0;
    const MenuItem& item = place.menu->items[place.index];
    if (item.flags & MF_POPUP) sub = item.sub;
    place.menu->items.erase(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index));
  }
  if (destroy && sub) DestroyMenu(sub);
  return 1;
}

}  // namespace

int32_t DeleteMenu(HMENU menu, uint32_t position, uint32_t flags) { return TakeItem(menu, position, flags, true); }

int32_t RemoveMenu(HMENU menu, uint32_t position, uint32_t flags) { return TakeItem(menu, position, flags, false); }

HMENU GetSubMenu(HMENU menu, int32_t position) {
  auto m = platform::FindMenu(menu);
  if (!m || position < 0) return 0;
  std::lock_guard<std::mutex> g(MenuLock());
  if (static_cast<size_t>(position) >= m->items.size()) return 0;
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? item.sub : 0;
}

int32_t GetMenuItemCount(HMENU menu) {
  auto m = platform::FindMenu(menu);
  if (!m) return -1;
  std::lock_guard<std::mutex> g(MenuLock());
  return static_cast<int32_t>(m->items.size());
}

uint32_t GetMenuItemID(HMENU menu, int32_t position) {
  auto m = platform::FindMenu(menu);
  if (!m || position < 0) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> g(MenuLock());
  if (static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  if (item.flags & MF_POPUP) return 0xFFFFFFFFu;
  return (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

int32_t GetMenuStringA(HMENU menu, uint32_t item, char* text, int32_t size, uint32_t flags) {
  std::string found;
  {
    std::lock_guard<std::mutex> g(MenuLock());
    platform::ItemPlace place;
    if (!platform::FindItem(menu, item, flags, &place)) return 0;
    found = place.menu->items[place.index].text;
  }
  if (!text) return static_cast<int32_t>(found.size());
  if (size <= 0) return 0;
  const size_t count = std::min(found.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, found.data(), count);
  text[count] = 0;
  return static_cast<int32_t>(count);
}

uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags) {
  std::lock_guard<std::mutex> g(MenuLock());
  platform::ItemPlace place;
  if (!platform::FindItem(menu, item, flags, &place)) return 0xFFFFFFFFu;
  const MenuItem& found = place.menu->items[place.index];
  uint32_t state = found.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_MENUBREAK);
  if (found.flags & MF_POPUP) {
    auto sub = platform::FindMenu(found.sub);
    const uint32_t count = sub ? static_cast<uint32_t>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    state |= MF_POPUP | (count << 8);
  }
  return state;
}

int32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t enable) {
  std::lock_guard<std::mutex> g(MenuLock());
  platform::ItemPlace place;
  if (!platform::FindItem(menu, item, enable, &place)) return -1;
  MenuItem& found = place.menu->items[place.index];
  const uint32_t previous = found.flags & (MF_GRAYED | MF_DISABLED);
  found.flags = (found.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<int32_t>(previous);
}

uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t check) {
  std::lock_guard<std::mutex> g(MenuLock());
  platform::ItemPlace place;
  if (!platform::FindItem(menu, item, check, &place)) return 0xFFFFFFFFu;
  MenuItem& found = place.menu->items[place.index];
  const uint32_t previous = found.flags & MF_CHECKED;
  found.flags = (found.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

int32_t SetMenuItemBitmaps(HMENU menu, uint32_t position, uint32_t flags, HBITMAP unchecked, HBITMAP checked) {
  std::lock_guard<std::mutex> g(MenuLock());
  platform::ItemPlace place;
  if (!platform::FindItem(menu, position, flags, &place)) return 0;
  MenuItem& found = place.menu->items[place.index];
  found.bitmaps[0] = unchecked;
  found.bitmaps[1] = checked;
  return 1;
}

HMENU LoadMenuA(HMODULE module, const char* name) {
  const HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(RT_MENU_ID));
  if (!found) return 0;
  const void* bytes = LockResource(LoadResource(module, found));
  if (!bytes) return 0;
  return platform::MenuReader(static_cast<const uint8_t*>(bytes), SizeofResource(module, found)).Read();
}

int32_t SetMenu(HWND window, HMENU menu) {
  if (!IsWindow(window) || (menu && !platform::FindMenu(menu))) return 0;
  {
    platform::MenuWindows& w = platform::TheMenuWindows();
    std::lock_guard<std::mutex> g(w.lock);
    w.windows[window].bar = menu;
  }
  DrawMenuBar(window);
  return 1;
}

HMENU GetMenu(HWND window) {
  platform::MenuWindows& w = platform::TheMenuWindows();
  std::lock_guard<std::mutex> g(w.lock);
  auto it = w.windows.find(window);
  return it == w.windows.end() ? 0 : it->second.bar;
}

int32_t DrawMenuBar(HWND window) {
  if (!IsWindow(window)) return 0;
  // The bar lies in the non-client area, which the window system repaints
  // with the frame; until it has one, the next paint of the bar shows it.
  return 1;
}

HMENU GetSystemMenu(HWND window, int32_t revert) {
  if (!IsWindow(window)) return 0;
  platform::MenuWindows& w = platform::TheMenuWindows();
  HMENU dropped = 0, made = 0;
  {
    std::lock_guard<std::mutex> g(w.lock);
    platform::WindowMenus& menus = w.windows[window];
    if (revert) {
      dropped = menus.system;
      menus.system = 0;
    } else if (menus.system) {
      return menus.system;
    }
  }
  if (dropped) DestroyMenu(dropped);
  if (revert) return 0;
  made = CreatePopupMenu();
  AppendMenuA(made, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(made, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(made, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(made, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(made, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(made, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(made, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  std::lock_guard<std::mutex> g(w.lock);
  platform::WindowMenus& menus = w.windows[window];
  if (menus.system) {  // made meanwhile by another caller
    DestroyMenu(made);
    return menus.system;
  }
  menus.system = made;
  return made;
}

namespace platform {

bool OpenMenuShown(MenuShown*) { return false; }

bool ChooseMenuItem(uint32_t) { return false; }

void CancelMenu() {}

bool OpenMenuBarPopup(HWND, int32_t) { return false; }

int32_t MenuBarItemAt(HWND, POINT) { return -1; }

void PaintMenuBar(HWND, HDC, const RECT&) {}

bool MenuDefaultProc(HWND, uint32_t, WPARAM, LPARAM, LRESULT*) { return false; }

void MenusWindowDestroyed(HWND window) {
  WindowMenus menus;
  {
    MenuWindows& w = TheMenuWindows();
    std::lock_guard<std::mutex> g(w.lock);
    auto it = w.windows.find(window);
    if (it == w.windows.end()) return;
    menus = it->second;
    w.windows.erase(it);
  }
  if (menus.bar) DestroyMenu(menus.bar);
  if (menus.system) DestroyMenu(menus.system);
}

}  // namespace platform
