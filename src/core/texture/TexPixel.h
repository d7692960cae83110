// The per-pixel colour rules shared by the texture map code: a 32-bit pixel
// (0xAARRGGBB) to its 15-bit colour key and a 15-bit colour back to 32 bits.
// Conversion uses them for whole maps, the pixel operations for the work
// rows of 16-bit maps.
#pragma once

#include "generic/Types.h"

// The 15-bit colour key of a 32-bit pixel: the top five bits of red, green
// and blue at bits 10-14, 5-9 and 0-4. Palette entries and 16-bit pixels
// hold colours in this form.
inline UINT16 TexColorKey(UINT32 pixel) {
  return static_cast<UINT16>(((pixel >> 19) & 0x1F) << 10 | ((pixel >> 11) & 0x1F) << 5 |
                             ((pixel >> 3) & 0x1F));
}

// A 15-bit colour as a 32-bit pixel: each channel in the top five bits of
// its byte, the low three bits and alpha 0 (0x7FFF gives 0x00F8F8F8).
inline UINT32 TexWidenColor(UINT16 color) {
  const UINT32 c = color;
  return (c & 0x7C00) << 9 | (c & 0x3E0) << 6 | (c & 0x1F) << 3;
}
