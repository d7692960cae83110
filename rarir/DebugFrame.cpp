// The debug frame and its browser.
#include "rarir/DebugFrame.h"

#include <cstring>
#include <new>

#include "platform/win/Com.h"
#include "rarir/DebugSession.h"
#include "rarir/WebBrowser2.h"

BEGIN_MESSAGE_MAP(CDebugFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOVE()
END_MESSAGE_MAP()

CDebugFrame::CDebugFrame(DebugSession& session) : session_(session) {}

// The pointer is null when the wrapper was never made, and delete accepts that.
CDebugFrame::~CDebugFrame() { delete browser; }

void CDebugFrame::MakeTitle(DebugSession& session, CHAR (&title)[kDebugTitleChars]) {
  const size_t prefix = std::strlen(kDebugTitlePrefix);
  std::memcpy(title, kDebugTitlePrefix, prefix);
  // The page keeps what fits after the prefix, its zero included.
  session.Lock();
  // The prefix takes 7 characters, so the size passed is 256 - 7 - 1 = 248: up to 247 characters
  // of the page and a zero.
  session.GetPage(title + prefix, static_cast<UINT32>(kDebugTitleChars - prefix - 1));
  session.Unlock();
}

int32_t CDebugFrame::OnCreate(LPCREATESTRUCT) {
  browser = new (std::nothrow) CWebBrowser2;
  if (!browser) return 0;  // an empty frame: no page
  CHAR page[kPageChars];
  // The page is copied so that the lock is not held while the control is created and navigates.
  session_.Lock();
  session_.GetPage(page, sizeof(page));
  session_.Unlock();
  RECT client;
  GetClientRect(&client);
  browser->Create(kBrowserWindowText, WS_CHILD | WS_VISIBLE, client, this, kBrowserChildId);
  VARIANT url = platform::VariantAnsi(page);
  VARIANT empty;
  VariantInit(&empty);
  // Empty variants leave the optional arguments unset.
  browser->Navigate2(&url, &empty, &empty, &empty, &empty);
  VariantClear(&url);
  VariantClear(&empty);
  return 0;
}

void CDebugFrame::OnSize(UINT, int32_t cx, int32_t cy) {
  StoreWindowRect();
  // Null before OnCreate has made the browser, or when that failed.
  if (browser) {
    browser->put_Height(cy);
    browser->put_Width(cx);
  }
}

void CDebugFrame::OnMove(int32_t x, int32_t y) {
  CFrameWnd::OnMove(x, y);
  StoreWindowRect();
}

void CDebugFrame::StoreWindowRect() {
  RECT r;
  // Takes the whole window in screen coordinates; the sizes passed to OnSize cover only the client
  // area.
  GetWindowRect(&r);
  session_.Lock();
  session_.SetWindowRect(&r);
  session_.Unlock();
}
