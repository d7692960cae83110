// What a shell adds to the site: the rows of IShellSite and IShellRequest
// that differ between the ActiveX control, the plug-in and kemra-play go to
// the instance that made the site, through this one small interface.
// Owners are native objects of the shell, not engine objects; they live in
// the low heap, since the site keeps its owner in a 32-bit word.
#pragma once

#include <cstddef>

#include "generic/Types.h"
#include "shell/ShellSite.h"

struct ShellOwner {
  // The site kind: 1 the control (its table ends after LoadText), 2 the
  // plug-in (TranslateFileUrl, PostUrl and the allocator companion).
  virtual INT32 SiteKind() = 0;
  // The page's URL as the shell knows it (empty when not known): the site
  // refuses "file:" requests unless the page is itself a local file.
  virtual const CHAR* PageUrl() = 0;
  // A download for the core; `fresh` asks to bypass the cache. 1 started.
  virtual INT32 RequestUrl(const CHAR* url, void* request, BOOL fresh) = 0;
  // A post for the core (the record was checked). 1 started.
  virtual BOOL PostUrl(const ShellPostRecord* record) = 0;
  virtual void FireEvent(const CHAR* text) = 0;
  virtual void Navigate(const CHAR* url, const CHAR* target) = 0;
  virtual void SetStatusText(const CHAR* text) = 0;
  // The plug-in drops its pending requests for one request object (all for
  // null); the control does nothing.
  virtual void DropRequests(void* request) = 0;
  virtual INT32 GetFrameRate() = 0;
  virtual INT32 SetFrameRate(INT32 rate) = 0;

  static void* operator new(size_t bytes);
  static void operator delete(void* p);

 protected:
  ~ShellOwner() = default;
};
