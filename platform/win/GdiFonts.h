// The drawing stand-in's fonts: a table rendered at build time (tools/
// fontgen.cpp) from DejaVu Sans, Serif and Sans Mono, regular and bold, at
// every pixel height from 6 to 64, one bit per pixel, code page 1252
// characters 32 to 255, each glyph cropped to its ink. The platform library
// carries the table in its read-only data and reads it in place.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

namespace platform {

enum GdiFontFamily : int32_t { kGdiSans = 0, kGdiSerif = 1, kGdiMono = 2 };
constexpr int32_t kGdiFontFirstHeight = 6;
constexpr int32_t kGdiFontLastHeight = 64;

// One glyph: its advance, where its ink lies from the pen (left column;
// top row as pixels above the baseline) and its ink rows.
struct GdiGlyph {
  int32_t advance;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  const uint8_t* bits;  // row after row, width bits each, most significant first, from bit `first`
  uint32_t first;
  bool Ink(int32_t x, int32_t y) const {
    const uint32_t n = first + static_cast<uint32_t>(y * width + x);
    return (bits[n / 8] >> (7 - n % 8)) & 1;
  }
};

// A face at one pixel height.
struct GdiFontSize {
  int32_t ascent;
  int32_t descent;
  int32_t externalLeading;
  int32_t pixelHeight;
  const uint8_t* glyphs;  // the size record's glyph entries
  const uint8_t* bits;
};

// The face at the pixel height nearest to the one asked (6 to 64); false
// when the table cannot be read.
bool GdiFontFind(int32_t family, bool bold, int32_t pixelHeight, GdiFontSize* out);
// The glyph of character c (code page 1252; characters below 32 take the
// space's).
GdiGlyph GdiFontGlyph(const GdiFontSize& size, uint8_t c);

}  // namespace platform

KEMRA_PLATFORM_API_END
