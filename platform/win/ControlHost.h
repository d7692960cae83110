// A browser host for in-process controls, as a page embeds them: the page is
// an object tag's attributes and its PARAMs; the control is created by class
// identifier through its registration (HKEY_CLASSES_ROOT → InprocServer32 →
// the library → DllGetClassObject), or handed in; the host gives it a client
// site with ambient properties, a windowed or windowless in-place site, the
// browser's application object with its document and late-bound
// Document.Script, an optional bind host, the page window's external object
// (IDispatchEx, optionally holding a debug control's address), a property bag
// of the PARAMs and a recorder of the control's events. The browser control
// (WebBrowser.h) sites each control of its page on one; tests drive it as a
// browser would: activate, move, send window messages, draw for the screen or
// a printer, take messages, advance the fake clock, close.
//
// Everything runs on the thread that made the host (the page's UI thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exports.h"
#include "platform/win/Com.h"
#include "platform/win/Gdi.h"
#include "platform/win/Ole.h"
#include "platform/win/UrlMon.h"
#include "platform/win/User.h"

KEMRA_PLATFORM_API_BEGIN

// A property bag over named values (PARAM tags, saved properties). Names
// compare without case; Read converts to the type the caller asks for.
class HostPropertyBag final : public IPropertyBag {
 public:
  HostPropertyBag() = default;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override;
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  HRESULT Write(LPCOLESTR name, VARIANT* value) override;

  // A text value (as a PARAM gives it).
  void Put(const std::string& name, const std::string& value);
  // The value stored under `name` as ANSI text (converted), or false.
  bool Get(const std::string& name, std::string* value) const;
  // Names in the order they were first written.
  std::vector<std::string> Names() const;
  ~HostPropertyBag();

 private:
  std::vector<std::pair<std::u16string, VARIANT>> values_;
  uint32_t references_ = 1;
};

// What a page and its browser are.
struct BrowserPage {
  GUID classId{};               // the object tag's classid
  int32_t left = 10, top = 10;  // the object's place in the page window
  int32_t width = 320, height = 240;
  std::vector<std::pair<std::string, std::string>> params;  // PARAM tags in order
  GUID eventInterface{};  // the control's event interface the page connects to (none when null)

  bool browser = true;            // the site offers the browser's application object
  std::string pageUrl;            // the document's URL
  bool scriptDocumentUrl = true;  // Script.document.url answers (else only Script.location.href)
  bool windowless = false;        // the site allows windowless activation
  bool bindHost = false;          // the site offers a bind host
  bool quickActivate = true;      // activate through IQuickActivate when the control has it

  enum class External { None, WithoutProperty, NotI4, DebugControl };
  External external = External::None;
  // When set, the page window's external object is this one (a reference
  // added for each caller) in place of the host's own.
  IDispatch* externalObject = nullptr;
  // When set, the page window's external object is what this answers at
  // each request (before `externalObject` and `external`), as a browser asks
  // its site's document-host handler.
  std::function<HRESULT(IDispatch** out)> externalSource;

  OLE_COLOR ambientBackColor = 0x00FFFFFF;
  bool ambientPalette = false;  // the palette ambient answers (a palette of the host), else fails

  int32_t windowWidth = 640, windowHeight = 480;  // the page window
  HWND parent = 0;        // the page window's parent (a child window when set, else top-level)
  bool fakeClock = true;  // the host runs the clock as a fake one (unless one runs already)
};

// One call of the control's event interface.
struct HostEvent {
  DISPID id;
  uint16_t flags;
  LCID locale;
  uint32_t argumentCount;
  VARTYPE argumentType;  // of the first argument
  std::string text;      // a BSTR argument as ANSI
  bool wantedResult;     // a result record was passed
};

class ControlHost {
 public:
  explicit ControlHost(BrowserPage page);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // Creates the control by the page's class identifier through the
  // registration, or embeds one the test made. A control with
  // IQuickActivate gets the site, the event sink and the ambient colours
  // through it, then the PARAMs through IPersistPropertyBag; another gets
  // the client site (first, when it asks so), the PARAMs and the event
  // connection.
  HRESULT Create();
  HRESULT Embed(IUnknown* control);
  // The container's in-place activation (OLEIVERB_INPLACEACTIVATE).
  HRESULT Activate();
  HRESULT DoVerb(int32_t verb);
  // New object rectangles (the clip rectangle may be null).
  HRESULT MoveControl(const RECT& position, const RECT* clip);
  // A window message to the control: a windowless control through
  // OnWindowMessage, a windowed one to its window. `handled` (may be null)
  // tells whether the control took it.
  LRESULT SendMessageToControl(uint32_t message, WPARAM wParam, LPARAM lParam, bool* handled = nullptr);
  // Draws the control into the page window (the screen), or into a printer
  // context of the object's size, whose pixels are then kept.
  HRESULT DrawToScreen();
  HRESULT DrawToPrinter();
  // Takes the thread's messages until none is left (timers due under the
  // fake clock fire first); at most `limit` messages.
  int PumpMessages(int limit = 10000);
  // Advances the fake clock (which the host set) and takes the messages
  // that follow; repeated in steps of `stepMs`.
  void AdvanceClock(uint32_t ms, uint32_t stepMs = 10);
  // Takes messages until `done` holds or `realMs` real milliseconds passed
  // (downloads on worker threads); answers `done()`.
  bool PumpUntil(const std::function<bool()>& done, uint32_t realMs = 10000);
  // Deactivates and closes the control, disconnects the events and releases
  // it. Its library stays loaded: a test that wants it unloaded calls
  // CoFreeUnusedLibraries (a library must then have unregistered the window
  // classes whose procedures it holds).
  void Close();

  // Properties and methods through the control's IDispatch. The argument
  // variants are the host's: it clears them after the call.
  HRESULT Invoke(DISPID id, uint16_t flags, std::vector<VARIANT> arguments, VARIANT* result);
  HRESULT GetProperty(DISPID id, VARIANT* result) { return Invoke(id, DISPATCH_PROPERTYGET, {}, result); }
  HRESULT PutProperty(DISPID id, VARIANT value) { return Invoke(id, DISPATCH_PROPERTYPUT, {value}, nullptr); }
  // A text property as ANSI ("" when it failed).
  std::string GetText(DISPID id);

  // What the host saw.
  const BrowserPage& Page() const { return page_; }
  IUnknown* Control() const { return control_; }
  HWND PageWindow() const { return window_; }
  HostPropertyBag* Bag() const { return bag_; }
  const std::vector<HostEvent>& Events() const;
  std::vector<std::string> EventTexts() const;
  uint32_t PageWindowPixel(int32_t x, int32_t y) const;                          // 0x00RRGGBB
  const std::vector<uint32_t>& PrinterPixels() const { return printerPixels_; }  // rows of the object's width
  RECT ObjectRect() const;
  RECT ClipRect() const;
  bool InPlaceActive() const;
  bool QuickActivated() const;  // the control was set up through IQuickActivate
  bool UIActive() const;
  bool WindowlessActive() const;
  bool HasFocus() const;  // the site was asked for the focus (windowless) or the control's window holds it
  int32_t InvalidateCount() const;
  std::vector<std::string> Navigations() const;  // "url|target"
  std::vector<std::string> StatusTexts() const;
  int32_t BindHostBinds() const;  // binds made through the bind host
  // External lookups: "GetDispID name flags" and "InvokeEx id flags locale".
  std::vector<std::string> ExternalCalls() const;

  // The value the external object's "KemraDebugControl" answers (a debug
  // control's low address) when the page asks for External::DebugControl.
  void SetDebugControl(int32_t address) { debugControl_ = address; }

  struct Site;  // the host's objects (ControlHost.cpp)

 private:
  HRESULT Attach();

  BrowserPage page_;
  HWND window_ = 0;
  IUnknown* control_ = nullptr;
  HostPropertyBag* bag_ = nullptr;
  std::unique_ptr<Site> site_;
  int32_t debugControl_ = 0;  // the external object's KemraDebugControl value
  std::vector<uint32_t> printerPixels_;
  bool fakeClock_ = false;
};

KEMRA_PLATFORM_API_END
