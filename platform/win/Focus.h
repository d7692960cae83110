// The keyboard focus of the window system: one focus window for the
// process, and whether one window lies inside another.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include "platform/win/User.h"

// The window that holds the focus (0 when none, or when it was destroyed).
HWND GetFocus();
// Gives the focus to the window (0: none) and answers the previous holder.
HWND SetFocus(HWND window);
// Whether `child` is a window below `parent` (its child, or a child's child).
int32_t IsChild(HWND parent, HWND child);

KEMRA_PLATFORM_API_END
