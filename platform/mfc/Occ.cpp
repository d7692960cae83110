// Control containment: the control site's interface maps and its client
// and in-place site parts, the container of a parent window's controls
// (closed as the parent window goes), and the occ manager.
#include "platform/mfc/Occ.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/mfc/WinApp.h"

// Hosts in-process controls inside ordinary windows. AfxCreateControl finds or makes the parent
// window's container, which gets a site from the manager; the site creates the object, gives it
// its client site, activates it and records its window. The control calls back through two
// interface parts that share the site's one reference count. A process-wide map under one lock
// ties parent windows to containers, and a hooked window procedure uses it to close the controls
// at WM_DESTROY and delete the container at WM_NCDESTROY.
IMPLEMENT_DYNAMIC(COleControlSite, CCmdTarget)
IMPLEMENT_DYNAMIC(COleControlContainer, CCmdTarget)

namespace {

// The containers of the process by their parent window, with the
// procedure each parent window had before its container's hook.
struct ContainerHook {
  COleControlContainer* container;
  LONG_PTR previous;
};
// A std::mutex cannot be taken again by the thread that holds it, so the hook drops it before
// calling controls or window procedures, which may come back into a lookup such as
// AfxGetControlSite.
std::mutex g_containersLock;
std::map<HWND, ContainerHook> g_containers;

COccManager g_standardOccManager;

// The hook on a parent window: its controls close as it is destroyed,
// before its children go; the container goes with the window's last
// message.
LRESULT ContainerHookProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  ContainerHook hook{};
  {
    std::lock_guard<std::mutex> g(g_containersLock);
    auto found = g_containers.find(window);
    // A window whose entry is already erased has no recorded procedure to call, so default
    // handling answers.
    if (found == g_containers.end()) return DefWindowProcA(window, message, wParam, lParam);
    hook = found->second;
    // The entry goes before the previous procedure runs, so lookups no longer find a container
    // that is about to be deleted; the local copy still reaches it.
    if (message == WM_NCDESTROY) g_containers.erase(found);
  }
  // DestroyControl only empties a site. The sites stay in m_sites until the container is deleted,
  // when their destructors call it again and find no object.
  if (message == WM_DESTROY)
    for (COleControlSite* site : hook.container->m_sites) site->DestroyControl();
  const LRESULT result =
      CallWindowProcA(reinterpret_cast<WNDPROC>(hook.previous), window, message, wParam, lParam);
  if (message == WM_NCDESTROY) delete hook.container;
  return result;
}

// The window's container, made by the manager and hooked on at the first
// control.
COleControlContainer* ContainerFor(CWnd* pWnd, COccManager* manager) {
  // This lookup takes the lock itself, so it has to finish before the lock is taken below.
  if (COleControlContainer* known = AfxGetControlContainer(pWnd)) return known;
  COleControlContainer* made = manager->CreateContainer(pWnd);
  if (!made) return nullptr;
  // Hooking and recording share one hold of the lock: a message entering the hook on another
  // thread waits until the previous procedure is stored, instead of finding no entry.
  std::lock_guard<std::mutex> g(g_containersLock);
  const LONG_PTR previous =
      SetWindowLongPtrA(pWnd->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ContainerHookProc));
  g_containers[pWnd->m_hWnd] = ContainerHook{made, previous};
  return made;
}

}  // namespace

// ---- the control site

const AFX_INTERFACEMAP* COleControlSite::GetThisInterfaceMap() {
  // IOleInPlaceSite extends IOleWindow, so one part answers both. The null entry ends the scan,
  // and the null base function below marks this map as the root.
  static const AFX_INTERFACEMAP_ENTRY entries[] = {
      INTERFACE_PART(COleControlSite, IID_IOleClientSite, OleClientSite)
          INTERFACE_PART(COleControlSite, IID_IOleWindow, OleIPSite)
              INTERFACE_PART(COleControlSite, IID_IOleInPlaceSite, OleIPSite){nullptr, nullptr}};
  static const AFX_INTERFACEMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_INTERFACEMAP* COleControlSite::GetInterfaceMap() const { return GetThisInterfaceMap(); }

COleControlSite::COleControlSite(COleControlContainer* pCtrlCont) : m_pCtrlCont(pCtrlCont) {}

// During destruction a virtual call resolves to this class, so a derived site's override of
// DestroyControl does not run from here.
COleControlSite::~COleControlSite() { DestroyControl(); }

HRESULT COleControlSite::InternalQueryInterface(REFIID iid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  IUnknown* part = nullptr;
  // IUnknown is answered by one fixed part whichever part was asked, because COM compares IUnknown
  // pointers to tell whether two interfaces belong to the same object.
  if (iid == IID_IUnknown) part = &m_xOleClientSite;
  // Both loops stop at the first match, so an entry in a derived map hides the same interface in
  // its base.
  for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map && !part;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e->piid && !part; ++e)
      if (*e->piid == iid) part = e->pfnPart(this);
  if (!part) return E_NOINTERFACE;
  part->AddRef();
  *ppvObj = part;
  return S_OK;
}

BOOL COleControlSite::CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle,
                                    const RECT& rect, UINT nID) {
  // A site holds one control at a time: a call while it still has an object is refused before
  // anything is made.
  if (m_pObject || !m_pCtrlCont || !m_pCtrlCont->m_pWnd) return FALSE;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&m_pObject))) ||
      !m_pObject) {
    m_pObject = nullptr;
    return FALSE;
  }
  // Stored before activation, because the control may call GetWindowContext from inside DoVerb and
  // is given m_rect there.
  m_rect = rect;
  m_nID = nID;
  IOleClientSite* client = &m_xOleClientSite;
  // The client site must be set before the verb runs: by querying it the control reaches the
  // in-place site it activates in.
  m_pObject->SetClientSite(client);
  const HWND parent = m_pCtrlCont->m_pWnd->m_hWnd;
  if (FAILED(m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, client, 0, parent, &m_rect))) {
    DestroyControl();
    return FALSE;
  }
  // A control that reports no window still counts as made: m_hWnd stays 0, and the text, id,
  // visibility and subclassing steps are skipped.
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) &&
      inPlace) {
    inPlace->GetWindow(&m_hWnd);
    inPlace->Release();
  }
  // Dispatch is optional; without it the control runs, but InvokeHelper answers E_UNEXPECTED.
  if (FAILED(m_pObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_pDispatch))))
    m_pDispatch = nullptr;
  if (m_hWnd) {
    SetWindowTextA(m_hWnd, lpszWindowName ? lpszWindowName : "");
    SetWindowLongA(m_hWnd, GWL_ID, static_cast<LONG>(nID));
    // WS_VISIBLE is the one style bit used here; the rest of dwStyle is not applied.
    if (!(dwStyle & WS_VISIBLE)) ::ShowWindow(m_hWnd, SW_HIDE);
    if (pWndCtrl && !pWndCtrl->SubclassWindow(m_hWnd)) {
      DestroyControl();
      return FALSE;
    }
  }
  m_pWndCtrl = pWndCtrl;
  return TRUE;
}

// May be called repeatedly: the parent's hook, a failed CreateControl and the destructor all use
// it, and FALSE means no object was left to close.
BOOL COleControlSite::DestroyControl() {
  if (m_pDispatch) m_pDispatch->Release();
  m_pDispatch = nullptr;
  if (!m_pObject) return FALSE;
  // The member is cleared before Close, so a nested call made while the control shuts down finds
  // nothing and cannot release the object twice.
  IOleObject* object = m_pObject;
  m_pObject = nullptr;
  object->Close(OLECLOSE_NOSAVE);
  // Makes the control let go of the site, which may be deleted straight after this, even if
  // someone else still holds the object.
  object->SetClientSite(nullptr);
  object->Release();
  m_hWnd = 0;
  m_pWndCtrl = nullptr;
  return TRUE;
}

// Arguments {a, b, c} reach the control as {c, b, a}. The reversed array is a temporary whose
// elements are not cleared here. A null pArgs is accepted only with nArgs 0.
HRESULT COleControlSite::InvokeHelper(DISPID dwDispID, WORD wFlags, VARIANT* pArgs, UINT nArgs,
                                      VARIANT* pResult) {
  if (!m_pDispatch) return E_UNEXPECTED;
  if (nArgs && !pArgs) return E_POINTER;
  // Invoke takes its arguments last first.
  std::vector<VARIANT> reversed(
      pArgs ? std::make_reverse_iterator(pArgs + nArgs) : std::reverse_iterator<VARIANT*>(),
      pArgs ? std::make_reverse_iterator(pArgs) : std::reverse_iterator<VARIANT*>());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, nArgs, 0};
  // A put has to name its value, and named arguments come first in the array. For {index, value}
  // the reversal gives {value, index}, so the single name falls on the value.
  if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  return m_pDispatch->Invoke(dwDispID, IID_NULL, 0, wFlags, &params, pResult, nullptr, nullptr);
}

HRESULT COleControlSite::SetProperty(DISPID dwDispID, const VARIANT& value) {
  // The copy exists because InvokeHelper takes a non-const pointer; it is not cleared, so the
  // contents remain the caller's.
  VARIANT copy = value;
  return InvokeHelper(dwDispID, DISPATCH_PROPERTYPUT, &copy, 1, nullptr);
}

HRESULT COleControlSite::GetProperty(DISPID dwDispID, VARIANT* pValue) {
  return InvokeHelper(dwDispID, DISPATCH_PROPERTYGET, nullptr, 0, pValue);
}

// ---- the client site part

IMPLEMENT_IUNKNOWN_PART(COleControlSite, OleClientSite)

HRESULT COleControlSite::XOleClientSite::SaveObject() { return S_OK; }
// The out pointer is nulled even though the call is refused, so a caller that overlooks the result
// does not use a stale pointer.
HRESULT COleControlSite::XOleClientSite::GetMoniker(uint32_t, uint32_t, IMoniker** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT COleControlSite::XOleClientSite::GetContainer(IOleContainer** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}
HRESULT COleControlSite::XOleClientSite::ShowObject() { return S_OK; }
HRESULT COleControlSite::XOleClientSite::OnShowWindow(BOOL) { return S_OK; }
HRESULT COleControlSite::XOleClientSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// ---- the in-place site part

IMPLEMENT_IUNKNOWN_PART(COleControlSite, OleIPSite)

HRESULT COleControlSite::XOleIPSite::GetWindow(HWND* out) {
  // Turns the part's void pointer back into the site. The class named must be the one whose `this`
  // initialised the part, since a void pointer carries no type to adjust by.
  METHOD_PROLOGUE(COleControlSite, OleIPSite)
  if (!out) return E_POINTER;
  *out = pThis->m_pCtrlCont && pThis->m_pCtrlCont->m_pWnd ? pThis->m_pCtrlCont->m_pWnd->m_hWnd : 0;
  return *out ? S_OK : E_FAIL;
}
HRESULT COleControlSite::XOleIPSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT COleControlSite::XOleIPSite::CanInPlaceActivate() { return S_OK; }
HRESULT COleControlSite::XOleIPSite::OnInPlaceActivate() { return S_OK; }
HRESULT COleControlSite::XOleIPSite::OnUIActivate() { return S_OK; }
HRESULT COleControlSite::XOleIPSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                      IOleInPlaceUIWindow** document, RECT* position,
                                                      RECT* clip, OLEINPLACEFRAMEINFO*) {
  METHOD_PROLOGUE(COleControlSite, OleIPSite)
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  // Position and clip are the same rectangle, so the control may draw over its whole area and
  // nothing beyond it.
  if (position) *position = pThis->m_rect;
  if (clip) *clip = pThis->m_rect;
  return S_OK;
}
HRESULT COleControlSite::XOleIPSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT COleControlSite::XOleIPSite::OnUIDeactivate(BOOL) { return S_OK; }
HRESULT COleControlSite::XOleIPSite::OnInPlaceDeactivate() {
  // Only the window handle is forgotten; the object and m_pWndCtrl stay until DestroyControl, so
  // AfxGetControlSite still finds the site.
  METHOD_PROLOGUE(COleControlSite, OleIPSite)
  pThis->m_hWnd = 0;
  return S_OK;
}
HRESULT COleControlSite::XOleIPSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT COleControlSite::XOleIPSite::DeactivateAndUndo() { return E_NOTIMPL; }
HRESULT COleControlSite::XOleIPSite::OnPosRectChange(const RECT* position) {
  METHOD_PROLOGUE(COleControlSite, OleIPSite)
  if (position) pThis->m_rect = *position;
  return S_OK;
}

// ---- the container

COleControlContainer::COleControlContainer(CWnd* pWnd) : m_pWnd(pWnd) {}

COleControlContainer::~COleControlContainer() {
  for (COleControlSite* site : m_sites) delete site;
}

BOOL COleControlContainer::CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName,
                                         DWORD dwStyle, const RECT& rect, UINT nID,
                                         COleControlSite** ppNewSite) {
  COccManager* manager = AfxGetOccManager() ? AfxGetOccManager() : &g_standardOccManager;
  COleControlSite* site = manager->CreateSite(this);
  if (!site) return FALSE;
  if (!site->CreateControl(pWndCtrl, clsid, lpszWindowName, dwStyle, rect, nID)) {
    delete site;
    return FALSE;
  }
  // A site joins the list only once its control is complete, so FindItem does not meet a half-made
  // one. On failure *ppNewSite is left untouched.
  m_sites.push_back(site);
  if (ppNewSite) *ppNewSite = site;
  return TRUE;
}

COleControlSite* COleControlContainer::FindItem(UINT nID) const {
  // Sites stand in order of creation, so with duplicate ids the earliest control is returned.
  for (COleControlSite* site : m_sites)
    if (site->m_nID == nID) return site;
  return nullptr;
}

// ---- the manager and the entry points

COleControlContainer* COccManager::CreateContainer(CWnd* pWnd) { return new COleControlContainer(pWnd); }

COleControlSite* COccManager::CreateSite(COleControlContainer* pCtrlCont) {
  return new COleControlSite(pCtrlCont);
}

BOOL AfxCreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID) {
  if (!AfxControlContainerEnabled() || !pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  COccManager* manager = AfxGetOccManager() ? AfxGetOccManager() : &g_standardOccManager;
  // A container made here stays hooked to the window even if the control then fails; the next call
  // reuses it.
  COleControlContainer* container = ContainerFor(pParentWnd, manager);
  return container && container->CreateControl(pWndCtrl, clsid, lpszWindowName, dwStyle, rect, nID);
}

COleControlSite* AfxGetControlSite(const CWnd* pWndCtrl) {
  if (!pWndCtrl) return nullptr;
  std::lock_guard<std::mutex> g(g_containersLock);
  // A site whose control was closed no longer matches, because DestroyControl nulls its
  // m_pWndCtrl.
  for (const auto& [window, hook] : g_containers)
    for (COleControlSite* site : hook.container->m_sites)
      if (site->m_pWndCtrl == pWndCtrl) return site;
  return nullptr;
}

COleControlContainer* AfxGetControlContainer(const CWnd* pWnd) {
  if (!pWnd || !pWnd->m_hWnd) return nullptr;
  std::lock_guard<std::mutex> g(g_containersLock);
  auto found = g_containers.find(pWnd->m_hWnd);
  return found == g_containers.end() ? nullptr : found->second.container;
}
