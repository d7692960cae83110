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

#include "platform/mfc/WinThread.h"

class CExternalDispatch;
class CRarirOccManager;
class DebugSession;
struct CDebugControl;

class CDbgThread : public CWinThread {
  DECLARE_DYNCREATE(CDbgThread)
 public:
  // A thread of the session (the process's one unless a test gives its own).
  explicit CDbgThread(DebugSession* session = nullptr);
  // The end: under the lock the session's debug window and thread are
  // cleared and the stop left (releasing a waiting engine); then the
  // external and debug-control objects are deleted.
  ~CDbgThread() override;

  // On the new thread: control containment with the debugger's occ manager,
  // the two objects, the debug frame on the session's page and rectangle
  // (stored as the session's debug window), shown in the foreground as the
  // thread's main window. FALSE when the frame cannot be made.
  BOOL InitInstance() override;

  CExternalDispatch* external = nullptr;
  CDebugControl* control = nullptr;

 private:
  friend CDbgThread* StartDebugThread(DebugSession& session);
  DebugSession* session_;
  std::unique_ptr<CRarirOccManager> occManager_;
};

// Starts a debug thread for the session: made by its run-time class,
// created suspended with normal priority and the default (low) stack,
// stored as the session's thread under the lock, then resumed; it deletes
// itself when its message loop ends. Null when no thread could be started.
CDbgThread* StartDebugThread(DebugSession& session);
// Waits until the debug threads that ended have returned.
void JoinEndedDebugThread();
