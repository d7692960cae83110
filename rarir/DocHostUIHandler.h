// The document-host handler of the debugger's browser control site: no
// context menu, no 3-D border, and the running debug thread's external
// dispatch object as the page window's external object. Its IUnknown is
// the site's, to which it delegates.
#pragma once

#include "platform/win/Ole.h"

class DebugSession;

class RarirDocHostUIHandler final : public IDocHostUIHandler {
 public:
  // `site` is the control site that answers this interface; tests may give
  // a session of their own, else the process's one.
  explicit RarirDocHostUIHandler(IUnknown* site, DebugSession* session = nullptr);

  HRESULT QueryInterface(REFIID iid, void** out) override { return site_->QueryInterface(iid, out); }
  uint32_t AddRef() override { return site_->AddRef(); }
  uint32_t Release() override { return site_->Release(); }
  HRESULT ShowContextMenu(uint32_t, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT ShowUI(uint32_t, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                 IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  HRESULT HideUI() override { return S_OK; }
  HRESULT UpdateUI() override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*, const GUID*, uint32_t) override { return S_FALSE; }
  HRESULT GetOptionKeyPath(LPOLESTR*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  // The debug thread's external object with a reference added; E_FAIL
  // (and null) when no debug thread runs.
  HRESULT GetExternal(IDispatch** out) override;
  HRESULT TranslateUrl(uint32_t, OLECHAR*, OLECHAR**) override { return E_NOTIMPL; }
  HRESULT FilterDataObject(IDataObject*, IDataObject**) override { return E_NOTIMPL; }

 private:
  IUnknown* site_;
  DebugSession* session_;
};
