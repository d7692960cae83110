// The browser control site's document-host answers.
#include "rarir/DocHostUIHandler.h"

#include "rarir/DbgThread.h"
#include "rarir/DebugSession.h"
#include "rarir/ExternalDispatch.h"

// Answers the browser control's questions about its host: GetHostInfo supplies border and
// double-click settings, and GetExternal takes the external object from the session's debug thread
// under the session lock.
RarirDocHostUIHandler::RarirDocHostUIHandler(IUnknown* site, DebugSession* session)
    : site_(site), session_(session ? session : &TheDebugSession()) {}

HRESULT RarirDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

HRESULT RarirDocHostUIHandler::GetExternal(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  session_->Lock();
  CDbgThread* thread = session_->GetThread();
  CExternalDispatch* external = thread ? thread->external : nullptr;
  if (external) {
    // The reference is added before the lock is released, so the caller's share is counted before
    // another holder of the lock can get in.
    external->AddRef();
    *out = external;
  }
  session_->Unlock();
  return external ? S_OK : E_FAIL;
}
