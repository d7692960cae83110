// What the scan converters share: the frame pixels and cells they write,
// kept within both, and the rounding of screen coordinates to pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/render/SoftRenderDevice.h"
#include "core/render/ctColor.h"
#include "core/render/rnPort.h"
#include "core/render/rnRound.h"
#include "core/render/rnSpan.h"

// The pixel whose centre follows v: v + 0.5 rounded down (for the
// non-negative coordinates of a clipped polygon, v + 0.5 truncated),
// saturated at the INT32 range.
inline INT32 RasterRound(REAL v) {
  const double x = static_cast<double>(v) + 0.5;
  if (!(x >= -2147483647.0)) return INT32_MIN;  // NaN too
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<INT32>(RoundFloorToInt(x));
}

// The low 16 bits of (v + 0.5) in 16.16 fixed point: how far v + 0.5 lies
// past its pixel's edge, in 1/65536 (the fixed-point conversion of
// fxFloatsToFixed: rounded to nearest, saturated, NaN as 0).
inline INT32 RasterFraction(REAL v) {
  const REAL half = v + 0.5f;
  const double r = RoundNearestEven(static_cast<double>(half) * 65536.0);
  INT32 fixed;
  if (std::isnan(r))
    fixed = 0;
  else if (r >= 2147483647.0)
    fixed = INT32_MAX;
  else if (r <= -2147483648.0)
    fixed = INT32_MIN;
  else
    fixed = static_cast<INT32>(r);
  return fixed & 0xFFFF;
}

// A colour as a frame pixel: blue in the low byte, alpha in the top one.
inline UINT32 RasterColor(const ctColor& c) {
  return static_cast<UINT32>(c.alpha) << 24 | static_cast<UINT32>(c.red) << 16 |
         static_cast<UINT32>(c.green) << 8 | c.blue;
}

// The frame's pixels and the info buffer's cells, one row pitch for both;
// width and height cover what both hold.
template <class Cell>
struct RasterTarget {
  UINT32* pixels = nullptr;
  Cell* cells = nullptr;
  INT32 pitch = 0;
  INT32 width = 0;
  INT32 height = 0;

  // False when the device has no 32-bit frame or no cells of this kind, or
  // when they disagree on the row pitch.
  bool Open(const SoftRenderDevice* device) {
    const rnPort* port = device->framePort;
    if (!port || port->bytesPerPixel != 4) return false;
    UINT8* bytes = port->pixels ? port->pixels.get() : static_cast<UINT8*>(port->ownPixels.get());
    cells = InfoCells<Cell>(&device->infoBuffer);
    if (!bytes || !cells || port->rowBytes / 4 != device->infoBuffer.pitch) return false;
    pixels = reinterpret_cast<UINT32*>(bytes);
    pitch = device->infoBuffer.pitch;
    width = std::min(port->bounds[2], pitch);
    height = std::min(port->bounds[3], device->infoBuffer.bounds[3]);
    return width > 0 && height > 0;
  }
  UINT32* Pixel(INT32 x, INT32 y) const { return pixels + static_cast<int64_t>(y) * pitch + x; }
  Cell* CellAt(INT32 x, INT32 y) const { return cells + static_cast<int64_t>(y) * pitch + x; }
};
