// Menus in the shape the authoring tool uses them: menu bars and their
// drop-down sub-menus, loaded from a module's MENU resource or built at run
// time, addressed by command id or by position; a window's menu bar, drawn
// in its non-client area; and the user's way into a menu: a click on the
// bar, Alt or F10 sends WM_INITMENU and WM_INITMENUPOPUP to the window and
// opens the sub-menu as a popup window (a borderless top-level window owned
// by the menu's window, which the presenter shows above it). Choosing an
// item closes the popup and posts WM_COMMAND with the item's id; Escape or
// a click elsewhere closes it without a command.
//
// Headless, the test driver below reads the open popup's items and chooses
// one or cancels, as a user would with the mouse.
//
// Menus are handle-table objects (HMENU, PopupMenus.h). Destroying a menu
// destroys its sub-menus; a window's menu bar is destroyed with the window.
// The window tree (WindowTree.h) keeps each window's bar and asks this part
// to draw it, to load a class's menu and to handle the menu messages in
// DefWindowProcA.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

// Item flags of InsertMenuA, ModifyMenuA, AppendMenuA and the state answers.
constexpr uint32_t MF_INSERT = 0x0000;
constexpr uint32_t MF_BYCOMMAND = 0x0000;  // the item is named by its command id (searched through sub-menus)
constexpr uint32_t MF_BYPOSITION = 0x0400;  // the item is named by its 0-based position
constexpr uint32_t MF_ENABLED = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_UNCHECKED = 0x0000;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;  // the id argument is the sub-menu's handle
constexpr uint32_t MF_MENUBARBREAK = 0x0020;
constexpr uint32_t MF_MENUBREAK = 0x0040;  // the item starts a new column
constexpr uint32_t MF_HILITE = 0x0080;
constexpr uint32_t MF_SEPARATOR = 0x0800;
constexpr uint32_t MFT_MENUBREAK = MF_MENUBREAK;
// The last item of a menu (or of a sub-menu) in a MENU resource.
constexpr uint32_t MF_END = 0x0080;

// Resource types of menus and accelerator tables.
constexpr uint16_t RT_MENU_ID = 4;
constexpr uint16_t RT_ACCELERATOR_ID = 9;

// The messages of the way into a menu.
constexpr uint32_t WM_INITMENU = 0x0116;  // wParam: the menu bar (or system menu)
constexpr uint32_t WM_INITMENUPOPUP =
    0x0117;  // wParam: the sub-menu; lParam: its position, system-menu flag << 16
constexpr uint32_t WM_MENUSELECT = 0x011F;
constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
// The system command of a press on the menu bar (lParam the screen point);
// SC_KEYMENU (WindowTree.h) is Alt or F10 (lParam 0) or Alt with a letter
// (lParam the letter).
constexpr uint32_t SC_MOUSEMENU = 0xF090;

// A new empty menu bar.
HMENU CreateMenu();
// The MENU resource `name` of the module (0: the calling module) as a new
// menu bar with its sub-menus; 0 when there is none or it is malformed.
HMENU LoadMenuA(HMODULE module, const char* name);
// A window's menu bar: SetMenu, GetMenu and DrawMenuBar (WindowTree.h).
// The sub-menu at the position, 0 when the item opens none.
HMENU GetSubMenu(HMENU menu, int32_t position);
// The number of items, -1 for a handle that names no menu.
int32_t GetMenuItemCount(HMENU menu);
// The command id at the position: 0 for a separator, 0xFFFFFFFF for a
// sub-menu or a position outside the menu.
uint32_t GetMenuItemID(HMENU menu, int32_t position);
// Copies the item's text (cut to size - 1 bytes and ended with a zero);
// answers the bytes copied, or with a null text the text's length; 0 when
// there is no such item.
int32_t GetMenuStringA(HMENU menu, uint32_t item, char* text, int32_t size, uint32_t flags);
// The item's flags (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP,
// MF_SEPARATOR, MF_MENUBREAK); 0xFFFFFFFF when there is no such item.
uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
// Enables (MF_ENABLED) or greys (MF_GRAYED, MF_DISABLED) the item and
// answers its previous state (MF_GRAYED | MF_DISABLED bits), -1 when there
// is no such item.
int32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t enable);
// Checks (MF_CHECKED) or unchecks the item; answers its previous check
// state (MF_CHECKED or MF_UNCHECKED), 0xFFFFFFFF when there is no such item.
uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t check);
// Inserts an item before the one named (at the end when the position lies
// past it): a text item with the command id, a sub-menu (MF_POPUP, the id
// being its handle) or a separator. Nonzero on success.
int32_t InsertMenuA(HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text);
// Replaces the item named with the new one in the same place.
int32_t ModifyMenuA(HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text);
// Deletes the item; DeleteMenu destroys the sub-menu it opens, RemoveMenu
// keeps it. Nonzero on success.
int32_t DeleteMenu(HMENU menu, uint32_t position, uint32_t flags);
int32_t RemoveMenu(HMENU menu, uint32_t position, uint32_t flags);
// The window's system menu (Restore, Move, Size, Minimize, Maximize, a
// separator and Close, with the SC_* ids), made on first use; with revert the
// copy is thrown away and 0 answered.
HMENU GetSystemMenu(HWND window, int32_t revert);
// Nonzero while the handle names a menu.
int32_t IsMenu(HMENU menu);
// Lights (MF_HILITE) or unlights (MF_UNHILITE) the item: a popup opened on
// the menu starts with its first lit item under the highlight. Nonzero
// when the item is there.
constexpr uint32_t MF_UNHILITE = 0x0000;
int32_t HiliteMenuItem(HWND window, HMENU menu, uint32_t item, uint32_t flags);
// Gives the item bitmaps to show beside it when checked and unchecked: the
// popup draws the one of the item's state in the check mark's column (its
// top-left part, at most 16 x 16, centred on the row), in place of the check
// mark. Nonzero when the item is there.
int32_t SetMenuItemBitmaps(HMENU menu, uint32_t position, uint32_t flags, HBITMAP unchecked, HBITMAP checked);

namespace platform {

// A menu bar from the bytes of a MENU resource in the standard layout; 0
// when they hold none or are damaged. LoadMenuA reads through it.
HMENU MenuFromTemplate(const uint8_t* data, size_t size);

// The menu bar's height in the non-client area of a window with a menu.
constexpr int32_t kMenuBarHeight = 20;

// The open popup menu as a user sees it: its window, its owner (the window
// whose bar or system menu it drops from, which gets WM_COMMAND), the bar
// position it drops from (-1 for none), and its items in order.
struct MenuItemShown {
  uint32_t id = 0;  // 0 for a separator and for an item that opens a sub-menu
  std::string text;
  bool enabled = false;
  bool checked = false;
  bool separator = false;
  bool popup = false;
  HBITMAP bitmap = 0;  // the SetMenuItemBitmaps bitmap of its state, drawn beside it; 0 for none
  uint32_t data = 0;   // the item's application value
  int32_t column = 0;  // the popup column it shows in (0: the first; each MF_MENUBREAK starts one)
  RECT screen{};       // where it shows, in screen coordinates
};
struct MenuShown {
  HWND window = 0;
  HWND owner = 0;
  HMENU menu = 0;
  int32_t barPosition = -1;
  int32_t highlighted = -1;  // the lit item's position (a keyboard-opened menu lights its first), -1 for none
  std::vector<MenuItemShown> items;
};
// The popup menu open on the calling thread; false when none is.
bool OpenMenuShown(MenuShown* out);
// Whether the open popup is the one a TrackPopupMenu runs (false for
// a menu dropped from a bar or a system menu).
bool OpenMenuIsTracked();
// Chooses the open popup's enabled command item with the id: the popup
// closes and WM_COMMAND (the id, 0) is posted to its owner. False (and the
// popup stays) when no popup is open or it has no such enabled item.
bool ChooseMenuItem(uint32_t id);
// Closes the open popup without a command (Escape).
void CancelMenu();
// Where the open popups show the command item with the id, in screen
// coordinates (for a driver that clicks it); false when none shows it.
bool MenuItemScreenRect(uint32_t id, RECT* out);

// Opens the window's bar sub-menu at `position` as a click on the bar does:
// WM_INITMENU (the bar), then WM_INITMENUPOPUP (the sub-menu, the
// position), then the popup window below the bar item. False when the
// window has no bar or the position opens no sub-menu.
bool OpenMenuBarPopup(HWND window, int32_t position);
// The bar position under a point in window coordinates (from the window's
// top-left corner), -1 for none.
int32_t MenuBarItemAt(HWND window, POINT point);
// Draws the window's menu bar into a device context of the whole window,
// at `bar` (window coordinates): the window tree's menu-bar painter.
void PaintMenuBar(HWND window, HDC dc, const RECT* bar);
// The default handling of the menu messages, DefWindowProcA's hook: a press on the bar (WM_NCLBUTTONDOWN with
// HTMENU) sends WM_SYSCOMMAND SC_MOUSEMENU; Alt released alone, F10 and Alt with a letter send WM_SYSCOMMAND
// SC_KEYMENU (lParam the letter, 0 for none); SC_MOUSEMENU and SC_KEYMENU open the bar's popup (the first
// one, or the one whose text underlines the letter). True when the message was handled, with its result. A
// window's end (WM_NCDESTROY) destroys its menu bar and system menu and closes a popup open for it.
bool MenuDefaultProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Whether a popup menu is open, and its innermost popup window (which the
// presenter hands the keyboard while it is open).
bool MenuOpenFor(HWND* popup);
bool IsMenuPopupWindow(HWND window);

}  // namespace platform

KEMRA_PLATFORM_API_END
