// Scroll bars (ScrollBars.h).
#include "platform/win/ScrollBars.h"

int32_t SetScrollInfo(HWND, int32_t, const SCROLLINFO*, int32_t) { return 0; }
int32_t GetScrollInfo(HWND, int32_t, SCROLLINFO*) { return 0; }
int32_t SetScrollPos(HWND, int32_t, int32_t, int32_t) { return 0; }
int32_t GetScrollPos(HWND, int32_t) { return 0; }
int32_t ShowScrollBar(HWND, int32_t, int32_t) { return 0; }

namespace platform {
void RegisterScrollBarClass() {}
ScrollBarLayout LayOutScrollBar(const SCROLLINFO&, int32_t, int32_t) { return {}; }
uint32_t ScrollBarPartAt(const SCROLLINFO&, int32_t, int32_t, int32_t) { return 0; }
}  // namespace platform
