// WindowLayoutList: the saved placements of the tool's document windows and
// palettes by layout kind and key. The application makes a current and a
// default list; until the layout records come both stay empty.
#pragma once

class WindowLayoutList {
 public:
  WindowLayoutList() = default;
  WindowLayoutList(const WindowLayoutList&) = delete;
  WindowLayoutList& operator=(const WindowLayoutList&) = delete;
};
