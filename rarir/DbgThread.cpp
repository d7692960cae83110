// The debug thread: its start, its instance steps and its end.
#include "rarir/DbgThread.h"

#include "platform/mfc/WinApp.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugFrame.h"
#include "rarir/DebugSession.h"
#include "rarir/ExternalDispatch.h"
#include "rarir/RarirOcc.h"

IMPLEMENT_DYNCREATE(CDbgThread, CWinThread)

CDbgThread::CDbgThread(DebugSession* session) : session_(session ? session : &TheDebugSession()) {}

CDbgThread::~CDbgThread() {
  // One lock spans the three calls, so no other holder of it sees the window cleared while the
  // thread or the stop is still set.
  session_->Lock();
  session_->SetDebugWindow(0);
  session_->SetThread(nullptr);
  session_->SetStopped(0, nullptr);
  session_->Unlock();
  // Containment goes back to the standard manager when it is still this one.
  if (AfxGetOccManager() == occManager_.get()) AfxEnableControlContainer(nullptr);
  // Both pointers are still null when InitInstance never ran, and deleting null does nothing.
  delete external;
  delete control;
}

BOOL CDbgThread::InitInstance() {
  occManager_ = std::make_unique<CRarirOccManager>(session_);
  AfxEnableControlContainer(occManager_.get());
  // Made before the frame so that its page can reach them; if Create fails they stay until the
  // destructor.
  external = new CExternalDispatch(session_);
  control = new CDebugControl(session_);

  auto* frame = new CDebugFrame(*session_);
  CHAR title[kDebugTitleChars];
  CDebugFrame::MakeTitle(*session_, title);
  RECT rect;
  session_->Lock();
  session_->GetWindowRect(&rect);
  session_->Unlock();
  if (!frame->Create(nullptr, title, WS_OVERLAPPEDWINDOW, rect, nullptr, nullptr, 0, nullptr))
    return FALSE;  // the frame object went with its window
  session_->Lock();
  session_->SetDebugWindow(frame->m_hWnd);
  session_->Unlock();

  m_pMainWnd = frame;
  frame->SetForegroundWindow();
  frame->ShowWindow(SW_SHOWNORMAL);
  frame->UpdateWindow();
  return TRUE;
}

CDbgThread* StartDebugThread(DebugSession& session) {
  AfxCloseEndedThreads();
  auto* thread = static_cast<CDbgThread*>(RUNTIME_CLASS(CDbgThread)->CreateObject());
  // CreateObject uses the default constructor, which picked the process's session; this replaces
  // it before the thread can run.
  thread->session_ = &session;
  // Suspended, so the pointer is stored before the thread runs; otherwise a quick end could clear
  // the slot first and leave a deleted thread stored.
  if (!thread->CreateThread(CREATE_SUSPENDED, 0)) {
    // No thread will run to delete the object, so it is deleted here, on the caller's thread.
    thread->m_bAutoDelete = FALSE;
    delete thread;
    return nullptr;
  }
  session.Lock();
  session.SetThread(thread);
  session.Unlock();
  thread->ResumeThread();
  return thread;
}

void JoinEndedDebugThread() { AfxCloseEndedThreads(); }
