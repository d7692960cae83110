// The page window's external object in the debugger's browser: it answers
// the one property "KemraDebugControl" with the running debug thread's
// debug-control object, as a 32-bit address (the object lies in low
// memory). Made and deleted by the debug thread; AddRef and Release only
// count.
#pragma once

#include "platform/win/Com.h"

class DebugSession;

// The property's name and dispatch identifier.
inline constexpr char16_t kDebugControlProperty[] = u"KemraDebugControl";
constexpr DISPID kDebugControlDispId = 13241;

class CExternalDispatch final : public IDispatchEx {
 public:
  // Tests may give a session of their own; else the process's one.
  explicit CExternalDispatch(DebugSession* session = nullptr);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return static_cast<uint32_t>(++refCount_); }
  uint32_t Release() override { return static_cast<uint32_t>(--refCount_); }
  HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
    return E_NOTIMPL;
  }
  // Exactly "KemraDebugControl", letter case and length included: its
  // identifier; DISP_E_UNKNOWNNAME otherwise. The flags are not looked at.
  HRESULT GetDispID(BSTR name, uint32_t flags, DISPID* id) override;
  // A property get of the identifier into a result record: VT_I4, the debug
  // thread's debug-control object (0 when no debug thread runs) with a
  // reference added. Anything else does nothing. Always S_OK.
  HRESULT InvokeEx(DISPID id, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, IServiceProvider* caller) override;
  HRESULT DeleteMemberByName(BSTR, uint32_t) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(uint32_t, DISPID, DISPID*) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }

  int32_t References() const { return refCount_; }

 private:
  int32_t refCount_ = 0;
  DebugSession* session_;
};
