// frPopupMenu: a context or chooser menu, shown at a point of a window and
// tracked until the user picks an item or dismisses it. Either a sub-menu
// of a MENU resource of the program, whose items are commands, or a menu
// built at run time from texts, whose answer is the chosen item's position.
// Before a command menu shows, every item is greyed and unchecked and then
// offered to a target window as an enable query, so that the menu bar and
// the context menus share their enable logic.
//
// The player and the authoring tool both use it. The host's window-system
// service gives the module and the main window; what lies above the engine
// (the tool's application host, its service's enable-query delivery and
// menu bitmaps) is reached through the access the tool installs
// (SetPopupMenuAccess); without it a menu made without a host has none,
// gets no bitmaps, and UpdateItems greys and unchecks without asking anyone.
#pragma once

#include "core/kernel/spHandle.h"
#include "generic/ptr32.h"
#include "platform/win/PopupMenus.h"

class frEventNode;
struct spInstance;

// A string-table text for AddItemFromResource: 255 characters and the NUL.
constexpr INT32 kPopupMenuStringBytes = 256;
// Built menus start a new column before every item at a nonzero multiple
// of this position (not on Windows 98, whose menus scroll instead).
constexpr INT32 kPopupMenuColumnItems = 30;

class frPopupMenu {
 public:
  // With a menu resource id: the program's MENU resource, its sub-menu at
  // `subMenu` as the popup, its items given their bitmaps by the
  // window-system service. With id 0: a new empty popup menu. A null host
  // is the application's; a null owner is the main window.
  frPopupMenu(spInstance* host, UINT32 owner, INT32 menuId, INT32 subMenu);

  // Destroys the loaded menu (with its sub-menus) or the built popup.
  void Destroy();
  // Appends a text item: id position + 1, the data value; a new column at a
  // nonzero multiple of 30 unless the host reports Windows 98. The
  // position, or -1.
  INT32 AddItem(const CHAR* text, UINT32 data);
  // AddItem with a string-table text (up to 255 characters) of the input
  // service; -1 when the string is missing.
  INT32 AddItemFromResource(UINT32 stringId, UINT32 data);
  // Appends a separator; its position or -1.
  INT32 AddSeparator();
  // The item's text into buffer (size bytes); empty unless the position is valid.
  void GetItemText(INT32 position, CHAR* buffer, INT32 size);
  // The item's data value; 0 for a negative position or on failure.
  UINT32 GetItemData(INT32 position);
  // By position; ignored outside 0 to count - 1.
  void EnableItem(INT32 position, BOOL on);
  void CheckItem(INT32 position, BOOL on);
  INT32 GetCount();
  // Greys and unchecks every item (through sub-menus, whose items carry no
  // id), each then offered to the target as an frMENUINIT enable query.
  void UpdateItems(frEventNode* target);
  // Shows the menu at the point (the owner's client coordinates) with the
  // item at `preselected` lit (-1: none). A loaded menu answers the chosen
  // command id, 0 for none; a built menu the chosen position, -1 for none.
  INT32 Track(INT32 x, INT32 y, INT32 preselected = -1);

  // The popup handle (0 when the resource could not be loaded).
  HMENU GetMenu() const { return popup; }
  BOOL IsLoaded() const { return loadedMenu != 0; }

  // Fields in order.
  ptr32<spInstance> host;
  UINT32 owner;      // the owner platform window; 0: the main window
  HMENU loadedMenu;  // the loaded menu resource, 0 for a built menu
  HMENU popup;       // a sub-menu of the loaded menu, or the built popup

 private:
  void UpdateMenu(frEventNode* target, HMENU menu, INT32 depth);
  BOOL WithoutColumns() const;
};
static_assert(sizeof(frPopupMenu) == 16);

// What the popup menu reaches above the engine: installed by the tool; a
// null entry answers none or does nothing.
struct frPopupMenuAccess {
  // The application's host, for a menu made without one.
  spInstance* (*applicationHost)();
  // Gives a loaded menu's items their bitmaps (the window-system service).
  void (*setMenuBitmaps)(spInstance* host, HMENU menu);
  // Sends the target an frMENUINIT event for the item at the 1-based
  // position of the menu (the window-system service's delivery).
  void (*deliverMenuInit)(spInstance* host, frEventNode* target, HMENU menu, INT32 position);
};
void SetPopupMenuAccess(const frPopupMenuAccess* access);  // null removes it
const frPopupMenuAccess& PopupMenuAccess();
