// Scrolling a window's pixels (Scrolling.h).
#include "platform/win/Scrolling.h"

int32_t ScrollWindowEx(HWND, int32_t, int32_t, const RECT*, const RECT*, HRGN, RECT*, uint32_t) { return 0; }
int32_t ScrollWindow(HWND, int32_t, int32_t, const RECT*, const RECT*) { return 0; }
