// Compares a control's pixels (0x00RRGGBB, top row first) with a golden
// PNG under tests/data/revuriz, made by a reference script under
// tests/tools; the pixels are also written where KEMRA_PNG_DIR points (or
// into the test's temporary folder) for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/PngReader.h"
#include "tests/support/TestPictures.h"

// The number of pixels that differ (the first five are reported), or -1
// when the golden file is missing or of another size.
inline int32_t DiffersFromGolden(const std::string& name, int32_t width, int32_t height,
                                 const std::vector<uint32_t>& got) {
  SaveTestPicture("controls", name, width, height, got);
  PngImage golden;
  if (!ReadPng(std::string(KEMRA_TEST_DATA) + "/revuriz/" + name + ".png", &golden)) {
    ADD_FAILURE() << "no golden " << name;
    return -1;
  }
  if (golden.width != width || golden.height != height) {
    ADD_FAILURE() << name << " is " << golden.width << " x " << golden.height;
    return -1;
  }
  int32_t differ = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const uint32_t want =
        uint32_t{golden.rgb[3 * i]} << 16 | golden.rgb[3 * i + 1] << 8 | golden.rgb[3 * i + 2];
    if (got[i] != want && differ++ < 5)
      ADD_FAILURE() << name << " pixel " << i % static_cast<size_t>(width) << ", "
                    << i / static_cast<size_t>(width) << ": " << std::hex << got[i] << " not " << want;
  }
  return differ;
}
