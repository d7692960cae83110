// The debug frame's browser window over the WebBrowser control.
#include "rarir/WebBrowser2.h"

#include "platform/mfc/Occ.h"
#include "platform/win/WebBrowser.h"

// Hosts the WebBrowser control as a child window and drives it by dispatch identifier. Create
// comes first: the other methods look up the window's control site on each call and silently do
// nothing without one.
BOOL CWebBrowser2::Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                          CCreateContext*) {
  return AfxCreateControl(this, CLSID_WebBrowser, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

void CWebBrowser2::Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                             VARIANT* headers) {
  COleControlSite* site = AfxGetControlSite(this);
  if (!site) return;
  // All five pointers are dereferenced here, so none may be null, even for an argument the caller
  // leaves unused.
  VARIANT args[5] = {*url, *flags, *targetFrameName, *postData, *headers};
  site->InvokeHelper(DISPID_WEBBROWSER_NAVIGATE2, DISPATCH_METHOD, args, 5, nullptr);
}

void CWebBrowser2::put_Width(int32_t width) {
  if (COleControlSite* site = AfxGetControlSite(this))
    site->SetProperty(DISPID_WEBBROWSER_WIDTH, platform::VariantI4(width));
}

void CWebBrowser2::put_Height(int32_t height) {
  // Sets the height alone; a resize needs put_Width as well.
  if (COleControlSite* site = AfxGetControlSite(this))
    site->SetProperty(DISPID_WEBBROWSER_HEIGHT, platform::VariantI4(height));
}
