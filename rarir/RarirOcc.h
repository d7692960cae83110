// Control containment of the debugger's debug thread: the occ manager that
// makes the debugger's own control site, and that site, which answers one
// interface beyond a control site's through its interface map: the
// document-host handler (IDocHostUIHandler) the browser control asks its
// site for, and through which the page finds the debugger's external
// object. The site creates a control by class identifier inside a parent
// window, sites it and activates it in place; the control's window then
// takes the text and child id the container asked for.
#pragma once

#include <cstddef>
#include <memory>

#include "generic/Types.h"
#include "platform/win/Ole.h"
#include "rarir/DocHostUIHandler.h"

class DebugSession;

class CRarirControlSite final : public IOleClientSite, public IOleInPlaceSite {
 public:
  // The site's interfaces beyond IUnknown: the control site's own, then the
  // entries this site adds. Each names an interface and where in the site
  // it lies.
  struct InterfaceEntry {
    const GUID* iid;
    IUnknown* (*get)(CRarirControlSite* site);
  };

  explicit CRarirControlSite(DebugSession* session = nullptr);
  ~CRarirControlSite();
  CRarirControlSite(const CRarirControlSite&) = delete;
  CRarirControlSite& operator=(const CRarirControlSite&) = delete;

  // Creates the control of `clsid` in `parent` at `rect`, activated in
  // place, with the window text, child id and visibility of the style.
  // FALSE when the class cannot be made or not activated.
  BOOL CreateControl(REFCLSID clsid, const CHAR* windowName, UINT32 style, const RECT& rect, HWND parent,
                     UINT32 id);
  // Closes the control (its page and controls go with it) and releases it.
  void DestroyControl();
  // The control's window (0 before it was activated) and dispatch interface.
  HWND ControlWindow() const { return window_; }
  IDispatch* ControlDispatch() const { return dispatch_; }

  // ---- IUnknown: the interface maps, this site's first; AddRef and
  // Release only count (the site belongs to its window's wrapper).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override { return --references_; }
  // ---- IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(uint32_t, uint32_t, IMoniker** out) override;
  HRESULT GetContainer(IOleContainer** out) override;
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // ---- IOleInPlaceSite
  HRESULT GetWindow(HWND* out) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                           RECT* clip, OLEINPLACEFRAMEINFO* info) override;
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override;
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(const RECT*) override { return S_OK; }

  // The interface maps: the control site's, and this site's additions.
  static const InterfaceEntry kSiteInterfaces[];
  static const InterfaceEntry kRarirInterfaces[];
  int32_t References() const { return references_; }

 private:
  RarirDocHostUIHandler handler_;
  int32_t references_ = 0;
  HWND container_ = 0;  // the parent window the control lies in
  RECT position_{};
  IOleObject* object_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  HWND window_ = 0;
};

class CRarirOccManager {
 public:
  explicit CRarirOccManager(DebugSession* session = nullptr) : session_(session) {}
  // Every control site this manager makes is the debugger's.
  std::unique_ptr<CRarirControlSite> CreateSite() const;

 private:
  DebugSession* session_;
};

// Control containment of the calling thread: the manager whose sites its
// windows' controls get (null: the thread contains no controls).
void EnableRarirControlContainer(CRarirOccManager* manager);
CRarirOccManager* RarirOccManager();
