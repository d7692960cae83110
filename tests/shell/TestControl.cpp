// A small in-process control for the browser host's tests, built as a
// library of its own and created through its registration. It does what a
// control asks of a page: site first, PARAMs from the bag, windowed or
// windowless activation, the page URL from Document.Script.document.url (or
// location.href), the debug control from the page window's external object,
// ambient colours, drawing for the screen and for a printer, window
// messages, and one event interface. Every live object and lock keeps the
// library loaded (DllCanUnloadNow).
#include <atomic>
#include <cstring>
#include <string>

#include "platform/win/Com.h"
#include "platform/win/Gdi.h"
#include "platform/win/Ole.h"
#include "platform/win/UrlMon.h"
#include "platform/win/User.h"
#include "shell/DebugControl.h"
#include "shell/DebugTarget.h"

// {6B1C0F52-2D6E-4C1A-9B7E-3F0A5C2D8E41}
constexpr GUID kTestControlClass = {
    0x6B1C0F52, 0x2D6E, 0x4C1A, {0x9B, 0x7E, 0x3F, 0x0A, 0x5C, 0x2D, 0x8E, 0x41}};
// {6B1C0F53-2D6E-4C1A-9B7E-3F0A5C2D8E41}: the event interface (OnEvent, dispid 1)
constexpr GUID kTestControlEvents = {
    0x6B1C0F53, 0x2D6E, 0x4C1A, {0x9B, 0x7E, 0x3F, 0x0A, 0x5C, 0x2D, 0x8E, 0x41}};

namespace {

// Controls count themselves in the first number. References to the class factory and LockServer
// calls count in the second. The library may be unloaded only when both are zero.
std::atomic<int> gLiveObjects{0};
std::atomic<int> gLocks{0};

// Ask a late-bound property of an object; the result's dispatch or text.
HRESULT LateGet(IDispatch* object, const char16_t* name, VARIANT* out) {
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes a writable string, so the constant name is copied. The buffer holds 64
  // units with the terminator, which limits names to 63 characters. "url" copies (3 + 1) * 2 = 8
  // bytes.
  OLECHAR copy[64];
  std::memcpy(copy, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
  LPOLESTR names[] = {copy};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  // The result is not initialised yet at this point, so a caller must not clear or read it after a
  // failure.
  if (FAILED(hr)) return hr;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(out);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr,
                        nullptr);
}

// A chain of late-bound properties ending in a text.
std::string LateText(IDispatch* start, std::initializer_list<const char16_t*> path) {
  // The walk owns one reference to the object it stands on. Taking one on the start lets the loop
  // release every object alike and leaves the caller's own reference untouched.
  IDispatch* at = start;
  at->AddRef();
  std::string text;
  for (const char16_t* name : path) {
    VARIANT v;
    const HRESULT hr = LateGet(at, name, &v);
    // The parent can go as soon as the property has been read, because a returned object carries
    // its own reference.
    at->Release();
    at = nullptr;
    if (FAILED(hr)) return "";
    // For Script, document, url the first two steps yield objects and move the walk on, and the
    // third yields the text. The variant is not cleared here, since that would release the object
    // just taken over.
    if (v.vt == VT_DISPATCH && v.pdispVal) {
      at = v.pdispVal;  // the reference moves over
      continue;
    }
    // A value that is neither an object nor a text ends the walk with an empty result, even when
    // names are left.
    if (v.vt == VT_BSTR) text = platform::BstrToAnsi(v.bstrVal);
    VariantClear(&v);
    return text;
  }
  // Reached when the last name still gave an object, whose reference is dropped. The text is then
  // empty.
  if (at) at->Release();
  return text;
}

// Collects what a download through the page's bind host brings.
class FetchCallback final : public IBindStatusCallback {
 public:
  std::string data;
  bool done = false;
  HRESULT result = S_OK;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
      *out = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (!left) delete this;
    return left;
  }
  HRESULT OnStartBinding(uint32_t, IBinding*) override { return S_OK; }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint32_t, uint32_t, uint32_t, LPCOLESTR) override { return S_OK; }
  // Runs for failed downloads too, so done means finished and not successful. The outcome is in
  // result.
  HRESULT OnStopBinding(HRESULT hr, LPCOLESTR) override {
    done = true;
    result = hr;
    return S_OK;
  }
  // Both flags ask for asynchronous work: the bind call may return before the data is there, and
  // the bytes come later through OnDataAvailable.
  HRESULT GetBindInfo(uint32_t* flags, BINDINFO*) override {
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t, uint32_t, FORMATETC*, STGMEDIUM* medium) override {
    // The data is taken in pieces of up to 64 bytes until a read returns anything but S_OK, such
    // as the end of the stream or data still pending. A later notification appends to what is
    // already held.
    char buffer[64];
    uint32_t read = 0;
    while (medium->pstm->Read(buffer, sizeof buffer, &read) == S_OK) data.append(buffer, read);
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  // The private destructor keeps the object off the stack and leaves Release as the one way to
  // destroy it.
  ~FetchCallback() = default;
  // Starts at one for the creator. Fetch keeps that reference in fetch_ and drops it when another
  // download starts or the control is destroyed.
  uint32_t references_ = 1;
};

// The host gives the site and the parameters, then activates through DoVerb, which chooses
// windowed or windowless mode and reads the page. What the control learned on the way is kept in
// fields and read back by number through Invoke, so tests can look inside it without a private
// interface. Close undoes activation, the debug connection and the event sinks. The site reference
// lasts until another site is set or the control is destroyed.
class TestControl final : public IOleObject,
                          public IOleInPlaceObjectWindowless,
                          public IViewObject,
                          public IDispatch,
                          public IPersistPropertyBag,
                          public IConnectionPointContainer,
                          public IQuickActivate,
                          public IDebugTarget {
 public:
  TestControl() { ++gLiveObjects; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Several bases derive from IUnknown, and COM requires the same IUnknown pointer on every
    // query, so it is always taken from the IOleObject base. The casts matter because each base
    // lies at its own address within the object.
    if (iid == IID_IUnknown || iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless)
      *out = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if (iid == IID_IViewObject)
      *out = static_cast<IViewObject*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IPersistPropertyBag)
      *out = static_cast<IPersistPropertyBag*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IDebugTarget)
      *out = static_cast<IDebugTarget*>(this);
    else if (iid == IID_IQuickActivate)
      *out = static_cast<IQuickActivate*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  // The count is copied to a local because the object's fields are gone once it has deleted
  // itself.
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (!left) delete this;
    return left;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    // The control holds a reference to its site, so the old one is released first. A null site
    // just detaches.
    if (site_) site_->Release();
    site_ = site;
    if (site_) {
      site_->AddRef();
      // Records whether the site came before Load, as the flag in GetMiscStatus asks. A site set
      // again after loading turns this to false. Tests read it as number 6.
      siteBeforeLoad_ = !loaded_;
      ReadAmbient();
    }
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** out) override {
    if (!out) return E_POINTER;
    *out = site_;
    if (site_) site_->AddRef();
    return S_OK;
  }
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(uint32_t) override {
    // Deactivation comes first, while the site is still there to be told.
    InPlaceDeactivate();
    if (debugControl_) {
      // The pointer is the same IDebugTarget base that was given to Connect. Clearing the field
      // afterwards keeps a second Close from disconnecting again.
      debugControl_->vtbl->Disconnect(debugControl_, static_cast<IDebugTarget*>(this));
      debugControl_ = nullptr;
    }
    point_.UnadviseAll();
    return S_OK;
  }
  HRESULT SetMoniker(uint32_t, IMoniker*) override { return E_NOTIMPL; }
  HRESULT GetMoniker(uint32_t, uint32_t, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT InitFromData(IDataObject*, BOOL, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(uint32_t, IDataObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DoVerb(int32_t verb, MSG*, IOleClientSite*, int32_t, HWND parent, const RECT*) override {
    // Only the two activating verbs are accepted, and both need a site to activate in.
    if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_UIACTIVATE) return OLEOBJ_E_INVALIDVERB;
    if (!site_) return E_UNEXPECTED;
    // A repeated verb skips this block, so one activation creates one window and reads the page
    // once. UI activation further down still runs for a control that is already active.
    if (!active_) {
      IOleInPlaceSiteWindowless* windowless = nullptr;
      if (SUCCEEDED(
              site_->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&windowless)))) {
        // The comparison is with S_OK because a site says no with S_FALSE, which is also a success
        // code and would pass SUCCEEDED.
        windowless_ = windowless->CanWindowlessActivate() == S_OK;
        BOOL noRedraw = FALSE;
        windowless->OnInPlaceActivateEx(&noRedraw, windowless_ ? ACTIVATE_WINDOWLESS : 0);
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof info;
        // The call fills the control's rectangles. The frame and document windows come with
        // references that are not used here and are given back at once.
        windowless->GetWindowContext(&frame, &document, &position_, &clip_, &info);
        if (frame) frame->Release();
        if (document) document->Release();
        windowless->Release();
      }
      // Also the path for a site without the windowless interface. In that case position_ still
      // holds what SetObjectRects last stored, or zeros.
      if (!windowless_) {
        WNDCLASSA c{};
        c.lpfnWndProc = WindowProc;
        c.lpszClassName = "KemraTestControl";
        RegisterClassA(&c);
        window_ = CreateWindowExA(0, "KemraTestControl", "", 0x40000000, position_.left, position_.top,
                                  position_.right - position_.left, position_.bottom - position_.top, parent,
                                  0, 0, nullptr);
        // The window holds a plain pointer without a reference, which is how the static procedure
        // finds its control. InPlaceDeactivate destroys the window, and so has to run before the
        // control goes away.
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      }
      active_ = true;
      ReadPage();
    }
    if (verb == OLEIVERB_UIACTIVATE) {
      // This runs in both modes, after any activation, so the site sees the in-place step before
      // the UI step.
      IOleInPlaceSite* inPlace = nullptr;
      if (SUCCEEDED(site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) {
        inPlace->OnUIActivate();
        inPlace->Release();
      }
    }
    return S_OK;
  }
  HRESULT EnumVerbs(IEnumOLEVERB** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* out) override {
    if (!out) return E_POINTER;
    *out = kTestControlClass;
    return S_OK;
  }
  HRESULT GetUserType(uint32_t, LPOLESTR* out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetExtent(uint32_t, SIZEL*) override { return S_OK; }
  HRESULT GetExtent(uint32_t, SIZEL*) override { return E_NOTIMPL; }
  HRESULT Advise(IAdviseSink*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT Unadvise(uint32_t) override { return E_NOTIMPL; }
  HRESULT EnumAdvise(IEnumSTATDATA** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  // OLEMISC_SETCLIENTSITEFIRST asks the container to give the site before the parameters are
  // loaded. QuickActivate returns the same flags.
  HRESULT GetMiscStatus(uint32_t, uint32_t* status) override {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
  }
  HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleInPlaceObjectWindowless
  HRESULT GetWindow(HWND* out) override {
    if (!out) return E_POINTER;
    *out = window_;
    // Without a window, as in windowless mode or before activation, the handle is null and the
    // call fails. A host can tell the modes apart by this.
    return window_ ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override {
    if (!active_) return S_OK;
    // Cleared before anything is called, so a second deactivation, even one arriving from within
    // the calls below, returns at once.
    active_ = false;
    if (window_) {
      DestroyWindow(window_);
      // The class's procedure is this library's code, which may be unloaded
      // before the next control registers it again.
      UnregisterClassA("KemraTestControl", 0);
    }
    window_ = 0;
    IOleInPlaceSite* inPlace = nullptr;
    // The site is told in windowless mode too, where there was no window to destroy.
    if (site_ && SUCCEEDED(site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) {
      inPlace->OnInPlaceDeactivate();
      inPlace->Release();
    }
    return S_OK;
  }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT* position, const RECT* clip) override {
    if (!position || !clip) return E_POINTER;
    position_ = *position;
    clip_ = *clip;
    return S_OK;
  }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(uint32_t message, WPARAM wParam, LPARAM, LRESULT* result) override {
    if (result) *result = 0;
    // Messages from 0x100 to 0x108 are taken and their wParam is kept as the last key. S_FALSE for
    // the others says that the control did not handle them.
    if (message < 0x100 || message > 0x108) return S_FALSE;
    lastKey_ = static_cast<int32_t>(wParam);
    // A windowless control has no window of its own to focus, so it asks the site for the focus.
    // WindowProc does the same for a windowed one with SetFocus on its window.
    if (message == 0x100 && wParam == 'F') {
      IOleInPlaceSiteWindowless* windowless = nullptr;
      if (site_ && SUCCEEDED(site_->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                                   reinterpret_cast<void**>(&windowless)))) {
        windowless->SetFocus(TRUE);
        windowless->Release();
      }
    }
    return S_OK;
  }
  HRESULT GetDropTarget(IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // IViewObject: the ambient back colour on the screen, red for a printer.
  HRESULT Draw(uint32_t, int32_t, void*, DVTARGETDEVICE* device, HDC targetInfo, HDC dc, const RECTL* bounds,
               const RECTL*, DrawContinueProc, uintptr_t) override {
    if (!bounds) return E_POINTER;
    // No target device means the screen. With one, the device context decides: any technology
    // other than a raster display counts as a printer and gets red, so a test can tell from the
    // pixels which way it was drawn.
    const bool screen = !device || GetDeviceCaps(targetInfo, TECHNOLOGY) == DT_RASDISPLAY;
    HBRUSH brush = CreateSolidBrush(screen ? backColor_ : RGB(255, 0, 0));
    FillRect(dc, bounds, brush);
    DeleteObject(brush);
    return S_OK;
  }
  HRESULT GetColorSet(uint32_t, int32_t, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override {
    return E_NOTIMPL;
  }
  HRESULT Freeze(uint32_t, int32_t, void*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT Unfreeze(uint32_t) override { return E_NOTIMPL; }
  HRESULT SetAdvise(uint32_t, uint32_t, IAdviseSink*) override { return S_OK; }
  HRESULT GetAdvise(uint32_t*, uint32_t*, IAdviseSink**) override { return E_NOTIMPL; }

  // IDispatch: 0 URL (text), 1 the page URL it found (text), 2 Fire (method,
  // a text), 3 the last key (number), 4 single step (number), 5 debug connected.
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  // Three members can be found by name. Those numbered from 3 upwards are reached only by calling
  // Invoke with the number. The count passed below must match the table's length.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) override {
    static const platform::DispatchMember table[] = {{"URL", 0, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT},
                                                     {"PageURL", 1, DISPATCH_PROPERTYGET},
                                                     {"Fire", 2, DISPATCH_METHOD}};
    return platform::DispatchIdsOfNames(table, 3, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    // The argument is checked for null wherever it is used, so a call that needs a text and gets
    // none fails with a type mismatch.
    VARIANTARG* first = platform::DispatchArgument(params, 0);
    // The result is optional and is emptied first, so puts, methods and unknown numbers leave a
    // valid empty variant.
    if (result) VariantInit(result);
    switch (id) {
      case 0:
        // Reading and writing share the number 0, and the flag tells them apart.
        if (flags & DISPATCH_PROPERTYPUT) {
          if (!first || first->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
          url_ = platform::BstrToAnsi(first->bstrVal);
          return S_OK;
        }
        if (result) *result = platform::VariantAnsi(url_.c_str());
        return S_OK;
      case 1:
        if (result) *result = platform::VariantAnsi(pageUrl_.c_str());
        return S_OK;
      case 2: {
        if (!first || first->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        // The text goes unchanged to every connected sink as event 1.
        platform::FireDispatchEvent(point_.Sinks(), 1, LOCALE_USER_DEFAULT, first->bstrVal);
        return S_OK;
      }
      case 3:
        if (result) *result = platform::VariantI4(lastKey_);
        return S_OK;
      case 4:
        if (result) *result = platform::VariantI4(singleStep_);
        return S_OK;
      case 5:
        if (result) *result = platform::VariantI4(debugControl_ ? 1 : 0);
        return S_OK;
      // Numbers 6 to 10 continue the list above: 6 tells whether the site came before Load, 7
      // starts a download, 8 gives its data, 9 whether it has finished, and 10 whether
      // QuickActivate was used.
      case 6:
        if (result) *result = platform::VariantI4(siteBeforeLoad_ ? 1 : 0);
        return S_OK;
      case 7:
        if (!first || first->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        return Fetch(first->bstrVal);
      case 8:
        // The data stays hidden until the download has finished, so a test that polls sees either
        // an empty text or everything received. Number 9 tells an unfinished download from an
        // empty one.
        if (result) *result = platform::VariantAnsi(fetch_ && fetch_->done ? fetch_->data.c_str() : "");
        return S_OK;
      case 9:
        if (result) *result = platform::VariantI4(fetch_ && fetch_->done ? 1 : 0);
        return S_OK;
      case 10:
        if (result) *result = platform::VariantI4(quickActivated_ ? 1 : 0);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // IPersistPropertyBag
  HRESULT GetClassID(CLSID* out) override { return GetUserClassID(out); }
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
    // Set before anything is read, so a site that arrives from now on counts as late.
    loaded_ = true;
    VARIANT v;
    VariantInit(&v);
    // The type tells the bag that a text is wanted. If the parameter is missing, url_ keeps its
    // value and loading still succeeds.
    v.vt = VT_BSTR;
    if (SUCCEEDED(bag->Read(u"url", &v, log))) url_ = platform::BstrToAnsi(v.bstrVal);
    VariantClear(&v);
    return S_OK;
  }
  HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override {
    VARIANT v = platform::VariantAnsi(url_.c_str());
    const HRESULT hr = bag->Write(u"URL", &v);
    // The variant owns the text made for it, which is freed whether or not the bag accepted it.
    VariantClear(&v);
    return hr;
  }

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // There is one event interface, so a request for any other finds no connection point.
    if (!(iid == kTestControlEvents)) return CONNECT_E_NOCONNECTION;
    *out = &point_;
    // A pointer handed out needs a reference of its own, which the caller releases.
    point_.AddRef();
    return S_OK;
  }

  // IQuickActivate: the site and the event sink at once.
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override {
    // The size check makes sure the container passed a structure at least as large as the one
    // whose fields are read below.
    if (!container || !control || container->cbSize < sizeof(QACONTAINER)) return E_INVALIDARG;
    quickActivated_ = true;
    // Goes through SetClientSite so that the reference, the before-load flag and the ambient
    // colour are handled as in the slower route.
    SetClientSite(container->pClientSite);
    // Zero stands for no connection, and stays when the container brings no sink.
    control->dwEventCookie = 0;
    if (container->pUnkEventSink) point_.Advise(container->pUnkEventSink, &control->dwEventCookie);
    GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
    control->dwViewStatus = VIEWSTATUS_OPAQUE;
    return S_OK;
  }
  HRESULT SetContentExtent(SIZEL*) override { return S_OK; }
  HRESULT GetContentExtent(SIZEL*) override { return E_NOTIMPL; }

  // IDebugTarget
  HRESULT EndSession() override { return S_OK; }
  HRESULT SetSingleStep(int32_t on) override {
    singleStep_ = on;
    return S_OK;
  }

 private:
  // Releases what a host may have left set. The live count drops last, because the library may be
  // unloaded once it reaches zero.
  ~TestControl() {
    if (fetch_) fetch_->Release();
    if (site_) site_->Release();
    --gLiveObjects;
  }

  static LRESULT WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The pointer is null for messages sent while the window is being created, before DoVerb has
    // stored it. Those go to the default procedure.
    auto* self = reinterpret_cast<TestControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message >= 0x100 && message <= 0x108) {
      // The same field as in OnWindowMessage, so a test reads the last key as number 3 in either
      // mode.
      self->lastKey_ = static_cast<int32_t>(wParam);
      if (message == 0x100 && wParam == 'F') SetFocus(window);
      return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  // A download through the page's bind host: the moniker it makes of the
  // name, bound to a stream with a callback of ours.
  HRESULT Fetch(BSTR name) {
    IServiceProvider* services = nullptr;
    // The site is used without a check, so a download may be started only while the control has
    // one.
    HRESULT hr = site_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services));
    if (FAILED(hr)) return hr;
    IBindHost* bindHost = nullptr;
    hr = services->QueryService(SID_IBindHost, IID_IBindHost, reinterpret_cast<void**>(&bindHost));
    services->Release();
    if (FAILED(hr)) return hr;
    IBindCtx* context = nullptr;
    IMoniker* moniker = nullptr;
    hr = CreateAsyncBindCtx(0, nullptr, nullptr, &context);
    // Each step runs only if the one before succeeded. The pointers start as null, so the releases
    // below suit every point of failure.
    if (SUCCEEDED(hr)) hr = bindHost->CreateMoniker(name, context, &moniker, 0);
    if (SUCCEEDED(hr)) {
      // The new callback takes the place of the last one. The data and state of the earlier
      // download can no longer be read through the control.
      if (fetch_) fetch_->Release();
      fetch_ = new FetchCallback;
      void* stream = nullptr;
      hr = bindHost->MonikerBindToStorage(moniker, context, fetch_, IID_IStream, &stream);
    }
    if (moniker) moniker->Release();
    if (context) context->Release();
    bindHost->Release();
    // Binding can succeed with codes other than S_OK, for instance when it goes on asynchronously.
    // They are all reported as S_OK, and failures pass through.
    return FAILED(hr) ? hr : S_OK;
  }

  void ReadAmbient() {
    IDispatch* ambient = nullptr;
    // A site without ambient properties leaves the back colour as it is, white at first.
    if (FAILED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) return;
    VARIANT v;
    VariantInit(&v);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // An OLE colour may name a system colour by index instead of giving red, green and blue, so it
    // is translated before Draw uses it. A value of any other type is ignored.
    if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_BACKCOLOR, IID_NULL, LOCALE_USER_DEFAULT,
                                  DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr)) &&
        v.vt == VT_I4)
      OleTranslateColor(static_cast<OLE_COLOR>(v.lVal), 0, &backColor_);
    VariantClear(&v);
    ambient->Release();
  }

  // The page URL through the browser, and the debug control through the page window's external object.
  void ReadPage() {
    // Every failure on the way is silent and leaves the page URL empty. The second half does not
    // depend on the first, so the debug control can be found even when the URL cannot.
    IServiceProvider* services = nullptr;
    if (SUCCEEDED(site_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)))) {
      IWebBrowserApp* browser = nullptr;
      if (SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowserApp,
                                           reinterpret_cast<void**>(&browser)))) {
        IDispatch* document = nullptr;
        if (SUCCEEDED(browser->get_Document(&document)) && document) {
          pageUrl_ = LateText(document, {u"Script", u"document", u"url"});
          // The location is asked only when the document gave no text.
          if (pageUrl_.empty()) pageUrl_ = LateText(document, {u"Script", u"location", u"href"});
          document->Release();
        }
        browser->Release();
      }
      services->Release();
    }
    IOleContainer* container = nullptr;
    // Nothing else is held at this point, so returning here leaves no reference behind.
    if (FAILED(site_->GetContainer(&container)) || !container) return;
    IHTMLDocument2* document = nullptr;
    IHTMLWindow2* window = nullptr;
    IDispatch* external = nullptr;
    IDispatchEx* externalEx = nullptr;
    // Each call uses the pointer that the one before it produced. When the chain breaks, the later
    // pointers are still null and the checks at the end release just those that were obtained.
    if (SUCCEEDED(container->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document))) &&
        SUCCEEDED(document->get_parentWindow(&window)) && window &&
        SUCCEEDED(window->get_external(&external)) && external &&
        SUCCEEDED(external->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&externalEx)))) {
      BSTR name = SysAllocString(u"KemraDebugControl");
      DISPID id = DISPID_UNKNOWN;
      VARIANT v;
      VariantInit(&v);
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      // The name must match in case. The property's value is the debug control's address as a
      // 32-bit number, and zero means there is none.
      if (SUCCEEDED(externalEx->GetDispID(name, fdexNameCaseSensitive, &id)) &&
          SUCCEEDED(externalEx->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                                         nullptr)) &&
          v.vt == VT_I4 && v.lVal != 0) {
        // The value passes through an unsigned type first because a signed one would be extended.
        // On a 64-bit system 0xF0000000, held as a negative number, would otherwise become
        // 0xFFFFFFFFF0000000. The control must therefore lie in the low 4 GB.
        auto* control =
            reinterpret_cast<IDebugControl2*>(static_cast<uintptr_t>(static_cast<uint32_t>(v.lVal)));
        // Only S_OK counts as connected. After any other answer the field stays null, number 5
        // reports 0 and Close has nothing to disconnect.
        if (control->vtbl->Connect(control, static_cast<IDebugTarget*>(this), kDebugTargetVersion) == S_OK) {
          debugControl_ = control;
          AddRef();  // held by the debug control
        }
      }
      VariantClear(&v);
      SysFreeString(name);
    }
    if (externalEx) externalEx->Release();
    if (external) external->Release();
    if (window) window->Release();
    if (document) document->Release();
    container->Release();
  }

  // Starts at one for the creator. CreateInstance drops that reference once the caller holds its
  // own.
  uint32_t references_ = 1;
  IOleClientSite* site_ = nullptr;
  bool loaded_ = false, siteBeforeLoad_ = false;
  bool active_ = false, windowless_ = false;
  HWND window_ = 0;
  // Filled by the site on activation and by SetObjectRects. The position gives the window its
  // place and size when it is created.
  RECT position_{}, clip_{};
  std::string url_, pageUrl_;
  // White stands until a site supplies an ambient colour.
  COLORREF backColor_ = RGB(255, 255, 255);
  int32_t lastKey_ = 0, singleStep_ = 0;
  IDebugControl2* debugControl_ = nullptr;
  FetchCallback* fetch_ = nullptr;
  bool quickActivated_ = false;
  platform::ConnectionPoint point_{this, kTestControlEvents};
};

// The one factory is a static object that is never deleted, so its references only count as locks
// on the library. The numbers returned by AddRef and Release are fixed and say nothing about how
// many are held.
class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override {
    ++gLocks;
    return 2;
  }
  uint32_t Release() override {
    --gLocks;
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* control = new TestControl;
    // The query adds the caller's reference before the creator's is dropped, so the count goes 1,
    // 2, 1. For an unknown interface it goes from 1 to 0 and the control is deleted here.
    const HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    // Locks share the counter with factory references, so each TRUE needs its FALSE before the
    // library can go.
    gLocks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory gFactory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                            void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(clsid == kTestControlClass)) return CLASS_E_CLASSNOTAVAILABLE;
  // The query takes a reference on the factory, so a client holding it keeps the library loaded
  // even before any control exists.
  return gFactory.QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // S_FALSE is the polite refusal: a control is alive, or the factory is still held or locked.
  return gLiveObjects.load() == 0 && gLocks.load() == 0 ? S_OK : S_FALSE;
}
