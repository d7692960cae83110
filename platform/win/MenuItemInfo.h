// A menu item whole: GetMenuItemInfoA reads, InsertMenuItemA and
// SetMenuItemInfoA write the parts its mask names: its type (a string, a
// separator, a column break), state, command id, sub-menu, the bitmaps it
// shows beside itself when checked and unchecked (SetMenuItemBitmaps,
// Menus.h), its application value and its text.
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
constexpr uint32_t MIIM_TYPE = 0x0010;  // fType and, for a string item, the text
constexpr uint32_t MIIM_DATA = 0x0020;
constexpr uint32_t MIIM_STRING = 0x0040;
constexpr uint32_t MIIM_FTYPE = 0x0100;

// Item types (fType) and states (fState): the MF_ bits of Menus.h.
constexpr uint32_t MFT_STRING = 0x0000;
constexpr uint32_t MFT_SEPARATOR = 0x0800;
constexpr uint32_t MFS_GRAYED = 0x0003;
constexpr uint32_t MFS_CHECKED = 0x0008;
constexpr uint32_t MFS_HILITE = 0x0080;  // lit when a popup opens on the menu

// The parts of MENUITEMINFOA this layer fills (handles and the text are
// 32-bit words in the original; here the text is a pointer).
struct MENUITEMINFOA {
  uint32_t cbSize;
  uint32_t fMask;
  uint32_t fType;   // MFT_STRING, MFT_SEPARATOR, MFT_MENUBREAK (Menus.h)
  uint32_t fState;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE
  uint32_t wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  uint32_t dwItemData;
  char* dwTypeData;  // the text: written from, or read into (cch bytes)
  uint32_t cch;      // read: the buffer's size in; the text's length out
};

// The item named by position (byPosition nonzero) or by command id
// (searched through sub-menus); the parts fMask names. 0 when there is no
// such item or no info.
int32_t GetMenuItemInfoA(HMENU menu, uint32_t item, int32_t byPosition, MENUITEMINFOA* info);
// Inserts a new item before the one named (at the end when a position lies
// past the last item) made from the parts fMask names; an unnamed part
// stays empty. Nonzero on success.
int32_t InsertMenuItemA(HMENU menu, uint32_t item, int32_t byPosition, const MENUITEMINFOA* info);
// Changes the parts fMask names of the item. Nonzero on success.
int32_t SetMenuItemInfoA(HMENU menu, uint32_t item, int32_t byPosition, const MENUITEMINFOA* info);

KEMRA_PLATFORM_API_END
