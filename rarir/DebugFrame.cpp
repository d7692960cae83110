// The debug frame and its browser.
#include "rarir/DebugFrame.h"

#include <cstring>
#include <new>

#include "platform/win/Com.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "rarir/DebugSession.h"
#include "rarir/WebBrowser2.h"

namespace {

constexpr const CHAR* kFrameClass = "RarirDebugFrame";

void RegisterFrameClass(WNDPROC proc) {
  WNDCLASSA c{};
  c.lpfnWndProc = proc;
  c.lpszClassName = kFrameClass;
  RegisterClassA(&c);  // known after the first frame
}

}  // namespace

CDebugFrame::CDebugFrame(DebugSession& session) : session_(session) {}

CDebugFrame::~CDebugFrame() { delete browser; }

void CDebugFrame::MakeTitle(DebugSession& session, CHAR (&title)[kDebugTitleChars]) {
  const size_t prefix = std::strlen(kDebugTitlePrefix);
  std::memcpy(title, kDebugTitlePrefix, prefix);
  // The page keeps what fits after the prefix, its zero included.
  session.Lock();
  session.GetPage(title + prefix, static_cast<UINT32>(kDebugTitleChars - prefix - 1));
  session.Unlock();
}

BOOL CDebugFrame::Create(const CHAR* title, const RECT& rect) {
  RegisterFrameClass(Proc);
  return CreateWindowExA(0, kFrameClass, title, WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, 0, 0, 0, this) != 0;
}

LRESULT CDebugFrame::Proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CDebugFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      self = static_cast<CDebugFrame*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      self->window_ = window;
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      break;
    }
    case WM_CREATE:
      if (self) return self->OnCreate();
      break;
    case WM_SIZE:
      if (self)
        self->OnSize(static_cast<INT32>(lParam & 0xFFFF), static_cast<INT32>((lParam >> 16) & 0xFFFF));
      return 0;
    case WM_MOVE:
      if (self) self->OnMove();
      return 0;
    case WM_DESTROY:
      if (self) self->OnDestroy();
      return 0;
    case WM_NCDESTROY: {
      const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
      if (self) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete self;
      }
      // The thread's main window is gone: its message loop ends.
      PostQuitMessage(0);
      return result;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

INT32 CDebugFrame::OnCreate() {
  browser = new (std::nothrow) CWebBrowser2;
  if (!browser) return 0;  // an empty frame: no page
  CHAR page[kPageChars];
  session_.Lock();
  session_.GetPage(page, sizeof(page));
  session_.Unlock();
  RECT client;
  GetClientRect(window_, &client);
  browser->Create(kBrowserWindowText, WS_CHILD | WS_VISIBLE, client, window_, kBrowserChildId);
  VARIANT url = platform::VariantAnsi(page);
  VARIANT empty;
  VariantInit(&empty);
  browser->Navigate2(&url, &empty, &empty, &empty, &empty);
  VariantClear(&url);
  VariantClear(&empty);
  return 0;
}

void CDebugFrame::OnSize(INT32 cx, INT32 cy) {
  StoreWindowRect();
  if (browser) {
    browser->put_Height(cy);
    browser->put_Width(cx);
  }
}

void CDebugFrame::OnMove() { StoreWindowRect(); }

void CDebugFrame::OnDestroy() {
  // The page, its player control and the control's core go before the
  // thread deletes the objects the engine calls.
  if (browser) browser->DestroyWindow();
}

void CDebugFrame::StoreWindowRect() {
  RECT r;
  if (!GetWindowRect(window_, &r)) return;
  session_.Lock();
  session_.SetWindowRect(&r);
  session_.Unlock();
}
