// The debug thread: its start, its instance steps and its end.
#include "rarir/DbgThread.h"

#include <cstring>

#include "platform/win/Handles.h"
#include "platform/win/Threads.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugFrame.h"
#include "rarir/DebugSession.h"
#include "rarir/ExternalDispatch.h"
#include "rarir/RarirOcc.h"

namespace {

// A user-interface thread made suspended: it waits for its resume event,
// runs InitInstance and, when that succeeds, its message loop; then the
// thread object's destruction ends it. Its stack lies in low memory (the
// engine runs on it).
struct SuspendedThread {
  CDbgThread* thread;
  HANDLE resume;
};

void RunDebugThread(void* arg) {
  auto* start = static_cast<SuspendedThread*>(arg);
  WaitForSingleObject(start->resume, INFINITE);
  CloseHandle(start->resume);
  CDbgThread* thread = start->thread;
  delete start;
  if (thread->InitInstance()) {
    MSG m;
    while (GetMessageA(&m, 0, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  delete thread;
}

// The handle of the last thread started, closed (waited for) by the next
// start or a join; only the user-interface thread starts threads.
HANDLE lastThread = 0;

}  // namespace

CDbgThread::CDbgThread(DebugSession* session) : session_(session ? *session : TheDebugSession()) {}

CDbgThread::~CDbgThread() {
  session_.Lock();
  session_.SetDebugWindow(0);
  session_.SetThread(nullptr);
  session_.SetStopped(0, nullptr);
  session_.Unlock();
  EnableRarirControlContainer(nullptr);
  delete external;
  delete control;
}

BOOL CDbgThread::InitInstance() {
  occManager_ = std::make_unique<CRarirOccManager>(&session_);
  EnableRarirControlContainer(occManager_.get());
  external = new CExternalDispatch(&session_);
  control = new CDebugControl(&session_);

  CHAR title[kDebugTitleChars];
  CDebugFrame::MakeTitle(session_, title);
  RECT rect;
  session_.Lock();
  session_.GetWindowRect(&rect);
  session_.Unlock();
  auto* frame = new CDebugFrame(session_);
  if (!frame->Create(title, rect)) {
    delete frame;
    return FALSE;
  }
  mainWnd_ = frame->GetSafeHwnd();
  session_.Lock();
  session_.SetDebugWindow(mainWnd_);
  session_.Unlock();

  SetForegroundWindow(mainWnd_);
  ShowWindow(mainWnd_, SW_SHOWNORMAL);
  UpdateWindow(mainWnd_);
  return TRUE;
}

CDbgThread* StartDebugThread(DebugSession& session) {
  JoinEndedDebugThread();
  auto* thread = new CDbgThread(&session);
  auto* start = new SuspendedThread{thread, CreateEventA(nullptr, 1, 0, nullptr)};
  const HANDLE resume = start->resume;
  const uintptr_t handle = _beginthread(RunDebugThread, 0, start);
  if (handle == static_cast<uintptr_t>(-1)) {
    CloseHandle(resume);
    delete start;
    delete thread;
    return nullptr;
  }
  lastThread = static_cast<HANDLE>(handle);
  session.Lock();
  session.SetThread(thread);
  session.Unlock();
  SetEvent(resume);
  return thread;
}

void JoinEndedDebugThread() {
  if (!lastThread) return;
  CloseHandle(lastThread);  // waits for the thread to return
  lastThread = 0;
}
