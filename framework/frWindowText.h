// The native window text of any window object: its platform window's title
// or text, set and read past the class's own text operations (a control's
// SetText holds its quiet flag; these do not). Free functions beside the
// window class, which owns its operation table.
#pragma once

#include "framework/frWindow.h"

// Nothing without a platform window.
void frWindowSetWindowText(frWindow* window, const CHAR* text);
// Into buffer (size bytes, always terminated); empty without a platform window.
void frWindowGetWindowText(frWindow* window, CHAR* buffer, INT32 size);
