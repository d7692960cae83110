// The debug frame's browser window over the WebBrowser control.
#include "rarir/WebBrowser2.h"

#include "platform/win/WebBrowser.h"
#include "rarir/RarirOcc.h"

CWebBrowser2::CWebBrowser2() = default;

CWebBrowser2::~CWebBrowser2() { DestroyWindow(); }

BOOL CWebBrowser2::Create(const CHAR* windowName, UINT32 style, const RECT& rect, HWND parent, UINT32 id) {
  const CRarirOccManager* manager = RarirOccManager();
  if (!manager || site_) return FALSE;
  site_ = manager->CreateSite();
  if (site_->CreateControl(CLSID_WebBrowser, windowName, style, rect, parent, id)) return TRUE;
  site_.reset();
  return FALSE;
}

void CWebBrowser2::DestroyWindow() {
  if (site_) site_->DestroyControl();
  site_.reset();
}

HWND CWebBrowser2::GetSafeHwnd() const { return site_ ? site_->ControlWindow() : 0; }

void CWebBrowser2::Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                             VARIANT* headers) {
  IDispatch* browser = site_ ? site_->ControlDispatch() : nullptr;
  if (!browser) return;
  // Arguments go in reverse order: the first one last.
  VARIANT args[5] = {*headers, *postData, *targetFrameName, *flags, *url};
  DISPPARAMS params{args, nullptr, 5, 0};
  browser->Invoke(DISPID_WEBBROWSER_NAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                  nullptr);
}

void CWebBrowser2::put_Width(INT32 width) { Put(DISPID_WEBBROWSER_WIDTH, width); }

void CWebBrowser2::put_Height(INT32 height) { Put(DISPID_WEBBROWSER_HEIGHT, height); }

void CWebBrowser2::Put(DISPID id, INT32 value) {
  IDispatch* browser = site_ ? site_->ControlDispatch() : nullptr;
  if (!browser) return;
  VARIANT arg = platform::VariantI4(value);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  browser->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}
