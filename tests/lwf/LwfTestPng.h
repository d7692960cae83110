// A reader of the PNG files the LWF reference writes (8-bit grey, RGB or
// RGBA, one IDAT stream, no row filters) and of whole files, for the codec's
// tests and the texture glue's.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/lwf/LwfTestCodec.h"

inline LwfBytes LwfTestReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return LwfBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG of 8-bit grey, RGB or RGBA rows without filters (as the reference
// writes them): its pixels, or nothing.
struct LwfTestPicturePng {
  INT32 width = 0, height = 0, channels = 0;
  LwfBytes pixels;
};
inline LwfTestPicturePng LwfTestReadPng(const std::string& path) {
  const LwfBytes b = LwfTestReadFile(path);
  LwfTestPicturePng png;
  LwfBytes idat;
  for (size_t at = 8; at + 12 <= b.size();) {
    const UINT32 n = LwfTestU32(b, at);
    const std::string tag(b.begin() + at + 4, b.begin() + at + 8);
    if (tag == "IHDR") {
      png.width = static_cast<INT32>(LwfTestU32(b, at + 8));
      png.height = static_cast<INT32>(LwfTestU32(b, at + 12));
      png.channels = b[at + 17] == 0 ? 1 : b[at + 17] == 2 ? 3 : 4;
    } else if (tag == "IDAT") {
      idat.insert(idat.end(), b.begin() + at + 8, b.begin() + at + 8 + n);
    }
    at += 12 + n;
  }
  const size_t row = static_cast<size_t>(png.width) * png.channels;
  LwfBytes raw((row + 1) * png.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != raw.size())
    return LwfTestPicturePng{};
  for (INT32 y = 0; y < png.height; ++y) {
    EXPECT_EQ(raw[y * (row + 1)], 0) << "filtered row in " << path;
    png.pixels.insert(png.pixels.end(), raw.begin() + y * (row + 1) + 1, raw.begin() + (y + 1) * (row + 1));
  }
  return png;
}
