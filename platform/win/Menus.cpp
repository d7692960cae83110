// Menu objects, menu resources, window menu bars and the popup windows that
// open from them.
#include "platform/win/Menus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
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

// Declared ahead because MenuDefaultProc calls it on WM_NCDESTROY, while its body lies after the
// menu mode it has to end.
void MenusWindowDestroyed(HWND window);

// The mutex is made on first use and left on the heap, so menu calls made during static
// construction or at exit still find it. It is not recursive: a function that holds it must not
// call MenuItemsOf, AppendMenuA or DestroyMenu, which take it again.
std::mutex& MenuLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Answers a copy, so callers can measure, paint or send messages without the lock while another
// call changes the menu. An index into the copy may therefore be out of date by the time it is
// used; the popup code checks it against fresh items. An unknown handle gives an empty list. Do
// not call with MenuLock held.
std::vector<MenuItem> MenuItemsOf(uint32_t menu) {
  auto m = FindMenu(menu);
  if (!m) return {};
  std::lock_guard<std::mutex> g(MenuLock());
  return m->items;
}

namespace {

// Where an item named by command or position lies: its menu and index.
struct ItemPlace {
  // Shares ownership, so the menu object outlives a CloseHandle made by another caller while this
  // place is in use. The index holds only as long as the lock under which it was found.
  std::shared_ptr<MenuObject> menu;
  size_t index = 0;
};

// Searches the menu and its sub-menus (depth first) for the command. Call
// with the lock held.
bool FindCommand(const std::shared_ptr<MenuObject>& menu, uint32_t id, ItemPlace* out, int depth) {
  // The depth limit ends the search when a menu contains itself through its sub-menus; without it
  // the recursion would not stop.
  if (!menu || depth > 16) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.flags & MF_POPUP) {
      // A sub-menu is searched at its place among the items, so with duplicate ids the first one
      // in reading order wins. The sub-menu item itself does not match by id; it can be reached by
      // position alone.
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
    // A position counts within this one menu and does not descend into sub-menus, unlike a command
    // id. An item equal to the size is already out of range.
    if (item >= m->items.size()) return false;
    *out = ItemPlace{m, item};
    return true;
  }
  return FindCommand(m, item, out, 0);
}

// A new item from the flags of InsertMenuA, ModifyMenuA and AppendMenuA.
bool MakeItem(uint32_t flags, uintptr_t id, const char* text, MenuItem* out) {
  // Built in a local and moved out at the end, so `out` is untouched when the sub-menu handle
  // proves unknown.
  MenuItem item;
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK |
                        MF_MENUBARBREAK);
  if (flags & MF_SEPARATOR) {
    // A separator wins when both flags are given: MF_POPUP is dropped, `id` is ignored and no
    // handle is stored, so the code that follows sub-menus does not try to open or destroy one
    // here.
    item.flags &= ~MF_POPUP;
  } else if (flags & MF_POPUP) {
    // With MF_POPUP the `id` argument is the sub-menu's handle, not a command. Checking it here
    // keeps an unknown handle out of the menu, and the calling insert, append or modify fails
    // without changing anything.
    if (!FindMenu(static_cast<uint32_t>(id))) return false;
    item.sub = static_cast<uint32_t>(id);
  } else {
    item.id = static_cast<uint32_t>(id);
  }
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  *out = std::move(item);
  return true;
}

// Destroys a menu and the sub-menus below it. The handles are gathered and the items cleared under
// the lock, then the recursion runs after it is released, since each level takes the same lock
// again. Clearing first also means a menu met a second time through a loop has no sub-menus left
// to follow. Bitmaps set on items are not deleted; they stay with whoever made them.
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

// The system menu of each window that asked for one.
struct MenuWindows {
  // Guards the map only, apart from MenuLock. GetSystemMenu destroys a menu while holding it, so
  // the order is this lock first and MenuLock second; taking them the other way round could
  // deadlock.
  std::mutex lock;
  std::map<HWND, HMENU> windows;
};

// Kept on the heap and not freed, like the menu lock, so that windows destroyed late in the
// process can still look up their entry.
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
  // Does not copy the bytes: `data` must stay readable for `size` bytes until Read returns.
  MenuReader(const uint8_t* data, size_t size) : p_(data), size_(size) {}

  // Builds the whole menu or nothing. Sub-menus already attached to the bar go with it when
  // DestroyMenu walks the tree, so a resource that breaks off halfway leaves no handles behind.
  HMENU Read() {
    if (Word() != 0) return 0;  // only the standard layout
    const uint32_t header = Word();
    if (!ok_ || header > size_) return 0;
    // The header size counts the bytes that follow these two words, so a header of 0 puts the
    // first item at byte 4. A value that passes the check above but points beyond the end is
    // caught by the next Word, which then fails.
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
  // Reads one little-endian word: the bytes 34 12 give 0x1234. At the end of the data it answers 0
  // and clears ok_, which is never set again, so a caller may read several values and check once
  // afterwards. A lone last byte counts as the end.
  uint32_t Word() {
    if (at_ + 2 > size_) {
      ok_ = false;
      return 0;
    }
    const uint32_t v = p_[at_] | (p_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  // Stops at the zero unit or when the data runs out. Both return what was gathered, so callers
  // look at ok_ to tell an ended text from a cut one.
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
    // Bounds the recursion, as the nesting comes from the data. A deeper resource fails as a whole
    // instead of being cut.
    if (depth > 16) return false;
    for (;;) {
      const uint32_t flags = Word();
      if (!ok_) return false;
      if (flags & MF_POPUP) {
        // The title precedes the sub-menu's own items in the data, so it must be read before the
        // recursion moves at_ past them.
        const std::string title = Text();
        HMENU sub = CreatePopupMenu();
        if (!sub) return false;
        // The sub-menu belongs to no parent until AppendMenuA succeeds, so on failure it has to be
        // destroyed here; the cleanup in Read would not reach it. The mask lets through the looks
        // and leaves out MF_END, which marks the layout of the data and is not a state of the
        // item.
        if (!Items(sub, depth + 1) || !ok_ ||
            !AppendMenuA(menu, (flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK)) | MF_POPUP,
                         sub, title.c_str())) {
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
      // Checked after the item has been added, because the marked item is itself part of the
      // level. For a sub-menu item this is its own flag word, read before the recursion, and not
      // that of its last child.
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

// Answers a handle to an empty menu. The caller owns it until it is attached as a sub-menu or set
// on a window; DestroyMenu then takes it along with its parent, and MenusWindowDestroyed takes a
// window's bar.
HMENU CreateMenu() { return platform::AddHandle(std::make_shared<platform::MenuObject>()); }

// Makes the same kind of object as CreateMenu. Whether a menu is shown as a bar or as a popup
// depends on how it is used, not on how it was created.
HMENU CreatePopupMenu() { return platform::AddHandle(std::make_shared<platform::MenuObject>()); }

int32_t IsMenu(HMENU menu) { return platform::FindMenu(menu) ? 1 : 0; }

// Must be called without MenuLock held, since DestroyMenuTree takes it. An unknown or already
// closed handle answers 0 and changes nothing.
int32_t DestroyMenu(HMENU menu) {
  if (!platform::FindMenu(menu)) return 0;
  platform::DestroyMenuTree(menu, 0);
  return 1;
}

// The item is made before the lock is taken, so a refused sub-menu handle leaves the menu as it
// was. The text is copied into the item, and the caller may free it afterwards.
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
    // A position past the end is clamped to it: 9 in a menu of three items inserts at 3, behind
    // the last one. That also makes 0xFFFFFFFF work as an append.
    const size_t at = std::min<size_t>(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return 1;
  }
  platform::ItemPlace place;
  // Here `position` is a command id and may be found in a sub-menu. The new item then goes into
  // that sub-menu, through place.menu, and not into the menu that was passed in.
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
  // Remembered under the lock and destroyed after it, because DestroyMenu locks again. An item
  // that keeps the same sub-menu handle leaves this at 0, so changing just its text or state does
  // not destroy its sub-menu.
  HMENU dropped = 0;
  {
    std::lock_guard<std::mutex> g(MenuLock());
    platform::ItemPlace place;
    if (!platform::FindItem(menu, position, flags, &place)) return 0;
    MenuItem& old = place.menu->items[place.index];
    // A sub-menu replaced by something else is destroyed, as DeleteMenu would.
    if ((old.flags & MF_POPUP) && old.sub != item.sub) dropped = old.sub;
    // The flags and text arguments cannot carry bitmaps, so those set by SetMenuItemBitmaps are
    // brought over from the old item before it is overwritten.
    std::memcpy(item.bitmaps, old.bitmaps, sizeof(item.bitmaps));
    old = std::move(item);
  }
  if (dropped) DestroyMenu(dropped);
  return 1;
}

namespace {

// The shared body of DeleteMenu and RemoveMenu, which differ in what becomes of a sub-menu. Its
// handle is read before the erase, as the reference to the item is invalid afterwards, and it is
// destroyed only once the lock is released.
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

int32_t DeleteMenu(HMENU menu, uint32_t position, uint32_t flags) {
  return TakeItem(menu, position, flags, true);
}

// Takes out the item but leaves its sub-menu alive. The caller then owns that handle and has to
// attach it elsewhere or destroy it; GetSubMenu must be asked for it beforehand.
int32_t RemoveMenu(HMENU menu, uint32_t position, uint32_t flags) {
  return TakeItem(menu, position, flags, false);
}

HMENU GetSubMenu(HMENU menu, int32_t position) {
  auto m = platform::FindMenu(menu);
  if (!m || position < 0) return 0;
  std::lock_guard<std::mutex> g(MenuLock());
  if (static_cast<size_t>(position) >= m->items.size()) return 0;
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  // The handle stays owned by the parent item: destroying the parent destroys this menu too.
  return (item.flags & MF_POPUP) ? item.sub : 0;
}

int32_t GetMenuItemCount(HMENU menu) {
  auto m = platform::FindMenu(menu);
  if (!m) return -1;
  std::lock_guard<std::mutex> g(MenuLock());
  return static_cast<int32_t>(m->items.size());
}

// Three answers need telling apart: 0xFFFFFFFF for no such item or a sub-menu, 0 for a separator,
// and otherwise the command id.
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
    // Copied out so that the caller's buffer is written after the lock is released.
    found = place.menu->items[place.index].text;
  }
  // Without a buffer the full length is answered, so a caller can ask first and then pass that
  // length plus one for the ending zero.
  if (!text) return static_cast<int32_t>(found.size());
  if (size <= 0) return 0;
  // One byte is kept for the zero: "Restore" into a buffer of 4 gives "Res" and the answer 3. The
  // length answered is the one copied, not the full one.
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
  // Copies out just the listed state bits; MF_HILITE, for one, is left out of the answer. The
  // sub-menu bit is added below, together with its item count.
  uint32_t state = found.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_MENUBREAK);
  if (found.flags & MF_POPUP) {
    auto sub = platform::FindMenu(found.sub);
    // The count goes into bits 8 to 15 and is capped at 255 so it cannot spill into higher bits. A
    // sub-menu of 3 items adds 0x300. The items are read directly because the lock is already held
    // and MenuItemsOf would take it again.
    const uint32_t count = sub ? static_cast<uint32_t>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    state |= MF_POPUP | (count << 8);
  }
  return state;
}

// `enable` does two jobs: MF_BYPOSITION says how to find the item, and the gray and disabled bits
// are its new state. Passing neither state bit enables it. The old bits are answered, so -1 for a
// missing item cannot be confused with an enabled one, which gives 0. An open popup is not
// repainted here.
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
  // Replaces the one bit and leaves the rest alone, so leaving MF_CHECKED out of `check` removes
  // the mark.
  found.flags = (found.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

int32_t SetMenuItemBitmaps(HMENU menu, uint32_t position, uint32_t flags, HBITMAP unchecked,
                           HBITMAP checked) {
  std::lock_guard<std::mutex> g(MenuLock());
  platform::ItemPlace place;
  if (!platform::FindItem(menu, position, flags, &place)) return 0;
  MenuItem& found = place.menu->items[place.index];
  // Slot 0 is unchecked and slot 1 checked; PaintPopup and OpenMenuShown pick the slot by that
  // order. The handles are stored as they are, so the bitmaps must live as long as the item shows
  // them.
  found.bitmaps[0] = unchecked;
  found.bitmaps[1] = checked;
  return 1;
}

HMENU LoadMenuA(HMODULE module, const char* name) {
  // The return address is taken in this function itself, as in a helper it would point back here
  // and not at the code that called LoadMenuA.
  module = platform::ResolveModule(module, __builtin_return_address(0));
  const HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(RT_MENU_ID));
  if (!found) return 0;
  const void* bytes = LockResource(LoadResource(module, found));
  if (!bytes) return 0;
  // The resource's size goes along as the limit for reading, so a damaged resource ends in a 0
  // handle and not in reads past its end.
  return platform::MenuFromTemplate(static_cast<const uint8_t*>(bytes), SizeofResource(module, found));
}

HMENU platform::MenuFromTemplate(const uint8_t* data, size_t size) {
  if (!data) return 0;
  return MenuReader(data, size).Read();
}

// The menu is made on the first request and then kept for the window, so changes a program makes
// to it last until `revert` drops it. Reverting answers 0, and the next call without it builds the
// standard menu anew. MenusWindowDestroyed destroys the one still kept when the window goes.
HMENU GetSystemMenu(HWND window, int32_t revert) {
  if (!IsWindow(window)) return 0;
  platform::MenuWindows& w = platform::TheMenuWindows();
  HMENU dropped = 0, made = 0;
  {
    std::lock_guard<std::mutex> g(w.lock);
    HMENU& system = w.windows[window];
    if (revert) {
      dropped = system;
      system = 0;
    } else if (system) {
      return system;
    }
  }
  if (dropped) DestroyMenu(dropped);
  if (revert) return 0;
  // Built with the map's lock released, which leaves room for another caller to do the same. The
  // map is therefore looked at again below, and the first menu stored wins, so both callers get
  // the same handle.
  made = CreatePopupMenu();
  AppendMenuA(made, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(made, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(made, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(made, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(made, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(made, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(made, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  std::lock_guard<std::mutex> g(w.lock);
  HMENU& system = w.windows[window];
  if (system) {  // made meanwhile by another caller
    DestroyMenu(made);
    return system;
  }
  system = made;
  return made;
}

namespace platform {
namespace {

// The looks of bars and popups: the system colours, and these sizes.
constexpr int32_t kBarItemPad = 8;   // left and right of a bar item's text
// PopupLayout and PaintPopup both use these sizes. Mouse hits are tested against the rectangles
// from the layout, so a size changed in only one of the two would shift the drawing away from what
// a click chooses.
constexpr int32_t kPopupBorder = 3;  // around a popup's items
constexpr int32_t kPopupItemHeight = 18;
constexpr int32_t kPopupSeparatorHeight = 8;
constexpr int32_t kPopupCheckWidth = 20;  // the check mark's column
constexpr int32_t kPopupAccelGap = 24;    // between an item's text and its key text
constexpr int32_t kPopupRightPad = 18;    // room for a sub-menu's arrow
// The function keys have consecutive codes, so F10 lies nine after F1.
constexpr int32_t kVkF10 = VK_F1 + 9;
// The class name Windows itself gives menu popups, so a search by that name finds these windows as
// well.
const char kPopupClass[] = "#32768";

// The font of menus, made once.
HFONT MenuFont() {
  // Shared by measuring and painting, so the widths in a layout match what is drawn. The negative
  // height asks for a character height of 12 and not a cell height. The font is kept for the life
  // of the process; do not delete it after selecting it.
  static HFONT font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  return font;
}

// An item's text as drawn: the label without its '&' marks, the letter
// that follows a single '&' (0 for none) and where it lies, and the key
// text after a tab.
struct ItemText {
  std::string label;
  std::string keys;
  char mnemonic = 0;
  size_t mnemonicAt = std::string::npos;
};

// Splits at the first tab, then strips the marks: "&Close\tAlt+F4" gives the label "Close", keys
// "Alt+F4" and mnemonic 'C' at 0; "Mi&nimize" gives 'n' at 2. A doubled mark is drawn as one, so
// "A && B" becomes "A & B". Only the first single mark counts, and a mark at the very end has no
// letter to underline and is kept as text.
ItemText SplitText(const std::string& text) {
  ItemText out;
  const size_t tab = text.find('\t');
  const std::string label = text.substr(0, tab);
  if (tab != std::string::npos) out.keys = text.substr(tab + 1);
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      ++i;
      if (label[i] != '&' && !out.mnemonic) {
        out.mnemonic = label[i];
        // Taken before the letter is appended, so it is an index into the stripped label, the
        // string DrawLabel measures.
        out.mnemonicAt = out.label.size();
      }
    }
    out.label += label[i];
  }
  return out;
}

bool SameLetter(char a, uint32_t b) {
  // toupper is defined only for EOF and values that fit an unsigned char, hence the cast of a
  // possibly negative char and the range check on the typed one.
  return b < 0x100 && std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<int>(b));
}

int32_t TextWidth(HDC dc, const std::string& text) {
  SIZE size{};
  if (text.empty() || !GetTextExtentPoint32A(dc, text.data(), static_cast<int32_t>(text.size()), &size))
    return 0;
  return size.cx;
}

// A memory context with the menu font, for measuring.
struct MeasureDc {
  // Null when no context could be made. Callers check for that and use zero widths, so a layout
  // still comes out with one rectangle per item.
  HDC dc;
  MeasureDc() : dc(CreateCompatibleDC(0)) {
    if (dc) SelectObject(dc, MenuFont());
  }
  ~MeasureDc() {
    if (dc) DeleteDC(dc);
  }
};

void MenuFill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void MenuLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  // The old pen goes back first, because a pen must not be deleted while it is selected into a
  // context.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Draws a label with its mnemonic underlined, the text cell's top at y.
void DrawLabel(HDC dc, int32_t x, int32_t y, const ItemText& t, COLORREF color) {
  SetTextColor(dc, color);
  TextOutA(dc, x, y, t.label.data(), static_cast<int32_t>(t.label.size()));
  if (t.mnemonicAt == std::string::npos) return;
  // The underline runs between two measured prefixes of the label. For "Minimize" with the
  // mnemonic at 2 it starts after "Mi" and ends after "Min", so it fits the letter whatever the
  // widths in the font.
  const int32_t from = x + TextWidth(dc, t.label.substr(0, t.mnemonicAt));
  const int32_t to = x + TextWidth(dc, t.label.substr(0, t.mnemonicAt + 1));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const int32_t row = y + metrics.tmAscent + 1;
  MenuLine(dc, from, row, to, row, color);
}

// The bar's items laid out from the bar's top-left corner.
std::vector<RECT> BarLayout(HMENU bar) {
  std::vector<RECT> rects;
  MeasureDc m;
  int32_t x = 0;
  // The items lie side by side: labels 30 and 34 wide give widths of 46 and 50, so the second item
  // spans 46 to 96. Key text after a tab is not counted. The order matches the menu, which lets
  // callers use one index for both lists.
  for (const MenuItem& item : MenuItemsOf(bar)) {
    const int32_t width = m.dc ? TextWidth(m.dc, SplitText(item.text).label) + 2 * kBarItemPad : 0;
    rects.push_back(RECT{x, 0, x + width, kMenuBarHeight});
    x += width;
  }
  return rects;
}

// The bar's top-left corner on the screen: the rows right above the client area.
POINT BarOrigin(HWND window) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  origin.y -= kMenuBarHeight;
  return origin;
}

// One open popup: its window, menu, the item under the highlight and the
// items' rectangles in the popup's client area.
struct OpenLevel {
  // The rectangles are fixed when the popup opens, while the items are read anew at each use. A
  // menu changed meanwhile can differ in length, so code that walks both lists checks both sizes.
  HWND window = 0;
  HMENU menu = 0;
  int32_t highlight = -1;
  std::vector<RECT> rects;
};

// The menu the user is in: the window it belongs to (which gets the
// commands), the bar position it dropped from, and its open popups, the
// innermost last.
struct MenuMode {
  HWND owner = 0;
  // Stays -1 for a system menu and a tracked popup, which keeps the Left and Right keys from
  // moving along a bar.
  int32_t barPosition = -1;
  bool system = false;
  std::vector<OpenLevel> levels;
  // A popup TrackPopupMenu runs: it tells the owner nothing with
  // TPM_NONOTIFY, answers the choice with TPM_RETURNCMD instead of posting
  // it, and with TPM_RIGHTBUTTON the secondary button chooses too.
  bool tracked = false;
  bool notify = true;
  bool returnCommand = false;
  bool rightButton = false;
};

// How the last tracked popup ended: whether it has, and the command chosen
// (0 for none).
struct TrackEnd {
  bool ended = true;
  uint32_t command = 0;
};

struct MenuModeState {
  // Held just for reading or changing the fields, not across SendMessageA, DestroyWindow or
  // painting. Those can run a window procedure that comes back through CurrentMode, and this lock
  // is not recursive.
  std::mutex lock;
  MenuMode mode;
  TrackEnd track;
  // Alt or F10 went down with no other key since: its release opens the menu.
  std::map<HWND, int32_t> keyPending;
};

MenuModeState& MenuState() {
  static MenuModeState* m = new MenuModeState;
  return *m;
}

// Answers a copy, so a caller can walk the levels while its own messages open or close popups.
// Changes must be made to MenuState().mode under the lock; changing the copy has no effect.
MenuMode CurrentMode() {
  std::lock_guard<std::mutex> g(MenuState().lock);
  return MenuState().mode;
}

// Lays a popup's items out in columns (an MF_MENUBREAK item starts one);
// answers the client size.
SIZE PopupLayout(HMENU menu, std::vector<RECT>* rects) {
  // Columns share one width, taken from the widest label and the widest key text. With labels up
  // to 40 and no keys it is 20 + 40 + 18 = 78: two plain items get the rows 3 to 21 and 21 to 39,
  // and the client is 84 x 42. Keys up to 30 wide would add 24 + 30.
  MeasureDc m;
  const std::vector<MenuItem> items = MenuItemsOf(menu);
  int32_t labelWidth = 0, keysWidth = 0;
  for (const MenuItem& item : items) {
    if (item.flags & MF_SEPARATOR || !m.dc) continue;
    const ItemText t = SplitText(item.text);
    labelWidth = std::max(labelWidth, TextWidth(m.dc, t.label));
    keysWidth = std::max(keysWidth, TextWidth(m.dc, t.keys));
  }
  const int32_t columnWidth =
      kPopupCheckWidth + labelWidth + (keysWidth ? kPopupAccelGap + keysWidth : 0) + kPopupRightPad;
  int32_t x = kPopupBorder, y = kPopupBorder, bottom = kPopupBorder;
  for (size_t i = 0; i < items.size(); ++i) {
    // A break on the very first item is ignored, as it would leave an empty column at the left.
    if ((items[i].flags & (MF_MENUBREAK | MF_MENUBARBREAK)) && i > 0) {
      x += columnWidth;
      y = kPopupBorder;
    }
    const int32_t height = (items[i].flags & MF_SEPARATOR) ? kPopupSeparatorHeight : kPopupItemHeight;
    rects->push_back(RECT{x, y, x + columnWidth, y + height});
    y += height;
    // Columns can differ in height, so the popup takes the tallest one and not the last.
    bottom = std::max(bottom, y);
  }
  return SIZE{x + columnWidth + kPopupBorder, bottom + kPopupBorder};
}

// An item's bitmap in the check mark's column: its top-left part, at most
// 16 x 16, centred on the row.
void DrawItemBitmap(HDC dc, const RECT& row, HBITMAP picture) {
  GdiBitmapView view{};
  if (!GdiBitmap(picture, &view)) return;
  // Sizes the copy to the picture, up to 16 each way, and centres it: one 10 wide is moved 3 to
  // the right within the 16 pixel cell, which starts 2 from the row's edge.
  const int32_t w = std::min(view.width, 16), h = std::min(view.height, 16);
  HDC from = CreateCompatibleDC(0);
  if (!from) return;
  HGDIOBJ old = SelectObject(from, picture);
  BitBlt(dc, row.left + 2 + (16 - w) / 2, (row.top + row.bottom - h) / 2, w, h, from, 0, 0, SRCCOPY);
  SelectObject(from, old);
  DeleteDC(from);
}

void PaintPopup(HWND window, HDC dc) {
  // `level` points into this local copy and so stays valid even if the popup is closed during the
  // painting. A window that is no longer among the levels paints nothing.
  const MenuMode mode = CurrentMode();
  const OpenLevel* level = nullptr;
  for (const OpenLevel& l : mode.levels)
    if (l.window == window) level = &l;
  if (!level) return;
  RECT client{};
  GetClientRect(window, &client);
  MenuFill(dc, client, GetSysColor(COLOR_MENU));
  // A raised edge: light top and left, dark bottom and right.
  MenuLine(dc, 0, 0, client.right - 1, 0, GetSysColor(COLOR_BTNHIGHLIGHT));
  // LineTo stops short of its end point, as in GDI, so the light edges leave the last corner
  // pixels to the dark lines drawn after them.
  MenuLine(dc, 0, 0, 0, client.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  MenuLine(dc, 0, client.bottom - 1, client.right, client.bottom - 1, GetSysColor(COLOR_3DDKSHADOW));
  MenuLine(dc, client.right - 1, 0, client.right - 1, client.bottom, GetSysColor(COLOR_3DDKSHADOW));
  MenuLine(dc, 1, client.bottom - 2, client.right - 1, client.bottom - 2, GetSysColor(COLOR_BTNSHADOW));
  MenuLine(dc, client.right - 2, 1, client.right - 2, client.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldFont = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const std::vector<MenuItem> items = MenuItemsOf(level->menu);
  // Bounded by both lists: items added since the popup opened have no rectangle, and rectangles
  // left over have no item.
  for (size_t i = 0; i < items.size() && i < level->rects.size(); ++i) {
    const MenuItem& item = items[i];
    const RECT& r = level->rects[i];
    if (item.flags & MF_SEPARATOR) {
      const int32_t mid = (r.top + r.bottom) / 2;
      MenuLine(dc, r.left + 1, mid - 1, r.right - 1, mid - 1, GetSysColor(COLOR_BTNSHADOW));
      MenuLine(dc, r.left + 1, mid, r.right - 1, mid, GetSysColor(COLOR_BTNHIGHLIGHT));
      continue;
    }
    // Gray and disabled items are drawn alike, but the highlight comes first in the colour choice
    // below, so a lit gray item uses the highlighted text colour.
    const bool grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    const bool lit = static_cast<int32_t>(i) == level->highlight;
    if (lit) MenuFill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    const COLORREF color = lit      ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                           : grayed ? GetSysColor(COLOR_GRAYTEXT)
                                    : GetSysColor(COLOR_MENUTEXT);
    const ItemText t = SplitText(item.text);
    const int32_t textTop = r.top + (kPopupItemHeight - metrics.tmHeight) / 2;
    DrawLabel(dc, r.left + kPopupCheckWidth, textTop, t, color);
    if (!t.keys.empty()) {
      SetTextColor(dc, color);
      const int32_t x = r.right - kPopupRightPad - TextWidth(dc, t.keys);
      TextOutA(dc, x, textTop, t.keys.data(), static_cast<int32_t>(t.keys.size()));
    }
    // A bitmap for the item's present state takes the place of the drawn check mark, and an
    // unchecked item can show one as well. The check mark is the fallback for a checked item
    // without a bitmap.
    if (const HBITMAP picture = item.bitmaps[(item.flags & MF_CHECKED) ? 1 : 0]) {
      DrawItemBitmap(dc, r, picture);
    } else if (item.flags & MF_CHECKED) {  // a check mark in the first column
      // Two strokes, a short one down and a long one up, drawn twice one row apart to make the
      // mark two pixels thick.
      const int32_t cx = r.left + 6, cy = (r.top + r.bottom) / 2;
      for (int32_t d = 0; d < 2; ++d) {
        MenuLine(dc, cx, cy - 1 + d, cx + 2, cy + 1 + d, color);
        MenuLine(dc, cx + 2, cy + 1 + d, cx + 7, cy - 4 + d, color);
      }
    }
    if (item.flags & MF_POPUP) {  // an arrow to the sub-menu
      const int32_t ax = r.right - 10, cy = (r.top + r.bottom) / 2;
      // Four upright lines of 7, 5, 3 and 1 pixels, each one column further right, make a triangle
      // that points to the sub-menu.
      for (int32_t d = 0; d < 4; ++d) MenuLine(dc, ax + d, cy - 3 + d, ax + d, cy + 4 - d, color);
    }
  }
  SelectObject(dc, oldFont);
}

// Paints at once through the window's own context instead of waiting for WM_PAINT, so the
// highlight follows the mouse and keys without a delay.
void RepaintPopup(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return;
  PaintPopup(window, dc);
  ReleaseDC(window, dc);
}

LRESULT MenuPopupProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

void RegisterPopupClass() {
  static std::once_flag once;
  // Popups can be opened from more than one thread; call_once lets one of them register the class
  // and the others wait until it is there.
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.lpfnWndProc = MenuPopupProc;
    c.lpszClassName = kPopupClass;
    RegisterClassA(&c);
  });
}

// Opens a popup for the menu at the screen point and adds it as the
// innermost level. False when its window could not be made.
bool OpenLevelAt(HWND owner, HMENU menu, POINT at) {
  RegisterPopupClass();
  OpenLevel level;
  level.menu = menu;
  // The layout comes first since the window's size depends on it. Owners get WM_INITMENUPOPUP
  // before this function is called, so the items they change there are already measured.
  SIZE size = PopupLayout(menu, &level.rects);
  int32_t screenWidth = 0, screenHeight = 0;
  GetScreenSize(&screenWidth, &screenHeight);
  // Pushed back so that the right edge fits: at 600 with a width of 84 on a 640 screen it opens at
  // 556. A popup larger than the screen starts at 0 and runs over the far edge. Screen sizes of 0
  // leave the point alone.
  if (screenWidth > 0 && at.x + size.cx > screenWidth) at.x = std::max(0, screenWidth - size.cx);
  if (screenHeight > 0 && at.y + size.cy > screenHeight) at.y = std::max(0, screenHeight - size.cy);
  level.window = CreateWindowExA(WS_EX_TOPMOST, kPopupClass, "", WS_POPUP, at.x, at.y, size.cx, size.cy,
                                 owner, 0, 0, nullptr);
  if (!level.window) return false;
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    // The level must be listed before the window is shown and painted, because PaintPopup finds
    // its menu and rectangles through this list.
    MenuState().mode.levels.push_back(level);
  }
  ShowWindow(level.window, SW_SHOWNA);
  RepaintPopup(level.window);
  return true;
}

// Closes the popups from the level on (all of them for 0).
void CloseLevelsFrom(size_t first) {
  // The levels are taken off the list under the lock and their windows destroyed after it, since
  // DestroyWindow runs window procedures that ask for the mode. The innermost goes first.
  std::vector<HWND> closing;
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto& levels = MenuState().mode.levels;
    while (levels.size() > first) {
      closing.push_back(levels.back().window);
      levels.pop_back();
    }
  }
  for (HWND w : closing) DestroyWindow(w);
}

// Leaves the menu: every popup closes, the owner hears WM_EXITMENULOOP and
// then, when an item was chosen, its command (posted, as the menu has
// closed by the time the window reads it).
void EndMenu(uint32_t command) {
  // The owner, notification and command rules are needed after the mode has been reset, hence the
  // copy. With neither an owner nor a tracked popup there is nothing to end, which makes a call
  // without an open menu harmless to repeat.
  MenuMode mode;
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    mode = MenuState().mode;
  }
  if (!mode.owner && !mode.tracked) return;
  CloseLevelsFrom(0);
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    // Reset before the owner hears anything, so a handler that opens another menu from
    // WM_EXITMENULOOP starts from an empty mode and is not wiped out afterwards.
    MenuState().mode = MenuMode{};
  }
  if (mode.tracked) {
    {
      std::lock_guard<std::mutex> g(MenuState().lock);
      // Stored for both kinds of tracked popup, with or without TPM_RETURNCMD, and before the
      // messages, so TrackedMenuOpen already answers false while the owner handles them.
      MenuState().track = TrackEnd{true, command};
    }
    if (!mode.owner) return;
    if (mode.notify) SendMessageA(mode.owner, WM_EXITMENULOOP, 1, 0);
    if (command && !mode.returnCommand) PostMessageA(mode.owner, WM_COMMAND, command, 0);
    return;
  }
  // Repaints the bar without its lit item: the mode is empty by now, and PaintMenuBar reads the
  // open position from it.
  DrawMenuBar(mode.owner);
  SendMessageA(mode.owner, WM_EXITMENULOOP, mode.system ? 1 : 0, 0);
  if (command) PostMessageA(mode.owner, mode.system ? WM_SYSCOMMAND : WM_COMMAND, command, 0);
}

// A menu opened from the keyboard starts with its first item lit.
void SetHighlight(size_t level, int32_t item);
int32_t NextSelectable(const OpenLevel& level, int32_t step);

void HighlightFirst() {
  // A new level has highlight -1, from which a step of 1 begins at item 0 and passes over leading
  // separators.
  const MenuMode mode = CurrentMode();
  if (mode.levels.empty()) return;
  SetHighlight(mode.levels.size() - 1, NextSelectable(mode.levels.back(), 1));
}

// Opens the bar's sub-menu at the position below its bar item; `entering`
// when the menu was not open before (WM_ENTERMENULOOP and WM_INITMENU go first).
bool OpenBarPosition(HWND window, int32_t position, bool entering, bool byKey = false) {
  const HMENU bar = GetMenu(window);
  const HMENU sub = GetSubMenu(bar, position);
  // Checked before anything is closed, so a bar item without a sub-menu leaves an open menu as it
  // is. The key loops in MenuKey rely on this to try the next position.
  if (!sub) return false;
  if (entering) {
    EndMenu(0);  // a menu open elsewhere closes first
    {
      std::lock_guard<std::mutex> g(MenuState().lock);
      // The members not listed keep their defaults: not tracked, and notifying the owner.
      MenuState().mode = MenuMode{window, position, false, {}};
    }
    SendMessageA(window, WM_ENTERMENULOOP, 0, 0);
    SendMessageA(window, WM_INITMENU, bar, 0);
  } else {
    // Moving along the bar closes the popups but keeps the mode, so the owner does not get a
    // second WM_ENTERMENULOOP.
    CloseLevelsFrom(0);
    std::lock_guard<std::mutex> g(MenuState().lock);
    MenuState().mode.barPosition = position;
  }
  // Sent before the layout is made, so the owner can still add, check or gray items and have them
  // measured and shown.
  SendMessageA(window, WM_INITMENUPOPUP, sub, MAKELPARAM(position, 0));
  const std::vector<RECT> layout = BarLayout(bar);
  POINT at = BarOrigin(window);
  if (static_cast<size_t>(position) < layout.size()) {
    at.x += layout[static_cast<size_t>(position)].left;
    at.y += layout[static_cast<size_t>(position)].bottom;
  }
  // The mode already holds the new position, so this repaint moves the lit bar item.
  DrawMenuBar(window);
  if (!OpenLevelAt(window, sub, at)) {
    // Ends the mode just begun; otherwise the bar would stay lit and the owner would wait for a
    // WM_EXITMENULOOP that never comes.
    EndMenu(0);
    return false;
  }
  if (byKey) HighlightFirst();
  return true;
}

// Opens the window's system menu below its top-left corner.
bool OpenSystemMenu(HWND window) {
  const HMENU system = GetSystemMenu(window, 0);
  if (!system) return false;
  // Closes whatever menu is open before the mode is overwritten, so its windows are destroyed and
  // its owner is told.
  EndMenu(0);
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    // `system` makes EndMenu post the choice as WM_SYSCOMMAND, which the SC_ ids of this menu
    // need, and keeps the bar from showing a lit item.
    MenuState().mode = MenuMode{window, -1, true, {}};
  }
  SendMessageA(window, WM_ENTERMENULOOP, 1, 0);
  SendMessageA(window, WM_INITMENU, system, 0);
  SendMessageA(window, WM_INITMENUPOPUP, system, MAKELPARAM(0, 1));
  RECT place{};
  GetWindowRect(window, &place);
  POINT at{place.left, BarOrigin(window).y};
  if (!OpenLevelAt(window, system, at)) {
    EndMenu(0);
    return false;
  }
  return true;
}

// The level of a popup window, -1 for none.
int32_t LevelOf(const MenuMode& mode, HWND window) {
  for (size_t i = 0; i < mode.levels.size(); ++i)
    if (mode.levels[i].window == window) return static_cast<int32_t>(i);
  return -1;
}

// Lights the item of an open level and tells the owner WM_MENUSELECT (the
// command id, or a sub-menu item's position, with the item's flags and
// MF_HILITE; the menu in lParam), as a status bar shows a lit item's prompt.
void SetHighlight(size_t level, int32_t item) {
  HWND window = 0, owner = 0;
  HMENU menu = 0;
  bool notify = false;
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto& levels = MenuState().mode.levels;
    // Mouse moves within one item end here, without a repaint or another WM_MENUSELECT. The level
    // may also have been closed since the caller took its copy of the mode.
    if (level >= levels.size() || levels[level].highlight == item) return;
    levels[level].highlight = item;
    window = levels[level].window;
    menu = levels[level].menu;
    owner = MenuState().mode.owner;
    notify = MenuState().mode.notify;
  }
  RepaintPopup(window);
  if (!notify || !owner || item < 0) return;
  const std::vector<MenuItem> items = MenuItemsOf(menu);
  if (static_cast<size_t>(item) >= items.size()) return;
  const MenuItem& lit = items[static_cast<size_t>(item)];
  const uint32_t id = (lit.flags & MF_POPUP) ? static_cast<uint32_t>(item) : lit.id;
  // The id fills the low word and the flags the high one: a checked command 0x0102 with MF_CHECKED
  // 0x0008 and MF_HILITE 0x0080 gives 0x00880102.
  SendMessageA(owner, WM_MENUSELECT, (id & 0xFFFF) | ((lit.flags | MF_HILITE) & 0xFFFF) << 16,
               static_cast<LPARAM>(menu));
}

// Acts on an item of an open level: an enabled command ends the menu with
// it, a sub-menu opens to the right of its item.
void ActivateItem(size_t level, int32_t index) {
  // Works on copies, so `l` and `item` stay valid while the calls below close levels or run the
  // owner's handlers.
  const MenuMode mode = CurrentMode();
  if (level >= mode.levels.size() || index < 0) return;
  const OpenLevel& l = mode.levels[level];
  const std::vector<MenuItem> items = MenuItemsOf(l.menu);
  if (static_cast<size_t>(index) >= items.size() || static_cast<size_t>(index) >= l.rects.size()) return;
  const MenuItem& item = items[static_cast<size_t>(index)];
  // Nothing happens for these and the menu stays open, as when a gray item is clicked.
  if (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) return;
  if (!(item.flags & MF_POPUP)) {
    EndMenu(item.id);
    return;
  }
  // Closes the sub-menu of a neighbouring item, or the same one opened earlier, so the new popup
  // becomes the level right after this one.
  CloseLevelsFrom(level + 1);
  if (mode.notify && mode.owner)
    SendMessageA(mode.owner, WM_INITMENUPOPUP, item.sub, MAKELPARAM(index, mode.system ? 1 : 0));
  // Raised by the border so that the rows line up: for an item whose top is at 21 the popup starts
  // at 18, and its first item, 3 lower, is again at 21.
  POINT at{l.rects[static_cast<size_t>(index)].right, l.rects[static_cast<size_t>(index)].top - kPopupBorder};
  ClientToScreen(l.window, &at);
  OpenLevelAt(mode.owner, item.sub, at);
}

int32_t ItemAt(const OpenLevel& level, int32_t x, int32_t y) {
  for (size_t i = 0; i < level.rects.size(); ++i) {
    const RECT& r = level.rects[i];
    // The right and bottom edges belong to the next item, so a point on a shared edge hits one
    // item only. The border around the items answers -1.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int32_t>(i);
  }
  return -1;
}

// The next item a key moves the highlight to: not a separator, in the direction.
int32_t NextSelectable(const OpenLevel& level, int32_t step) {
  const std::vector<MenuItem> items = MenuItemsOf(level.menu);
  const auto count = static_cast<int32_t>(items.size());
  int32_t at = level.highlight;
  for (int32_t tries = 0; tries < count; ++tries) {
    // Wraps at both ends: with 5 items, down from 4 goes to 0, and with nothing lit, up starts at
    // 4. Adding count keeps the sum from going negative. Gray items are not passed over; they can
    // be lit but not activated. A menu of nothing but separators ends at -1.
    at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    if (!(items[static_cast<size_t>(at)].flags & MF_SEPARATOR)) return at;
  }
  return -1;
}

// The item Left or Right moves the highlight to in a popup of several
// columns: in the neighbouring column, the selectable item whose row lies
// nearest to the lit one's; -1 when there is no column that way.
int32_t NeighbourColumnItem(const OpenLevel& level, int32_t step) {
  const std::vector<MenuItem> items = MenuItemsOf(level.menu);
  const size_t count = std::min(items.size(), level.rects.size());
  if (count == 0) return -1;
  // With nothing lit, or a highlight that no longer fits the menu, the search starts from the
  // first item.
  const size_t from = level.highlight >= 0 && static_cast<size_t>(level.highlight) < count
                          ? static_cast<size_t>(level.highlight)
                          : 0;
  const RECT& here = level.rects[from];
  // The neighbouring column's left edge: the nearest one that way.
  int32_t column = 0;
  bool found = false;
  for (size_t i = 0; i < count; ++i) {
    const int32_t left = level.rects[i].left;
    // Keeps the columns that lie in the wanted direction, then takes the closest: with left edges
    // at 3, 81 and 159, going left from 159 picks 81 and not 3.
    if (step > 0 ? left <= here.left : left >= here.left) continue;
    if (!found || (step > 0 ? left < column : left > column)) column = left;
    found = true;
  }
  if (!found) return -1;
  int32_t best = -1, bestDistance = 0;
  for (size_t i = 0; i < count; ++i) {
    if (level.rects[i].left != column || (items[i].flags & MF_SEPARATOR)) continue;
    const int32_t distance = std::abs(level.rects[i].top - here.top);
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

// Keys while a popup is open (the presenter sends them to the innermost one).
void MenuKey(int32_t key) {
  const MenuMode mode = CurrentMode();
  if (mode.levels.empty()) return;
  const size_t inner = mode.levels.size() - 1;
  const OpenLevel& level = mode.levels[inner];
  const HMENU bar = GetMenu(mode.owner);
  // 0 for system and tracked menus. GetMenuItemCount gives -1 if the bar is gone, so the loops
  // below test for more than 0 before dividing by it.
  const int32_t barCount = mode.barPosition >= 0 ? GetMenuItemCount(bar) : 0;
  switch (key) {
    case VK_ESCAPE:
      // Escape steps back one level at a time and leaves the menu from the outermost one.
      if (inner > 0)
        CloseLevelsFrom(inner);
      else
        EndMenu(0);
      break;
    case VK_MENU:
    case kVkF10:
      EndMenu(0);
      break;
    case VK_UP:
    case VK_DOWN:
      SetHighlight(inner, NextSelectable(level, key == VK_UP ? -1 : 1));
      break;
    case VK_RETURN:
    case VK_SPACE:
      ActivateItem(inner, level.highlight);
      break;
    case VK_RIGHT: {
      const std::vector<MenuItem> items = MenuItemsOf(level.menu);
      // Right tries three things in order: open the lit sub-menu, go to the next column, then move
      // to the next bar item that has a sub-menu.
      if (level.highlight >= 0 && static_cast<size_t>(level.highlight) < items.size() &&
          (items[static_cast<size_t>(level.highlight)].flags & MF_POPUP)) {
        ActivateItem(inner, level.highlight);
      } else if (const int32_t next = NeighbourColumnItem(level, 1); next >= 0) {
        SetHighlight(inner, next);
      } else if (barCount > 0) {
        for (int32_t step = 1; step <= barCount; ++step) {
          // Wraps round the bar: with 3 items and position 2 it tries 0, 1 and finally 2 itself,
          // so a bar with a single sub-menu opens that one again.
          const int32_t next = (mode.barPosition + step) % barCount;
          if (GetSubMenu(bar, next) && OpenBarPosition(mode.owner, next, false, true)) break;
        }
      }
      break;
    }
    case VK_LEFT:
      if (const int32_t next = NeighbourColumnItem(level, -1); next >= 0) {
        SetHighlight(inner, next);
      } else if (inner > 0) {
        CloseLevelsFrom(inner);
      } else if (barCount > 0) {
        for (int32_t step = 1; step <= barCount; ++step) {
          // Twice the count is added because `step` can reach the count: position 0 of 3 gives 2,
          // 1 and 0, never a negative remainder.
          const int32_t next = (mode.barPosition - step + barCount * 2) % barCount;
          if (GetSubMenu(bar, next) && OpenBarPosition(mode.owner, next, false, true)) break;
        }
      }
      break;
    default:
      break;
  }
}

// A typed letter chooses the innermost popup's item it underlines.
void MenuLetter(uint32_t letter) {
  const MenuMode mode = CurrentMode();
  if (mode.levels.empty()) return;
  const size_t inner = mode.levels.size() - 1;
  const std::vector<MenuItem> items = MenuItemsOf(mode.levels[inner].menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemText t = SplitText(items[i].text);
    if (t.mnemonic && SameLetter(t.mnemonic, letter)) {
      SetHighlight(inner, static_cast<int32_t>(i));
      // Lit first, so the owner hears WM_MENUSELECT before the command or sub-menu. The first
      // match ends the search: a gray item is lit and does nothing, and a later item with the same
      // letter is not reached.
      ActivateItem(inner, static_cast<int32_t>(i));
      return;
    }
  }
}

LRESULT MenuPopupProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Coordinates are signed 16-bit values; without the cast a point left of or above the window,
  // such as 0xFFFF for -1, would read as a large positive one.
  const auto x = static_cast<int16_t>(lParam & 0xFFFF);
  const auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      if (dc) PaintPopup(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const MenuMode mode = CurrentMode();
      const int32_t level = LevelOf(mode, window);
      if (level >= 0) {
        const int32_t item = ItemAt(mode.levels[static_cast<size_t>(level)], x, y);
        if (item >= 0) SetHighlight(static_cast<size_t>(level), item);
      }
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the owner keeps the activation while its menu is open
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Swallowed: the choice is made on release, so the press need not happen in the popup.
      return 0;
    case WM_RBUTTONUP:
    case WM_LBUTTONUP: {
      const MenuMode mode = CurrentMode();
      if (message == WM_RBUTTONUP && !(mode.tracked && mode.rightButton)) return 0;
      const int32_t level = LevelOf(mode, window);
      if (level >= 0)
        ActivateItem(static_cast<size_t>(level), ItemAt(mode.levels[static_cast<size_t>(level)], x, y));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      MenuKey(static_cast<int32_t>(wParam));
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      MenuLetter(static_cast<uint32_t>(wParam));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

// Describes the innermost popup for code that shows or drives the menu itself. With `out` null it
// answers only whether a popup is open.
bool OpenMenuShown(MenuShown* out) {
  const MenuMode mode = CurrentMode();
  if (mode.levels.empty()) return false;
  if (!out) return true;
  const OpenLevel& level = mode.levels.back();
  *out = MenuShown{level.window, mode.owner, level.menu, mode.barPosition, level.highlight, {}};
  int32_t column = 0;
  const std::vector<MenuItem> items = MenuItemsOf(level.menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    MenuItemShown shown;
    // Counts columns by the same rule as PopupLayout, including the exception for the first item,
    // so the numbers agree with the rectangles.
    if (i > 0 && (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) ++column;
    shown.column = column;
    shown.data = item.data;
    if (i < level.rects.size()) {
      POINT corner{level.rects[i].left, level.rects[i].top};
      ClientToScreen(level.window, &corner);
      shown.screen = RECT{corner.x, corner.y, corner.x + (level.rects[i].right - level.rects[i].left),
                          corner.y + (level.rects[i].bottom - level.rects[i].top)};
    }
    shown.separator = (item.flags & MF_SEPARATOR) != 0;
    shown.popup = (item.flags & MF_POPUP) != 0;
    shown.id = shown.separator || shown.popup ? 0 : item.id;
    shown.text = item.text;
    shown.enabled = !shown.separator && !(item.flags & (MF_GRAYED | MF_DISABLED));
    shown.checked = (item.flags & MF_CHECKED) != 0;
    shown.bitmap = item.bitmaps[shown.checked ? 1 : 0];
    out->items.push_back(std::move(shown));
  }
  return true;
}

bool ChooseMenuItem(uint32_t id) {
  const MenuMode mode = CurrentMode();
  if (mode.levels.empty() || id == 0) return false;
  // Goes from the innermost level outwards; testing before the decrement lets the unsigned index
  // reach 0 and stop. Sub-menus that are not open are not searched.
  for (size_t level = mode.levels.size(); level-- > 0;) {
    const std::vector<MenuItem> items = MenuItemsOf(mode.levels[level].menu);
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& item = items[i];
      if (item.flags & (MF_POPUP | MF_SEPARATOR) || item.id != id) continue;
      // A disabled match refuses the choice at once and leaves the menu open, without looking for
      // the same id further out.
      if (item.flags & (MF_GRAYED | MF_DISABLED)) return false;
      EndMenu(id);
      return true;
    }
  }
  return false;
}

void CancelMenu() { EndMenu(0); }

bool MenuItemScreenRect(uint32_t id, RECT* out) {
  const MenuMode mode = CurrentMode();
  for (size_t level = mode.levels.size(); level-- > 0;) {
    const OpenLevel& l = mode.levels[level];
    const std::vector<MenuItem> items = MenuItemsOf(l.menu);
    for (size_t i = 0; i < items.size() && i < l.rects.size(); ++i) {
      if (items[i].flags & (MF_POPUP | MF_SEPARATOR) || items[i].id != id) continue;
      POINT corner{l.rects[i].left, l.rects[i].top};
      ClientToScreen(l.window, &corner);
      if (out)
        *out = RECT{corner.x, corner.y, corner.x + (l.rects[i].right - l.rects[i].left),
                    corner.y + (l.rects[i].bottom - l.rects[i].top)};
      return true;
    }
  }
  return false;
}

bool MenuOpenFor(HWND* popup) {
  const MenuMode mode = CurrentMode();
  if (mode.levels.empty()) return false;
  if (popup) *popup = mode.levels.back().window;
  return true;
}

bool IsMenuPopupWindow(HWND window) { return LevelOf(CurrentMode(), window) >= 0; }

bool OpenMenuBarPopup(HWND window, int32_t position) {
  if (!IsWindow(window)) return false;
  return OpenBarPosition(window, position, true);
}

int32_t MenuBarItemAt(HWND window, POINT point) {
  const HMENU bar = GetMenu(window);
  if (!bar) return -1;
  // From the window's corner to the bar's.
  RECT place{};
  GetWindowRect(window, &place);
  const POINT origin = BarOrigin(window);
  // `point` counts from the window's corner and the layout from the bar's. With the window at
  // 100,80 and the bar at 104,106, the point 50,30 becomes 46,4.
  const int32_t x = point.x - (origin.x - place.left), y = point.y - (origin.y - place.top);
  if (y < 0 || y >= kMenuBarHeight) return -1;
  const std::vector<RECT> layout = BarLayout(bar);
  for (size_t i = 0; i < layout.size(); ++i)
    if (x >= layout[i].left && x < layout[i].right) return static_cast<int32_t>(i);
  return -1;
}

void PaintMenuBar(HWND window, HDC dc, const RECT* barRect) {
  if (!barRect) return;
  const RECT& bar = *barRect;
  const HMENU menu = GetMenu(window);
  MenuFill(dc, bar, GetSysColor(COLOR_MENU));
  if (!menu) return;
  const MenuMode mode = CurrentMode();
  // -1 lights nothing: the open menu belongs to another window, is a system menu, or is tracked
  // and so has no bar position.
  const int32_t open = mode.owner == window && !mode.system ? mode.barPosition : -1;
  HGDIOBJ oldFont = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const std::vector<MenuItem> items = MenuItemsOf(menu);
  const std::vector<RECT> layout = BarLayout(menu);
  for (size_t i = 0; i < items.size() && i < layout.size(); ++i) {
    RECT r{bar.left + layout[i].left, bar.top, bar.left + layout[i].right, bar.top + kMenuBarHeight};
    if (r.left >= bar.right) break;
    const bool lit = static_cast<int32_t>(i) == open;
    if (lit) MenuFill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    const bool grayed = (items[i].flags & (MF_GRAYED | MF_DISABLED)) != 0;
    DrawLabel(dc, r.left + kBarItemPad, r.top + (kMenuBarHeight - metrics.tmHeight) / 2,
              SplitText(items[i].text),
              lit      ? GetSysColor(COLOR_HIGHLIGHTTEXT)
              : grayed ? GetSysColor(COLOR_GRAYTEXT)
                       : GetSysColor(COLOR_MENUTEXT));
  }
  SelectObject(dc, oldFont);
}

// The top-level window whose menu a child's keys open.
HWND MenuWindowOf(HWND window) {
  // A child window has no bar of its own, so Alt pressed in a control must reach its top-level
  // window.
  if (!(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & WS_CHILD)) return window;
  const HWND root = GetAncestor(window, GA_ROOT);
  return root ? root : window;
}

bool MenuDefaultProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The menu mode's state is reached only by the messages that need it
  // (most that come here, mouse moves among them, do not).
  auto pending = [&](int32_t key) {
    MenuModeState& state = MenuState();
    std::lock_guard<std::mutex> g(state.lock);
    if (key)
      state.keyPending[window] = key;
    else
      state.keyPending.erase(window);
  };
  // Answers whether this key was pending and clears the entry either way, so one press opens the
  // menu at most once.
  auto wasPending = [&](int32_t key) {
    MenuModeState& state = MenuState();
    std::lock_guard<std::mutex> g(state.lock);
    auto it = state.keyPending.find(window);
    const bool was = it != state.keyPending.end() && it->second == key;
    if (it != state.keyPending.end()) state.keyPending.erase(it);
    return was;
  };
  *result = 0;
  switch (message) {
    case WM_NCDESTROY:
      MenusWindowDestroyed(window);
      // False lets the rest of the default handling go on; the clean-up here does not replace it.
      return false;
    case WM_NCLBUTTONDOWN:
      if (wParam != static_cast<WPARAM>(HTMENU)) return false;
      SendMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
      return true;
    case WM_SYSCOMMAND: {
      // The low four bits of the command are used by the system itself and must be masked off
      // before comparing.
      const uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0;
      if (command == SC_MOUSEMENU) {
        // lParam: the screen point on the bar.
        RECT place{};
        GetWindowRect(window, &place);
        const POINT p{static_cast<int16_t>(lParam & 0xFFFF) - place.left,
                      static_cast<int16_t>((lParam >> 16) & 0xFFFF) - place.top};
        const int32_t position = MenuBarItemAt(window, p);
        if (position >= 0) OpenBarPosition(window, position, true);
        return true;
      }
      if (command != SC_KEYMENU) return false;
      const auto letter = static_cast<uint32_t>(lParam);
      if (letter == ' ') {
        OpenSystemMenu(window);
        return true;
      }
      const HMENU bar = GetMenu(window);
      const std::vector<MenuItem> items = MenuItemsOf(bar);
      for (size_t i = 0; i < items.size(); ++i) {
        const ItemText t = SplitText(items[i].text);
        // Letter 0, sent when Alt or F10 is released, takes the first item with a sub-menu. A real
        // letter takes the first item that underlines it.
        if (letter == 0 ? (items[i].flags & MF_POPUP) != 0 : (t.mnemonic && SameLetter(t.mnemonic, letter))) {
          OpenBarPosition(window, static_cast<int32_t>(i), true, true);
          break;
        }
      }
      return true;
    }
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_MENU) || wParam == static_cast<WPARAM>(kVkF10)) {
        // A repeat keeps what the first press started.
        if (!(lParam & (1 << 30))) pending(static_cast<int32_t>(wParam));
        return false;
      }
      pending(0);
      return false;
    case WM_KEYDOWN:
      pending(0);
      return false;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      if ((wParam == static_cast<WPARAM>(VK_MENU) || wParam == static_cast<WPARAM>(kVkF10)) &&
          wasPending(static_cast<int32_t>(wParam))) {
        SendMessageA(MenuWindowOf(window), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
      }
      return false;
    case WM_SYSCHAR:
      pending(0);
      if (wParam < 0x20 || wParam >= 0x100) return false;
      // Alt with a letter becomes SC_KEYMENU carrying that letter; a space among them opens the
      // system menu.
      SendMessageA(MenuWindowOf(window), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return true;
    default:
      return false;
  }
}

void MenusWindowDestroyed(HWND window) {
  if (IsMenuPopupWindow(window)) return;
  HMENU system = 0;
  {
    MenuWindows& w = TheMenuWindows();
    std::lock_guard<std::mutex> g(w.lock);
    auto it = w.windows.find(window);
    if (it != w.windows.end()) {
      system = it->second;
      // The entry is removed under the lock and the menu destroyed at the end, after any open
      // popup that shows it has been closed.
      w.windows.erase(it);
    }
  }
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    MenuState().keyPending.erase(window);
  }
  // Comes before the menus are destroyed, so the popups are gone by the time their items are.
  if (CurrentMode().owner == window) EndMenu(0);
  // A child's menu word is its id, no menu.
  const HMENU bar =
      (static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & WS_CHILD) ? 0 : GetMenu(window);
  if (bar) DestroyMenu(bar);
  if (system) DestroyMenu(system);
}

// The window tree's hooks, installed with the library.
HMENU LoadMenuOfClass(uint32_t instance, const char* menuName) { return LoadMenuA(instance, menuName); }

// Runs while the library's statics are set up, which puts the three hooks in place before a window
// can ask for them.
const bool kMenuHooksInstalled = [] {
  SetMenuBarPainter(PaintMenuBar);
  SetClassMenuLoader(LoadMenuOfClass);
  AddDefWindowProcHook(MenuDefaultProc);
  return true;
}();

}  // namespace platform

int32_t HiliteMenuItem(HWND, HMENU menu, uint32_t item, uint32_t flags) {
  std::lock_guard<std::mutex> g(MenuLock());
  platform::ItemPlace place;
  if (!platform::FindItem(menu, item, flags, &place)) return 0;
  MenuItem& found = place.menu->items[place.index];
  // Just stores the flag, with no repaint. BeginTrackedMenu reads it to choose the item that
  // starts lit.
  found.flags = (found.flags & ~MF_HILITE) | (flags & MF_HILITE);
  return 1;
}

namespace platform {

bool OpenMenuIsTracked() {
  const MenuMode mode = CurrentMode();
  return mode.tracked && !mode.levels.empty();
}

bool BeginTrackedMenu(HWND owner, HMENU menu, int32_t x, int32_t y, uint32_t flags) {
  const POINT at{x, y};
  EndMenu(0);  // a menu open elsewhere closes first
  MenuMode mode;
  mode.owner = owner;
  mode.tracked = true;
  // Without an owner there is nobody to tell, so notification is off whatever the flags say.
  mode.notify = !(flags & TPM_NONOTIFY) && owner;
  mode.returnCommand = (flags & TPM_RETURNCMD) != 0;
  mode.rightButton = (flags & TPM_RIGHTBUTTON) != 0;
  {
    std::lock_guard<std::mutex> g(MenuState().lock);
    MenuState().mode = mode;
    // Marked as running before the popup opens. If opening fails, EndMenu sees `tracked` and sets
    // it to ended with command 0, so a caller waiting on TrackedMenuOpen does not wait forever.
    MenuState().track = TrackEnd{false, 0};
  }
  if (mode.notify) {
    SendMessageA(owner, WM_ENTERMENULOOP, 1, 0);
    SendMessageA(owner, WM_INITMENUPOPUP, menu, 0);
  }
  if (!OpenLevelAt(owner, menu, at)) {
    EndMenu(0);
    return false;
  }
  // The first lit item (HiliteMenuItem) starts under the highlight.
  const std::vector<MenuItem> items = MenuItemsOf(menu);
  for (size_t i = 0; i < items.size(); ++i)
    if ((items[i].flags & MF_HILITE) && !(items[i].flags & MF_SEPARATOR)) {
      SetHighlight(0, static_cast<int32_t>(i));
      break;
    }
  return true;
}

bool TrackedMenuOpen(uint32_t* command) {
  std::lock_guard<std::mutex> g(MenuState().lock);
  // Before the first tracked popup `ended` is already true, so the answer is false with command 0,
  // the same as for a cancelled one. `command` is written only once the popup has ended.
  if (!MenuState().track.ended) return true;
  if (command) *command = MenuState().track.command;
  return false;
}

}  // namespace platform
