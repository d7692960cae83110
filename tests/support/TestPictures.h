// Writes what a test drew as a PNG for a person to look at: 0x00RRGGBB
// pixels, width x height in rows of width, into $KEMRA_PNG_DIR or else the
// folder of that name in the tests' temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"

inline bool SaveTestPicture(const std::string& folder, const std::string& name, int32_t width, int32_t height,
                            const std::vector<uint32_t>& pixels) {
  namespace fs = std::filesystem;
  const fs::path dir = PngFolder((fs::path(testing::TempDir()) / folder).string());
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t c : pixels)
    rgb.insert(rgb.end(),
               {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  return WritePng((dir / (name + ".png")).string(), width, height, 3, rgb.data(), 3 * width);
}
