// The debug thread: a user-interface thread of its own that runs the debug
// frame, the browser in it, the page's player control and the engine, so the
// engine can wait at a break while the debugger's main window stays live.
// It makes the two objects the page reaches (the external dispatch object
// and the debug-control object), opens the frame on the session's page and
// runs its message loop until the frame goes; its end clears the session's
// thread and debug window, releases an engine that might still wait and
// then deletes the two objects.
#pragma once

#include <memory>

#include "generic/Types.h"

class CDebugFrame;
class CExternalDispatch;
class CRarirOccManager;
class DebugSession;
struct CDebugControl;

class CDbgThread {
 public:
  // A thread of the session (the process's one unless a test gives its own).
  explicit CDbgThread(DebugSession* session = nullptr);
  // The end: under the lock the session's debug window and thread are
  // cleared and the stop left (releasing a waiting engine); then the
  // external and debug-control objects are deleted.
  ~CDbgThread();
  CDbgThread(const CDbgThread&) = delete;
  CDbgThread& operator=(const CDbgThread&) = delete;

  // On the new thread: control containment with the debugger's occ manager,
  // the two objects, the debug frame on the session's page and rectangle
  // (stored as the session's debug window), shown in the foreground as the
  // thread's main window. FALSE when the frame cannot be made.
  BOOL InitInstance();
  HWND GetMainWnd() const { return mainWnd_; }

  CExternalDispatch* external = nullptr;
  CDebugControl* control = nullptr;

 private:
  DebugSession& session_;
  std::unique_ptr<CRarirOccManager> occManager_;
  HWND mainWnd_ = 0;
};

// Starts a debug thread for the session: made suspended, stored as the
// session's thread under the lock, then resumed; it deletes itself when its
// message loop ends. Null when no thread could be started.
CDbgThread* StartDebugThread(DebugSession& session);
// Waits until the last debug thread started has returned (after its end's
// steps); nothing when none was started.
void JoinEndedDebugThread();
