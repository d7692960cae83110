// The browser host for in-process controls (ControlHost.h): the page
// window, the site and its companions, the browser's objects, the page
// window's external object, the property bag and the event recorder.
#include "platform/win/ControlHost.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/Palettes.h"
#include "platform/win/WindowPlace.h"

// Host objects live as long as their host: their counts are kept for the
// record, never to free them.
#define HOST_REFCOUNT                                 \
  uint32_t AddRef() override { return ++references; } \
  uint32_t Release() override { return --references; }

// The host's late-bound objects: named, since the host's site holds them.
namespace browserhost {

// The operations every late-bound object of the host shares.
template <class Interface>
struct Dispatching : Interface {
  // Starts at one for the host's own hold, so clients whose AddRef and Release calls balance leave
  // it at one. HOST_REFCOUNT in the derived structs counts on this field.
  uint32_t references = 1;
  // A count of zero tells callers there is no type description to ask for, so they go through
  // GetIDsOfNames and Invoke instead.
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
};

// An object with named properties, read late-bound (GetIDsOfNames, then
// Invoke with DISPATCH_PROPERTYGET): the browser's Script, document and
// location objects.
struct LateBound final : Dispatching<IDispatch> {
  std::vector<std::string> names;
  std::vector<VARIANT> values;
  // Holds raw pointers into the strings of `names`, so it is valid only until `names` changes; Add
  // rebuilds it for that reason.
  std::vector<platform::DispatchMember> table;

  // The id of a property is its position plus one: the first name added is 1, the second 2. Invoke
  // relies on `names` and `values` growing together. A name added twice gets a second entry; the
  // first is not replaced.
  void Add(const char* name, const VARIANT& value) {
    names.push_back(name);
    VARIANT copy;
    VariantInit(&copy);
    // The copy duplicates a string and takes a reference on an object, so the caller still owns,
    // and must still clear, whatever it passed in.
    VariantCopy(&copy, &value);
    values.push_back(copy);
    // Rebuilt whole rather than appended to: growing `names` can move its strings, and a short
    // string keeps its characters inside the string object, so the earlier c_str() pointers would
    // dangle.
    table.clear();
    for (size_t i = 0; i < names.size(); ++i)
      table.push_back({names[i].c_str(), static_cast<DISPID>(i + 1), DISPATCH_PROPERTYGET});
  }
  ~LateBound() {
    // Clearing a VT_DISPATCH value calls Release on the object it points to, so that object must
    // still exist here. This is what ties the order of the LateBound members in Site::Document.
    for (auto& v : values) VariantClear(&v);
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HOST_REFCOUNT
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* n, uint32_t count, LCID, DISPID* ids) override {
    return platform::DispatchIdsOfNames(table.data(), table.size(), n, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    // Ids run from 1 to the number of values. With two properties, 1 and 2 are answered, while 0
    // and 3 are not found.
    if (id < 1 || static_cast<size_t>(id) > values.size()) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    // VariantCopy first clears what the destination held, so the caller must pass an initialised
    // VARIANT. Document::Invoke and Browser::Invoke differ: they initialise the result themselves.
    return VariantCopy(result, &values[static_cast<size_t>(id - 1)]);
  }
};

}  // namespace browserhost

using browserhost::Dispatching;
using browserhost::LateBound;

namespace {

// Wraps a borrowed pointer without AddRef. The result must not be passed to VariantClear, which
// would release a reference that was never taken.
VARIANT DispatchValue(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;  // VariantCopy in Add takes the reference
  return v;
}

constexpr const char* kPageClass = "KemraBrowserPage";

// The page window has no behaviour of its own: it gives the control a parent, a device context and
// a place to draw, while the host learns of the control's doings through the site's interfaces.
LRESULT PageProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// ---- property bag -------------------------------------------------------------------

HRESULT HostPropertyBag::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
    *out = static_cast<IPropertyBag*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Unlike the objects inside Site, the bag lives on the heap and frees itself at the last Release,
// so a control that keeps a reference may hold it beyond the host. The count is copied to `left`
// because the member is gone after the delete.
uint32_t HostPropertyBag::Release() {
  const uint32_t left = --references_;
  if (!left) delete this;
  return left;
}

HostPropertyBag::~HostPropertyBag() {
  for (auto& entry : values_) VariantClear(&entry.second);
}

namespace {

// Folds A to Z alone, so the result does not depend on the locale; other letters must match
// exactly. `b` ends at its null character.
bool SameNameNoCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  // Both names must end together. For "url" against "urls" the loop stops at 3 with `a` used up,
  // but b[3] is 's', so they differ.
  return i == a.size() && !b[i];
}

}  // namespace

// The caller picks the type through value->vt, which must therefore be set before the call, and
// the VARIANT must be a valid one because its old content is cleared.
HRESULT HostPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  for (auto& entry : values_)
    if (SameNameNoCase(entry.first, name)) {
      // VT_EMPTY means "as stored". Any other type asks for a conversion: a stored string "12"
      // read with vt set to VT_I4 comes back as the number 12, and a text that does not convert
      // gives the conversion's error.
      if (value->vt == VT_EMPTY) return VariantCopy(value, &entry.second);
      return VariantChangeType(value, &entry.second, 0, value->vt);
    }
  // A name that is not in the bag fails and leaves *value as it was, so a control can keep its
  // default for a PARAM the page did not give.
  return E_INVALIDARG;
}

HRESULT HostPropertyBag::Write(LPCOLESTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  VARIANT copy;
  VariantInit(&copy);
  // Copied before the bag is touched: if the copy fails, the old entry is still whole.
  const HRESULT hr = VariantCopy(&copy, value);
  if (FAILED(hr)) return hr;
  for (auto& entry : values_)
    if (SameNameNoCase(entry.first, name)) {
      // The old value is freed before the struct is overwritten, or its string or object would
      // leak. The entry keeps its place and the spelling of its first name, and takes over what
      // `copy` owns.
      VariantClear(&entry.second);
      entry.second = copy;
      return S_OK;
    }
  values_.emplace_back(std::u16string(name), copy);
  return S_OK;
}

// Write makes its own copy of the value, so the temporary made here is cleared afterwards.
void HostPropertyBag::Put(const std::string& name, const std::string& value) {
  VARIANT v = platform::VariantAnsi(value.c_str());
  const std::u16string wide = platform::AnsiToWide(name.c_str());
  Write(wide.c_str(), &v);
  VariantClear(&v);
}

// Reads a value back as text whatever type it was written with, so a number saved by a control
// comes out as its digits. False covers both a missing name and a value that has no text form;
// *value is then unchanged.
bool HostPropertyBag::Get(const std::string& name, std::string* value) const {
  const std::u16string wide = platform::AnsiToWide(name.c_str());
  for (const auto& entry : values_)
    if (SameNameNoCase(entry.first, wide.c_str())) {
      VARIANT text;
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &entry.second, 0, VT_BSTR))) return false;
      *value = platform::BstrToAnsi(text.bstrVal);
      VariantClear(&text);
      return true;
    }
  return false;
}

// Names come in the order they were first written, since Write replaces a value in place.
std::vector<std::string> HostPropertyBag::Names() const {
  std::vector<std::string> out;
  for (const auto& entry : values_)
    out.push_back(platform::WideToAnsi(entry.first.data(), entry.first.size()));
  return out;
}

// ---- the host's objects ----------------------------------------------------------------

struct ControlHost::Site {
  // The companions below reach the page's settings and window through their `site` and then this
  // pointer. The host owns the Site, so the pointer stays good for the Site's whole life.
  ControlHost* host;

  // Focus, activation and what the control asked of its site.
  bool inPlaceActive = false, uiActive = false, windowless = false, focus = false;
  // Counts the control's InvalidateRect and InvalidateRgn calls. The calls are recorded and
  // nothing is repainted for them; a test draws through DrawToScreen.
  int32_t invalidates = 0;
  // Both are in the page window's client coordinates. The constructor and MoveControl set them,
  // and GetWindowContext hands them to the control.
  RECT objectRect{}, clipRect{};
  std::vector<std::string> navigations, statusTexts, externalCalls;
  std::vector<HostEvent> events;
  int32_t bindHostBinds = 0;
  HPALETTE palette = 0;
  IMoniker* pageMoniker = nullptr;
  // Belongs with eventPoint: Close passes it to Unadvise. It comes either from the control's
  // answer to QuickActivate or from the host's own Advise.
  uint32_t eventCookie = 0;
  IConnectionPoint* eventPoint = nullptr;
  bool quickActivated = false;

  // One object plays several roles: Attach hands it out as client site, control site and service
  // provider, and the control reaches the in-place and ambient sides by QueryInterface.
  struct ClientSite final : IOleClientSite,
                            IOleInPlaceSiteWindowless,
                            IOleControlSite,
                            IDispatch,
                            IServiceProvider {
    Site* site;
    uint32_t references = 1;
    // Each interface has its own base and so its own pointer value, which is why every branch
    // casts. IUnknown goes through IOleClientSite each time, because COM compares IUnknown
    // pointers to tell whether two interfaces are one object.
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        *out = static_cast<IOleClientSite*>(this);
      else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
        *out = static_cast<IOleInPlaceSite*>(this);
      else if (iid == IID_IOleInPlaceSiteEx)
        *out = static_cast<IOleInPlaceSiteEx*>(this);
      else if (iid == IID_IOleInPlaceSiteWindowless)
        *out = static_cast<IOleInPlaceSiteWindowless*>(this);
      else if (iid == IID_IOleControlSite)
        *out = static_cast<IOleControlSite*>(this);
      else if (iid == IID_IDispatch)
        *out = static_cast<IDispatch*>(this);
      else if (iid == IID_IServiceProvider)
        *out = static_cast<IServiceProvider*>(this);
      else {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      AddRef();
      return S_OK;
    }
    HOST_REFCOUNT
    // IOleClientSite
    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(uint32_t, uint32_t, IMoniker** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    HRESULT GetContainer(IOleContainer** out) override;
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow
    HRESULT GetWindow(HWND* out) override {
      if (!out) return E_POINTER;
      *out = site->host->window_;
      return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    // IOleInPlaceSite
    HRESULT CanInPlaceActivate() override { return S_OK; }
    // The plain activation carries no flags, so it stands for a control with a window.
    // OnInPlaceActivateEx reads ACTIVATE_WINDOWLESS instead. SendMessageToControl and HasFocus
    // choose their route by this flag.
    HRESULT OnInPlaceActivate() override {
      site->inPlaceActive = true;
      site->windowless = false;
      return S_OK;
    }
    HRESULT OnUIActivate() override {
      site->uiActive = true;
      return S_OK;
    }
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                             RECT* clip, OLEINPLACEFRAMEINFO* info) override;
    HRESULT Scroll(SIZE) override { return S_OK; }
    HRESULT OnUIDeactivate(BOOL) override {
      site->uiActive = false;
      return S_OK;
    }
    HRESULT OnInPlaceDeactivate() override {
      // `windowless` keeps the value of the last activation, so WindowlessActive has to test both
      // flags.
      site->inPlaceActive = false;
      return S_OK;
    }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(const RECT*) override { return S_OK; }
    // IOleInPlaceSiteEx
    HRESULT OnInPlaceActivateEx(BOOL* noRedraw, uint32_t flags) override {
      if (noRedraw) *noRedraw = FALSE;
      site->inPlaceActive = true;
      site->windowless = (flags & ACTIVATE_WINDOWLESS) != 0;
      return S_OK;
    }
    HRESULT OnInPlaceDeactivateEx(BOOL) override { return OnInPlaceDeactivate(); }
    HRESULT RequestUIActivate() override { return S_OK; }
    // IOleInPlaceSiteWindowless
    HRESULT CanWindowlessActivate() override { return site->host->page_.windowless ? S_OK : S_FALSE; }
    HRESULT GetCapture() override { return S_FALSE; }
    HRESULT SetCapture(BOOL) override { return S_OK; }
    HRESULT GetFocus() override { return site->focus ? S_OK : S_FALSE; }
    // Remembers the focus of a windowless control, which has no window that could hold it. The
    // real keyboard focus is not moved; GetFocus here and ControlHost::HasFocus answer from this
    // flag.
    HRESULT SetFocus(BOOL focus) override {
      site->focus = focus != FALSE;
      return S_OK;
    }
    HRESULT GetDC(const RECT*, uint32_t, HDC* out) override {
      if (!out) return E_POINTER;
      *out = ::GetDC(site->host->window_);
      return *out ? S_OK : E_FAIL;
    }
    // The leading :: selects the Windows function. Without it the lookup would stop at this
    // interface's member of the same name. The context must be one that GetDC above took from the
    // page window.
    HRESULT ReleaseDC(HDC dc) override { return ::ReleaseDC(site->host->window_, dc) ? S_OK : E_FAIL; }
    HRESULT InvalidateRect(const RECT*, BOOL) override {
      ++site->invalidates;
      return S_OK;
    }
    HRESULT InvalidateRgn(HRGNPTR, BOOL) override {
      ++site->invalidates;
      return S_OK;
    }
    HRESULT ScrollRect(int32_t, int32_t, const RECT*, const RECT*) override { return S_OK; }
    HRESULT AdjustRect(RECT*) override { return S_OK; }
    HRESULT OnDefWindowMessage(uint32_t, WPARAM, LPARAM, LRESULT* result) override {
      if (result) *result = 0;
      return S_OK;
    }
    // IOleControlSite
    HRESULT OnControlInfoChanged() override { return S_OK; }
    HRESULT LockInPlaceActive(BOOL) override { return S_OK; }
    HRESULT GetExtendedControl(IDispatch** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    HRESULT TransformCoords(POINT*, POINT*, uint32_t) override { return E_NOTIMPL; }
    // S_FALSE says the site did not use the key, so the control goes on handling it.
    HRESULT TranslateAccelerator(MSG*, uint32_t) override { return S_FALSE; }
    HRESULT OnFocus(BOOL) override { return S_OK; }
    HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
    // IDispatch: the ambient properties
    HRESULT GetTypeInfoCount(uint32_t* count) override {
      if (count) *count = 0;
      return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    // Ambient properties have fixed ids, so controls call Invoke directly and need no lookup by
    // name.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   uint32_t*) override {
      if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
      // The result is treated as raw memory: it is initialised, not cleared, so a caller must not
      // pass a VARIANT that still owns something.
      VariantInit(result);
      switch (id) {
        case DISPID_AMBIENT_BACKCOLOR:
          *result = platform::VariantI4(static_cast<int32_t>(site->host->page_.ambientBackColor));
          return S_OK;
        case DISPID_AMBIENT_PALETTE:
          // A page without a palette reports the property as missing rather than handing out a
          // null handle. Otherwise the handle travels as a 32-bit integer.
          if (!site->palette) return DISP_E_MEMBERNOTFOUND;
          *result = platform::VariantI4(static_cast<int32_t>(site->palette));
          return S_OK;
        // User mode true tells the control it is running in a page and not being laid out in a
        // designer.
        case DISPID_AMBIENT_USERMODE:
          *result = platform::VariantBool(true);
          return S_OK;
        case DISPID_AMBIENT_UIDEAD:
          *result = platform::VariantBool(false);
          return S_OK;
        // The same locale number goes into container.lcid in Attach; change both together so a
        // control sees one locale on either route.
        case DISPID_AMBIENT_LOCALEID:
          *result = platform::VariantI4(1033);
          return S_OK;
      }
      return DISP_E_MEMBERNOTFOUND;
    }
    // IServiceProvider
    HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;
  } client;

  struct Frame final : IOleInPlaceFrame {
    Site* site;
    uint32_t references = 1;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow ||
          iid == IID_IOleInPlaceFrame) {
        *out = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HOST_REFCOUNT
    HRESULT GetWindow(HWND* out) override {
      if (!out) return E_POINTER;
      *out = site->host->window_;
      return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT GetBorder(RECT*) override { return E_NOTIMPL; }
    HRESULT RequestBorderSpace(const RECT*) override { return E_NOTIMPL; }
    HRESULT SetBorderSpace(const RECT*) override { return S_OK; }
    HRESULT SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    // Shares statusTexts with Browser::put_StatusText, so texts set by either route stand in one
    // list in the order they came. A null text is recorded as an empty one.
    HRESULT SetStatusText(LPCOLESTR text) override {
      site->statusTexts.push_back(text ? platform::WideToAnsi(text, std::char_traits<char16_t>::length(text))
                                       : "");
      return S_OK;
    }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
  } frame;

  // The page window's external object: "KemraDebugControl" when the page has one.
  struct External final : Dispatching<IDispatchEx> {
    Site* site;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDispatchEx) {
        *out = static_cast<IDispatchEx*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HOST_REFCOUNT
    static constexpr DISPID kDebugControlId = 1;
    // A size of zero hides the table's single entry. Both name lookups then find nothing, and
    // InvokeEx also refuses the id, so a caller that guesses it gets no further.
    size_t TableSize() const {
      return site->host->page_.external == BrowserPage::External::WithoutProperty ? 0 : 1;
    }
    const platform::DispatchMember* Table() const {
      static const platform::DispatchMember table[] = {
          {"KemraDebugControl", kDebugControlId, DISPATCH_PROPERTYGET}};
      return table;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) override {
      return platform::DispatchIdsOfNames(Table(), TableSize(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, uint32_t*) override {
      // Forwarded so that a call through plain IDispatch leaves the same record and gets the same
      // answer as one through IDispatchEx.
      return InvokeEx(id, locale, flags, params, result, exception, nullptr);
    }
    HRESULT GetDispID(BSTR name, uint32_t flags, DISPID* id) override {
      // Recorded before the lookup, so failed lookups show too. Asking for KemraDebugControl with
      // flags 1 is kept as "GetDispID KemraDebugControl 1". GetIDsOfNames leaves no such record.
      site->externalCalls.push_back("GetDispID " + platform::BstrToAnsi(name) + " " + std::to_string(flags));
      return platform::DispatchIdOfName(Table(), TableSize(), name, flags, id);
    }
    HRESULT InvokeEx(DISPID id, LCID locale, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                     IServiceProvider*) override {
      // Recorded as id, flags and locale, before any check, so refused calls are in the list as
      // well.
      site->externalCalls.push_back("InvokeEx " + std::to_string(id) + " " + std::to_string(flags) + " " +
                                    std::to_string(locale));
      if (id != kDebugControlId || !TableSize()) return DISP_E_MEMBERNOTFOUND;
      if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      if (!result) return E_POINTER;
      // This page setting answers with a string where a control expects a number, which shows how
      // the control treats a value of the wrong type.
      if (site->host->page_.external == BrowserPage::External::NotI4) {
        *result = platform::VariantAnsi("not a pointer");
        return S_OK;
      }
      // The object lies below 2 GiB: its address is the 32-bit value.
      *result = platform::VariantI4(site->host->debugControl_);
      return S_OK;
    }
    HRESULT DeleteMemberByName(BSTR, uint32_t) override { return E_NOTIMPL; }
    HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
    HRESULT GetMemberProperties(DISPID, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetNextDispID(uint32_t, DISPID, DISPID*) override { return E_NOTIMPL; }
    HRESULT GetNameSpaceParent(IUnknown** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
  } external;

  struct Window final : Dispatching<IHTMLWindow2> {
    Site* site;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLWindow2) {
        *out = static_cast<IHTMLWindow2*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HOST_REFCOUNT
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Sources are tried in a fixed order: the page's externalSource callback, then its
    // externalObject, then the setting `external`, where None fails with a null pointer and the
    // others give the built-in object. A page with a callback thus never reaches the rest.
    HRESULT get_external(IDispatch** out) override {
      if (!out) return E_POINTER;
      // The callback's result is passed on as it is, so the callback fills *out and supplies the
      // reference the control will release.
      if (site->host->page_.externalSource) return site->host->page_.externalSource(out);
      if (IDispatch* given = site->host->page_.externalObject) {
        // The caller releases what it receives, so the page's own reference must not be given
        // away.
        given->AddRef();
        *out = given;
        return S_OK;
      }
      if (site->host->page_.external == BrowserPage::External::None) {
        *out = nullptr;
        return E_NOTIMPL;
      }
      *out = static_cast<IDispatchEx*>(&site->external);
      (*out)->AddRef();
      return S_OK;
    }
  } window;

  // The document: the container of the control, IHTMLDocument2, and
  // late-bound "Script".
  struct Document final : Dispatching<IHTMLDocument2>, IOleContainer {
    Site* site;
    // The script object holds the other two: it goes first.
    LateBound scriptDocument, location, script;
    // Two bases bring two IUnknown parts. IUnknown is answered through IHTMLDocument2 each time,
    // so the object keeps one identity whether the control came by GetContainer or by the browser.
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLDocument2)
        *out = static_cast<IHTMLDocument2*>(this);
      else if (iid == IID_IOleContainer)
        *out = static_cast<IOleContainer*>(this);
      else {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      AddRef();
      return S_OK;
    }
    HOST_REFCOUNT
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) override {
      static const platform::DispatchMember table[] = {{"Script", 1, DISPATCH_PROPERTYGET}};
      return platform::DispatchIdsOfNames(table, 1, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   uint32_t*) override {
      if (id != 1 || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      if (!result) return E_POINTER;
      VariantInit(result);
      result->vt = VT_DISPATCH;
      result->pdispVal = &script;
      // The result owns a reference, which the caller's VariantClear gives back.
      script.AddRef();
      return S_OK;
    }
    HRESULT get_Script(IDispatch** out) override {
      if (!out) return E_POINTER;
      *out = &script;
      script.AddRef();
      return S_OK;
    }
    // Gives the page's address whatever scriptDocumentUrl says; that setting governs just the
    // late-bound Script.document.url. The caller frees the string.
    HRESULT get_URL(BSTR* out) override {
      if (!out) return E_POINTER;
      *out = platform::BstrFromAnsi(site->host->page_.pageUrl.c_str());
      return S_OK;
    }
    HRESULT get_parentWindow(IHTMLWindow2** out) override {
      if (!out) return E_POINTER;
      *out = &site->window;
      site->window.AddRef();
      return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR, uint32_t*, IMoniker** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    HRESULT EnumObjects(uint32_t, IEnumUnknown** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
    HRESULT LockContainer(BOOL) override { return S_OK; }
  } document;

  struct Browser final : Dispatching<IWebBrowserApp> {
    Site* site;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowserApp) {
        *out = static_cast<IWebBrowserApp*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HOST_REFCOUNT
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) override {
      static const platform::DispatchMember table[] = {{"Document", 1, DISPATCH_PROPERTYGET}};
      return platform::DispatchIdsOfNames(table, 1, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   uint32_t*) override {
      if (id != 1 || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      if (!result) return E_POINTER;
      IDispatch* document = nullptr;
      // get_Document has already taken the reference that the result will own, so there is no
      // AddRef here.
      get_Document(&document);
      VariantInit(result);
      result->vt = VT_DISPATCH;
      result->pdispVal = document;
      return S_OK;
    }
    HRESULT get_Document(IDispatch** out) override {
      if (!out) return E_POINTER;
      *out = static_cast<IHTMLDocument2*>(&site->document);
      (*out)->AddRef();
      return S_OK;
    }
    // Nothing is loaded: the request is kept as address, bar, target. "next.htm" aimed at "_top"
    // becomes "next.htm|_top"; with no target, or one that is not a plain string, it becomes
    // "next.htm|".
    HRESULT Navigate(BSTR url, VARIANT*, VARIANT* target, VARIANT*, VARIANT*) override {
      std::string where = target && target->vt == VT_BSTR ? platform::BstrToAnsi(target->bstrVal) : "";
      site->navigations.push_back(platform::BstrToAnsi(url) + "|" + where);
      return S_OK;
    }
    HRESULT put_StatusText(BSTR text) override {
      site->statusTexts.push_back(platform::BstrToAnsi(text));
      return S_OK;
    }
    HRESULT get_LocationURL(BSTR* out) override {
      if (!out) return E_POINTER;
      *out = platform::BstrFromAnsi(site->host->page_.pageUrl.c_str());
      return S_OK;
    }
  } browser;

  struct BindHost final : IBindHost {
    Site* site;
    uint32_t references = 1;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IBindHost) {
        *out = static_cast<IBindHost*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HOST_REFCOUNT
    // Names are taken relative to the page.
    HRESULT CreateMoniker(LPOLESTR name, IBindCtx*, IMoniker** out, uint32_t) override {
      // The base is null when the page has no address or its moniker could not be made; a relative
      // name then has nothing to be resolved against.
      return CreateURLMoniker(site->pageMoniker, name, out);
    }
    HRESULT MonikerBindToStorage(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                 REFIID iid, void** out) override {
      if (!moniker || !context) return E_INVALIDARG;
      // Counted once the arguments are accepted, so a bind that fails later is counted too.
      ++site->bindHostBinds;
      // BindToStorage has no parameter for a callback; it finds the one registered on the bind
      // context. Registration must therefore come first, and if it fails the bind is not started.
      if (callback) {
        const HRESULT hr = RegisterBindStatusCallback(context, callback, nullptr, 0);
        if (FAILED(hr)) return hr;
      }
      return moniker->BindToStorage(context, nullptr, iid, out);
    }
    HRESULT MonikerBindToObject(IMoniker*, IBindCtx*, IBindStatusCallback*, REFIID, void** out) override {
      if (out) *out = nullptr;
      return E_NOTIMPL;
    }
  } bindHost;

  // The page's handler of the control's events.
  struct EventSink final : Dispatching<IDispatch> {
    Site* site;
    // Null until Attach stores the page's event interface. A control's Advise commonly asks the
    // sink for that very interface, and QueryInterface answers it with the IDispatch part.
    IID iid{};
    HRESULT QueryInterface(REFIID asked, void** out) override {
      if (!out) return E_POINTER;
      if (asked == IID_IUnknown || asked == IID_IDispatch || asked == iid) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HOST_REFCOUNT
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Accepts any event id and records it, so a test sees all the control fires while connected.
    // Text is copied out here because the arguments belong to the caller and may be freed once
    // this returns.
    HRESULT Invoke(DISPID id, REFIID, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, uint32_t*) override {
      // An event without arguments keeps VT_EMPTY and an empty text. The last field notes whether
      // the control asked for a return value; none is written.
      HostEvent e{id, flags, locale, params ? params->cArgs : 0, VT_EMPTY, "", result != nullptr};
      if (VARIANTARG* first = platform::DispatchArgument(params, 0)) {
        e.argumentType = first->vt;
        if (first->vt == VT_BSTR) e.text = platform::BstrToAnsi(first->bstrVal);
      }
      site->events.push_back(e);
      return S_OK;
    }
  } sink;

  explicit Site(ControlHost* h) : host(h) {
    // The companions are plain members without constructor arguments, so their back pointers are
    // filled in here. A new companion must be added to this list, or its first call would go
    // through an unset pointer.
    for (auto* s : {&client.site, &frame.site, &external.site, &window.site, &document.site, &browser.site,
                    &bindHost.site, &sink.site})
      *s = this;
    // Script.document.url, else Script.location.href, as the page says.
    const VARIANT url = platform::VariantAnsi(h->page_.pageUrl.c_str());
    // Without this entry Script.document still exists but has no "url" property, which makes a
    // control that looks for the address turn to Script.location.href.
    if (h->page_.scriptDocumentUrl) document.scriptDocument.Add("url", url);
    document.location.Add("href", url);
    document.script.Add("document", DispatchValue(&document.scriptDocument));
    document.script.Add("location", DispatchValue(&document.location));
    // Add copied the string each time, so the one made above still has to be freed. `url` is
    // const, hence the bitwise copy: both name the same string, and `url` must not be used after
    // the clear.
    VARIANT owned = url;
    VariantClear(&owned);
  }
};

// The container is the document object itself, so a control can ask it for IHTMLDocument2 and go
// on to the parent window and the external object.
HRESULT ControlHost::Site::ClientSite::GetContainer(IOleContainer** out) {
  if (!out) return E_POINTER;
  *out = static_cast<IOleContainer*>(&site->document);
  (*out)->AddRef();
  return S_OK;
}

// Each output is optional. The rectangles are whatever the constructor or MoveControl last stored,
// which is why MoveControl updates them before it tells the control.
HRESULT ControlHost::Site::ClientSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                        IOleInPlaceUIWindow** document, RECT* position,
                                                        RECT* clip, OLEINPLACEFRAMEINFO* info) {
  if (frame) {
    *frame = &site->frame;
    site->frame.AddRef();
  }
  // A null document window tells the control that the frame window and the document window are the
  // same.
  if (document) *document = nullptr;
  if (position) *position = site->objectRect;
  if (clip) *clip = site->clipRect;
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = site->host->window_;
    info->haccel = 0;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT ControlHost::Site::ClientSite::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The page decides which services exist: a service it switches off is refused like an unknown
  // one. From the browser a control can walk to the document, its parent window and the external
  // object.
  if (service == SID_SWebBrowserApp && site->host->page_.browser)
    return site->browser.QueryInterface(iid, out);
  if (service == SID_IBindHost && site->host->page_.bindHost) return site->bindHost.QueryInterface(iid, out);
  return E_NOINTERFACE;
}

// ---- the host -----------------------------------------------------------------------------

ControlHost::ControlHost(BrowserPage page) : page_(std::move(page)) {
  WNDCLASSA c{};
  c.lpfnWndProc = PageProc;
  c.lpszClassName = kPageClass;
  RegisterClassA(&c);  // known after the first host
  // With a parent the page is a visible child window; without one it is a top-level window, shown
  // by the call that follows.
  window_ = CreateWindowExA(0, kPageClass, "page", page_.parent ? WS_CHILD | WS_VISIBLE : 0, 0, 0,
                            page_.windowWidth, page_.windowHeight, page_.parent, 0, 0, nullptr);
  ShowWindow(window_, 1);
  // Site's constructor reads page_, and its objects use window_ when called, so both are set
  // before it is made.
  site_ = std::make_unique<Site>(this);
  // Right and bottom lie one past the last pixel: left 10 with width 100 gives right 110. The clip
  // starts equal to the object, so nothing is cut off until MoveControl says otherwise.
  site_->objectRect = RECT{page_.left, page_.top, page_.left + page_.width, page_.top + page_.height};
  site_->clipRect = site_->objectRect;
  if (page_.ambientPalette) {
    // LOGPALETTE ends in an array of entries; the extra member gives it room to spare. The braces
    // zero everything, so the palette's single entry is black.
    struct {
      LOGPALETTE head;
      PALETTEENTRY more[1];
    } description{};
    description.head.palVersion = 0x300;
    description.head.palNumEntries = 1;
    site_->palette = CreatePalette(&description.head);
  }
  bag_ = new HostPropertyBag;
  // The bag ignores case, so of two PARAMs "Src" and "SRC" the later value wins under the earlier
  // spelling.
  for (const auto& param : page_.params) bag_->Put(param.first, param.second);
  if (!page_.pageUrl.empty()) {
    const std::u16string url = platform::AnsiToWide(page_.pageUrl.c_str());
    CreateURLMoniker(nullptr, url.c_str(), &site_->pageMoniker);
  }
  // A fake clock that is already running is left alone. fakeClock_ marks that this host started
  // it, so the destructor stops just its own and not one a test or another host still uses.
  if (page_.fakeClock && !platform::IsFakeClock()) {
    platform::SetFakeClock(1000);
    fakeClock_ = true;
  }
}

ControlHost::~ControlHost() {
  // Comes first because the control calls back into the site, the bag and the window while it
  // shuts down. The Site itself goes last, as a member, after this body has run.
  Close();
  if (site_->pageMoniker) site_->pageMoniker->Release();
  if (site_->palette) DeleteObject(site_->palette);
  bag_->Release();
  DestroyWindow(window_);
  // Takes what the destroyed window left in the queue. It runs before the fake clock is cleared,
  // since PumpMessages runs due timers only under that clock.
  PumpMessages();
  if (fakeClock_) platform::ClearFakeClock();
}

HRESULT ControlHost::Create() {
  IUnknown* control = nullptr;
  const HRESULT hr = CoCreateInstance(page_.classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  // Takes over the reference CoCreateInstance returned. It is kept even if Attach fails, and Close
  // releases it. The pointer is simply overwritten, so call this only while the host holds no
  // control.
  control_ = control;
  return Attach();
}

HRESULT ControlHost::Embed(IUnknown* control) {
  if (!control) return E_POINTER;
  // Close will release one reference, so the host takes its own and the caller keeps the one it
  // had.
  control->AddRef();
  control_ = control;
  return Attach();
}

// Connects the control by one of two routes: quick activation, or the classic steps of client
// site, PARAMs, extent and event handler. The control is not activated here; that is left to
// Activate or DoVerb. A failure leaves control_ set for Close to clean up.
HRESULT ControlHost::Attach() {
  // Set before either route, because the control may ask the sink for this interface during
  // QuickActivate or Advise.
  if (!(page_.eventInterface == IID_NULL)) site_->sink.iid = page_.eventInterface;
  // As a browser does: quick activation when the control offers it (site,
  // event sink and ambient colours at once), then the PARAMs.
  IQuickActivate* quick = nullptr;
  // A page that does not want quick activation, or a control that does not offer it, goes on to
  // the classic steps below.
  if (page_.quickActivate &&
      SUCCEEDED(control_->QueryInterface(IID_IQuickActivate, reinterpret_cast<void**>(&quick)))) {
    QACONTAINER container{};
    container.cbSize = sizeof container;
    container.pClientSite = &site_->client;
    container.pUnkEventSink =
        page_.eventInterface == IID_NULL ? nullptr : static_cast<IDispatch*>(&site_->sink);
    container.colorBack = page_.ambientBackColor;
    container.lcid = 1033;
    container.hpal = site_->palette;
    container.pBindHost = page_.bindHost ? &site_->bindHost : nullptr;
    container.pOleControlSite = &site_->client;
    container.pServiceProvider = &site_->client;
    QACONTROL answer{};
    answer.cbSize = sizeof answer;
    HRESULT hr = quick->QuickActivate(&container, &answer);
    quick->Release();
    // There is no falling back once the control has begun quick activation: its error is the
    // answer.
    if (FAILED(hr)) return hr;
    site_->quickActivated = true;
    site_->eventCookie = answer.dwEventCookie;
    IPersistPropertyBag* persist = nullptr;
    // A control without a property bag interface simply gets no PARAMs; that is not an error.
    if (SUCCEEDED(control_->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)))) {
      hr = persist->Load(bag_, nullptr);
      persist->Release();
      if (FAILED(hr)) return hr;
    }
    // The event connection it made, kept for the close.
    IConnectionPointContainer* points = nullptr;
    // A zero cookie means the control made no event connection, so there is nothing for Close to
    // undo and eventPoint stays null.
    if (answer.dwEventCookie && SUCCEEDED(control_->QueryInterface(IID_IConnectionPointContainer,
                                                                   reinterpret_cast<void**>(&points)))) {
      points->FindConnectionPoint(page_.eventInterface, &site_->eventPoint);
      points->Release();
    }
    return S_OK;
  }

  IOleObject* object = nullptr;
  HRESULT hr = control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  uint32_t status = 0;
  object->GetMiscStatus(DVASPECT_CONTENT, &status);
  // Controls with this flag want their site before they load, for instance to read ambient
  // properties while taking the PARAMs. The others get it after the load. SetClientSite is called
  // once either way.
  const bool siteFirst = (status & OLEMISC_SETCLIENTSITEFIRST) != 0;
  if (siteFirst) hr = object->SetClientSite(&site_->client);
  IPersistPropertyBag* persist = nullptr;
  if (SUCCEEDED(hr) &&
      SUCCEEDED(control_->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)))) {
    hr = persist->Load(bag_, nullptr);
    persist->Release();
  }
  if (SUCCEEDED(hr) && !siteFirst) hr = object->SetClientSite(&site_->client);
  if (SUCCEEDED(hr)) {
    // An inch is 2540 HIMETRIC units and 96 pixels here, so 96 pixels give 2540 and 100 give 2645,
    // the fraction being dropped. Multiplying before dividing keeps the precision.
    SIZEL extent{page_.width * 2540 / 96, page_.height * 2540 / 96};  // HIMETRIC
    object->SetExtent(DVASPECT_CONTENT, &extent);
  }
  object->Release();
  if (FAILED(hr)) return hr;
  // The page's event handler.
  if (!(page_.eventInterface == IID_NULL)) {
    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(
            control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)))) {
      if (SUCCEEDED(points->FindConnectionPoint(page_.eventInterface, &site_->eventPoint)) &&
          FAILED(site_->eventPoint->Advise(static_cast<IDispatch*>(&site_->sink), &site_->eventCookie))) {
        // Without a connection there is no valid cookie, so the point is dropped and Close will
        // not call Unadvise. The attach still succeeds, with no events recorded.
        site_->eventPoint->Release();
        site_->eventPoint = nullptr;
      }
      points->Release();
    }
  }
  return S_OK;
}

HRESULT ControlHost::DoVerb(int32_t verb) {
  if (!control_) return E_UNEXPECTED;
  IOleObject* object = nullptr;
  HRESULT hr = control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  // The control calls the site back from inside this call, so flags such as inPlaceActive may
  // already have changed when it returns.
  hr = object->DoVerb(verb, nullptr, &site_->client, 0, window_, &site_->objectRect);
  object->Release();
  return hr;
}

HRESULT ControlHost::Activate() { return DoVerb(OLEIVERB_INPLACEACTIVATE); }

HRESULT ControlHost::MoveControl(const RECT& position, const RECT* clip) {
  if (!control_) return E_UNEXPECTED;
  // Stored before the control is told, so that a GetWindowContext call made from within
  // SetObjectRects sees the new place. A null clip keeps the former clipRect. The stored values
  // stay even if the control refuses.
  site_->objectRect = position;
  if (clip) site_->clipRect = *clip;
  IOleInPlaceObject* inPlace = nullptr;
  HRESULT hr = control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
  if (FAILED(hr)) return hr;
  hr = inPlace->SetObjectRects(&position, clip);
  inPlace->Release();
  return hr;
}

// A windowless control gets the message through OnWindowMessage, one with a window through
// SendMessage. Zero with *handled false means that it did not reach the control or that a
// windowless control declined it.
LRESULT ControlHost::SendMessageToControl(uint32_t message, WPARAM wParam, LPARAM lParam, bool* handled) {
  if (handled) *handled = false;
  if (!control_) return 0;
  if (site_->windowless) {
    IOleInPlaceObjectWindowless* windowless = nullptr;
    if (FAILED(
            control_->QueryInterface(IID_IOleInPlaceObjectWindowless, reinterpret_cast<void**>(&windowless))))
      return 0;
    LRESULT result = 0;
    const HRESULT hr = windowless->OnWindowMessage(message, wParam, lParam, &result);
    windowless->Release();
    // S_OK means the control dealt with the message; S_FALSE leaves it to default handling, so it
    // counts as not handled. A control with a window has no such answer, and there finding the
    // window is enough.
    if (handled) *handled = hr == S_OK;
    return result;
  }
  IOleWindow* ole = nullptr;
  if (FAILED(control_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)))) return 0;
  HWND own = 0;
  ole->GetWindow(&own);
  ole->Release();
  if (!own) return 0;
  if (handled) *handled = true;
  return SendMessageA(own, message, wParam, lParam);
}

namespace {

// Both drawing methods come through here; the target context and device are what tell the control
// whether it draws for the screen or a printer. The whole content is asked for, with no callback
// to stop it.
HRESULT DrawInto(IUnknown* control, HDC dc, HDC targetInfo, DVTARGETDEVICE* device, const RECT& bounds) {
  IViewObject* view = nullptr;
  HRESULT hr = control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
  if (FAILED(hr)) return hr;
  const RECTL rect = bounds;
  hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, device, targetInfo, dc, &rect, nullptr, nullptr, 0);
  view->Release();
  return hr;
}

}  // namespace

HRESULT ControlHost::DrawToScreen() {
  if (!control_) return E_UNEXPECTED;
  HDC dc = GetDC(window_);
  if (!dc) return E_FAIL;
  // No target context and no device stand for the screen. The control draws straight into the page
  // window, at its place there, without a WM_PAINT.
  const HRESULT hr = DrawInto(control_, dc, 0, nullptr, site_->objectRect);
  ReleaseDC(window_, dc);
  return hr;
}

// Draws on a bitmap selected into a printer context, so the result can be read back as pixels. The
// picture has the page's original width and height and starts at 0,0; MoveControl does not affect
// it.
HRESULT ControlHost::DrawToPrinter() {
  if (!control_) return E_UNEXPECTED;
  const int32_t width = page_.width, height = page_.height;
  HDC dc = platform::CreatePrinterDC();
  if (!dc) return E_FAIL;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP paper = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  if (!paper) {
    DeleteDC(dc);
    return E_FAIL;
  }
  // Filled beforehand so that places the control leaves alone come out white. At 32 bits a pixel
  // the rows have no padding, so width times height times 4 covers the whole bitmap.
  std::memset(bits, 0xFF, static_cast<size_t>(width) * height * 4);  // white paper
  HGDIOBJ previous = SelectObject(dc, paper);
  // A printer target: its description is never read, only told apart from none.
  DVTARGETDEVICE device{};
  device.tdSize = sizeof device;
  const HRESULT hr = DrawInto(control_, dc, dc, &device, RECT{0, 0, width, height});
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // Copied while the bitmap exists, since deleting it frees `bits`. This happens even when the
  // drawing failed; the pixels then hold whatever was drawn up to that point.
  printerPixels_.assign(pixels, pixels + static_cast<size_t>(width) * height);
  // The top byte carries no colour in this format and may hold anything after drawing, so it is
  // cleared to let pixels be compared as 0xRRGGBB.
  for (uint32_t& p : printerPixels_) p &= 0xFFFFFF;
  // A bitmap cannot be deleted while it is selected, so the old one goes back first, then the
  // bitmap and the context are deleted.
  SelectObject(dc, previous);
  DeleteObject(paper);
  DeleteDC(dc);
  return hr;
}

// Takes at most `limit` messages without waiting and answers how many. A zero tells PumpUntil that
// the queue was empty. The limit also ends the loop when handlers keep posting new messages.
int ControlHost::PumpMessages(int limit) {
  int taken = 0;
  for (; taken < limit;) {
    // Run before each look at the queue, so that a message posted by a due timer is taken in this
    // same call.
    if (platform::IsFakeClock()) platform::RunDueTimers();
    MSG msg;
    if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) break;
    DispatchMessageA(&msg);
    ++taken;
  }
  return taken;
}

void ControlHost::AdvanceClock(uint32_t ms, uint32_t stepMs) {
  // A step of zero would never advance `done`, and the loop would not end.
  if (stepMs == 0) stepMs = 1;
  for (uint32_t done = 0; done < ms;) {
    // The last step is cut to what remains: 25 ms in steps of 10 goes 10, 10, 5. Pumping after
    // each step lets timers fire at times in between, rather than all at the end.
    const uint32_t step = std::min(stepMs, ms - done);
    platform::AdvanceFakeClock(step);
    done += step;
    PumpMessages();
  }
}

bool ControlHost::PumpUntil(const std::function<bool()>& done, uint32_t realMs) {
  // Measured in real time even while the fake clock runs, since it waits for work, such as other
  // threads, that the fake clock does not drive.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!done() && std::chrono::steady_clock::now() < end)
    if (PumpMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asked once more, so a condition that came true in the last round counts even though the time
  // is up. With realMs of 0 nothing is pumped and this alone decides.
  return done();
}

void ControlHost::Close() {
  // Makes a second call do nothing, as when a test closes the control and the destructor follows.
  if (!control_) return;
  // Events are disconnected first, so what the control fires while closing is not recorded. The
  // recorded events stay readable afterwards.
  if (site_->eventPoint) {
    site_->eventPoint->Unadvise(site_->eventCookie);
    site_->eventPoint->Release();
    site_->eventPoint = nullptr;
  }
  IOleInPlaceObject* inPlace = nullptr;
  // Deactivated before the object is closed, and only if the site saw an activation that has not
  // ended.
  if (site_->inPlaceActive &&
      SUCCEEDED(control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  IOleObject* object = nullptr;
  if (SUCCEEDED(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    object->Close(OLECLOSE_NOSAVE);
    // Makes the control let go of its client site, which breaks the circle of control and host
    // holding each other.
    object->SetClientSite(nullptr);
    object->Release();
  }
  control_->Release();
  control_ = nullptr;
  PumpMessages();
}

// Takes over the arguments and clears them in all cases, even with no control attached, so the
// caller must not clear them again. Pass them in natural order, a put's value last.
HRESULT ControlHost::Invoke(DISPID id, uint16_t flags, std::vector<VARIANT> arguments, VARIANT* result) {
  // Initialised up front, so the caller may clear it whether or not the call succeeds.
  if (result) VariantInit(result);
  IDispatch* dispatch = nullptr;
  HRESULT hr =
      control_ ? control_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)) : E_UNEXPECTED;
  if (SUCCEEDED(hr)) {
    // Arguments go last first; a put names its value.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
    // For a put of (index, value) the reversed list is {value, index}; the single named argument
    // refers to the first of them, the value, as IDispatch requires.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
    dispatch->Release();
  }
  // The reversed list holds bitwise copies of the same values, so just one of the two lists is
  // cleared; clearing both would free strings twice.
  for (VARIANT& argument : arguments) VariantClear(&argument);
  return hr;
}

// A failed read, a value with no text form and an empty text all give "", so use GetProperty where
// the difference matters.
std::string ControlHost::GetText(DISPID id) {
  VARIANT v;
  if (FAILED(GetProperty(id, &v))) return "";
  VARIANT text;
  VariantInit(&text);
  std::string out;
  if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR))) out = platform::BstrToAnsi(text.bstrVal);
  VariantClear(&text);
  VariantClear(&v);
  return out;
}

// Refers to the live list: it grows as the control fires, so do not keep iterators or element
// references across a pump or a call to the control.
const std::vector<HostEvent>& ControlHost::Events() const { return site_->events; }

// One text per event, empty where the event's argument was not a string, so the positions match
// those of Events().
std::vector<std::string> ControlHost::EventTexts() const {
  std::vector<std::string> out;
  for (const HostEvent& e : site_->events) out.push_back(e.text);
  return out;
}

// Answers 0 for a point outside the window or when there are no pixels to read, which cannot be
// told from a black pixel.
uint32_t ControlHost::PageWindowPixel(int32_t x, int32_t y) const {
  platform::WindowPixelsView view{};
  if (!platform::WindowPixels(window_, &view) || !view.bits || x < 0 || y < 0 || x >= view.width ||
      y >= view.height)
    return 0;
  uint32_t p;
  // Rows are rowBytes apart and a pixel takes 4 bytes: with rowBytes 400, the pixel at x 3, y 2
  // starts at byte 812. The memcpy avoids reading through a pointer that may not be aligned for 32
  // bits.
  std::memcpy(&p, view.bits + static_cast<size_t>(y) * view.rowBytes + static_cast<size_t>(x) * 4, 4);
  return p & 0xFFFFFF;
}

RECT ControlHost::ObjectRect() const { return site_->objectRect; }
RECT ControlHost::ClipRect() const { return site_->clipRect; }
bool ControlHost::InPlaceActive() const { return site_->inPlaceActive; }
bool ControlHost::QuickActivated() const { return site_->quickActivated; }
bool ControlHost::UIActive() const { return site_->uiActive; }
bool ControlHost::WindowlessActive() const { return site_->inPlaceActive && site_->windowless; }

bool ControlHost::HasFocus() const {
  if (site_->windowless) return site_->focus;
  const HWND focus = GetFocus();
  // The focus must lie inside the page window but not on the page window itself. GetParent also
  // answers the owner of a popup, so a popup owned by the page window counts too.
  return focus && focus != window_ && (IsChild(window_, focus) || GetParent(focus) == window_);
}

int32_t ControlHost::InvalidateCount() const { return site_->invalidates; }
std::vector<std::string> ControlHost::Navigations() const { return site_->navigations; }
std::vector<std::string> ControlHost::StatusTexts() const { return site_->statusTexts; }
int32_t ControlHost::BindHostBinds() const { return site_->bindHostBinds; }
std::vector<std::string> ControlHost::ExternalCalls() const { return site_->externalCalls; }

#undef HOST_REFCOUNT
