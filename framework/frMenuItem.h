// The menu item record that an frMENUINIT event carries as its value: the
// menu, the item's 1-based position in it, its command id and the answer of
// the enable query. The window-system service builds one on the low stack
// for each item of an opening popup; handlers enable, check and retitle the
// item through it. Making one also brings the item's key text up to date
// with the current accelerators, so menus show the bindings as customised.
// With no application object, no menu or a position below 1 the operations
// do nothing.
#pragma once

#include "core/kernel/piCom.h"
#include "platform/win/Menus.h"

// An item's text: 256 bytes with the NUL.
constexpr INT32 kMenuItemTextBytes = 256;
// A string-table text for SetTextFromResource: 254 characters and the NUL.
constexpr INT32 kMenuItemResourceBytes = 255;

struct frMenuItem {
  HMENU menu;      // none when the record names only a command
  INT32 position;  // 1-based; 0 or less when the record names only a command
  INT32 id;        // the command id
  BOOL enabled;    // the answer recorded by Enable

  // The item at the 1-based position of the menu: its command id read from
  // the menu, not enabled, its key text brought up to date. Nothing is
  // filled (all zero) while no application object exists.
  frMenuItem(HMENU menu, INT32 position);
  // A record that names only a command (tool buttons ask with it).
  explicit frMenuItem(INT32 command);

  // Enables or greys the item (by position, when the record has a menu and
  // a position) and records the answer.
  void Enable(BOOL on);
  // Checks or unchecks the item by position.
  void Check(BOOL on);
  // Replaces the item's text, keeping its command id and its state.
  void SetText(const CHAR* text);
  // Replaces the text by a string-table entry; nothing when it is missing or empty.
  void SetTextFromResource(UINT32 stringId);
  // The item's text into buffer (size bytes); empty without a menu.
  void GetText(CHAR* buffer, INT32 size);

 private:
  BOOL HasItem() const;
  // Cuts the text at its tab and appends a tab and the key text of the
  // first accelerator of the command; without one an old tab text goes.
  void UpdateKeyText();
};
static_assert(sizeof(frMenuItem) == 16);
