// Clip boxes and viewport origins of device contexts (ClipBoxes.h), kept in
// the context itself (Gdi.cpp), where every drawing call reads them; the
// region rectangles they take.
#include "platform/win/ClipBoxes.h"

#include <algorithm>

#include "platform/win/WindowPlace.h"

namespace {

// Reads and changes the viewport origin and clip box of a device context. Each call fetches the
// context's GdiContextPlace, and the setters alter that copy and write it back whole. The clip is
// stored in device pixels, so logical rectangles gain the origin on the way in and lose it on the
// way out, and moving the origin later leaves the clip where it was.
bool ClipEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  platform::GdiContextPlace place{};
  if (!platform::GdiGetContextPlace(dc, &place)) return RGN_ERROR;
  // With origin (10, 5) the rectangle 0, 0, 20, 20 becomes 10, 5, 30, 25; an existing clip of 0,
  // 0, 25, 25 cuts it to 10, 5, 25, 25.
  RECT box{left + place.origin.x, top + place.origin.y, right + place.origin.x, bottom + place.origin.y};
  if (place.clipped) {
    const RECT& was = place.clip;
    box = RECT{std::max(was.left, box.left), std::max(was.top, box.top), std::min(was.right, box.right),
               std::min(was.bottom, box.bottom)};
  }
  // An empty result still counts as a clip, so nothing is drawn; without the flag the whole bitmap
  // would be open.
  place.clipped = true;
  place.clip = box;
  platform::GdiSetContextPlace(dc, place);
  return ClipEmpty(box) ? NULLREGION : SIMPLEREGION;
}

int32_t GetClipBox(HDC dc, RECT* out) {
  platform::GdiContextPlace place{};
  if (!out || !platform::GdiGetContextPlace(dc, &place)) return RGN_ERROR;
  if (!place.clipped || ClipEmpty(place.clip)) {
    *out = RECT{};
    return NULLREGION;
  }
  *out = RECT{place.clip.left - place.origin.x, place.clip.top - place.origin.y,
              place.clip.right - place.origin.x, place.clip.bottom - place.origin.y};
  return SIMPLEREGION;
}

int32_t SelectClipRgn(HDC dc, HRGN region) {
  platform::GdiContextPlace place{};
  if (!platform::GdiGetContextPlace(dc, &place)) return RGN_ERROR;
  RECT box{};
  // An unknown region returns before anything is stored, so the old clip stays.
  if (region && GetRgnBox(region, &box) == RGN_ERROR) return RGN_ERROR;
  place.clipped = region != 0;
  place.clip = box;
  platform::GdiSetContextPlace(dc, place);
  return place.clipped && ClipEmpty(box) ? NULLREGION : SIMPLEREGION;
}

int32_t SetViewportOrgEx(HDC dc, int32_t x, int32_t y, POINT* old) {
  platform::GdiContextPlace place{};
  if (!platform::GdiGetContextPlace(dc, &place)) return 0;
  if (old) *old = place.origin;
  place.origin = POINT{x, y};
  return platform::GdiSetContextPlace(dc, place) ? 1 : 0;
}

int32_t GetViewportOrgEx(HDC dc, POINT* out) {
  platform::GdiContextPlace place{};
  if (!out || !platform::GdiGetContextPlace(dc, &place)) return 0;
  *out = place.origin;
  return 1;
}

int32_t OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, POINT* old) {
  platform::GdiContextPlace place{};
  if (!platform::GdiGetContextPlace(dc, &place)) return 0;
  return SetViewportOrgEx(dc, place.origin.x + dx, place.origin.y + dy, old);
}
