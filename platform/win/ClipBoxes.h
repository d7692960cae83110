// Clipping and the viewport origin of device contexts, and the rectangle
// regions they take. Every context has a viewport origin (0, 0 when made):
// a drawing call's point (x, y) lands on pixel (x + origin.x, y +
// origin.y) of the selected bitmap. A context may also have a clip box, a
// rectangle in pixels of the bitmap (device coordinates): lines, shapes,
// text, fills and copies then touch only pixels inside it, as they touch
// only pixels inside the bitmap. A context without a clip box draws on the
// whole bitmap.
//
// Regions are rectangles only (a handle of CreateRectRgn, WindowPlace.h).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Gdi.h"

// A region handle (CreateRectRgn and RGN_ERROR: WindowPlace.h, which
// includes this header).
typedef HANDLE HRGN;

// Region kinds answered (RGN_ERROR: WindowPlace.h).
constexpr int32_t NULLREGION = 1;
constexpr int32_t SIMPLEREGION = 2;

// Narrows the context's clip box to its intersection with the rectangle,
// given in logical coordinates (moved by the viewport origin); without a
// clip box the rectangle becomes it. NULLREGION when the result is empty,
// else SIMPLEREGION; RGN_ERROR for no context.
int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The clip box in logical coordinates into out; NULLREGION (and an empty
// box) for a context without one or with an empty one, SIMPLEREGION else;
// RGN_ERROR for no context or out.
int32_t GetClipBox(HDC dc, RECT* out);
// The context's clip box becomes a copy of the region's rectangle (device
// coordinates; the region stays the caller's), or none for region 0.
// Answers the kind of the new clip (SIMPLEREGION for none, as the whole
// bitmap), RGN_ERROR for an unknown context or region.
int32_t SelectClipRgn(HDC dc, HRGN region);

// Sets the viewport origin, the previous one into old when given. Nonzero
// for a known context.
int32_t SetViewportOrgEx(HDC dc, int32_t x, int32_t y, POINT* old);
int32_t GetViewportOrgEx(HDC dc, POINT* out);
int32_t OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, POINT* old);

// A region's rectangle into out: its kind, RGN_ERROR for no region.
int32_t GetRgnBox(HRGN region, RECT* out);
// Makes the region the rectangle (corners put in order). Nonzero for a region.
int32_t SetRectRgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom);

namespace platform {

// A context's viewport origin and clip box (device coordinates) as the
// drawing calls read them; false for an unknown context. For Gdi.cpp and
// tests.
struct GdiContextPlace {
  POINT origin;
  bool clipped;
  RECT clip;
};
bool GdiGetContextPlace(HDC dc, GdiContextPlace* out);
bool GdiSetContextPlace(HDC dc, const GdiContextPlace& place);

}  // namespace platform

KEMRA_PLATFORM_API_END
