// User-interface threads: a CWinThread runs InitInstance on a thread of its
// own, then its own message loop (with idle time and the main window's
// PreTranslateMessage, where accelerators are translated) until WM_QUIT,
// which the thread's main window posts as it goes; then ExitInstance, and an
// auto-deleting thread object deletes itself. The stack lies below 2 GiB
// and is as large as the engine threads' (platform::kLowStackSize), since
// the engine's core runs on such threads.
#pragma once

#include <functional>

#include "platform/mfc/CmdTarget.h"
#include "platform/win/Threads.h"

class CWnd;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  // Closes the thread's handle (waiting for the thread to end when it runs
  // on another thread).
  ~CWinThread() override;

  // Starts the thread; with CREATE_SUSPENDED it starts at ResumeThread.
  // nStackSize 0 is the default low stack. FALSE when it could not start.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, void* lpSecurityAttrs = nullptr);
  // The suspend count before the call (1: the thread starts now, 0: it was
  // running); 0xFFFFFFFF when it cannot start.
  DWORD ResumeThread();
  int32_t GetThreadPriority();
  BOOL SetThreadPriority(int32_t nPriority);

  // On the thread: InitInstance prepares (FALSE ends the thread at once,
  // through ExitInstance); Run is the message loop; ExitInstance answers
  // the thread's exit code.
  virtual BOOL InitInstance();
  virtual int32_t Run();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Takes and dispatches one message; FALSE on WM_QUIT.
  virtual BOOL PumpMessage();
  // Idle time, with the count of calls since the last message: count 0
  // updates the main window's command user interface; TRUE asks for more.
  virtual BOOL OnIdle(LONG lCount);
  virtual BOOL IsIdleMessage(MSG* pMsg);
  virtual int32_t ExitInstance();
  virtual CWnd* GetMainWnd();
  // Deletes the object when it deletes itself.
  virtual void Delete();

  CWnd* m_pMainWnd = nullptr;  // its end posts WM_QUIT to this thread
  CWnd* m_pActiveWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;  // the object is deleted when the thread ends
  HANDLE m_hThread = 0;       // waitable (WaitForSingleObject) while the object lives
  DWORD m_nThreadID = 0;
  MSG m_msgCur{};  // the message being dispatched

 protected:
  // The thread's body: InitInstance, Run or ExitInstance, then the end.
  static void ThreadEntry(void* self);
  UINT m_nStackSize = 0;
  BOOL m_bSuspended = FALSE;
  HANDLE m_hStarted = 0;  // set once m_hThread is stored
  int32_t m_nPriority = THREAD_PRIORITY_NORMAL;
  // The thread runs a CWinThread made by a run-time class (AfxBeginThread).
  friend CWinThread* AfxBeginThread(CRuntimeClass*, int32_t, UINT, DWORD, void*);
};

// Makes a thread object of the run-time class (a creatable CWinThread) and
// starts it; suspended with CREATE_SUSPENDED. Null when it cannot.
CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int32_t nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);
// The thread object of the calling thread (the application on the
// program's thread), null on a thread the library did not start.
CWinThread* AfxGetThread();
// The calling thread's main window (the application's on its own thread).
CWnd* AfxGetMainWnd();
// Posts WM_QUIT to the calling thread.
void AfxPostQuitMessage(int32_t nExitCode);
// Makes the object the calling thread's (the application on the thread
// that runs it).
void AfxSetThread(CWinThread* thread);
// Closes the handles of auto-deleting threads that have ended.
void AfxCloseEndedThreads();

// What the program's start (ProgramStart.h) adds to the calling thread's
// message loop: `turn` runs before each message is taken and, while none
// is waiting, until one is (it should wait a little itself); `idle` runs in
// each idle time once its first update of the user interface (and the paints
// that update asked for) is done.
struct AfxLoopHooks {
  std::function<void()> turn;
  std::function<void()> idle;
};
AfxLoopHooks& AfxThreadLoopHooks();
