// User-interface threads: the start (suspended until resumed), the body
// (InitInstance, the message loop with idle time, ExitInstance) and the end.
#include "platform/mfc/WinThread.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/LowThread.h"
#include "platform/mfc/Wnd.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {

thread_local CWinThread* t_thread = nullptr;
thread_local AfxLoopHooks t_hooks;
std::atomic<DWORD> g_nextThreadId{1};

// The handles of auto-deleting threads that ended: a thread cannot close
// its own handle (closing waits for the thread), so the next start or the
// application's end closes them.
std::mutex g_endedLock;
std::vector<HANDLE>& EndedThreads() {
  static auto* handles = new std::vector<HANDLE>;
  return *handles;
}
void KeepEndedThread(HANDLE thread) {
  std::lock_guard<std::mutex> g(g_endedLock);
  EndedThreads().push_back(thread);
}

}  // namespace

void AfxCloseEndedThreads() {
  std::vector<HANDLE> handles;
  {
    std::lock_guard<std::mutex> g(g_endedLock);
    handles.swap(EndedThreads());
  }
  for (HANDLE h : handles) CloseHandle(h);
}

void AfxSetThread(CWinThread* thread) { t_thread = thread; }

AfxLoopHooks& AfxThreadLoopHooks() { return t_hooks; }

CWinThread* AfxGetThread() { return t_thread; }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

void AfxPostQuitMessage(int32_t nExitCode) { PostQuitMessage(nExitCode); }

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  if (m_hStarted) CloseHandle(m_hStarted);
  if (!m_hThread) return;
  if (t_thread == this)
    KeepEndedThread(m_hThread);
  else
    CloseHandle(m_hThread);
  m_hThread = 0;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, void*) {
  AfxCloseEndedThreads();
  if (m_hThread || m_bSuspended) return FALSE;
  m_nStackSize = nStackSize ? nStackSize : static_cast<UINT>(platform::kLowStackSize);
  m_bSuspended = TRUE;
  if (dwCreateFlags & CREATE_SUSPENDED) return TRUE;
  return ResumeThread() != 0xFFFFFFFFu;
}

DWORD CWinThread::ResumeThread() {
  if (!m_bSuspended) return m_hThread ? 0 : 0xFFFFFFFFu;
  m_bSuspended = FALSE;
  // The new thread waits until its handle is stored, so a thread that ends
  // at once never races its starter for the object.
  m_hStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const uintptr_t handle = _beginthread(&CWinThread::ThreadEntry, m_nStackSize, this);
  if (handle == static_cast<uintptr_t>(-1)) {
    CloseHandle(m_hStarted);
    m_hStarted = 0;
    return 0xFFFFFFFFu;
  }
  m_hThread = static_cast<HANDLE>(handle);
  m_nThreadID = g_nextThreadId++;
  ::SetThreadPriority(m_hThread, m_nPriority);
  SetEvent(m_hStarted);
  return 1;
}

int32_t CWinThread::GetThreadPriority() { return m_hThread ? ::GetThreadPriority(m_hThread) : m_nPriority; }

BOOL CWinThread::SetThreadPriority(int32_t nPriority) {
  m_nPriority = nPriority;
  return m_hThread ? ::SetThreadPriority(m_hThread, nPriority) != 0 : TRUE;
}

void CWinThread::ThreadEntry(void* self) {
  auto* thread = static_cast<CWinThread*>(self);
  WaitForSingleObject(thread->m_hStarted, INFINITE);
  t_thread = thread;
  if (!thread->InitInstance()) {
    if (thread->m_pMainWnd && thread->m_pMainWnd->m_hWnd) thread->m_pMainWnd->DestroyWindow();
    thread->ExitInstance();
  } else {
    thread->Run();
  }
  AfxClearTempMaps();
  if (thread->m_bAutoDelete) {
    KeepEndedThread(thread->m_hThread);
    thread->m_hThread = 0;
    thread->Delete();
  }
  t_thread = nullptr;
}

BOOL CWinThread::InitInstance() { return FALSE; }

int32_t CWinThread::Run() {
  bool idle = true;
  LONG idleCount = 0;
  for (;;) {
    MSG peek;
    while (idle && !PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE)) {
      // The hook comes once the first idle update (menus, bars, panes) and
      // the paints it asked for are done, so it sees the windows as shown.
      if (idleCount == 1 && t_hooks.idle) t_hooks.idle();
      if (!OnIdle(idleCount++)) idle = false;
    }
    do {
      if (t_hooks.turn) {
        t_hooks.turn();
        while (!PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE)) t_hooks.turn();
      }
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::PumpMessage() {
  if (!GetMessageA(&m_msgCur, 0, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  // The message's window and those above it, up to the main window; a
  // window outside the main window's tree then asks the main window last.
  CWnd* main = GetMainWnd();
  const HWND stop = main ? main->m_hWnd : 0;
  for (HWND h = pMsg->hwnd; h; h = GetParent(h)) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(pMsg)) return TRUE;
    if (h == stop) return FALSE;
  }
  return main && main->m_hWnd && pMsg->hwnd && main->PreTranslateMessage(pMsg);
}

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    CWnd* main = GetMainWnd();
    if (main && main->m_hWnd && main->IsWindowVisible()) {
      main->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
    }
    return TRUE;
  }
  AfxClearTempMaps();
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
  constexpr UINT kSysTimer = 0x0118;  // the caret's blink
  return pMsg->message != WM_PAINT && pMsg->message != kSysTimer;
}

int32_t CWinThread::ExitInstance() { return static_cast<int32_t>(m_msgCur.wParam); }

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int32_t nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* lpSecurityAttrs) {
  if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  auto* thread = static_cast<CWinThread*>(pThreadClass->CreateObject());
  if (!thread) return nullptr;
  thread->m_nPriority = nPriority;
  if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    delete thread;
    return nullptr;
  }
  if (!(dwCreateFlags & CREATE_SUSPENDED) && thread->ResumeThread() == 0xFFFFFFFFu) {
    delete thread;
    return nullptr;
  }
  return thread;
}
