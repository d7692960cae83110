// GetWindowPlacement (WindowPlacement.h) over the window tree's state.
#include "platform/win/WindowPlacement.h"

#include <mutex>

#include "platform/win/WindowTreeState.h"

// Answers a window's show state and rectangle under the tree's lock, once the caller's length
// field matches. Minimised wins over maximised when both are set, and the stored rectangle is
// handed out unchanged as the normal one.
int32_t GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) return 0;
  std::shared_ptr<platform::Window> keep;
  platform::State& s = platform::Shared();
  std::lock_guard<std::mutex> g(s.lock);
  platform::Window* w = platform::LiveWindow(window, &keep);
  if (!w) return 0;
  placement->flags = 0;
  placement->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->rect;
  return 1;
}
