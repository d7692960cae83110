// The window of the WebBrowser control as the debug frame holds it: made
// through the thread's control containment (RarirOcc.h) by the control's
// class identifier, and called through its dispatch interface by the
// members' published identifiers. The debugger calls Navigate2, Width and
// Height; those are the members given here.
#pragma once

#include <memory>

#include "generic/Types.h"
#include "platform/win/Com.h"
#include "platform/win/User.h"

class CRarirControlSite;

class CWebBrowser2 {
 public:
  CWebBrowser2();
  ~CWebBrowser2();
  CWebBrowser2(const CWebBrowser2&) = delete;
  CWebBrowser2& operator=(const CWebBrowser2&) = delete;

  // Creates the control in `parent` through the calling thread's occ
  // manager; FALSE when the thread contains no controls or the control
  // cannot be made.
  BOOL Create(const CHAR* windowName, UINT32 style, const RECT& rect, HWND parent, UINT32 id);
  // Closes the control with its page; the window goes with it.
  void DestroyWindow();
  HWND GetSafeHwnd() const;

  // Navigate2 (500): the location, flags, target frame, post data, headers.
  void Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers);
  // Width (208) and Height (209), put.
  void put_Width(INT32 width);
  void put_Height(INT32 height);

 private:
  void Put(DISPID id, INT32 value);
  std::unique_ptr<CRarirControlSite> site_;
};
