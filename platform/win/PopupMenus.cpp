// Popup menus tracked at a point against the driver's queue. The menus
// themselves are the menu objects of Menus.cpp.
#include "platform/win/PopupMenus.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/win/MenuModel.h"
#include "platform/win/Menus.h"

namespace platform {
namespace {

struct Driver {
  std::mutex lock;
  std::deque<uint32_t> answers;
  PopupMenuShown last;
  uint32_t tracks = 0;
  std::deque<std::function<void()>> steps;
};

Driver& TheDriver() {
  static Driver* d = new Driver;
  return *d;
}

// Whether the menu (or one of its sub-menus) holds an enabled command item
// with the id.
bool HasEnabledCommand(uint32_t menu, uint32_t id, int depth) {
  if (depth > 16) return false;
  for (const MenuItem& item : MenuItemsOf(menu)) {
    if (item.flags & MF_POPUP) {
      if (HasEnabledCommand(item.sub, id, depth + 1)) return true;
    } else if (!(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && item.id == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

void QueuePopupMenuAnswer(uint32_t id) {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  TheDriver().answers.push_back(id);
}

PopupMenuShown LastPopupMenu() {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  return TheDriver().last;
}

void WhilePopupMenuOpen(std::function<void()> step) {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  TheDriver().steps.push_back(std::move(step));
}

uint32_t PopupMenuTracks() {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  return TheDriver().tracks;
}

}  // namespace platform

// The queued answer is taken when it names an enabled command of the menu;
// anything else dismisses the menu.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, uint32_t window,
                       const void*) {
  if (!platform::FindMenu(menu)) return 0;
  platform::Driver& d = platform::TheDriver();
  uint32_t answer = 0;
  {
    std::lock_guard<std::mutex> g(d.lock);
    ++d.tracks;
    d.last = platform::PopupMenuShown{x, y, window, {}};
    for (auto& item : platform::MenuItemsOf(menu)) d.last.items.push_back(item.text);
    if (!d.answers.empty()) {
      answer = d.answers.front();
      d.answers.pop_front();
    }
  }
  if (answer != 0 && !platform::HasEnabledCommand(menu, answer, 0)) answer = 0;
  return (flags & TPM_RETURNCMD) ? static_cast<int32_t>(answer) : (answer != 0 ? 1 : 0);
}
