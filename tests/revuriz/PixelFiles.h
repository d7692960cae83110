// Window pixels handed to the tests' python reference scripts: a binary P6
// picture of 0x00RRGGBB pixels, and whether python3 can be run at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
