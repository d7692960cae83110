// A minimal PNG reader for golden pictures: 8-bit greyscale, RGB or RGBA,
// not interlaced, every row filter. The pixels come back as RGB bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, rows from the top
};

// False when the file cannot be read or is not such a PNG.
bool ReadPng(const std::string& path, PngImage* out);
