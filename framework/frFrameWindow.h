// frFrameWindow ('dwin'): the window object behind the main frame (platform
// kind 6). Its parent is the application, so events no window handles climb
// to it. It keeps the active window and the keyboard focus window (itself
// until others come) and runs the application's pump step: the
// window-system loop, then frIDLE to the active window and to the focus
// window when that differs. A focus change tells the old focus window
// that it loses the focus and updates both windows' tips. The Window
// menu's list of open windows is kept by the frame's window procedure
// (frWindowMenu.h).
#pragma once

#include "framework/frWindow.h"

class frApp;

class frFrameWindow : public frWindow {
 public:
  // The frame of the application; a rectangle whose right or bottom is 0
  // takes the screen's work area. Creates the kind-6 platform window.
  frFrameWindow(frApp* app, const INT32* bounds);
  ~frFrameWindow() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The frame becomes its own active and focus window; its record lies
  // below the activation stack, never on it.
  void Activate() override;

  // The pump step: the service's message loop (waiting for the first
  // message when asked), then frIDLE to the active and the focus window.
  void Idle(BOOL wait);
  // A window going away: when it is the active or the focus window, the
  // frame takes its place.
  void ForgetWindow(frWindow* window);
  // Whether the window lies anywhere below the frame (found by address,
  // never read, so a window already gone answers false).
  BOOL ContainsWindow(const frWindow* window);
  // The active and the focus window while they are still in the frame,
  // else the frame itself.
  frWindow* GetActiveWindow();
  frWindow* GetFocusWindow();
  void SetActiveWindow(frWindow* window);
  // A different window: the old one loses the focus to it (LoseFocus) and
  // updates its tip, then the new one becomes the focus window and updates
  // its tip.
  void SetFocusWindow(frWindow* window);
  // The first child whose class is (or derives from) the tag, or none.
  frWindow* FindChildOfKind(UINT32 tag);

  frApp* app;
  frWindow* activeWindow;
  frWindow* focusWindow;
};

// The window-system service's calls for the frame's active and focus
// windows (osWindowCalls); a frame that is no frFrameWindow is its own. The
// framework's configuration installs them (FrameworkConfiguration.h).
frWindow* frFrameActiveWindowOf(frWindow* frame);
frWindow* frFrameFocusWindowOf(frWindow* frame);
void frFrameSetFocusWindowOf(frWindow* frame, frWindow* window);
