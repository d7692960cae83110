// Popup menus tracked at a point: a menu of items (built at run time or a
// sub-menu of a loaded menu) shown as a popup window at a screen point
// until the user picks an item or dismisses it. TrackPopupMenu opens the
// popup (Menus.h draws it: rows, a column per MF_MENUBREAK item, grey text
// for disabled items, a check mark, separators, the lit row in the
// highlight colours) and runs its own loop on the calling thread: a click
// on an enabled item or Return on the lit one chooses it, the arrow keys
// move the light (Left and Right to the neighbouring column), Escape or a
// press outside the popup dismisses it. Injected input (WindowTree.h) or
// the presenter's desktop input drives the loop; the test driver runs its
// steps (WhilePopupMenuOpen) while the popup shows. Headless, with no step
// left and no presenter, nobody can answer: the popup is dismissed as with
// Escape.
//
// The scripted answer stays for tests that do not care about the popup: a
// queued answer (an item's command id, or 0 for Escape) answers the next
// track at once without showing it; an answer that names no enabled
// command of the menu dismisses it. What each track showed is kept for the
// driver to read.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Handles.h"

typedef uint32_t HMENU;

constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t TPM_LEFTALIGN = 0x0000;
constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;  // the secondary button picks as well as the primary
constexpr uint32_t TPM_NONOTIFY = 0x0080;     // no WM_INITMENUPOPUP, WM_ENTERMENULOOP or WM_EXITMENULOOP
constexpr uint32_t TPM_RETURNCMD = 0x0100;    // the choice is answered, not posted as WM_COMMAND

HMENU CreatePopupMenu();
// Appends an item with its command id (MF_STRING, MF_SEPARATOR, MF_POPUP
// with the sub-menu's handle; MF_MENUBREAK starts a new column, MF_GRAYED
// and MF_CHECKED set its state); nonzero on success.
int32_t AppendMenuA(HMENU menu, uint32_t flags, uint32_t id, const char* text);
// Shows the menu at the screen point, owned by the window, and runs the
// track. With TPM_RETURNCMD: the chosen item's command id, 0 when none was
// chosen; without it, the choice is posted to the window as WM_COMMAND and
// the answer is nonzero when an item was chosen. 0 for a handle that names
// no menu.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved, uint32_t window,
                       const void* rect);
// Destroys the menu and its sub-menus; nonzero on success.
int32_t DestroyMenu(HMENU menu);

namespace platform {

// The next track answers `id` (0: Escape).
void QueuePopupMenuAnswer(uint32_t id);
// What the last track showed: its point and its items' texts.
struct PopupMenuShown {
  int32_t x = 0, y = 0;
  uint32_t window = 0;
  std::vector<std::string> items;
};
PopupMenuShown LastPopupMenu();
// Tracks since the process started.
uint32_t PopupMenuTracks();
// The test driver's hand while a tracked popup shows: each step queued runs
// once, in order, when the track's loop finds no message waiting; a step
// reads the open popup (OpenMenuShown, Menus.h) and injects input at it.
// Steps left over when a track ends wait for the next one.
void WhilePopupMenuOpen(std::function<void()> step);
// Drops the steps and answers no track took: a driver's steps hold
// references into the test that queued them, so none may outlive it.
void ClearPopupMenuDriver();

}  // namespace platform

KEMRA_PLATFORM_API_END
