// The progress bar a shell paints over its instance's window while the
// player core downloads: a black box with a green frame of up to 20 green
// blocks, and the text "Downloading player" (string 2) beside it.
#pragma once

#include "generic/Types.h"
#include "platform/win/Gdi.h"

// Draws the bar for `percent` (0 to 100; values outside count as the
// nearest end) along the bottom of `rect` on `dc`. A rectangle narrower
// than 11 pixels draws nothing. The context's colours and selections are
// given back as they were.
void DrawDownloadProgress(HDC dc, const RECT* rect, INT32 percent);
