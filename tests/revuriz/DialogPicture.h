// A dialog as a picture for a person to look at: the window and every
// visible child over its parent, bottom of the z-order first, written as
// a PNG into $KEMRA_PNG_DIR (or the folder of that name in the tests'
// temporary folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "tests/support/TestPictures.h"

inline bool SaveDialogPicture(HWND top, const std::string& folder, const std::string& name) {
  RECT whole{};
  GetWindowRect(top, &whole);
  const int32_t width = whole.right - whole.left, height = whole.bottom - whole.top;
  if (width <= 0 || height <= 0) return false;
  std::vector<uint32_t> picture(static_cast<size_t>(width * height), 0);
  std::vector<HWND> order{top};
  for (size_t i = 0; i < order.size(); ++i)
    for (HWND c = GetWindow(GetWindow(order[i], GW_CHILD), GW_HWNDLAST); c; c = GetWindow(c, GW_HWNDPREV))
      if (IsWindowVisible(c)) order.push_back(c);
  for (HWND w : order) {
    platform::WindowPixelsView v{};
    if (!platform::WindowFramePixels(w, &v) || !v.bits) continue;
    RECT r{};
    GetWindowRect(w, &r);
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x) {
        const int32_t px = r.left - whole.left + x, py = r.top - whole.top + y;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        picture[static_cast<size_t>(py * width + px)] =
            *reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF;
      }
  }
  return SaveTestPicture(folder, name, width, height, picture);
}
