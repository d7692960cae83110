// A window's pixels, frame included, written as a PNG: the picture a
// program's --screenshot run leaves of its main window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

// False when the window has no pixels or the file cannot be written.
inline bool WriteWindowFramePng(HWND window, const std::string& file) {
  platform::WindowPixelsView v{};
  if (!window || !platform::WindowFramePixels(window, &v) || !v.bits) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(v.width) * v.height * 3);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      const uint8_t* s = v.bits + static_cast<size_t>(y) * v.rowBytes + x * 4;
      uint8_t* d = &rgb[(static_cast<size_t>(y) * v.width + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  return WritePng(file, v.width, v.height, 3, rgb.data(), v.width * 3);
}
