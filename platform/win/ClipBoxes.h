// Clip rectangles of device contexts, recorded: IntersectClipRect narrows a
// context's clip box and GetClipBox reads it back. The drawing stand-in
// (Gdi.h) clips every shape to the selected bitmap only; it does not read
// these boxes.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Gdi.h"

// Region kinds answered.
constexpr int32_t NULLREGION = 1;
constexpr int32_t SIMPLEREGION = 2;

// Narrows the context's clip box to its intersection with the rectangle
// (the first call sets it). NULLREGION when the result is empty, else
// SIMPLEREGION; 0 for no context.
int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The clip box into out; NULLREGION (and an empty box) when none was set.
int32_t GetClipBox(HDC dc, RECT* out);

KEMRA_PLATFORM_API_END
