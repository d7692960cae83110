// The MDI client class, the default frame and child procedures and the
// window keys of MDI children.
#include "platform/win/Mdi.h"

HWND CreateMDIWindowA(const char*, const char*, uint32_t, int32_t, int32_t, int32_t, int32_t, HWND, uint32_t,
                      LPARAM) {
  return 0;
}

LRESULT DefFrameProcA(HWND frame, HWND, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProcA(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(child, message, wParam, lParam);
}

int32_t TranslateMDISysAccel(HWND, MSG*) { return 0; }
