// The four global atoms the window-system service names window properties
// by, added at start-up in this order and deleted ("RefToWindow" and
// "MyFont") by the service's last release.
#pragma once

#include "platform/win/User.h"

struct osWindowAtoms {
  ATOM myFont;           // "MyFont": a window's own font
  ATOM refToWindow;      // "RefToWindow": the platform window record
  ATOM prevWindowProc;   // "PrevWindowProc": the MDI client's previous procedure
  ATOM windowToService;  // "WindowToService": the MDI client's service
};
extern osWindowAtoms g_windowAtoms;
