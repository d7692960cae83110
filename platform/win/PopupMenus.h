// Popup menus in the shape the player's context menu uses them: a menu of
// text items made on a window, tracked at a point until the user picks an
// item or presses Escape. Headless: the test driver answers each track with
// a queued choice (an item's command id, or 0 for Escape); with no answer
// queued, or an answer that names no enabled command of the menu, the
// track is dismissed as with Escape. What each track showed is kept for the
// driver to read. The menus themselves are those of Menus.h.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Handles.h"

typedef uint32_t HMENU;

constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t TPM_LEFTALIGN = 0x0000;
constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;  // either button picks (the headless track has no buttons)
constexpr uint32_t TPM_NONOTIFY = 0x0080;     // no messages to the window (a track here sends none)
constexpr uint32_t TPM_RETURNCMD = 0x0100;

HMENU CreatePopupMenu();
// Appends an item with its command id; nonzero on success.
int32_t AppendMenuA(HMENU menu, uint32_t flags, uint32_t id, const char* text);
// With TPM_RETURNCMD: the chosen item's command id, 0 when none was chosen.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved, uint32_t window,
                       const void* rect);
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

}  // namespace platform

KEMRA_PLATFORM_API_END
