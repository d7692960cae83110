// The browser control (WebBrowser.h): the object a container creates by
// class, its white window, its navigation to a page on this machine, and the
// control hosts of the page's objects.
#include "platform/win/WebBrowser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/win/ControlHost.h"
#include "platform/win/Gdi.h"
#include "platform/win/HtmlPage.h"
#include "platform/win/Internet.h"
#include "platform/win/InternetCache.h"
#include "platform/win/Ole.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace {

// Finds the browser behind an IUnknown: an interface of ours alone, so that
// the inspection functions never take another object for one.
// {5C7A4E21-8B3D-4F0E-A1C6-2D9E7B0F4A18}
constexpr GUID IID_IKemraWebBrowser = {
    0x5C7A4E21, 0x8B3D, 0x4F0E, {0xA1, 0xC6, 0x2D, 0x9E, 0x7B, 0x0F, 0x4A, 0x18}};

constexpr const char* kBrowserClass = "KemraWebBrowser";
// The page's objects stand in a row from the body's top left corner.
constexpr int32_t kBodyMargin = 8;
constexpr int32_t kObjectGap = 4;
// The context menu the document-host handler is asked about (the page's own).
constexpr uint32_t kContextMenuDefault = 0;
// DoVerb's answer to a verb the object does not know.
constexpr HRESULT OLEOBJ_S_INVALIDVERB = 0x00040180;

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix does not match.
bool StartsNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The loopback host of an "http://" URL: "localhost", "127.x.x.x" or "[::1]",
// with an optional port; no user part.
bool IsLoopbackHttp(const std::string& url) {
  if (!StartsNoCase(url, "http://")) return false;
  const size_t start = 7;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  if (authority.find('@') != std::string::npos) return false;
  std::string host = authority;
  // An address in brackets contains colons itself, so its end is the ']' and only a ":port" may
  // follow; cutting at the first colon would break "[::1]".
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    host = host.substr(0, close + 1);
  } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "[::1]") return true;
  // 127.a.b.c: three more numbers of at most three digits each.
  if (host.compare(0, 4, "127.") != 0) return false;
  int parts = 1, digits = 0;
  for (size_t i = 4; i < host.size(); ++i) {
    if (host[i] == '.') {
      // An empty number, as in "127..0.1", is no address.
      if (!digits) return false;
      ++parts;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(host[i])) && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

// Whether the text starts with a URL scheme ("name:" of two letters or more;
// one letter and ':' is a drive).
bool HasScheme(const std::string& url) {
  size_t i = 0;
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                            url[i] == '-' || url[i] == '.'))
    ++i;
  return i >= 2 && i < url.size() && url[i] == ':' && std::isalpha(static_cast<unsigned char>(url[0]));
}

// A path (engine or Linux form) as the "file:" URL of its document.
std::string FileUrlOfPath(const std::string& path) {
  std::string engine = !path.empty() && path[0] == '/' ? platform::EnginePath(path.c_str()) : path;
  for (char& c : engine)
    if (c == '\\') c = '/';
  return "file:///" + engine;
}

// Reads a regular file of at most kWebPageMaxBytes (no folder, device or
// pipe: it is opened without waiting and checked once open).
HRESULT ReadPageFile(const std::string& hostPath, std::string* bytes) {
  // O_NONBLOCK keeps the open of a pipe without a writer from hanging the caller.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return INET_E_RESOURCE_NOT_FOUND;
  struct stat st;
  // Checks the open descriptor and not the path, so that the file checked is the file read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > platform::kWebPageMaxBytes) {
    ::close(fd);
    return INET_E_DOWNLOAD_FAILURE;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return INET_E_DOWNLOAD_FAILURE;
    }
    if (n == 0) break;
    // The size seen by fstat is no limit on what read gives, so the limit is kept while reading
    // too.
    if (bytes->size() + static_cast<size_t>(n) > platform::kWebPageMaxBytes) {  // it grew since
      ::close(fd);
      return INET_E_DOWNLOAD_FAILURE;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return S_OK;
}

// The page window's external object as the browser answers window.external:
// whatever the site's document-host handler gives at that moment.
struct WebBrowserObject;

// Self leads from the interface back to the whole object; the protected destructor stops anyone
// from deleting it through this interface.
struct IKemraWebBrowser : IUnknown {
  virtual WebBrowserObject* Self() = 0;

 protected:
  ~IKemraWebBrowser() = default;
};

LRESULT BrowserProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Navigate fills objects, DoVerb makes the window, and SiteObjects turns objects into hosts once
// both are there, so a container may navigate and activate in either order. The object lives by
// its reference count and owns the window, the hosts and a reference to the site and its handler.
struct WebBrowserObject final : IDispatch,
                                IOleObject,
                                IOleInPlaceObject,
                                IPersistStreamInit,
                                IKemraWebBrowser {
  // The first reference belongs to the creator; BrowserFactory drops it after its QueryInterface.
  std::atomic<uint32_t> references{1};
  IOleClientSite* site = nullptr;
  IDocHostUIHandler* handler = nullptr;  // the site's, when it has one
  DOCHOSTUIINFO hostInfo{};
  // 0 until DoVerb makes it and again after deactivation; much of the code below asks it whether
  // the browser is active.
  HWND window = 0;
  // Valid without a window too: Width, Height and GetExtent answer from it, and DoVerb makes the
  // window with it unless it is given a rectangle.
  RECT position{0, 0, 300, 150};
  std::string documentUrl;
  std::vector<platform::HtmlObject> objects;  // the page's objects, sited when the window exists
  // SiteObjects does nothing while this holds a host, so it must be emptied before another page
  // can be sited.
  std::vector<std::unique_ptr<ControlHost>> hosts;

  // The hosts go first: their page windows are children of the browser's window, and they ask
  // External, which needs the handler. The null site at the end releases both handler and site.
  ~WebBrowserObject() {
    CloseObjects();
    DestroyBrowserWindow();
    SetClientSite(nullptr);
  }

  // ---- IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // The object inherits IUnknown through several bases, and COM tells objects apart by their
    // IUnknown pointer, so the same base must be answered each time.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
      *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IPersistStreamInit)
      *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IKemraWebBrowser)
      *out = static_cast<IKemraWebBrowser*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override {
    // Kept in a local, as the member is gone after the delete.
    const uint32_t left = --references;
    if (!left) delete this;
    return left;
  }
  WebBrowserObject* Self() override { return this; }

  // ---- IDispatch: Navigate2, Width and Height by their identifiers
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) override {
    static const platform::DispatchMember table[] = {
        {"Navigate2", DISPID_WEBBROWSER_NAVIGATE2, DISPATCH_METHOD},
        {"Width", DISPID_WEBBROWSER_WIDTH, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT},
        {"Height", DISPID_WEBBROWSER_HEIGHT, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT}};
    // The 3 is the length of the table and must change with it.
    return platform::DispatchIdsOfNames(table, 3, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    switch (id) {
      case DISPID_WEBBROWSER_NAVIGATE2: {
        // The identifier alone is not enough: a property access to Navigate2 is refused.
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        const VARIANTARG* url = platform::DispatchArgument(params, 0);
        if (!url) return DISP_E_BADPARAMCOUNT;
        // Only a plain string is taken as the URL; other variant types, numbers among them, are
        // not converted.
        if (url->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        return Navigate(platform::BstrToAnsi(url->bstrVal));
      }
      case DISPID_WEBBROWSER_WIDTH:
      case DISPID_WEBBROWSER_HEIGHT: {
        const bool width = id == DISPID_WEBBROWSER_WIDTH;
        if (flags & DISPATCH_PROPERTYPUT) {
          const VARIANTARG* value = platform::DispatchArgument(params, 0);
          if (!value) return DISP_E_BADPARAMCOUNT;
          VARIANT number;
          VariantInit(&number);
          // Any value that converts to a 32-bit integer is accepted, such as the string "640".
          if (FAILED(VariantChangeType(&number, value, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
          // The other side keeps its size: Width set to 640 on a 300 × 150 browser calls
          // Resize(640, 150).
          Resize(width ? number.lVal : position.right - position.left,
                 width ? position.bottom - position.top : number.lVal);
          return S_OK;
        }
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (!result) return E_POINTER;
        *result =
            platform::VariantI4(width ? position.right - position.left : position.bottom - position.top);
        return S_OK;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* given) override {
    // The handler came from the old site, so both are let go before the new site is stored; a null
    // site ends here with nothing held.
    if (handler) handler->Release();
    handler = nullptr;
    if (site) site->Release();
    site = given;
    if (!site) return S_OK;
    site->AddRef();
    // The document-host handler decides the context menu, the look and
    // window.external.
    if (SUCCEEDED(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler))) &&
        handler) {
      hostInfo = DOCHOSTUIINFO{};
      hostInfo.cbSize = sizeof hostInfo;
      // A failed call may have filled the record in part, so it is cleared again.
      if (FAILED(handler->GetHostInfo(&hostInfo))) hostInfo = DOCHOSTUIINFO{};
    } else {
      handler = nullptr;
    }
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** out) override {
    if (!out) return E_POINTER;
    *out = site;
    // The caller receives its own reference and must release it. Without a site the answer is a
    // null pointer and still S_OK.
    if (site) site->AddRef();
    return S_OK;
  }
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(uint32_t) override {
    // Closes the controls even without a window, where InPlaceDeactivate returns early. The list
    // in objects is kept, so a later DoVerb sites the same page again.
    CloseObjects();
    InPlaceDeactivate();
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
  HRESULT DoVerb(int32_t verb, MSG*, IOleClientSite* activeSite, int32_t, HWND parent,
                 const RECT* place) override {
    if (verb == OLEIVERB_HIDE) {
      // Only the window is hidden; the controls stay alive, and a later show verb brings them back
      // as they were.
      if (window) ShowWindow(window, 0);
      return S_OK;
    }
    if (verb != OLEIVERB_PRIMARY && verb != OLEIVERB_SHOW && verb != OLEIVERB_OPEN &&
        verb != OLEIVERB_UIACTIVATE && verb != OLEIVERB_INPLACEACTIVATE)
      return OLEOBJ_S_INVALIDVERB;
    // An active browser is just shown: the parent and rectangle given now are not used.
    // SetObjectRects moves it.
    if (window) {
      ShowWindow(window, 1);
      return S_OK;
    }
    // The site passed with the verb goes before the one set earlier. Without either, or without an
    // in-place interface, the window is still made.
    IOleClientSite* from = activeSite ? activeSite : site;
    IOleInPlaceSite* inPlace = nullptr;
    if (from) from->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace));
    // Compared with S_OK and not tested by FAILED, because a site declines with S_FALSE, which is
    // a success code.
    if (inPlace && inPlace->CanInPlaceActivate() != S_OK) {
      inPlace->Release();
      return E_FAIL;
    }
    // The caller's parent wins, else the site is asked for one. If there is still none, the window
    // is made without WS_CHILD and without WS_VISIBLE, and shown below.
    if (!parent && inPlace) inPlace->GetWindow(&parent);
    if (place) position = *place;
    WNDCLASSA c{};
    c.lpfnWndProc = BrowserProc;
    c.lpszClassName = kBrowserClass;
    RegisterClassA(&c);  // known after the first browser
    window = CreateWindowExA(0, kBrowserClass, "", parent ? WS_CHILD | WS_VISIBLE : 0, position.left,
                             position.top, position.right - position.left, position.bottom - position.top,
                             parent, 0, 0, nullptr);
    if (!window) {
      if (inPlace) inPlace->Release();
      return E_FAIL;
    }
    // BrowserProc finds the object through this value. Messages that arrive during the creation
    // come before it and find null, which BrowserProc allows for.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window, 1);
    if (inPlace) {
      // Told only now, when the window exists and the site can ask for it; the reference from
      // QueryInterface ends here.
      inPlace->OnInPlaceActivate();
      inPlace->Release();
    }
    // A page navigated to before the activation gets its controls here.
    SiteObjects();
    return S_OK;
  }
  HRESULT EnumVerbs(IEnumOLEVERB** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* out) override { return GetClassID(out); }
  HRESULT GetUserType(uint32_t, LPOLESTR* out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetExtent(uint32_t, SIZEL*) override { return S_OK; }
  HRESULT GetExtent(uint32_t, SIZEL* size) override {
    // The default 300 × 150 pixels give 7937 × 3968, the fractions dropped: 300 × 2540 / 96 =
    // 7937.5.
    if (!size) return E_POINTER;
    // HIMETRIC at 96 pixels an inch.
    size->cx = (position.right - position.left) * 2540 / 96;
    size->cy = (position.bottom - position.top) * 2540 / 96;
    return S_OK;
  }
  HRESULT Advise(IAdviseSink*, uint32_t* connection) override {
    if (connection) *connection = 0;
    return E_NOTIMPL;
  }
  HRESULT Unadvise(uint32_t) override { return E_NOTIMPL; }
  HRESULT EnumAdvise(IEnumSTATDATA** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetMiscStatus(uint32_t, uint32_t* status) override {
    if (!status) return E_POINTER;
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
              OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE;
    return S_OK;
  }
  HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IOleInPlaceObject
  HRESULT GetWindow(HWND* out) override {
    if (!out) return E_POINTER;
    *out = window;
    // An inactive browser answers 0 together with a failure.
    return window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override {
    // A second call does nothing, so the site is not told twice of one deactivation.
    if (!window) return S_OK;
    // The controls close while their parent window still exists; the site hears of it last, when
    // the window is gone.
    CloseObjects();
    DestroyBrowserWindow();
    IOleInPlaceSite* inPlace = nullptr;
    if (site && SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) &&
        inPlace) {
      inPlace->OnInPlaceDeactivate();
      inPlace->Release();
    }
    return S_OK;
  }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT* place, const RECT*) override {
    if (!place) return E_POINTER;
    // Kept without a window too, for the DoVerb that makes one. The clipping rectangle is not
    // used.
    position = *place;
    if (window)
      SetWindowPos(window, 0, place->left, place->top, place->right - place->left, place->bottom - place->top,
                   SWP_NOZORDER);
    return S_OK;
  }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

  // ---- IPersistStreamInit: the browser keeps nothing
  HRESULT GetClassID(CLSID* out) override {
    if (!out) return E_POINTER;
    *out = CLSID_WebBrowser;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return S_OK; }
  HRESULT Save(IStream*, BOOL) override { return S_OK; }
  HRESULT GetSizeMax(uint64_t* size) override {
    if (!size) return E_POINTER;
    *size = 0;
    return S_OK;
  }
  HRESULT InitNew() override { return S_OK; }

  // ---- the browser's own work

  // Leaves the page: its controls closed, its objects forgotten, the window white.
  void CloseObjects() {
    // The list in objects stays as it is; Navigate clears it itself.
    hosts.clear();  // each host closes its control and destroys its page window
    if (window) InvalidateRect(window, nullptr, TRUE);
  }
  void DestroyBrowserWindow() {
    if (!window) return;
    // Cleared first, so that messages sent during the destruction no longer reach this object,
    // which may be in its destructor.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    window = 0;
  }

  HRESULT Navigate(const std::string& url) {
    // The old page leaves before the new one is read, so a failed navigation does not bring it
    // back.
    CloseObjects();
    objects.clear();
    // Set before the read, so it names the page asked for even when that fails.
    documentUrl = HasScheme(url) ? url : FileUrlOfPath(url);
    std::string page;
    const HRESULT hr = platform::ReadWebPage(url, &page);
    if (FAILED(hr)) return hr;  // nothing loaded: the window stays white
    // A damaged page has no objects: a white page.
    platform::ReadHtmlObjects(page.data(), page.size(), &objects);
    SiteObjects();
    return S_OK;
  }

  // Creates the controls of the page's objects through their registration
  // and sites them, once the window exists. A control that cannot be made is
  // left out.
  void SiteObjects() {
    // The second test keeps a repeated call from making the controls twice. Without a window the
    // objects wait for DoVerb.
    if (!window || !hosts.empty()) return;
    int32_t x = kBodyMargin;
    for (const platform::HtmlObject& object : objects) {
      BrowserPage page;
      page.classId = object.classId;
      // The page window holds this one object, so the object sits at its corner; its place in the
      // row is set on the page window below.
      page.left = page.top = 0;
      page.width = page.windowWidth = object.width;
      page.height = page.windowHeight = object.height;
      page.params = object.params;
      page.pageUrl = documentUrl;
      page.parent = window;
      page.fakeClock = false;
      // The lambda holds a bare pointer to the browser, which is sound because the browser owns
      // the hosts and clears them in its destructor.
      page.externalSource = [this](IDispatch** out) { return External(out); };
      auto host = std::make_unique<ControlHost>(std::move(page));
      // Placed before Create, so that the control starts at its final position.
      SetWindowPos(host->PageWindow(), 0, x, kBodyMargin, object.width, object.height, SWP_NOZORDER);
      // The failed host is destroyed and x stays, so the next object takes its place in the row.
      if (FAILED(host->Create())) continue;
      host->Activate();
      // Objects 200 and 100 wide start at x = 8 and x = 8 + 200 + 4 = 212.
      x += object.width + kObjectGap;
      hosts.push_back(std::move(host));
    }
  }

  // window.external: the document-host handler's object, asked each time.
  HRESULT External(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Without a handler the page has no external object, and the caller's pointer stays null.
    if (!handler) return E_NOTIMPL;
    return handler->GetExternal(out);
  }

  void Resize(int32_t width, int32_t height) {
    // A negative size becomes 0, so that position does not end up with right before left or bottom
    // before top.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    position.right = position.left + width;
    position.bottom = position.top + height;
    // SWP_NOMOVE makes the two zeros meaningless: the corner stays where it is.
    if (window) SetWindowPos(window, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }

  // A right click asks the handler; it shows the menu it wants (the page
  // has none of its own to show).
  void ContextMenu(LPARAM lParam) {
    if (!handler) return;
    // Each half is a signed 16-bit number, as a point can lie left of or above the client area:
    // 0x0014000A is (10, 20), and a half of 0xFFFF is -1.
    POINT point{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    // The handler takes screen coordinates, while the message carries client ones.
    ClientToScreen(window, &point);
    handler->ShowContextMenu(kContextMenuDefault, &point, nullptr, nullptr);
  }
};

LRESULT BrowserProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Null before DoVerb has stored the object and after DestroyBrowserWindow has cleared it, so it
  // is tested before use.
  auto* self = reinterpret_cast<WebBrowserObject*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND: {
      // Nothing of the page but its controls is drawn: it is white.
      RECT client;
      GetClientRect(window, &client);
      FillRect(static_cast<HDC>(wParam), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      // Not 0: the background counts as erased.
      return 1;
    }
    case WM_RBUTTONUP:
      if (self) self->ContextMenu(lParam);
      // Returned here and not passed on, as the default procedure answers a right button release
      // with WM_CONTEXTMENU.
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Makes one browser for each CreateInstance. The single factory is a static in
// WebBrowserClassObject, so its counts are constants, Release frees nothing and QueryInterface
// need not count.
struct BrowserFactory final : IClassFactory {
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }  // lives as long as the library
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The browser cannot be made part of an outer object.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* browser = new WebBrowserObject;
    // The new browser holds one reference and a successful query adds the caller's. Dropping the
    // first leaves the caller as sole owner; after a failed query it deletes the browser, and the
    // caller's pointer is null.
    const HRESULT hr = browser->QueryInterface(iid, out);
    browser->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

WebBrowserObject* BrowserOf(IUnknown* unknown) {
  IKemraWebBrowser* ours = nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(IID_IKemraWebBrowser, reinterpret_cast<void**>(&ours))) ||
      !ours)
    return nullptr;
  // The reference is dropped again below, so the pointer is borrowed: it is good only while the
  // caller's own reference keeps the browser alive.
  WebBrowserObject* self = ours->Self();
  ours->Release();
  return self;
}

}  // namespace

namespace platform {

HRESULT WebBrowserClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(clsid == CLSID_WebBrowser)) return CLASS_E_CLASSNOTAVAILABLE;
  // Made at the first request and kept until the program ends, which the constant counts of
  // BrowserFactory rely on.
  static BrowserFactory factory;
  return factory.QueryInterface(iid, out);
}

HRESULT ReadWebPage(const std::string& url, std::string* bytes) {
  bytes->clear();
  if (StartsNoCase(url, "http://")) {
    // Other hosts are refused before any request is made.
    if (!IsLoopbackHttp(url)) return E_ACCESSDENIED;
    HttpRequest request;
    request.url = url;
    HttpOptions options;
    options.maxRedirects = 0;  // a redirect could lead off this machine
    options.maxBodyBytes = kWebPageMaxBytes;
    HttpResponse response;
    const HttpResult r = HttpFetch(request, &response, options);
    // Joins the transfer's result and the HTTP status into one answer; the body is handed over
    // only if that is a success.
    const HRESULT hr = InternetResultOf(r, response.status);
    if (FAILED(hr)) return hr;
    *bytes = std::move(response.body);
    return S_OK;
  }
  std::string fileUrl = url;
  if (HasScheme(url)) {
    if (!InternetIsFileUrl(url.c_str())) return INET_E_UNKNOWN_PROTOCOL;
  } else {
    // A plain path is made a URL first, so paths and file URLs go through the same steps: URL to
    // engine path, engine path to Linux path, then the read.
    fileUrl = FileUrlOfPath(url);
  }
  char enginePath[4096];
  HRESULT hr = InternetLocalFile(fileUrl, enginePath, sizeof enginePath);
  if (FAILED(hr)) return hr;
  std::string hostPath;
  if (!HostPath(enginePath, &hostPath)) return INET_E_RESOURCE_NOT_FOUND;
  return ReadPageFile(hostPath, bytes);
}

size_t WebBrowserControlCount(IUnknown* browser) {
  WebBrowserObject* self = BrowserOf(browser);
  // Counts the controls that were made, which can be fewer than the page's objects. An object that
  // is not our browser gives 0.
  return self ? self->hosts.size() : 0;
}

ControlHost* WebBrowserControl(IUnknown* browser, size_t index) {
  WebBrowserObject* self = BrowserOf(browser);
  // The host stays the browser's: the pointer ends with the next navigation, deactivation or
  // Close. An index past the end gives null.
  return self && index < self->hosts.size() ? self->hosts[index].get() : nullptr;
}

HWND WebBrowserWindow(IUnknown* browser) {
  WebBrowserObject* self = BrowserOf(browser);
  // 0 both for a foreign object and for a browser that is not active.
  return self ? self->window : 0;
}

}  // namespace platform
