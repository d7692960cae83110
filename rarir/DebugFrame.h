// The debug frame: the debug thread's main window, an overlapped window that
// holds the browser control filling its client area and playing the page.
// Its place on the screen is the session's: it opens where the session's
// rectangle says, and every move and size stores the rectangle back, so the
// next session and the saved document find it there. When it goes, the
// browser closes its page (and the player control its core) and the thread
// leaves its message loop.
#pragma once

#include "generic/Types.h"
#include "platform/win/User.h"

class CWebBrowser2;
class DebugSession;

// The title's prefix and the whole title's buffer, its zero included.
inline constexpr const CHAR* kDebugTitlePrefix = "Debug: ";
constexpr UINT32 kDebugTitleChars = 256;
// The browser's child id and window text.
constexpr UINT32 kBrowserChildId = 1;
inline constexpr const CHAR* kBrowserWindowText = "Test";

class CDebugFrame {
 public:
  explicit CDebugFrame(DebugSession& session);
  ~CDebugFrame();
  CDebugFrame(const CDebugFrame&) = delete;
  CDebugFrame& operator=(const CDebugFrame&) = delete;

  // "Debug: " and the session's page, cut so that the title fits its buffer.
  static void MakeTitle(DebugSession& session, CHAR (&title)[kDebugTitleChars]);
  // Creates the window (WS_OVERLAPPEDWINDOW, the frame class, no parent,
  // menu or extended style) at `rect` in screen coordinates. The frame
  // deletes itself when its window goes.
  BOOL Create(const CHAR* title, const RECT& rect);
  HWND GetSafeHwnd() const { return window_; }

  // The browser's window; null when its wrapper could not be made.
  CWebBrowser2* browser = nullptr;

 private:
  static LRESULT Proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
  INT32 OnCreate();
  void OnSize(INT32 cx, INT32 cy);
  void OnMove();
  void OnDestroy();
  void StoreWindowRect();

  DebugSession& session_;
  HWND window_ = 0;
};
