// The external dispatch object: the page's way to the debug-control object.
#include "rarir/ExternalDispatch.h"

#include <cstdint>
#include <cstring>

#include "rarir/DbgThread.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"

namespace {

// Leads a page to the debug-control object in two steps: GetDispID turns the one known name into
// an identifier, and InvokeEx turns that identifier into an address looked up afresh in the
// session at each get.
constexpr uint32_t kPropertyChars = sizeof(kDebugControlProperty) / sizeof(char16_t) - 1;

}  // namespace

CExternalDispatch::CExternalDispatch(DebugSession* session)
    : session_(session ? session : &TheDebugSession()) {}

HRESULT CExternalDispatch::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IDispatch || iid == IID_IDispatchEx) {
    *out = static_cast<IDispatchEx*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CExternalDispatch::GetDispID(BSTR name, uint32_t, DISPID* id) {
  // The length is in bytes, so the 17 characters must give 34; testing it first keeps memcmp
  // inside the string.
  if (!name || SysStringByteLen(name) != kPropertyChars * sizeof(char16_t) ||
      std::memcmp(name, kDebugControlProperty, kPropertyChars * sizeof(char16_t)) != 0)
    return DISP_E_UNKNOWNNAME;
  if (id) *id = kDebugControlDispId;
  return S_OK;
}

HRESULT CExternalDispatch::InvokeEx(DISPID id, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                    IServiceProvider*) {
  if (id != kDebugControlDispId || !(flags & DISPATCH_PROPERTYGET) || !result) return S_OK;
  session_->Lock();
  CDbgThread* thread = session_->GetThread();
  CDebugControl* control = thread ? thread->control : nullptr;
  // VariantInit overwrites whatever the record held without releasing it.
  VariantInit(result);
  result->vt = VT_I4;
  // The object lies in low memory: its address fits the 32-bit value.
  result->lVal = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(control)));
  // Counted while the lock is still held, so the address handed out already carries the caller's
  // reference when the session is unlocked.
  if (control) CDebugControl::AddRef(control);
  session_->Unlock();
  return S_OK;
}
