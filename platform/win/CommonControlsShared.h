// What the common controls share inside the platform library: the class
// registration InitCommonControlsEx calls, the state record behind a
// control's extra word, and the framed box both draw.
#pragma once

#include <strings.h>

#include <cstdint>

#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

namespace platform {

// Registers "SysTabControl32" (TabControl.cpp).
void RegisterTabControlClass();
// Registers "msctls_progress32" (ProgressBar.cpp).
void RegisterProgressBarClass();

// Whether the window is of the common control class named (the test
// driver's read-backs check this before they look at a control's state).
inline bool IsControlOfClass(HWND window, const char* className) {
  char name[32] = {};
  return GetClassNameA(window, name, sizeof name) && strcasecmp(name, className) == 0;
}

// A control's state record, kept behind its first extra word (the class
// has cbWndExtra of a LONG_PTR); null before WM_NCCREATE and after
// WM_NCDESTROY.
template <class State>
State* ControlStateOf(HWND window) {
  return reinterpret_cast<State*>(GetWindowLongPtrA(window, 0));
}

// Makes the record on WM_NCCREATE and deletes it on WM_NCDESTROY: true for
// those two messages (their answer in *result), false for the others.
template <class State>
bool ControlStateLifetime(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(new State));
  } else if (message == WM_NCDESTROY) {
    delete ControlStateOf<State>(window);
    SetWindowLongPtrA(window, 0, 0);
  } else {
    return false;
  }
  *result = DefWindowProcA(window, message, wParam, lParam);
  return true;
}

// A box filled with `fill` inside a one-pixel frame of `frame`.
void DrawFramedBox(HDC dc, const RECT& r, HBRUSH fill, COLORREF frame);

}  // namespace platform
