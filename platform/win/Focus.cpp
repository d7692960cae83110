// The focus window (Focus.h).
#include "platform/win/Focus.h"

#include <atomic>

namespace {

// May still hold the handle of a destroyed window, so GetFocus tests it with IsWindow at each
// read.
std::atomic<HWND> gFocus{0};

}  // namespace

HWND GetFocus() {
  const HWND w = gFocus.load();
  return w && IsWindow(w) ? w : 0;
}

HWND SetFocus(HWND window) {
  const HWND previous = GetFocus();
  gFocus.store(window && IsWindow(window) ? window : 0);
  return previous;
}

int32_t IsChild(HWND parent, HWND child) {
  if (!parent || !child) return 0;
  // Starts at the child's parent, so a window is not its own child.
  for (HWND w = GetParent(child); w; w = GetParent(w))
    if (w == parent) return 1;
  return 0;
}
