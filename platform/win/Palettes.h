// Logical palettes, recorded: there is no palette hardware, so a palette
// keeps its entries, and selecting and realising one into a device context
// is written to a log a test reads. DeleteObject (Gdi.h) ends a palette.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

#include "platform/win/Gdi.h"

typedef HANDLE HPALETTE;

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

struct LOGPALETTE {
  uint16_t palVersion;  // 0x300
  uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries of them
};

// A palette of the description's entries (1 to 256 of them); 0 otherwise.
HPALETTE CreatePalette(const LOGPALETTE* description);
// Selects the palette into the device context (as a background palette
// when background is nonzero) and answers the one it replaces (0 at
// first); 0 for a handle that names no palette.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, int32_t background);
// The entries of the context's palette mapped: its entry count, 0 without one.
uint32_t RealizePalette(HDC dc);

namespace platform {

// One SelectPalette or RealizePalette call.
struct PaletteCall {
  bool realize;  // RealizePalette; else SelectPalette
  HDC dc;
  HPALETTE palette;  // selected (or realised)
  bool background;
};
std::vector<PaletteCall> PaletteCalls();
void ClearPaletteCalls();
// Palettes alive.
uint32_t LivePalettes();
// Ends a palette for DeleteObject: 1 when the handle named one, else 0.
int32_t DeletePaletteObject(HANDLE palette);

}  // namespace platform

KEMRA_PLATFORM_API_END
