// The menu item record that an frMENUINIT event carries as its value: the
// menu, the item's 1-based position in it, its command id and the answer of
// the enable query. The window-system service builds one on the low stack
// for each item of an opening popup; handlers enable and check the item
// through it.
#pragma once

#include "core/kernel/piCom.h"
#include "platform/win/Menus.h"

struct frMenuItem {
  HMENU menu;      // none when the record names only a command
  INT32 position;  // 1-based; 0 or less when the record names only a command
  INT32 id;        // the command id
  BOOL enabled;    // the answer recorded by Enable

  // The item at the 1-based position of the menu: its command id read from
  // the menu, not enabled.
  frMenuItem(HMENU menu, INT32 position);
  // A record that names only a command (tool buttons ask with it).
  explicit frMenuItem(INT32 command);

  // Enables or greys the item (by position, when the record has a menu and
  // a position) and records the answer.
  void Enable(BOOL on);
  // Checks or unchecks the item by position.
  void Check(BOOL on);
};
static_assert(sizeof(frMenuItem) == 16);
