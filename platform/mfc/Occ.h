// Control containment of the class library: the occ manager that makes a
// window's control container and each control's site, the container that
// holds the controls of one parent window, and the control site, whose
// interfaces are answered through interface maps that a derived site
// extends (its own map first, then its base's). A control is made by class
// identifier through the platform's component library (the browser control,
// WebBrowser.h, or any registered in-process control), given the site,
// activated in place inside the parent window and subclassed by the CWnd
// that holds it. The controls of a parent window close (their pages and
// objects released) as the parent window is destroyed, before its children
// go.
//
// The window system's CWnd has no CreateControl of its own here: a wrapper
// class makes its control with AfxCreateControl(this, ...) and reaches the
// control's dispatch interface through AfxGetControlSite(this).
#pragma once

#include <vector>

#include "platform/mfc/Wnd.h"
#include "platform/win/Com.h"
#include "platform/win/Ole.h"

class COleControlContainer;
class COleControlSite;

// One entry of an interface map: the interface and the part of the object
// that answers it.
struct AFX_INTERFACEMAP_ENTRY {
  const IID* piid;  // null ends the map
  IUnknown* (*pfnPart)(CCmdTarget* owner);
};
struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP* (*pfnGetBaseMap)();  // null for the root
  const AFX_INTERFACEMAP_ENTRY* pEntry;
};

#define DECLARE_INTERFACE_MAP()                         \
 protected:                                             \
  static const AFX_INTERFACEMAP* GetThisInterfaceMap(); \
  const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                              \
  const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); } \
  const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                                   \
    typedef baseClass TheBaseClass;                                                           \
    static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[] = {
#define INTERFACE_PART(theClass, iid, localClass) \
  {&(iid), [](CCmdTarget* owner) -> IUnknown* { return &static_cast<theClass*>(owner)->m_x##localClass; }},
#define END_INTERFACE_MAP()                                                                                 \
  { nullptr, nullptr }                                                                                      \
  }                                                                                                         \
  ;                                                                                                         \
  static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, &_interfaceEntries[0]}; \
  return &interfaceMap;                                                                                     \
  }

// A part of an object that answers one interface: a member m_x<name> of the
// nested class X<name>, which knows its object (METHOD_PROLOGUE gives it as
// pThis). Its IUnknown methods are the object's (IMPLEMENT_IUNKNOWN_PART).
#define BEGIN_INTERFACE_PART(localClass, baseClass)             \
  class X##localClass : public baseClass {                      \
   public:                                                      \
    explicit X##localClass(void* outer) : m_pOuter(outer) {}    \
    HRESULT QueryInterface(REFIID iid, void** ppvObj) override; \
    uint32_t AddRef() override;                                 \
    uint32_t Release() override;                                \
    void* m_pOuter;
#define END_INTERFACE_PART(localClass) \
  }                                    \
  m_x##localClass{this};               \
  friend class X##localClass;
#define METHOD_PROLOGUE(theClass, localClass) theClass* pThis = static_cast<theClass*>(m_pOuter);
#define IMPLEMENT_IUNKNOWN_PART(theClass, localClass)                          \
  HRESULT theClass::X##localClass::QueryInterface(REFIID iid, void** ppvObj) { \
    METHOD_PROLOGUE(theClass, localClass)                                      \
    return pThis->ExternalQueryInterface(iid, ppvObj);                         \
  }                                                                            \
  uint32_t theClass::X##localClass::AddRef() {                                 \
    METHOD_PROLOGUE(theClass, localClass)                                      \
    return pThis->ExternalAddRef();                                            \
  }                                                                            \
  uint32_t theClass::X##localClass::Release() {                                \
    METHOD_PROLOGUE(theClass, localClass)                                      \
    return pThis->ExternalRelease();                                           \
  }

// The site of one control. It belongs to its container, which deletes it;
// the control's references only count.
class COleControlSite : public CCmdTarget {
  DECLARE_DYNAMIC(COleControlSite)
 public:
  explicit COleControlSite(COleControlContainer* pCtrlCont);
  ~COleControlSite() override;

  // Makes the control of the class identifier, activates it in place in
  // the container's window at rect (the container's client coordinates)
  // and gives its window the text, child id and visibility of the style;
  // pWndCtrl (may be null) then holds that window. FALSE when the class
  // cannot be made or activated (nothing is left behind).
  virtual BOOL CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle,
                             const RECT& rect, UINT nID);
  // Closes the control (its window goes with it) and releases it.
  virtual BOOL DestroyControl();

  // The control's dispatch interface: a method or property by its id with
  // the arguments in their natural order (a property put names its value
  // DISPID_PROPERTYPUT). The arguments stay the caller's.
  HRESULT InvokeHelper(DISPID dwDispID, WORD wFlags, VARIANT* pArgs, UINT nArgs, VARIANT* pResult);
  HRESULT SetProperty(DISPID dwDispID, const VARIANT& value);
  HRESULT GetProperty(DISPID dwDispID, VARIANT* pValue);

  // The interface maps, most derived first; IID_IUnknown is the client
  // site's part.
  HRESULT InternalQueryInterface(REFIID iid, void** ppvObj);
  HRESULT ExternalQueryInterface(REFIID iid, void** ppvObj) { return InternalQueryInterface(iid, ppvObj); }
  uint32_t ExternalAddRef() { return ++m_dwRef; }
  uint32_t ExternalRelease() { return m_dwRef ? --m_dwRef : 0; }

  COleControlContainer* m_pCtrlCont;
  CWnd* m_pWndCtrl = nullptr;
  HWND m_hWnd = 0;  // the control's window, 0 while it has none
  IOleObject* m_pObject = nullptr;
  IDispatch* m_pDispatch = nullptr;
  UINT m_nID = 0;
  CRect m_rect;
  uint32_t m_dwRef = 0;

  BEGIN_INTERFACE_PART(OleClientSite, IOleClientSite)
  HRESULT SaveObject() override;
  HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) override;
  HRESULT GetContainer(IOleContainer** out) override;
  HRESULT ShowObject() override;
  HRESULT OnShowWindow(BOOL show) override;
  HRESULT RequestNewObjectLayout() override;
  END_INTERFACE_PART(OleClientSite)

  BEGIN_INTERFACE_PART(OleIPSite, IOleInPlaceSite)
  HRESULT GetWindow(HWND* out) override;
  HRESULT ContextSensitiveHelp(BOOL enter) override;
  HRESULT CanInPlaceActivate() override;
  HRESULT OnInPlaceActivate() override;
  HRESULT OnUIActivate() override;
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                           RECT* clip, OLEINPLACEFRAMEINFO* info) override;
  HRESULT Scroll(SIZE extent) override;
  HRESULT OnUIDeactivate(BOOL undoable) override;
  HRESULT OnInPlaceDeactivate() override;
  HRESULT DiscardUndoState() override;
  HRESULT DeactivateAndUndo() override;
  HRESULT OnPosRectChange(const RECT* position) override;
  END_INTERFACE_PART(OleIPSite)

 protected:
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();
  virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;
};

// The controls of one parent window.
class COleControlContainer : public CCmdTarget {
  DECLARE_DYNAMIC(COleControlContainer)
 public:
  explicit COleControlContainer(CWnd* pWnd);
  // Closes and deletes its sites.
  ~COleControlContainer() override;
  // A new site from the occ manager makes the control; the site is kept
  // (and told in *ppNewSite) when it succeeded, else deleted.
  BOOL CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                     UINT nID, COleControlSite** ppNewSite = nullptr);
  // The site of the control with the child id, or null.
  COleControlSite* FindItem(UINT nID) const;

  CWnd* m_pWnd;
  std::vector<COleControlSite*> m_sites;
};

// Makes containers and sites; a program's manager derives from it to make
// its own kind of site (AfxEnableControlContainer).
class COccManager {
 public:
  virtual ~COccManager() = default;
  virtual COleControlContainer* CreateContainer(CWnd* pWnd);
  virtual COleControlSite* CreateSite(COleControlContainer* pCtrlCont);
};

// Makes a control of the class identifier as pWndCtrl's window, a child of
// pParentWnd, through the manager AfxEnableControlContainer set (the
// standard one when it set none). FALSE when containment is not enabled,
// or the control cannot be made.
BOOL AfxCreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID);
// The site of the control pWndCtrl holds, or null.
COleControlSite* AfxGetControlSite(const CWnd* pWndCtrl);
// The container of the parent window's controls, or null while it has none.
COleControlContainer* AfxGetControlContainer(const CWnd* pWnd);
