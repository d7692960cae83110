// A control's pixels against a golden picture made by a reference script:
// written for a look first (TestPictures.h), then compared pixel by pixel,
// the first differing pixel named.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic/Types.h"
#include "tests/support/PngReader.h"
#include "tests/support/TestPictures.h"

// got: 0x00RRGGBB, width x height in rows; golden: the PNG's path.
inline void ExpectGoldenPicture(const std::vector<UINT32>& got, INT32 width, INT32 height,
                                const std::string& golden, const std::string& folder,
                                const std::string& name) {
  SaveTestPicture(folder, name, width, height, got);
  PngImage want;
  ASSERT_TRUE(ReadPng(golden, &want)) << golden;
  ASSERT_EQ(want.width, width);
  ASSERT_EQ(want.height, height);
  INT32 wrong = 0, firstX = -1, firstY = -1;
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y * width + x);
      const UINT32 w = static_cast<UINT32>(want.rgb[i * 3]) << 16 |
                       static_cast<UINT32>(want.rgb[i * 3 + 1]) << 8 | want.rgb[i * 3 + 2];
      if (w != got[i] && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  EXPECT_EQ(wrong, 0) << name << ": first at (" << firstX << ", " << firstY << ")";
}
