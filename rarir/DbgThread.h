// The debug thread's objects, as the page's side reaches them: the external
// dispatch object the browser hands the page and the debug-control object
// the page's player control connects to. Both are null until the thread has
// made them; the session's `thread` names the running one.
#pragma once

class CExternalDispatch;
struct CDebugControl;

class CDbgThread {
 public:
  CExternalDispatch* external = nullptr;
  CDebugControl* control = nullptr;
};
