// The window of the WebBrowser control as the debug frame holds it: made
// through the class library's control containment by the control's class
// identifier, and called through its dispatch interface by the members'
// published identifiers. The debugger calls Navigate2, Width and Height;
// those are the members given here.
#pragma once

#include "platform/mfc/Wnd.h"
#include "platform/win/Com.h"

class CWebBrowser2 : public CWnd {
 public:
  // Creates the control as this window, a child of the parent; FALSE when
  // containment is not enabled or the control cannot be made.
  BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
              CCreateContext* pContext = nullptr);

  // Navigate2 (500): the location, flags, target frame, post data, headers.
  void Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers);
  // Width (208) and Height (209), put.
  void put_Width(int32_t width);
  void put_Height(int32_t height);
};
