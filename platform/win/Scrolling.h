// Scrolling a window's pixels: ScrollWindowEx moves what the client area
// shows by (dx, dy) and tells what it uncovered. Pixels are moved inside
// the window's own client pixels (User.h), so a child that draws into its
// top-level window's pixels moves with them.
//
// The moved part is the scroll rectangle (the client area for none)
// within the clip rectangle (the client area for none): each of its pixels
// goes to its place moved by (dx, dy) when that place lies inside the clip
// rectangle too; pixels outside the clip rectangle are neither read nor
// written. What the move uncovers (the scroll rectangle within the clip
// less the moved pixels' new places) is the update area: one strip for a
// move along one axis, two for both. SW_INVALIDATE adds the strips to the
// update region (SW_ERASE asks for erasing), and a window's update region
// that lay in the moved part is moved with it. SW_SCROLLCHILDREN moves every
// child whose rectangle meets the scroll rectangle (all of them without
// one) by (dx, dy), with WM_MOVE and no repainting.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/ClipBoxes.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"

constexpr uint32_t SW_SCROLLCHILDREN = 0x0001;
constexpr uint32_t SW_INVALIDATE = 0x0002;
constexpr uint32_t SW_ERASE = 0x0004;
// A region made of more than one rectangle (ScrollWindowEx's answer for two
// strips).
constexpr int32_t COMPLEXREGION = 3;

// Scrolls as above. `update`, when given, becomes the bounding rectangle of
// the update area (SetRectRgn); `updateRect` receives it. Answers
// NULLREGION when nothing was uncovered, SIMPLEREGION for one strip,
// COMPLEXREGION for two; RGN_ERROR (0) for a window that is not there.
int32_t ScrollWindowEx(HWND window, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip, HRGN update,
                       RECT* updateRect, uint32_t flags);
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE, and SW_SCROLLCHILDREN when
// no scroll rectangle is given. Nonzero for a live window.
int32_t ScrollWindow(HWND window, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip);

KEMRA_PLATFORM_API_END
