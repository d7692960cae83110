// Window pixels handed to the tests' python reference scripts: a window's
// client pixels as 0x00RRGGBB, a binary P6 picture of such pixels, and
// whether python3 can be run at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/User.h"

// The window's client pixels as 0x00RRGGBB, top row first; empty when the
// window has none.
inline std::vector<uint32_t> WindowRgbPixels(HWND window, int32_t* width = nullptr,
                                             int32_t* height = nullptr) {
  platform::WindowPixelsView view{};
  std::vector<uint32_t> out;
  const bool read = platform::WindowPixels(window, &view);
  if (width) *width = read ? view.width : 0;
  if (height) *height = read ? view.height : 0;
  if (!read) return out;
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 0; x < view.width; ++x) {
      uint32_t px = 0;
      std::memcpy(&px, view.bits + y * view.rowBytes + x * 4, 4);
      out.push_back(px & 0xFFFFFF);
    }
  return out;
}

inline bool WritePpm(const std::string& path, int32_t width, int32_t height,
                     const std::vector<uint32_t>& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (uint32_t px : pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                  static_cast<unsigned char>(px)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

inline bool PythonAvailable() { return std::system("python3 -c pass > /dev/null 2>&1") == 0; }
