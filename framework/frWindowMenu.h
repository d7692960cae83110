// frWindowMenu: the list of open document windows at the end of the main
// menu bar's Window menu. The frame's service makes it when the Window menu
// (the second-to-last popup of the bar) first opens, rebuilds it every time
// that menu opens, and hands it the commands 33300 to 33500. Items use the
// ids 33300, 33301 and so on in list order; at most 201 windows are listed,
// so the ids never reach the recent-list commands from 33501 on.
#pragma once

#include <cstddef>

#include "core/kernel/piCom.h"
#include "platform/win/PopupMenus.h"

class frPopupMenu;
class frWindow;
struct osWinSvcFull;

// The Window menu's place, counted from the end of the menu bar.
constexpr INT32 kWindowMenuFromEnd = 2;
// A listed window's text: 63 characters and the NUL.
constexpr INT32 kWindowMenuTextBytes = 64;
// The most windows listed: the ids 33300 to 33500.
constexpr INT32 kWindowMenuMostItems = 201;

struct frWindowMenu {
  // Finds the main window's menu bar, takes its sub-menu at (number of
  // menus - position) and remembers how many items it has.
  explicit frWindowMenu(INT32 position);

  // Deletes every item after the fixed ones and lists the frame's document
  // windows: the children from the first on as long as they are windows,
  // then back from the last of these to the first; each window with the
  // listed state bit (2) gets its text, or "Untitled%d" counting from 1
  // when it has none.
  void Rebuild();
  // Shows the window that Rebuild gave the command id (the same walk,
  // counting listed windows only); nothing for an id it gave no window.
  void Choose(UINT32 command);

  // The service keeps the list by a 32-bit word: it lives in the low heap.
  static void* operator new(std::size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

  // Fields in order.
  HMENU menu;        // the Window sub-menu, 0 when the bar has none there
  INT32 position;    // counted from the end of the menu bar
  INT32 fixedItems;  // the items it had when the list was made
};
static_assert(sizeof(frWindowMenu) == 12);

// The frame's hooks. WM_INITMENUPOPUP of the frame: when the popup is the
// Window menu, makes the list on first use and rebuilds it, and answers
// TRUE (that menu gets no enable queries); FALSE for any other popup.
BOOL frWindowMenuOpened(osWinSvcFull* svc, HMENU popup);
// WM_COMMAND of the frame with an id from 33300 to 33500: the list's Choose.
void frWindowMenuChoose(osWinSvcFull* svc, UINT32 command);
// WM_DESTROY of the frame: deletes the list.
void frWindowMenuDelete(osWinSvcFull* svc);

// The context menu being tracked (frWindow::TrackContextMenu), null when none.
frPopupMenu* CurrentPopupMenu();

// Installs what the authoring frame's popup menus reach of the framework
// (SetPopupMenuAccess): the application's host for a menu made without one,
// the service's menu bitmaps and its delivery of enable queries. The
// framework's configuration installs it (FrameworkConfiguration.h).
void InstallPopupMenuAccess();
