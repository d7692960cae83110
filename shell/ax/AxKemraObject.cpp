// The control's COM face: the interface map, IDispatch over the type
// library table, the properties, the container's ambient properties and
// embedding (object, in-place, view, control, quick activation).
// Persistence, events and object safety are AxKemraPersist.cpp.
//
// Built as a page and a browser use them. Answering E_NOTIMPL: every
// IPersistStorage operation but GetClassID and IsDirty, every IDataObject
// operation, IProvideClassInfo::GetClassInfo and IDispatch::GetTypeInfo
// (the type library is a table, no type information object), and of the
// rest IOleObject's SetMoniker, GetMoniker, InitFromData, GetClipboardData,
// EnumVerbs, GetUserType, EnumAdvise and SetColorScheme, IViewObject's
// GetColorSet, Freeze and Unfreeze, IViewObjectEx's GetRect and
// GetNaturalExtent, IOleInPlaceObject's ReactivateAndUndo and
// ContextSensitiveHelp, IOleInPlaceObjectWindowless's GetDropTarget,
// IOleControl's OnMnemonic, IConnectionPointContainer's
// EnumConnectionPoints.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/win/Files.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Module.h"
#include "platform/win/WindowPlace.h"
#include "shell/ShellUrl.h"
#include "shell/ax/AxDownload.h"
#include "shell/ax/AxKemra.h"
#include "shell/ax/AxModule.h"
#include "shell/ax/PictureFile.h"

namespace {

// Goes up at the end of the constructor and down as the last step of the destructor, so an object
// still counts while its teardown calls out to the container.
std::atomic<int32_t> gLiveObjects{0};
// Kept apart from the object count: a lock counts here even when no control exists.
std::atomic<int32_t> gServerLocks{0};

constexpr const CHAR* kAxWindowClass = "KemraAxWindow";
constexpr uint32_t kPaintMessage = 0x000F;  // WM_PAINT
// Must stay equal to the registry text kAxMiscStatus. The sum is 131072 (set client site first) +
// 256 (activate when visible) + 128 (inside-out) + 16 (can't link inside) + 1 (recompose on
// resize) = 131473.
constexpr uint32_t kMiscStatus = 131473;
constexpr uint32_t kHitNowhere = 0, kHitHit = 3;

// The window's user data holds the control. It is zero while CreateWindowExA is still running and
// again once a teardown has cleared it, and messages of those times get the default handling
// instead of reaching an object that is not ready or is going away.
LRESULT AxWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<AxKemra*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!control) return DefWindowProcA(window, message, wParam, lParam);
  return control->OnOwnWindowMessage(message, wParam, lParam);
}

// May be called for each new window: a class already registered under this module counts as
// success, since a second RegisterClassA of the same name would fail.
bool RegisterAxWindowClass() {
  WNDCLASSA known{};
  if (GetClassInfoA(platform::OwnModule(), kAxWindowClass, &known)) return true;
  WNDCLASSA c{};
  c.lpfnWndProc = AxWindowProc;
  c.hInstance = platform::OwnModule();
  c.lpszClassName = kAxWindowClass;
  return RegisterClassA(&c) != 0;
}

}  // namespace

void UnregisterAxWindowClass() {
  WNDCLASSA known{};
  // The class goes only when its window procedure is ours, so a class of the same name with
  // another procedure is left alone. Windows refuses to unregister a class that still has windows,
  // so the controls' windows must be destroyed first.
  if (GetClassInfoA(platform::OwnModule(), kAxWindowClass, &known) && known.lpfnWndProc == AxWindowProc)
    UnregisterClassA(kAxWindowClass, platform::OwnModule());
}

namespace {

// A late-bound property get by name: S_OK with the value in *out.
HRESULT GetByName(IDispatch* object, const char16_t* name, VARIANT* out) {
  if (!object) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes writable strings, so the constant name is copied into a local that
  // outlives the call.
  std::u16string text = name;
  LPOLESTR names[1] = {text.data()};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(out);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr,
                        nullptr);
}

// The dispatch object a VARIANT holds (one reference), or null.
IDispatch* DispatchOf(VARIANT* v) {
  // The reference is taken before VariantClear gives up the VARIANT's own; the other way round the
  // object could be gone before it is returned. The VARIANT is emptied whatever it held, so the
  // caller can use it again at once.
  IDispatch* d = v->vt == VT_DISPATCH ? v->pdispVal : nullptr;
  if (d) d->AddRef();
  VariantClear(v);
  return d;
}

}  // namespace

// ---- making and counting -------------------------------------------------------------

AxKemra* AxKemra::Create() {
  // Running out of memory becomes a null return here, so that exception does not travel on into
  // the caller.
  try {
    return new AxKemra;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

AxKemra::AxKemra() {
  // The pump needs its way back to the control and a period that fits the default frame rate
  // before anything can start it.
  pump_.owner = this;
  pump_.period = FramePeriod(props_.frameRate);
  ++gLiveObjects;
}

AxKemra::~AxKemra() {
  // A count that cannot reach zero again while the teardown calls out.
  refCount_ = 1;
  // The core stops first, while the window, the sites and the event connections it may still use
  // exist. Those go afterwards, the client site last.
  ShutdownCore();
  loader_.reset();
  if (window_) {
    // DestroyWindow sends messages to the window procedure at once. With the user data cleared
    // they end in DefWindowProcA and not in this half-destroyed object.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  ReleaseShell();
  RemoveContentFile();
  if (!pictureFile_.empty()) DeleteFileA(pictureFile_.c_str());
  events_.UnadviseAll();
  events_.Detach();
  AxReleaseInto(&viewSink_);
  AxReleaseInto(&oleSink_);
  AxReleaseInto(&frame_);
  AxReleaseInto(&document_);
  AxReleaseInto(&windowlessSite_);
  AxReleaseInto(&inPlaceSite_);
  AxReleaseInto(&clientSite_);
  --gLiveObjects;
}

int32_t AxKemra::LiveObjects() { return gLiveObjects.load(); }
// Plain counting with no lower limit: each unlock must answer an earlier lock, or the count goes
// negative.
void AxKemra::LockServer(bool lock) { lock ? ++gServerLocks : --gServerLocks; }
int32_t AxKemra::ServerLocks() { return gServerLocks.load(); }

// The object has many interface bases, each with its own IUnknown part, so every branch casts to
// one definite base. IUnknown is always answered through IAxKemra, because COM compares that
// pointer to tell whether two interfaces belong to the same object. One pointer to a derived
// interface also serves its bases, as IViewObjectEx does for IViewObject2 and IViewObject. An
// unlisted identifier leaves null in *out.
HRESULT AxKemra::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The interface map, in its order.
  if (iid == IID_IAxKemra || iid == IID_IUnknown)
    *out = static_cast<IAxKemra*>(this);
  else if (iid == IID_IDebugTarget)
    *out = static_cast<IDebugTarget*>(this);
  else if (iid == IID_IDispatch)
    *out = static_cast<IDispatch*>(static_cast<IAxKemra*>(this));
  else if (iid == IID_IViewObjectEx || iid == IID_IViewObject2 || iid == IID_IViewObject)
    *out = static_cast<IViewObjectEx*>(this);
  else if (iid == IID_IOleInPlaceObjectWindowless || iid == IID_IOleInPlaceObject || iid == IID_IOleWindow)
    *out = static_cast<IOleInPlaceObjectWindowless*>(this);
  else if (iid == IID_IOleInPlaceActiveObject)
    *out = static_cast<IOleInPlaceActiveObject*>(this);
  else if (iid == IID_IOleControl)
    *out = static_cast<IOleControl*>(this);
  else if (iid == IID_IOleObject)
    *out = static_cast<IOleObject*>(this);
  else if (iid == IID_IQuickActivate)
    *out = static_cast<IQuickActivate*>(this);
  else if (iid == IID_IPersistStorage)
    *out = static_cast<IPersistStorage*>(this);
  else if (iid == IID_IPersistStreamInit)
    *out = static_cast<IPersistStreamInit*>(this);
  else if (iid == IID_IPersistPropertyBag)
    *out = static_cast<IPersistPropertyBag*>(this);
  else if (iid == IID_ISpecifyPropertyPages)
    *out = static_cast<ISpecifyPropertyPages*>(this);
  else if (iid == IID_IDataObject)
    *out = static_cast<IDataObject*>(this);
  else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
    *out = static_cast<IProvideClassInfo2*>(this);
  else if (iid == IID_IConnectionPointContainer)
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (iid == IID_IObjectSafety)
    *out = static_cast<IObjectSafety*>(this);
  else
    return E_NOINTERFACE;
  // The reference belongs to the caller, who gives it back with Release.
  AddRef();
  return S_OK;
}

uint32_t AxKemra::AddRef() { return ++refCount_; }

// The remaining count is kept in a local because refCount_ no longer exists after the delete.
// Methods that call out to the container therefore hold a reference of their own until their last
// use of a member.
uint32_t AxKemra::Release() {
  const uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

// ---- IDispatch ---------------------------------------------------------------------------

HRESULT AxKemra::GetTypeInfoCount(uint32_t* count) {
  // Zero tells the caller that there is no type information to ask for, in keeping with
  // GetTypeInfo's answer.
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT AxKemra::GetTypeInfo(uint32_t, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// Names are looked up in IAxKemra's table, and the identifiers handed out are those Invoke finds
// again through FindAxMember. Interface and locale play no part.
HRESULT AxKemra::GetIDsOfNames(REFIID, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) {
  size_t rows = 0;
  const platform::DispatchMember* table = AxDispatchTable(&rows);
  return platform::DispatchIdsOfNames(table, rows, names, count, ids);
}

// The late-bound way into the same methods the dual interface offers. The table row decides
// whether the member is a method or a property and which type its value has; the flags decide
// between writing and reading; then the argument is converted and the typed method called.
HRESULT AxKemra::Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, uint32_t* argError) {
  const AxTypeRow* row = FindAxMember(id);
  if (!row) return DISP_E_MEMBERNOTFOUND;
  // A null params is treated as an empty argument list, so the argument lookups below need no test
  // of their own.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  // A write excludes the other two. Script engines often send method and get together (1 | 2 = 3);
  // then both get and call are true, a method row uses call and a property row is read.
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const bool get = (flags & DISPATCH_PROPERTYGET) != 0 && !put;
  const bool call = (flags & DISPATCH_METHOD) != 0 && !put;
  // A method, or a property read through a method call.
  if (row->kind == axMethod) {
    // axMethod is 4 and shares no bit with axPropGet (1) or axPropPut (2), so a method has to be
    // dealt with before the bit tests on kind further down.
    if (!call) return DISP_E_MEMBERNOTFOUND;
    // DisplayScene takes no argument and is answered before one is looked for. Any other method
    // row ends in Do with one text, so a new method in the table needs a branch of its own here.
    if (id == axDispDisplayScene) return DisplayScene();
    VARIANTARG* arg = platform::DispatchArgument(params, 0);
    if (!arg) return DISP_E_BADPARAMCOUNT;
    VARIANT text;
    VariantInit(&text);
    // The conversion goes into a separate VARIANT, so the caller's argument stays as it was. A
    // number 12 arrives in Do as the text "12".
    HRESULT hr = VariantChangeType(&text, arg, 0, VT_BSTR);
    if (FAILED(hr)) {
      // The position in the argument array that could not be converted; 0 because a single
      // argument is used.
      if (argError) *argError = 0;
      return hr;
    }
    hr = Do(text.bstrVal);
    // The converted text is ours and is freed here whether Do succeeded or not.
    VariantClear(&text);
    return hr;
  }
  if (put) {
    // Kind is a set of bits: a read-only property has 1, and 1 & 2 is 0, so a write to it is
    // refused; a read and write property has 3, and 3 & 2 lets it through.
    if (!(row->kind & axPropPut)) return DISP_E_MEMBERNOTFOUND;
    VARIANTARG* arg = platform::DispatchArgument(params, 0);
    if (!arg) return DISP_E_BADPARAMCOUNT;
    VARIANT v;
    VariantInit(&v);
    // Two target types are enough for writing: text becomes a BSTR and both integer types are read
    // as 32 bits, the short one being narrowed at its own case.
    HRESULT hr = VariantChangeType(&v, arg, 0, row->type == axTypeBstr ? VT_BSTR : VT_I4);
    if (FAILED(hr)) {
      if (argError) *argError = 0;
      return hr;
    }
    switch (id) {
      case axDispUrl:
        hr = put_URL(v.bstrVal);
        break;
      case axDispFrameRate:
        hr = put_FrameRate(v.lVal);
        break;
      case axDispOpaque:
        hr = put_Opaque(v.lVal);
        break;
      case axDispPicture:
        hr = put_Picture(v.bstrVal);
        break;
      case axDispBufferTime:
        hr = put_BufferTime(static_cast<int16_t>(v.lVal));
        break;
      case axDispDebugEnable:
        hr = put_DebugEnable(v.lVal);
        break;
      case axDispHardware:
        hr = put_Hardware(v.lVal);
        break;
      case axDispCoreVersion:
        hr = put_CoreVersion(v.bstrVal);
        break;
      case axDispCommand:
        hr = put_command(v.bstrVal);
        break;
      case axDispBGColor:
        hr = put_BGColor(v.bstrVal);
        break;
      default:
        // Reached when the table allows writing a member that has no case above. A new writable
        // property needs both its row and its case.
        hr = DISP_E_MEMBERNOTFOUND;
        break;
    }
    VariantClear(&v);
    return hr;
  }
  // Flags that name no operation are refused. A plain method call on a property is accepted and
  // reads it, as some script callers make no difference between the two.
  if (!get && !call) return DISP_E_MEMBERNOTFOUND;
  if (!(row->kind & axPropGet)) return DISP_E_MEMBERNOTFOUND;
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = S_OK;
  switch (row->type) {
    case axTypeBstr: {
      // Stays null if the getter fails or the property has no text, so the code after the switch
      // can take it over in each case.
      BSTR text = nullptr;
      switch (id) {
        case axDispUrl:
          hr = get_URL(&text);
          break;
        case axDispVersion:
          hr = get_Version(&text);
          break;
        case axDispPicture:
          hr = get_Picture(&text);
          break;
        case axDispCoreVersion:
          hr = get_CoreVersion(&text);
          break;
        case axDispCommand:
          hr = get_command(&text);
          break;
        case axDispBGColor:
          hr = get_BGColor(&text);
          break;
        default:
          hr = DISP_E_MEMBERNOTFOUND;
          break;
      }
      // The VARIANT now owns the string, and exactly one place disposes of it: VariantClear below,
      // or the caller who receives the result. A null pointer with VT_BSTR is a valid empty
      // string.
      v.vt = VT_BSTR;
      v.bstrVal = text;
      break;
    }
    case axTypeShort: {
      int16_t n = 0;
      // No switch on the identifier here: the code takes every short row to be the buffer time. A
      // second short property would need one, as the other types have.
      hr = get_BufferTime(&n);
      v = platform::VariantI2(n);
      break;
    }
    default: {
      int32_t n = 0;
      switch (id) {
        case axDispFrameRate:
          hr = get_FrameRate(&n);
          break;
        case axDispOpaque:
          hr = get_Opaque(&n);
          break;
        case axDispDebugEnable:
          hr = get_DebugEnable(&n);
          break;
        case axDispHardware:
          hr = get_Hardware(&n);
          break;
        default:
          hr = DISP_E_MEMBERNOTFOUND;
          break;
      }
      v = platform::VariantI4(n);
      break;
    }
  }
  // With no place for the result the getter has still run, and its value is freed instead of
  // leaking.
  if (FAILED(hr) || !result) {
    VariantClear(&v);
    return hr;
  }
  // The old content is released, so result has to come in as an initialised VARIANT. The plain
  // copy that follows passes v's string on to the caller, which is why v is not cleared on this
  // path.
  VariantClear(result);
  *result = v;
  return hr;
}

// ---- the properties ------------------------------------------------------------------------

HRESULT AxKemra::SetText(AxText* field, BSTR text) {
  *field = text ? AxText(platform::BstrText(text)) : AxText();
  // A null text leaves the field without a value, which is kept apart from an empty string. The
  // control counts as changed even when the new text equals the old one.
  dirty_ = true;
  return S_OK;
}

HRESULT AxKemra::GetText(const AxText& field, BSTR* out) {
  // A field without a value gives a null BSTR and still S_OK. Otherwise the caller gets a new
  // string of its own, copied by length so that embedded zero characters survive.
  if (!out) return E_POINTER;
  *out = field ? SysAllocStringLen(field->data(), static_cast<uint32_t>(field->size())) : nullptr;
  return S_OK;
}

// A new address replaces the running content at once, whether or not the control is active.
// StartContent is called for a null or empty text too, whereas InPlaceActivate asks for a
// non-empty one first.
HRESULT AxKemra::put_URL(BSTR url) {
  SetText(&props_.url, url);
  // Stopping and starting content can lead to calls out of the control, during which a caller may
  // drop the last reference. This one keeps the object alive until the work is done.
  AddRef();
  if (HasCore()) ShutdownCore();
  // Asked again after the shutdown, so that content starts only when no core is left.
  if (!HasCore()) StartContent();
  Release();
  return S_OK;
}
HRESULT AxKemra::get_URL(BSTR* url) { return GetText(props_.url, url); }

HRESULT AxKemra::get_FrameRate(int32_t* rate) {
  if (!rate) return E_POINTER;
  *rate = props_.frameRate;
  return S_OK;
}
HRESULT AxKemra::put_FrameRate(int32_t rate) {
  props_.frameRate = rate;
  dirty_ = true;
  // A running pump changes pace at once. With the pump at rest only the property changes, and the
  // period stays as it was.
  if (pump_.running) pump_.period = FramePeriod(rate);
  return S_OK;
}

HRESULT AxKemra::get_Opaque(int32_t* opaque) {
  if (!opaque) return E_POINTER;
  *opaque = props_.opaque;
  return S_OK;
}
HRESULT AxKemra::put_Opaque(int32_t opaque) {
  // Kept as given and only recorded: nothing is redrawn here.
  props_.opaque = opaque;
  dirty_ = true;
  return S_OK;
}

HRESULT AxKemra::get_Version(BSTR* version) {
  if (!version) return E_POINTER;
  *version = platform::BstrFromAnsi(kAxVersion);
  return S_OK;
}

// Only records the path; no picture is loaded or drawn at this point.
HRESULT AxKemra::put_Picture(BSTR path) { return SetText(&props_.picture, path); }

HRESULT AxKemra::get_BufferTime(int16_t* seconds) {
  if (!seconds) return E_POINTER;
  *seconds = props_.bufferTime;
  return S_OK;
}
HRESULT AxKemra::put_BufferTime(int16_t seconds) {
  // What is kept is the result of AxBufferTimeOf, so get_BufferTime reads back that value and not
  // the argument.
  props_.bufferTime = AxBufferTimeOf(seconds);
  dirty_ = true;
  return S_OK;
}

HRESULT AxKemra::get_DebugEnable(int32_t* enable) {
  if (!enable) return E_POINTER;
  *enable = props_.debugEnable;
  return S_OK;
}
HRESULT AxKemra::put_DebugEnable(int32_t enable) {
  props_.debugEnable = enable;
  dirty_ = true;
  return S_OK;
}

HRESULT AxKemra::get_Hardware(int32_t* hardware) {
  if (!hardware) return E_POINTER;
  *hardware = AxHardwareAnswer(props_.hardware);
  return S_OK;
}
HRESULT AxKemra::put_Hardware(int32_t hardware) {
  // Converted on the way in by AxHardwareOf and on the way out by AxHardwareAnswer, so the stored
  // number is not the one a page reads. Code that uses the field must expect the stored form.
  props_.hardware = AxHardwareOf(hardware);
  dirty_ = true;
  return S_OK;
}

HRESULT AxKemra::get_CoreVersion(BSTR* version) { return GetText(props_.coreVersion, version); }
HRESULT AxKemra::put_CoreVersion(BSTR version) { return SetText(&props_.coreVersion, version); }
HRESULT AxKemra::get_command(BSTR* command) { return GetText(props_.command, command); }
HRESULT AxKemra::put_command(BSTR command) { return SetText(&props_.command, command); }
HRESULT AxKemra::get_BGColor(BSTR* colour) { return GetText(props_.bgColor, colour); }
HRESULT AxKemra::put_BGColor(BSTR colour) { return SetText(&props_.bgColor, colour); }

// ---- the container ----------------------------------------------------------------------------

bool AxKemra::AmbientProperty(DISPID id, VARIANT* out) {
  // Initialised before any test, so the caller may clear *out after every outcome. False means no
  // site, a site without IDispatch, or a property the container did not supply; on true the value
  // belongs to the caller.
  VariantInit(out);
  IDispatch* ambient = nullptr;
  if (!clientSite_ ||
      FAILED(clientSite_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient))) || !ambient)
    return false;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  const HRESULT hr =
      ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
  ambient->Release();
  if (FAILED(hr)) VariantClear(out);
  return SUCCEEDED(hr);
}

// Tries one source after another and stops at the first window found: the control's own, the one
// behind the windowless site's device context, the client site's, the frame's, and finally the
// foreground window.
bool AxKemra::FindContainerWindow() {
  // Forgets the previous answer first, because the later steps run only while no window has been
  // found.
  containerWindow_ = 0;
  if (!windowless_ && window_) {
    containerWindow_ = window_;
    return true;
  }
  if (windowlessSite_) {
    HDC dc = 0;
    if (SUCCEEDED(windowlessSite_->GetDC(nullptr, 0, &dc)) && dc) {
      // A windowless site offers a device context, from which the window is derived. The context
      // is given back at once and only the handle is kept.
      containerWindow_ = WindowFromDC(dc);
      windowlessSite_->ReleaseDC(dc);
    }
  }
  IOleWindow* site = nullptr;
  if (!containerWindow_ && clientSite_ &&
      SUCCEEDED(clientSite_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&site))) && site) {
    HWND w = 0;
    if (SUCCEEDED(site->GetWindow(&w))) containerWindow_ = w;
    site->Release();
  }
  if (!containerWindow_ && frame_) {
    HWND w = 0;
    if (SUCCEEDED(frame_->GetWindow(&w))) containerWindow_ = w;
  }
  // The last resort, and itself allowed to be null; that is the one case in which the method
  // returns false.
  if (!containerWindow_) containerWindow_ = GetForegroundWindow();
  return containerWindow_ != 0;
}

// Walks from the client site to the browser, its document and the document's Script object, then
// reads the address by name. A missing link ends the walk with false, and pageUrl_ and
// browserHosted_ keep their values; they change together only when an address was found.
bool AxKemra::AskBrowserForPageUrl() {
  IServiceProvider* services = nullptr;
  if (!clientSite_ ||
      FAILED(clientSite_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) ||
      !services)
    return false;
  IWebBrowserApp* app = nullptr;
  const HRESULT found =
      services->QueryService(SID_SWebBrowserApp, IID_IWebBrowserApp, reinterpret_cast<void**>(&app));
  // Each object is released as soon as the next one is held, so no early return has more than the
  // current reference to care for.
  services->Release();
  if (FAILED(found) || !app) return false;
  IDispatch* document = nullptr;
  const HRESULT got = app->get_Document(&document);
  app->Release();
  if (FAILED(got) || !document) return false;
  VARIANT v;
  // DispatchOf empties v, which is why the loop below can use the same VARIANT for every object.
  IDispatch* script = SUCCEEDED(GetByName(document, u"Script", &v)) ? DispatchOf(&v) : nullptr;
  document->Release();
  if (!script) return false;
  std::string url;
  // Script.document.url, else Script.location.href.
  const struct {
    const char16_t* object;
    const char16_t* text;
  } kPaths[] = {{u"document", u"url"}, {u"location", u"href"}};
  // The second path is tried when the first gives no object or no text; the first address that is
  // not empty ends the loop.
  for (const auto& path : kPaths) {
    IDispatch* object = SUCCEEDED(GetByName(script, path.object, &v)) ? DispatchOf(&v) : nullptr;
    if (!object) continue;
    VARIANT text;
    if (SUCCEEDED(GetByName(object, path.text, &text)) && text.vt == VT_BSTR)
      url = platform::BstrToAnsi(text.bstrVal);
    VariantClear(&text);
    object->Release();
    if (!url.empty()) break;
  }
  script->Release();
  if (url.empty()) return false;
  pageUrl_ = UnescapeShellUrl(url.c_str());
  browserHosted_ = true;
  return true;
}

// A windowless control answers with the rectangle the container gave. A windowed one keeps only
// that rectangle's size: with position (20,30)-(340,270) and its own window as container window
// the result is (0,0)-(320,240). *out is written in either case; false means that it has no area.
bool AxKemra::ComputeControlRect(RECT* out) {
  *out = position_;
  if (!windowless_ && window_) {
    // The control's window, in the container window's client coordinates:
    // a windowed control's container window is its own window, which the
    // core draws into, so the rectangle starts at that window's origin
    // wherever the page placed the window.
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    ScreenToClient(containerWindow_ ? containerWindow_ : window_, &origin);
    *out = RECT{origin.x, origin.y, origin.x + (position_.right - position_.left),
                origin.y + (position_.bottom - position_.top)};
  }
  return out->right > out->left && out->bottom > out->top;
}

// ---- embedding ---------------------------------------------------------------------------------

HRESULT AxKemra::SetClientSite(IOleClientSite* site) {
  // The new site gets its reference before the old one loses its own, so setting the same site
  // again cannot destroy it in between. Null simply detaches the control.
  if (site) site->AddRef();
  AxReleaseInto(&clientSite_);
  clientSite_ = site;
  return S_OK;
}

HRESULT AxKemra::GetClientSite(IOleClientSite** out) {
  if (!out) return E_POINTER;
  *out = clientSite_;
  // The caller receives a reference of its own. Without a site the answer is null and still S_OK.
  if (clientSite_) clientSite_->AddRef();
  return S_OK;
}

HRESULT AxKemra::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT AxKemra::Close(uint32_t) {
  // Deactivation and OnClose both call the container, which may release the control in answer;
  // this reference holds it until the last step. The save option is ignored.
  AddRef();
  InPlaceDeactivate();
  ShutdownCore();
  if (oleSink_) oleSink_->OnClose();
  Release();
  return S_OK;
}

HRESULT AxKemra::SetMoniker(uint32_t, IMoniker*) { return E_NOTIMPL; }
HRESULT AxKemra::GetMoniker(uint32_t, uint32_t, IMoniker** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::InitFromData(IDataObject*, BOOL, uint32_t) { return E_NOTIMPL; }
HRESULT AxKemra::GetClipboardData(uint32_t, IDataObject** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT AxKemra::DoVerb(int32_t verb, MSG*, IOleClientSite* site, int32_t, HWND, const RECT*) {
  // A site passed with the verb replaces the known one before the activation below asks it for its
  // in-place interfaces.
  if (site && site != clientSite_) SetClientSite(site);
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      return InPlaceActivate(verb);
    case OLEIVERB_HIDE:
      // Hiding gives up the UI-active state but not the in-place one: window, sites and core stay.
      UIDeactivate();
      if (window_) ShowWindow(window_, 0);
      return S_OK;
    default:
      return E_NOTIMPL;
  }
}

// Takes the control from embedded to in-place active, then to UI active if the verb asks for it,
// and finally starts the content. An already active control skips the first part, so the method
// can be called again with a stronger verb.
HRESULT AxKemra::InPlaceActivate(int32_t verb) {
  if (!clientSite_) return E_UNEXPECTED;
  // The container is called many times below and may let go of the control; each way out from here
  // has to pair this with a Release.
  AddRef();
  HRESULT hr = S_OK;
  if (!inPlaceActive_) {
    // The most able in-place site the container offers.
    if (FAILED(clientSite_->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                           reinterpret_cast<void**>(&windowlessSite_))))
      windowlessSite_ = nullptr;
    if (FAILED(clientSite_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite_))) ||
        !inPlaceSite_) {
      AxReleaseInto(&windowlessSite_);
      Release();
      return E_FAIL;
    }
    // The container may refuse. Both site pointers are then dropped, which leaves the control as
    // it was before the attempt.
    if (inPlaceSite_->CanInPlaceActivate() != S_OK) {
      AxReleaseInto(&windowlessSite_);
      AxReleaseInto(&inPlaceSite_);
      Release();
      return E_FAIL;
    }
    windowless_ = windowlessSite_ && windowlessSite_->CanWindowlessActivate() == S_OK;
    // From here on windowlessSite_ is set exactly when the control runs without a window, and
    // later code uses the pointer itself as that test.
    if (!windowless_) AxReleaseInto(&windowlessSite_);
    if (windowlessSite_) {
      BOOL noRedraw = FALSE;
      windowlessSite_->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
    } else {
      inPlaceSite_->OnInPlaceActivate();
    }
    // Set before the calls below, so an activation that the container starts from within them does
    // not run this block a second time.
    inPlaceActive_ = true;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    // The container recognises the structure by its size, which must be filled in before the call.
    info.cb = sizeof info;
    // GetWindowContext overwrites both pointers, so references still held in them would be lost.
    AxReleaseInto(&frame_);
    AxReleaseInto(&document_);
    inPlaceSite_->GetWindowContext(&frame_, &document_, &position, &clip, &info);
    if (!windowless_) {
      HWND parent = 0;
      inPlaceSite_->GetWindow(&parent);
      if (!window_ && RegisterAxWindowClass()) {
        // Created without the visible style and shown only after the control's pointer is stored
        // in it, so the first messages to reach the control find it complete.
        window_ = CreateWindowExA(0, kAxWindowClass, "", WS_CHILD, position.left, position.top,
                                  position.right - position.left, position.bottom - position.top, parent, 0,
                                  platform::OwnModule(), nullptr);
        if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      }
      if (window_) ShowWindow(window_, 1);
    }
    // Also needed without a window: it records the position and clip that drawing and
    // ComputeControlRect use.
    SetObjectRects(&position, &clip);
  }
  // Show and in-place activate stop short of this and leave the keyboard focus where it is.
  if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) hr = UIActivate();
  // Content starts with the activation.
  if (!HasCore() && props_.url && !props_.url->empty()) StartContent();
  Release();
  return hr;
}

HRESULT AxKemra::UIActivate() {
  if (!inPlaceActive_ || !inPlaceSite_) return E_UNEXPECTED;
  if (uiActive_) return S_OK;
  // A control without a window has to ask the container first. A refusal leaves uiActive_ false,
  // so a later attempt can succeed.
  if (windowlessSite_) {
    IOleInPlaceSiteEx* ex = windowlessSite_;
    if (ex->RequestUIActivate() != S_OK) return E_FAIL;
  }
  // Set before the container and SetFocus are called: if one of them leads back here, the test
  // above ends the nested call.
  uiActive_ = true;
  inPlaceSite_->OnUIActivate();
  if (window_ && !windowless_) SetFocus(window_);
  if (frame_) frame_->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), nullptr);
  if (document_) document_->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), nullptr);
  return S_OK;
}

HRESULT AxKemra::UIDeactivate() {
  if (!uiActive_) return S_OK;
  // Cleared first for the same reason as in UIActivate. The steps then undo it in turn: frame and
  // document lose their active object before the site hears of the change.
  uiActive_ = false;
  if (frame_) frame_->SetActiveObject(nullptr, nullptr);
  if (document_) document_->SetActiveObject(nullptr, nullptr);
  if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT AxKemra::InPlaceDeactivate() {
  // A second call does nothing, so Close works on a control that was never activated or is already
  // inactive.
  if (!inPlaceActive_) return S_OK;
  UIDeactivate();
  inPlaceActive_ = false;
  if (window_) {
    // Cuts the window off from the control before DestroyWindow sends its closing messages.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = 0;
  }
  // The site is told through the same interface that reported the activation, and the pointers are
  // released only after this last use. The client site stays, so the control can be activated
  // again.
  if (windowlessSite_)
    windowlessSite_->OnInPlaceDeactivateEx(TRUE);
  else if (inPlaceSite_)
    inPlaceSite_->OnInPlaceDeactivate();
  AxReleaseInto(&frame_);
  AxReleaseInto(&document_);
  AxReleaseInto(&windowlessSite_);
  AxReleaseInto(&inPlaceSite_);
  return S_OK;
}

HRESULT AxKemra::SetObjectRects(const RECT* position, const RECT* clip) {
  // A clip may come alone and is then only stored; a position needs one, because the visible part
  // is worked out from both.
  if (position && !clip) return E_POINTER;
  // Both come in the container window's client coordinates (the control's
  // own window is a child of that window).
  if (clip) clip_ = *clip;
  if (position) {
    position_ = *position;
    if (window_ && !windowless_) {
      // The window shows the part of the position rectangle inside the clip
      // rectangle (its region, in the window's own coordinates); no region
      // when all of it is visible.
      RECT visible{std::max(position->left, clip_.left), std::max(position->top, clip_.top),
                   std::min(position->right, clip_.right), std::min(position->bottom, clip_.bottom)};
      const bool whole = visible.left == position->left && visible.top == position->top &&
                         visible.right == position->right && visible.bottom == position->bottom;
      if (whole) {
        // A null region removes an earlier one. Without this a window that was once cut would stay
        // cut after it came fully into view.
        SetWindowRgn(window_, 0, FALSE);
      } else {
        // When the rectangles do not meet, the far edge lies before the near one: position left
        // 100 with clip right 80 gives 100 to 80. Pulling it to 100 makes the width zero and the
        // region empty, so nothing shows.
        if (visible.right < visible.left) visible.right = visible.left;
        if (visible.bottom < visible.top) visible.bottom = visible.top;
        // Position (100,50)-(420,290) and clip (0,0)-(300,200) leave (100,50)-(300,200) visible,
        // which is (0,0)-(200,150) in the window's own coordinates. The system owns the region
        // once it is set, so it is not deleted here.
        SetWindowRgn(window_,
                     CreateRectRgn(visible.left - position->left, visible.top - position->top,
                                   visible.right - position->left, visible.bottom - position->top),
                     FALSE);
      }
      // The window takes the full position rectangle, not the visible part, since the region does
      // the cutting. Stacking order and activation stay unchanged.
      SetWindowPos(window_, 0, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return S_OK;
}

HRESULT AxKemra::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT AxKemra::GetWindow(HWND* out) {
  // Without a window, be it a windowless or an inactive control, the handle is 0 and the call
  // fails.
  if (!out) return E_POINTER;
  *out = windowless_ ? 0 : window_;
  return *out ? S_OK : E_FAIL;
}
HRESULT AxKemra::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT AxKemra::GetDropTarget(IUnknown** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
// S_FALSE says the key was not used, so the container goes on with its own handling.
HRESULT AxKemra::TranslateAccelerator(MSG*) { return S_FALSE; }
HRESULT AxKemra::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT AxKemra::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT AxKemra::ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT AxKemra::EnableModeless(BOOL) { return S_OK; }

LRESULT AxKemra::OnOwnWindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == kPaintMessage) {
    if (HDC dc = GetDC(window_)) {
      RECT client{};
      GetClientRect(window_, &client);
      OnDraw(dc, client, true);
      ReleaseDC(window_, dc);
    }
    return 0;
  }
  LRESULT result = 0;
  // S_OK means that the control has used the message and result is its answer; anything else falls
  // through to the system's default.
  if (OnWindowMessage(message, wParam, lParam, &result) == S_OK) return result;
  return DefWindowProcA(window_, message, wParam, lParam);
}

HRESULT AxKemra::EnumVerbs(IEnumOLEVERB** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::Update() { return S_OK; }
HRESULT AxKemra::IsUpToDate() { return S_OK; }
HRESULT AxKemra::GetUserClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = CLSID_AxKemra;
  return S_OK;
}
HRESULT AxKemra::GetUserType(uint32_t, LPOLESTR* out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::SetExtent(uint32_t aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  if (!size) return E_POINTER;
  // Only remembered for GetExtent. The size on the screen comes from SetObjectRects.
  extent_ = *size;
  return S_OK;
}
HRESULT AxKemra::GetExtent(uint32_t aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}
// There is one place for a sink: a new one takes over from the old, and the connection number is 1
// each time, the only one Unadvise accepts.
HRESULT AxKemra::Advise(IAdviseSink* sink, uint32_t* connection) {
  if (!sink || !connection) return E_POINTER;
  sink->AddRef();
  AxReleaseInto(&oleSink_);
  oleSink_ = sink;
  *connection = 1;
  return S_OK;
}
HRESULT AxKemra::Unadvise(uint32_t connection) {
  if (connection != 1 || !oleSink_) return OLE_E_NOCONNECTION;
  AxReleaseInto(&oleSink_);
  return S_OK;
}
HRESULT AxKemra::EnumAdvise(IEnumSTATDATA** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::GetMiscStatus(uint32_t, uint32_t* status) {
  if (!status) return E_POINTER;
  *status = kMiscStatus;
  return S_OK;
}
HRESULT AxKemra::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IViewObject(Ex) ---------------------------------------------------------------------------

HRESULT AxKemra::Draw(uint32_t aspect, int32_t, void*, DVTARGETDEVICE* device, HDC targetInfo, HDC draw,
                      const RECTL* bounds, const RECTL*, DrawContinueProc, uintptr_t) {
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  if (!draw) return E_INVALIDARG;
  // Without bounds the container's last position rectangle is used.
  RECT rect = bounds ? *bounds : position_;
  // The screen: no target device, or a raster display as the target.
  const bool screen = !device || !targetInfo || GetDeviceCaps(targetInfo, TECHNOLOGY) == DT_RASDISPLAY;
  // Drawing on a container's request and the window's own painting meet in OnDraw; the flag tells
  // it whether the target is a screen, which is false for instance for a printer.
  return OnDraw(draw, rect, screen);
}

HRESULT AxKemra::GetColorSet(uint32_t, int32_t, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors) *colors = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::Freeze(uint32_t, int32_t, void*, uint32_t*) { return E_NOTIMPL; }
HRESULT AxKemra::Unfreeze(uint32_t) { return E_NOTIMPL; }
HRESULT AxKemra::SetAdvise(uint32_t, uint32_t, IAdviseSink* sink) {
  // Null removes the sink. Aspect and flags are not kept, so GetAdvise answers with fixed values
  // for them.
  if (sink) sink->AddRef();
  AxReleaseInto(&viewSink_);
  viewSink_ = sink;
  return S_OK;
}
HRESULT AxKemra::GetAdvise(uint32_t* aspects, uint32_t* flags, IAdviseSink** sink) {
  if (aspects) *aspects = DVASPECT_CONTENT;
  if (flags) *flags = 0;
  if (sink) {
    *sink = viewSink_;
    // Each of the three outputs is optional; a sink handed out carries a reference for the caller.
    if (viewSink_) viewSink_->AddRef();
  }
  return S_OK;
}
HRESULT AxKemra::GetExtent(uint32_t aspect, int32_t, DVTARGETDEVICE*, SIZEL* size) {
  return GetExtent(aspect, size);
}
HRESULT AxKemra::GetRect(uint32_t, RECTL*) { return E_NOTIMPL; }
HRESULT AxKemra::GetViewStatus(uint32_t* status) {
  // A fixed answer that does not look at the Opaque property; QuickActivate reports the same two
  // flags and has to be kept in step.
  if (!status) return E_POINTER;
  *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
  return S_OK;
}
HRESULT AxKemra::QueryHitPoint(uint32_t aspect, const RECT* bounds, POINT location, int32_t, uint32_t* hit) {
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  if (!bounds || !hit) return E_POINTER;
  // The right and bottom edges lie outside: with bounds from 0 to 100 a point at 99 hits and one
  // at 100 does not. The caller's bounds count, not position_.
  const bool inside = location.x >= bounds->left && location.x < bounds->right && location.y >= bounds->top &&
                      location.y < bounds->bottom;
  *hit = inside ? kHitHit : kHitNowhere;
  return S_OK;
}
HRESULT AxKemra::QueryHitRect(uint32_t aspect, const RECT* bounds, const RECT* location, int32_t,
                              uint32_t* hit) {
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  if (!bounds || !location || !hit) return E_POINTER;
  // The rectangles must share some area: a location that begins at 100 does not meet bounds that
  // end at 100.
  const bool meets = location->left < bounds->right && location->right > bounds->left &&
                     location->top < bounds->bottom && location->bottom > bounds->top;
  *hit = meets ? kHitHit : kHitNowhere;
  return S_OK;
}
HRESULT AxKemra::GetNaturalExtent(uint32_t, int32_t, DVTARGETDEVICE*, HDC, void*, SIZEL*) {
  return E_NOTIMPL;
}

// ---- IOleControl, IQuickActivate ----------------------------------------------------------------

HRESULT AxKemra::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  // No accelerator table and no special keys, in line with TranslateAccelerator, which uses none.
  info->hAccel = 0;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}
HRESULT AxKemra::OnMnemonic(MSG*) { return E_NOTIMPL; }
HRESULT AxKemra::OnAmbientPropertyChange(DISPID) { return S_OK; }
HRESULT AxKemra::FreezeEvents(BOOL) { return S_OK; }

// Does in one call what a container otherwise does step by step: site, view sink and event sink go
// in, status and cookies come back.
HRESULT AxKemra::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  SetClientSite(container->pClientSite);
  // A missing view sink leaves the present one in place, while a missing site, set just above,
  // clears the old one.
  if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  // Zero stands for no connection and remains the answer when the container brings no event sink.
  control->dwEventCookie = 0;
  if (container->pUnkEventSink) events_.Advise(container->pUnkEventSink, &control->dwEventCookie);
  control->dwMiscStatus = kMiscStatus;
  control->dwViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
  // No property notification sink is connected here, so there is no cookie to give.
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  return S_OK;
}
// Shares extent_ with IOleObject and IViewObject2, so a size set through one interface is read
// through the others.
HRESULT AxKemra::SetContentExtent(SIZEL* size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT AxKemra::GetContentExtent(SIZEL* size) { return GetExtent(DVASPECT_CONTENT, size); }
