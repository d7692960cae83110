// A small page for the control's tests, driven by direct calls: one object
// that is the client site, the (windowless or windowed) in-place site, the
// ambient properties, the browser (IWebBrowserApp with Document.Script),
// the document with its window and that window's external object (with an
// optional "KemraDebugControl" property), and an OnEvent recorder. The
// container window is a real window of the window system, its pixels kept.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/Com.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/Ole.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "shell/DebugControl.h"
#include "shell/DebugTarget.h"
#include "shell/ShellObject.h"

namespace axtest {

// A content file of `version`: the shells' 132-byte header (length 80) and
// a body.
inline std::string ContentFile(INT32 version) {
  // The zero fill matters: header fields not written below read as zero, and the body starts right
  // after kContentHeaderBytes.
  std::string h(kContentHeaderBytes, '\0');
  // Copies four bytes in the machine's own byte order, at any alignment. The offset plus 4 must
  // stay within the header.
  auto put = [&](size_t at, UINT32 v) { std::memcpy(&h[at], &v, 4); };
  put(0, kShellContentMagic);
  put(4, static_cast<UINT32>(version));
  put(8, 80);
  return h + "the content's body";
}

// A dispatch object answering named properties: objects or texts.
class NamedObject final : public IDispatchEx {
 public:
  // InvokeEx picks the kind in the order text, number, object. With neither flag set and a null
  // object the answer is S_OK with an empty variant.
  struct Member {
    std::u16string name;
    IDispatch* object = nullptr;  // not owned
    std::string text;
    bool isText = false;
    bool isNumber = false;
    int32_t number = 0;
  };
  // A member's DISPID is its position plus one, so reordering or erasing entries changes the ids a
  // caller may already hold.
  std::vector<Member> members;
  // Records GetDispID and InvokeEx calls, and Invoke through the latter. GetIDsOfNames leaves no
  // entry.
  std::vector<std::string> calls;

  // Hands out the pointer without counting it, since the counts here are constants. With answerEx
  // off, IDispatchEx is refused and the caller has only the IDispatch route.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || (iid == IID_IDispatchEx && answerEx))
      *out = static_cast<IDispatchEx*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts: Release never deletes, so the owner of the object decides its lifetime and must
  // outlive its callers' use.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetTypeInfoCount(uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks up each name as a member, ignoring case. The ids are filled to the end even after a
  // miss, and one unknown name makes the whole call fail.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = Find(names[i], false);
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  // Both dispatch routes end in InvokeEx, so they log the same text and answer alike.
  HRESULT Invoke(DISPID id, REFIID, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, uint32_t*) override {
    return InvokeEx(id, locale, flags, params, result, nullptr, nullptr);
  }
  // The log shows " cs" when the caller asked for a case-sensitive match. Other flags are ignored,
  // so an unknown name is never created.
  HRESULT GetDispID(BSTR name, uint32_t flags, DISPID* id) override {
    calls.push_back("GetDispID " + platform::BstrToAnsi(name) +
                    ((flags & fdexNameCaseSensitive) ? " cs" : ""));
    *id = Find(name, (flags & fdexNameCaseSensitive) != 0);
    return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT InvokeEx(DISPID id, LCID locale, uint16_t flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   IServiceProvider*) override {
    // Logged before the checks, so refused calls show up too. Reading the first member as a
    // property with locale 0 gives "Invoke 1 locale 0 flags 2".
    calls.push_back("Invoke " + std::to_string(id) + " locale " + std::to_string(locale) + " flags " +
                    std::to_string(flags));
    // Valid ids run from 1 to the member count, so DISPID_UNKNOWN (-1) and the default member (0)
    // are both refused. The flags are not looked at: a put is answered like a get.
    if (id < 1 || id > static_cast<DISPID>(members.size()) || !result) return DISP_E_MEMBERNOTFOUND;
    const Member& m = members[static_cast<size_t>(id - 1)];
    VariantInit(result);
    if (m.isText) {
      *result = platform::VariantAnsi(m.text.c_str());
    } else if (m.isNumber) {
      *result = platform::VariantI4(m.number);
    } else if (m.object) {
      result->vt = VT_DISPATCH;
      result->pdispVal = m.object;
      // The caller gets its own reference and will release it, as COM requires. For a NamedObject
      // this changes nothing, but a member can be any IDispatch.
      m.object->AddRef();
    }
    return S_OK;
  }
  HRESULT DeleteMemberByName(BSTR, uint32_t) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(uint32_t, DISPID, DISPID*) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }

  // Set to false before the caller queries, to make it use plain IDispatch.
  bool answerEx = true;

  // Keeps the bare pointer, so the object must live as long as this one can be invoked. The name
  // is copied.
  void AddObject(const char16_t* name, IDispatch* object) {
    members.push_back({name, object, "", false, false, 0});
  }
  void AddText(const char16_t* name, const std::string& text) {
    members.push_back({name, nullptr, text, true});
  }
  void AddNumber(const char16_t* name, int32_t n) { members.push_back({name, nullptr, "", false, true, n}); }

 private:
  // Returns the first match as index plus one, so a later duplicate of a name is unreachable.
  DISPID Find(const char16_t* name, bool caseSensitive) {
    for (size_t i = 0; i < members.size(); ++i) {
      const std::u16string& m = members[i].name;
      std::u16string n = name;
      if (n.size() != m.size()) continue;
      bool same = true;
      for (size_t k = 0; k < n.size() && same; ++k) {
        char16_t a = n[k], b = m[k];
        if (!caseSensitive) {
          // Folds ASCII letters only: 'U' (85) becomes 'u' (117). Other characters must match
          // exactly.
          if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
          if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        }
        same = a == b;
      }
      if (same) return static_cast<DISPID>(i + 1);
    }
    return DISPID_UNKNOWN;
  }
};

// A fake debug control in low memory (the page hands it as 32 bits).
struct RecordingDebugControl : IDebugControl2 {
  // Starts with the maker's reference. Release only counts down and does not free, so a test can
  // still read the fields at zero.
  int32_t refs = 1;
  int32_t connects = 0, disconnects = 0;
  // Set by a successful Connect and cleared by Disconnect. Connect adds no reference, yet
  // Disconnect releases one, so that reference must come from Connect's caller.
  IDebugTarget* target = nullptr;
  std::string version;
  // Any value but S_OK makes Connect return it and keep no target. The attempt and its version are
  // still recorded.
  HRESULT answer = S_OK;

  static RecordingDebugControl* Make() {
    void* p = platform::LowAlloc(sizeof(RecordingDebugControl));
    auto* f = new (p) RecordingDebugControl;
    // One method table, built on the first call and shared by all instances. The lambdas capture
    // nothing, so they convert to plain function pointers and find their object through Of.
    // Entries not assigned here stay null, so a caller may use just these four.
    static IDebugControl2Methods* table = [] {
      auto* t = static_cast<IDebugControl2Methods*>(platform::StaticAlloc(sizeof(IDebugControl2Methods), 8));
      *t = IDebugControl2Methods{};
      t->AddRef = [](IDebugControl2* s) { return static_cast<UINT32>(++Of(s)->refs); };
      t->Release = [](IDebugControl2* s) { return static_cast<UINT32>(--Of(s)->refs); };
      t->Connect = [](IDebugControl2* s, void* target, const CHAR* version) {
        RecordingDebugControl* f = Of(s);
        ++f->connects;
        // Copied into a std::string, so the version must be a non-null, terminated text.
        f->version = version;
        if (f->answer != S_OK) return f->answer;
        // The pointer arrives as void*, so the caller must have passed exactly an IDebugTarget*. A
        // pointer to another base of the same object would give a wrong address.
        f->target = static_cast<IDebugTarget*>(target);
        // Calls back into the target before Connect returns, so the target must be ready for calls
        // by then.
        f->target->SetSingleStep(0);
        return S_OK;
      };
      t->Disconnect = [](IDebugControl2* s, void* target) {
        RecordingDebugControl* f = Of(s);
        ++f->disconnects;
        // Only the connected target is accepted. A different pointer, or the same one a second
        // time, gets E_FAIL and nothing is released, though the call is counted.
        if (target != f->target) return E_FAIL;
        f->target->Release();
        f->target = nullptr;
        return S_OK;
      };
      return t;
    }();
    // The methods cannot be called until the table is in place, so this comes before the pointer
    // is handed out.
    f->vtbl = table;
    return f;
  }
  // The downcast holds only for objects created by Make.
  static RecordingDebugControl* Of(IDebugControl2* s) { return static_cast<RecordingDebugControl*>(s); }
};

// A page's PARAM tags: texts by name, compared without case.
class TestBag final : public IPropertyBag {
 public:
  // The bag owns these variants. Keys must be in the form Key returns: an entry put in directly
  // under "URL" would not be found, because Read looks for "url".
  std::map<std::u16string, VARIANT> values;
  ~TestBag() {
    for (auto& [name, v] : values) VariantClear(&v);
  }
  static std::u16string Key(LPCOLESTR s) {
    std::u16string out;
    for (; *s; ++s) out += (*s >= u'A' && *s <= u'Z') ? static_cast<char16_t>(*s + 32) : *s;
    return out;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    auto it = values.find(Key(name));
    if (it == values.end()) return E_INVALIDARG;
    // The incoming type is the caller's request and must be read before VariantInit resets it to
    // VT_EMPTY. VT_EMPTY returns the value as stored; VT_I4 turns the text "320" into the number
    // 320. A missing name returns earlier and leaves the caller's variant as it was.
    const VARTYPE want = value->vt;
    VariantInit(value);
    if (want == VT_EMPTY) return VariantCopy(value, &it->second);
    return VariantChangeType(value, &it->second, 0, want);
  }
  // Stores a copy of its own, so the caller may clear its variant afterwards.
  HRESULT Write(LPCOLESTR name, VARIANT* value) override {
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, value);
    auto [it, added] = values.emplace(Key(name), copy);
    // emplace does not replace an existing entry. The old value is cleared first so its string is
    // freed, then the map takes over the copy.
    if (!added) {
      VariantClear(&it->second);
      it->second = copy;
    }
    return S_OK;
  }
};

// The page.
class TestPage final : public IOleClientSite,
                       public IOleInPlaceSiteWindowless,
                       public IServiceProvider,
                       public IWebBrowserApp,
                       public IOleContainer,
                       public IHTMLDocument2,
                       public IHTMLWindow2 {
 public:
  // What the page offers.
  bool windowless = true;
  // Checked at each QueryService call, so a test can switch it off before siting the control.
  bool browser = true;  // IWebBrowserApp through the service provider
  // get_LocationURL and get_URL read this live, but the script's document.url holds the copy made
  // by Ready.
  std::string pageUrl = "http://example.test/pages/index.html";
  bool offerExternal = true;
  // The default is red 0x10, green 0x20, blue 0x30.
  int32_t backColour = 0x00302010;  // OLE_COLOR 0x00BBGGRR
  HWND window = 0;
  // 160 wide and 120 high (170 - 10 by 140 - 20). The clip below is the same rectangle, so nothing
  // is cut off by default.
  RECT position{10, 20, 170, 140};
  RECT clip{10, 20, 170, 140};
  // These point at each other by bare address (script to document and location), which works
  // because they all live and die with the page.
  NamedObject script, document, location, external;
  std::vector<std::string> events;
  std::vector<std::string> calls;
  int32_t focusCalls = 0;

  TestPage() {
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.hInstance = platform::OwnModule();
    c.lpszClassName = "AxTestPage";
    // Fails when an earlier page in the process has registered the class. That is harmless, as the
    // window is then created from the existing class.
    RegisterClassA(&c);
    window =
        CreateWindowExA(0, "AxTestPage", "page", 0, 0, 0, 320, 240, 0, 0, platform::OwnModule(), nullptr);
    SetForegroundWindow(window);
    // The document has no members until Ready runs, so a lookup of its url fails before that.
    script.AddObject(u"document", &document);
    script.AddObject(u"location", &location);
    // Differs from the default pageUrl, so a test can tell which of the two was read.
    location.AddText(u"href", "http://example.test/other.html");
  }
  ~TestPage() { DestroyWindow(window); }
  // Call it after setting pageUrl, and again after changing it. Clearing first keeps a single url
  // entry, where Find would otherwise keep returning the old one.
  void Ready() {
    // Document.Script.document.url, once the test chose the URL.
    document.members.clear();
    document.AddText(u"url", pageUrl);
  }

  // IUnknown.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Several bases lead to IUnknown, so one fixed base answers for it and identity comparisons
    // hold. The browser interface is not offered here but through QueryService, and the window
    // through get_parentWindow.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSiteWindowless && windowless)
      *out = static_cast<IOleInPlaceSiteWindowless*>(this);
    else if (iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx || iid == IID_IOleWindow)
      *out = static_cast<IOleInPlaceSiteWindowless*>(this);
    else if (iid == IID_IServiceProvider)
      *out = static_cast<IServiceProvider*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IWebBrowserApp*>(this);  // the ambient properties
    else if (iid == IID_IOleContainer)
      *out = static_cast<IOleContainer*>(this);
    else if (iid == IID_IHTMLDocument2)
      *out = static_cast<IHTMLDocument2*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  // IOleClientSite.
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(uint32_t, uint32_t, IMoniker**) override { return E_NOTIMPL; }
  // The page is its own container; querying that for IHTMLDocument2 leads on to the script and the
  // window.
  HRESULT GetContainer(IOleContainer** out) override {
    *out = static_cast<IOleContainer*>(this);
    return S_OK;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow and the in-place sites.
  HRESULT GetWindow(HWND* out) override {
    *out = window;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override {
    calls.push_back("OnInPlaceActivate");
    return S_OK;
  }
  HRESULT OnUIActivate() override {
    calls.push_back("OnUIActivate");
    return S_OK;
  }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos, RECT* c,
                           OLEINPLACEFRAMEINFO*) override {
    *frame = nullptr;
    *doc = nullptr;
    *pos = position;
    *c = clip;
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(const RECT*) override { return S_OK; }
  // Logged apart from OnInPlaceActivate, with its flags, so a test sees which form of activation
  // the control chose.
  HRESULT OnInPlaceActivateEx(BOOL*, uint32_t flags) override {
    calls.push_back("OnInPlaceActivateEx " + std::to_string(flags));
    return S_OK;
  }
  HRESULT OnInPlaceDeactivateEx(BOOL) override { return S_OK; }
  HRESULT RequestUIActivate() override { return S_OK; }
  // Agrees with QueryInterface, which refuses the windowless site under the same flag.
  HRESULT CanWindowlessActivate() override { return windowless ? S_OK : S_FALSE; }
  HRESULT GetCapture() override { return S_FALSE; }
  HRESULT SetCapture(BOOL) override { return S_OK; }
  HRESULT GetFocus() override { return S_FALSE; }
  // Only counts. GetFocus goes on answering S_FALSE, so the control is never told that it has the
  // focus.
  HRESULT SetFocus(BOOL) override {
    ++focusCalls;
    return S_OK;
  }
  HRESULT GetDC(const RECT*, uint32_t, HDC* out) override {
    *out = ::GetDC(window);
    return *out ? S_OK : E_FAIL;
  }
  HRESULT ReleaseDC(HDC dc) override {
    ::ReleaseDC(window, dc);
    return S_OK;
  }
  HRESULT InvalidateRect(const RECT*, BOOL) override { return S_OK; }
  HRESULT InvalidateRgn(HRGNPTR, BOOL) override { return S_OK; }
  HRESULT ScrollRect(int32_t, int32_t, const RECT*, const RECT*) override { return S_OK; }
  HRESULT AdjustRect(RECT*) override { return S_OK; }
  HRESULT OnDefWindowMessage(uint32_t, WPARAM, LPARAM, LRESULT* r) override {
    *r = 0;
    return S_OK;
  }

  // IServiceProvider.
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    // Service and interface must both match; any other pair gets E_NOINTERFACE and a null pointer.
    if (browser && service == SID_SWebBrowserApp && iid == IID_IWebBrowserApp) {
      *out = static_cast<IWebBrowserApp*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  // IDispatch: the ambient properties (shared by the browser's and
  // document's dispatch faces, whose members the tests reach otherwise).
  HRESULT GetTypeInfoCount(uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    // Written before the id is checked, so result must not be null even for a property that is not
    // supported.
    VariantInit(result);
    if (id == DISPID_AMBIENT_BACKCOLOR) {
      *result = platform::VariantI4(backColour);
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // IWebBrowserApp: its Document is a dispatch object whose Script is ours.
  HRESULT get_Document(IDispatch** out) override {
    // Rebuilt on each call, so Script keeps id 1 and the list does not grow.
    scriptHolder.members.clear();
    scriptHolder.AddObject(u"Script", &script);
    *out = &scriptHolder;
    return S_OK;
  }
  // Records the request without loading anything or changing pageUrl. A target that is not a
  // string leaves the entry ending in a space.
  HRESULT Navigate(BSTR url, VARIANT*, VARIANT* target, VARIANT*, VARIANT*) override {
    calls.push_back("Navigate " + platform::BstrToAnsi(url) + " " +
                    (target && target->vt == VT_BSTR ? platform::BstrToAnsi(target->bstrVal) : ""));
    return S_OK;
  }
  HRESULT put_StatusText(BSTR text) override {
    calls.push_back("Status " + platform::BstrToAnsi(text));
    return S_OK;
  }
  HRESULT get_LocationURL(BSTR* out) override {
    *out = platform::BstrFromAnsi(pageUrl.c_str());
    return S_OK;
  }

  // IOleContainer.
  HRESULT ParseDisplayName(IBindCtx*, LPOLESTR, uint32_t*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT EnumObjects(uint32_t, IEnumUnknown**) override { return E_NOTIMPL; }
  HRESULT LockContainer(BOOL) override { return S_OK; }

  // IHTMLDocument2 and IHTMLWindow2 (reached from the container).
  HRESULT get_Script(IDispatch** out) override {
    *out = &script;
    return S_OK;
  }
  HRESULT get_URL(BSTR* out) override {
    *out = platform::BstrFromAnsi(pageUrl.c_str());
    return S_OK;
  }
  HRESULT get_parentWindow(IHTMLWindow2** out) override {
    *out = static_cast<IHTMLWindow2*>(this);
    return S_OK;
  }
  // With offerExternal off the caller gets both a null pointer and a failure code.
  HRESULT get_external(IDispatch** out) override {
    *out = offerExternal ? static_cast<IDispatch*>(&external) : nullptr;
    return offerExternal ? S_OK : E_NOTIMPL;
  }

  // Stands between get_Document and the script object that get_Script returns directly, so both
  // routes reach the same script.
  NamedObject scriptHolder;
};

// An OnEvent recorder, connected to the control's connection point.
class EventSink final : public IDispatch {
 public:
  // Holds the text of calls with exactly one string argument; every call, whatever its arguments,
  // adds an entry to shapes.
  std::vector<std::string> events;
  std::vector<std::string> shapes;  // "flags locale args vt"
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
    // The event interface is answered with the same IDispatch, as its calls arrive through Invoke.
    if (!*out && iid == DIID) *out = static_cast<IDispatch*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetTypeInfoCount(uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, uint32_t*) override {
    // The id comes first: id 1 called as a method with locale 0 and one string gives "1 1 0 1 8",
    // plus " result" if a result was asked for. Arguments are stored in reverse, so the type shown
    // is that of the last one; with no arguments it is 0.
    shapes.push_back(std::to_string(id) + " " + std::to_string(flags) + " " + std::to_string(locale) + " " +
                     std::to_string(params->cArgs) + " " +
                     std::to_string(params->cArgs ? params->rgvarg[0].vt : 0) + (result ? " result" : ""));
    if (params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR)
      events.push_back(platform::BstrToAnsi(params->rgvarg[0].bstrVal));
    return S_OK;
  }
  // Set it before connecting, when the connection point asks for its event interface.
  GUID DIID{};
};

}  // namespace axtest
