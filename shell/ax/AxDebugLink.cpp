// The control's debug link: the debugger's debug-control object found
// through the page window's external object, connected with the control as
// its target, handed to the core; ended by the debugger or at shutdown.
#include <cstring>

#include "shell/ax/AxKemra.h"

namespace {

constexpr char16_t kDebugControlName[] = u"KemraDebugControl";

}  // namespace

HRESULT AxKemra::FindDebugControl(IDebugControl2** out) {
  *out = nullptr;
  if (!clientSite_) return E_FAIL;
  // 1. The document, its window, the window's external object as IDispatchEx.
  IOleContainer* container = nullptr;
  IHTMLDocument2* document = nullptr;
  IHTMLWindow2* window = nullptr;
  IDispatch* external = nullptr;
  IDispatchEx* ex = nullptr;
  HRESULT hr = clientSite_->GetContainer(&container);
  if (SUCCEEDED(hr) && container)
    hr = container->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
  if (SUCCEEDED(hr) && document) hr = document->get_parentWindow(&window);
  if (SUCCEEDED(hr) && window) hr = window->get_external(&external);
  if (SUCCEEDED(hr) && external)
    hr = external->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&ex));
  IDebugControl2* control = nullptr;
  if (SUCCEEDED(hr) && ex) {
    // 2. The property, case-sensitively, as a property get.
    BSTR name = SysAllocString(kDebugControlName);
    DISPID id = DISPID_UNKNOWN;
    hr = ex->GetDispID(name, fdexNameCaseSensitive, &id);
    SysFreeString(name);
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(hr)) {
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      hr = ex->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    }
    // 3. A non-zero VT_I4: its 32 bits are the object, which lies low.
    if (SUCCEEDED(hr) && value.vt == VT_I4 && value.lVal != 0)
      control = reinterpret_cast<IDebugControl2*>(static_cast<uintptr_t>(static_cast<uint32_t>(value.lVal)));
    VariantClear(&value);
  }
  AxReleaseInto(&ex);
  AxReleaseInto(&external);
  AxReleaseInto(&window);
  AxReleaseInto(&document);
  AxReleaseInto(&container);
  if (!control) return E_FAIL;
  if (FAILED(control->vtbl->Connect(control, static_cast<IDebugTarget*>(this), kDebugTargetVersion))) {
    control->vtbl->Release(control);
    return E_FAIL;
  }
  // The debug control holds this reference until it disconnects.
  AddRef();
  *out = control;
  return S_OK;
}

void AxKemra::DisconnectDebugControl() {
  const INT32 version = site_ ? site_->contentVersion : 0;
  IDebugControl2* control = nullptr;
  if (newCore_) {
    control = static_cast<IDebugControl2*>(CoreInstanceOps(newCore_)->GetDebugControl(newCore_));
    if (control) CoreInstanceOps(newCore_)->SetDebugControl(newCore_, nullptr);
  } else if (oldCore_ && version >= kAxDebugContentVersion) {
    control = static_cast<IDebugControl2*>(oldCore_->vtbl->GetDebugControl(oldCore_));
    if (control) oldCore_->vtbl->SetDebugControl(oldCore_, nullptr);
  }
  if (!control) return;
  AddRef();  // the disconnect releases the debug control's hold on this control
  control->vtbl->Disconnect(control, static_cast<IDebugTarget*>(this));
  control->vtbl->Release(control);
  Release();
}

HRESULT AxKemra::EndSession() {
  const INT32 version = site_ ? site_->contentVersion : 0;
  if (version < kAxDebugContentVersion) return S_OK;
  IDebugControl2* control = nullptr;
  if (newCore_) {
    control = static_cast<IDebugControl2*>(CoreInstanceOps(newCore_)->GetDebugControl(newCore_));
    CoreInstanceOps(newCore_)->SetDebugControl(newCore_, nullptr);
  } else if (oldCore_) {
    control = static_cast<IDebugControl2*>(oldCore_->vtbl->GetDebugControl(oldCore_));
    oldCore_->vtbl->SetDebugControl(oldCore_, nullptr);
  }
  if (control) control->vtbl->Release(control);
  return S_OK;
}

HRESULT AxKemra::SetSingleStep(int32_t doSingle) {
  const INT32 version = site_ ? site_->contentVersion : 0;
  if (newCore_)
    CoreInstanceOps(newCore_)->SetSingleStep(newCore_, doSingle);
  else if (oldCore_ && version >= kAxDebugContentVersion)
    oldCore_->vtbl->SetSingleStep(oldCore_, doSingle);
  return S_OK;
}
