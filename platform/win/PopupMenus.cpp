// Popup menus tracked at a point: the scripted answers, and the loop that
// runs while a tracked popup shows. The menus and the popup window
// themselves are those of Menus.cpp.
#include "platform/win/PopupMenus.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/Presenter.h"
#include "platform/win/MenuModel.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"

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

// The driver's next step, or none.
std::function<void()> TakePopupMenuStep() {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  if (TheDriver().steps.empty()) return {};
  std::function<void()> step = std::move(TheDriver().steps.front());
  TheDriver().steps.pop_front();
  return step;
}

bool IsButtonPressMessage(uint32_t message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

// The presenter's wait for desktop input between its turns.
constexpr uint32_t kTrackTurnWaitMs = 10;

// The loop of a tracked popup, until it ends: messages are dispatched (a
// press outside the popups dismisses it and is spent on that; WM_QUIT
// dismisses it and goes back into the queue for the outer loop); with the
// queue empty the driver's next step runs, or the presenter takes a turn.
// With neither, nobody can answer, and the popup is dismissed.
uint32_t RunTrackedMenu() {
  for (;;) {
    uint32_t command = 0;
    if (!TrackedMenuOpen(&command)) return command;
    MSG message{};
    if (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        CancelMenu();
        PostQuitMessage(static_cast<int32_t>(message.wParam));
      } else if (IsButtonPressMessage(message.message) && !IsMenuPopupWindow(message.hwnd)) {
        CancelMenu();
      } else {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      continue;
    }
    if (std::function<void()> step = TakePopupMenuStep()) {
      step();
      continue;
    }
    if (PresenterRunning()) {
      PresenterTurn();
      PresenterWait(kTrackTurnWaitMs);
      continue;
    }
    CancelMenu();
  }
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

void ClearPopupMenuDriver() {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  TheDriver().steps.clear();
  TheDriver().answers.clear();
}

uint32_t PopupMenuTracks() {
  std::lock_guard<std::mutex> g(TheDriver().lock);
  return TheDriver().tracks;
}

}  // namespace platform

// A queued answer is taken at once when it names an enabled command of the
// menu, and anything else it names dismisses the menu; without one the
// popup shows and its loop runs.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, uint32_t window,
                       const void*) {
  if (!platform::FindMenu(menu)) return 0;
  platform::Driver& d = platform::TheDriver();
  uint32_t answer = 0;
  bool scripted = false;
  {
    std::lock_guard<std::mutex> g(d.lock);
    ++d.tracks;
    d.last = platform::PopupMenuShown{x, y, window, {}};
    for (auto& item : platform::MenuItemsOf(menu)) d.last.items.push_back(item.text);
    if (!d.answers.empty()) {
      answer = d.answers.front();
      d.answers.pop_front();
      scripted = true;
    }
  }
  if (scripted) {
    if (answer != 0 && !platform::HasEnabledCommand(menu, answer, 0)) answer = 0;
  } else if (platform::BeginTrackedMenu(window, menu, x, y, flags)) {
    answer = platform::RunTrackedMenu();
  }
  return (flags & TPM_RETURNCMD) ? static_cast<int32_t>(answer) : (answer != 0 ? 1 : 0);
}
