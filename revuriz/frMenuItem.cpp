// The menu item record of enable queries.
#include "revuriz/frMenuItem.h"

// Turns the record's 1-based position into the 0-based one that the Win32 menu calls take, so
// position 3 addresses item 2. Without a menu and position those calls are skipped, yet Enable
// still records its answer.
frMenuItem::frMenuItem(HMENU m, INT32 p) : menu(m), position(p), id(0), enabled(FALSE) {
  // GetMenuItemID answers -1 for an item that opens a submenu.
  if (menu && position > 0) id = static_cast<INT32>(GetMenuItemID(menu, position - 1));
}

frMenuItem::frMenuItem(INT32 command) : menu(0), position(0), id(command), enabled(FALSE) {}

void frMenuItem::Enable(BOOL on) {
  if (menu && position > 0)
    EnableMenuItem(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  enabled = on ? TRUE : FALSE;
}

void frMenuItem::Check(BOOL on) {
  if (menu && position > 0)
    CheckMenuItem(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}
