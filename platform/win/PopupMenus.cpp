// Popup menus as handle-table objects, tracked against the driver's queue.
#include "platform/win/PopupMenus.h"

#include <deque>
#include <memory>
#include <mutex>

namespace platform {
namespace {

struct MenuObject : KernelObject {
  std::vector<std::pair<uint32_t, std::string>> items;
};

struct Driver {
  std::mutex lock;
  std::deque<uint32_t> answers;
  PopupMenuShown last;
  uint32_t tracks = 0;
};

Driver& TheDriver() {
  static Driver* d = new Driver;
  return *d;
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

uint32_t PopupMenuTracks() {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  return TheDriver().tracks;
}

}  // namespace platform

HMENU CreatePopupMenu() { return platform::AddHandle(std::make_shared<platform::MenuObject>()); }

int32_t AppendMenuA(HMENU menu, uint32_t, uint32_t id, const char* text) {
  auto m = platform::FindHandleOf<platform::MenuObject>(menu);
  if (!m) return 0;
  m->items.emplace_back(id, text ? text : "");
  return 1;
}

int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, uint32_t window,
                       const void*) {
  auto m = platform::FindHandleOf<platform::MenuObject>(menu);
  if (!m) return 0;
  platform::Driver& d = platform::TheDriver();
  uint32_t answer = 0;
  {
    std::lock_guard<std::mutex> g(d.lock);
    ++d.tracks;
    d.last = platform::PopupMenuShown{x, y, window, {}};
    for (auto& item : m->items) d.last.items.push_back(item.second);
    if (!d.answers.empty()) {
      answer = d.answers.front();
      d.answers.pop_front();
    }
  }
  bool known = false;
  for (auto& item : m->items) known = known || (answer != 0 && item.first == answer);
  if (!known) answer = 0;
  return (flags & TPM_RETURNCMD) ? static_cast<int32_t>(answer) : (answer != 0 ? 1 : 0);
}

int32_t DestroyMenu(HMENU menu) {
  if (!platform::FindHandleOf<platform::MenuObject>(menu)) return 0;
  return CloseHandle(menu);
}
