// The debug frame: the debug thread's main window, an overlapped frame that
// holds the browser control filling its client area and playing the page.
// Its place on the screen is the session's: it opens where the session's
// rectangle says, and every move and size stores the rectangle back, so the
// next session and the saved document find it there. When it goes, the
// browser closes its page (and the player control its core) before the
// frame's children go, and the thread leaves its message loop.
#pragma once

#include "platform/mfc/FrameWnd.h"

class CWebBrowser2;
class DebugSession;

// The title's prefix and the whole title's buffer, its zero included.
inline constexpr const CHAR* kDebugTitlePrefix = "Debug: ";
constexpr UINT32 kDebugTitleChars = 256;
// The browser's child id and window text.
constexpr UINT32 kBrowserChildId = 1;
inline constexpr const CHAR* kBrowserWindowText = "Test";

class CDebugFrame : public CFrameWnd {
 public:
  explicit CDebugFrame(DebugSession& session);
  ~CDebugFrame() override;

  // "Debug: " and the session's page, cut so that the title fits its buffer.
  static void MakeTitle(DebugSession& session, CHAR (&title)[kDebugTitleChars]);

  // The browser's window; null when its wrapper could not be made.
  CWebBrowser2* browser = nullptr;

 protected:
  // Makes the browser over the client area and sends it to the session's
  // page; the frame's own creation (client view, bars) is not run.
  afx_msg int32_t OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  afx_msg void OnMove(int32_t x, int32_t y);
  DECLARE_MESSAGE_MAP()

 private:
  void StoreWindowRect();
  DebugSession& session_;
};
