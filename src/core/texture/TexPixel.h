// The one rule between 32-bit pixels (0xAARRGGBB) and 15-bit colours (red
// in bits 10-14, green 5-9, blue 0-4): the conversions, palette entries and
// pixel operations of texture maps all use it.
#pragma once

#include "generic/Types.h"

// The 15-bit colour key of a 32-bit pixel: the top five bits of red, green
// and blue.
inline UINT16 TexPixel32To16(UINT32 p) {
  return static_cast<UINT16>(((p >> 19) & 0x1Fu) << 10 | ((p >> 11) & 0x1Fu) << 5 | ((p >> 3) & 0x1Fu));
}

// A 15-bit colour as a 32-bit pixel: each channel in the top five bits of
// its byte, alpha 0 (0x7FFF gives 0x00F8F8F8).
inline UINT32 TexPixel16To32(UINT16 c) { return (c & 0x7C00u) << 9 | (c & 0x3E0u) << 6 | (c & 0x1Fu) << 3; }
