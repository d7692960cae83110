// What the window tree asks of a window's own scroll bars (ScrollBars.cpp),
// for the window system's files only.
#pragma once

#include "platform/win/WindowTreeState.h"

namespace platform {

// The room the shown bars take at the right and bottom of the non-client
// area (SM_CXVSCROLL for WS_VSCROLL, SM_CYHSCROLL for WS_HSCROLL).
void AddScrollBarWidths(const Window& w, RECT* nonClient);
// HTVSCROLL or HTHSCROLL for a point (window coordinates) on a shown bar,
// else HTNOWHERE. Call with the lock held.
int32_t ScrollBarHitLocked(const Window& w, int32_t x, int32_t y);
// Draws the window's shown bars into its pixels (a part of its frame).
void PaintWindowScrollBars(HWND window);
// A press on a window's own bar (the hit code) at a screen point: sends the
// window its request, then SB_ENDSCROLL.
void PressWindowScrollBar(HWND window, int32_t hit, int32_t screenX, int32_t screenY);

}  // namespace platform
