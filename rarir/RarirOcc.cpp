// The debugger's control site and its occ manager.
#include "rarir/RarirOcc.h"

#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace {

thread_local CRarirOccManager* threadOccManager = nullptr;

IUnknown* AsClientSite(CRarirControlSite* s) { return static_cast<IOleClientSite*>(s); }
IUnknown* AsInPlaceSite(CRarirControlSite* s) { return static_cast<IOleInPlaceSite*>(s); }

}  // namespace

// The control site's interfaces, then the one the debugger's site adds.
const CRarirControlSite::InterfaceEntry CRarirControlSite::kSiteInterfaces[] = {
    {&IID_IUnknown, AsClientSite},
    {&IID_IOleClientSite, AsClientSite},
    {&IID_IOleWindow, AsInPlaceSite},
    {&IID_IOleInPlaceSite, AsInPlaceSite},
    {nullptr, nullptr}};
const CRarirControlSite::InterfaceEntry CRarirControlSite::kRarirInterfaces[] = {
    {&IID_IDocHostUIHandler, [](CRarirControlSite* s) -> IUnknown* { return &s->handler_; }},
    {nullptr, nullptr}};

CRarirControlSite::CRarirControlSite(DebugSession* session)
    : handler_(static_cast<IOleClientSite*>(this), session) {}

CRarirControlSite::~CRarirControlSite() { DestroyControl(); }

HRESULT CRarirControlSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  for (const InterfaceEntry* map : {kRarirInterfaces, kSiteInterfaces}) {
    for (const InterfaceEntry* e = map; e->iid; ++e) {
      if (*e->iid == iid) {
        IUnknown* found = e->get(this);
        found->AddRef();
        *out = found;
        return S_OK;
      }
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CRarirControlSite::GetMoniker(uint32_t, uint32_t, IMoniker** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT CRarirControlSite::GetContainer(IOleContainer** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CRarirControlSite::GetWindow(HWND* out) {
  if (!out) return E_POINTER;
  *out = container_;
  return container_ ? S_OK : E_FAIL;
}

HRESULT CRarirControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            RECT* position, RECT* clip, OLEINPLACEFRAMEINFO*) {
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  if (position) *position = position_;
  if (clip) *clip = position_;
  return S_OK;
}

HRESULT CRarirControlSite::OnInPlaceDeactivate() {
  window_ = 0;
  return S_OK;
}

BOOL CRarirControlSite::CreateControl(REFCLSID clsid, const CHAR* windowName, UINT32 style, const RECT& rect,
                                      HWND parent, UINT32 id) {
  if (object_) return FALSE;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object_))) ||
      !object_) {
    object_ = nullptr;
    return FALSE;
  }
  container_ = parent;
  position_ = rect;
  object_->SetClientSite(this);
  if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, parent, &rect))) {
    DestroyControl();
    return FALSE;
  }
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) &&
      inPlace) {
    inPlace->GetWindow(&window_);
    inPlace->Release();
  }
  object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
  if (window_) {
    SetWindowTextA(window_, windowName ? windowName : "");
    SetWindowLongA(window_, GWL_ID, static_cast<LONG>(id));
    if (!(style & WS_VISIBLE)) ShowWindow(window_, SW_HIDE);
  }
  return TRUE;
}

void CRarirControlSite::DestroyControl() {
  if (dispatch_) dispatch_->Release();
  dispatch_ = nullptr;
  if (!object_) return;
  object_->Close(OLECLOSE_NOSAVE);
  object_->SetClientSite(nullptr);
  object_->Release();
  object_ = nullptr;
  window_ = 0;
}

std::unique_ptr<CRarirControlSite> CRarirOccManager::CreateSite() const {
  return std::make_unique<CRarirControlSite>(session_);
}

void EnableRarirControlContainer(CRarirOccManager* manager) { threadOccManager = manager; }

CRarirOccManager* RarirOccManager() { return threadOccManager; }
