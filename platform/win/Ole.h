// The embedding interfaces between a control and its container, in the shape
// a control and a browser host call them: client site and in-place sites
// (windowed and windowless), the control's object, in-place, view, control,
// quick-activation and persistence interfaces, advise sinks, property bags,
// and the browser's application, document and window objects.
//
// As in Com.h, every record has its natural 64-bit size and nothing is ever
// saved. Operations whose records this platform never fills take opaque
// pointers (forward-declared types); they answer E_NOTIMPL where they exist.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Com.h"
#include "platform/win/Gdi.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Palettes.h"
#include "platform/win/User.h"

// ---- identifiers ------------------------------------------------------------
#define KEMRA_OLE_IID(name, d1) \
  constexpr GUID name = {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
KEMRA_OLE_IID(IID_IPersistStorage, 0x0000010A);
KEMRA_OLE_IID(IID_IPersist, 0x0000010C);
KEMRA_OLE_IID(IID_IViewObject, 0x0000010D);
KEMRA_OLE_IID(IID_IDataObject, 0x0000010E);
KEMRA_OLE_IID(IID_IAdviseSink, 0x0000010F);
KEMRA_OLE_IID(IID_IDataAdviseHolder, 0x00000110);
KEMRA_OLE_IID(IID_IOleAdviseHolder, 0x00000111);
KEMRA_OLE_IID(IID_IOleObject, 0x00000112);
KEMRA_OLE_IID(IID_IOleInPlaceObject, 0x00000113);
KEMRA_OLE_IID(IID_IOleWindow, 0x00000114);
KEMRA_OLE_IID(IID_IOleInPlaceUIWindow, 0x00000115);
KEMRA_OLE_IID(IID_IOleInPlaceFrame, 0x00000116);
KEMRA_OLE_IID(IID_IOleInPlaceActiveObject, 0x00000117);
KEMRA_OLE_IID(IID_IOleClientSite, 0x00000118);
KEMRA_OLE_IID(IID_IOleInPlaceSite, 0x00000119);
KEMRA_OLE_IID(IID_IOleContainer, 0x0000011B);
KEMRA_OLE_IID(IID_IViewObject2, 0x00000127);
KEMRA_OLE_IID(IID_IWebBrowserApp, 0x0002DF05);
#undef KEMRA_OLE_IID
constexpr GUID IID_IViewObjectEx = {
    0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
constexpr GUID IID_IOleInPlaceSiteEx = {
    0x9C2CAD80, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
constexpr GUID IID_IOleInPlaceSiteWindowless = {
    0x922EADA0, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
constexpr GUID IID_IOleInPlaceObjectWindowless = {
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
constexpr GUID IID_IOleControl = {
    0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IOleControlSite = {
    0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
constexpr GUID IID_IQuickActivate = {
    0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}};
constexpr GUID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
constexpr GUID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
constexpr GUID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
constexpr GUID IID_IErrorLog = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
constexpr GUID IID_IPropertyNotifySink = {
    0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IWebBrowser2 = {
    0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
constexpr GUID IID_IHTMLDocument2 = {
    0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
constexpr GUID IID_IHTMLWindow2 = {
    0x332C4427, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
// The browser's application object is asked for as a service of that name.
constexpr GUID SID_SWebBrowserApp = IID_IWebBrowserApp;

// ---- constants ----------------------------------------------------------------
constexpr int32_t OLEIVERB_PRIMARY = 0;
constexpr int32_t OLEIVERB_SHOW = -1;
constexpr int32_t OLEIVERB_OPEN = -2;
constexpr int32_t OLEIVERB_HIDE = -3;
constexpr int32_t OLEIVERB_UIACTIVATE = -4;
constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;

constexpr uint32_t DVASPECT_CONTENT = 1;

constexpr uint32_t OLECLOSE_SAVEIFDIRTY = 0;
constexpr uint32_t OLECLOSE_NOSAVE = 1;
constexpr uint32_t OLECLOSE_PROMPTSAVE = 2;

// Status bits of GetMiscStatus.
constexpr uint32_t OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr uint32_t OLEMISC_CANTLINKINSIDE = 0x10;
constexpr uint32_t OLEMISC_INSIDEOUT = 0x80;
constexpr uint32_t OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// Ambient properties the container answers through the client site's IDispatch.
constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_UIDEAD = -710;
constexpr DISPID DISPID_AMBIENT_PALETTE = -726;

// OnInPlaceActivateEx flags; GetDC flags of a windowless site.
constexpr uint32_t ACTIVATE_WINDOWLESS = 0x1;
constexpr uint32_t OLEDC_NODRAW = 0x1;
constexpr uint32_t OLEDC_PAINTBKGND = 0x2;
constexpr uint32_t OLEDC_OFFSCREEN = 0x4;

constexpr uint32_t VIEWSTATUS_OPAQUE = 0x1;
constexpr uint32_t VIEWSTATUS_SOLIDBKGND = 0x2;

// A colour as a property holds it: 0x00BBGGRR, or 0x800000nn for system colour nn.
typedef uint32_t OLE_COLOR;

// ---- records ---------------------------------------------------------------------
typedef RECT RECTL;

struct SIZEL {
  int32_t cx;
  int32_t cy;
};

// A target device: never read here; drawing for another device is told by
// the target context's technology (Gdi.h, GetDeviceCaps TECHNOLOGY).
struct DVTARGETDEVICE {
  uint32_t tdSize;
  uint16_t tdDriverNameOffset, tdDeviceNameOffset, tdPortNameOffset, tdExtDevmodeOffset;
  uint8_t tdData[1];
};

struct OLEINPLACEFRAMEINFO {
  uint32_t cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  uint32_t haccel;
  uint32_t cAccelEntries;
};

struct FORMATETC {
  uint16_t cfFormat;
  DVTARGETDEVICE* ptd;
  uint32_t dwAspect;
  int32_t lindex;
  uint32_t tymed;
};

constexpr uint32_t TYMED_NULL = 0;
constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_FILE = 2;
constexpr uint32_t TYMED_ISTREAM = 4;

// A storage medium: global memory (a 32-bit handle, GlobalMemory.h), a file
// name (task memory) or a stream (one reference).
struct STGMEDIUM {
  uint32_t tymed;
  union {
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
  };
  IUnknown* pUnkForRelease;
};
// Frees what a medium holds and empties it (TYMED_NULL).
void ReleaseStgMedium(STGMEDIUM* medium);

struct CONTROLINFO {
  uint32_t cb;
  uint32_t hAccel;
  uint16_t cAccel;
  uint32_t dwFlags;
};

struct IOleClientSite;
struct IAdviseSink;
struct IPropertyNotifySink;
struct IBindHost;
struct IOleControlSite;

// Quick activation: what the container hands the control at once, and what
// the control answers.
struct QACONTAINER {
  uint32_t cbSize;
  IOleClientSite* pClientSite;
  IAdviseSink* pAdviseSink;
  IPropertyNotifySink* pPropertyNotifySink;
  IUnknown* pUnkEventSink;  // connected to the control's default source
  uint32_t dwAmbientFlags;
  OLE_COLOR colorFore;
  OLE_COLOR colorBack;
  IUnknown* pFont;
  IUnknown* pUndoMgr;
  uint32_t dwAppearance;
  LCID lcid;
  HPALETTE hpal;
  IBindHost* pBindHost;
  IOleControlSite* pOleControlSite;
  IServiceProvider* pServiceProvider;
};

struct QACONTROL {
  uint32_t cbSize;
  uint32_t dwMiscStatus;
  uint32_t dwViewStatus;
  uint32_t dwEventCookie;
  uint32_t dwPropNotifyCookie;
  uint32_t dwPointerActivationPolicy;
};

// ---- opaque kinds: named by operations, never filled here ------------------------
struct IMoniker;
struct IBindCtx;
struct IBindStatusCallback;
struct IStorage;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct IEnumFORMATETC;
struct IEnumUnknown;
struct IDataObject;
struct IOleInPlaceActiveObject;
struct HRGN__;
typedef HRGN__* HRGNPTR;  // regions are not passed through these interfaces here

// ---- container side ----------------------------------------------------------------
struct IOleContainer : IUnknown {
  virtual HRESULT ParseDisplayName(IBindCtx* context, LPOLESTR name, uint32_t* eaten, IMoniker** out) = 0;
  virtual HRESULT EnumObjects(uint32_t flags, IEnumUnknown** out) = 0;
  virtual HRESULT LockContainer(BOOL lock) = 0;

 protected:
  ~IOleContainer() = default;
};

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) = 0;
  virtual HRESULT GetContainer(IOleContainer** out) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* out) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;

 protected:
  ~IOleWindow() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(RECT* border) = 0;
  virtual HRESULT RequestBorderSpace(const RECT* widths) = 0;
  virtual HRESULT SetBorderSpace(const RECT* widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};

struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                   RECT* clip, OLEINPLACEFRAMEINFO* info) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(const RECT* position) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};

struct IOleInPlaceSiteEx : IOleInPlaceSite {
  // `noRedraw` may be null; `flags` holds ACTIVATE_WINDOWLESS for a windowless activation.
  virtual HRESULT OnInPlaceActivateEx(BOOL* noRedraw, uint32_t flags) = 0;
  virtual HRESULT OnInPlaceDeactivateEx(BOOL noRedraw) = 0;
  virtual HRESULT RequestUIActivate() = 0;

 protected:
  ~IOleInPlaceSiteEx() = default;
};

struct IOleInPlaceSiteWindowless : IOleInPlaceSiteEx {
  virtual HRESULT CanWindowlessActivate() = 0;  // S_OK: yes
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(BOOL capture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(BOOL focus) = 0;
  // A context of the container's window for drawing into `rect` (null: the
  // whole object); released with ReleaseDC.
  virtual HRESULT GetDC(const RECT* rect, uint32_t flags, HDC* out) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT InvalidateRect(const RECT* rect, BOOL erase) = 0;
  virtual HRESULT InvalidateRgn(HRGNPTR region, BOOL erase) = 0;
  virtual HRESULT ScrollRect(int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip) = 0;
  virtual HRESULT AdjustRect(RECT* rect) = 0;
  virtual HRESULT OnDefWindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

 protected:
  ~IOleInPlaceSiteWindowless() = default;
};

struct IOleControlSite : IUnknown {
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** out) = 0;
  virtual HRESULT TransformCoords(POINT* himetric, POINT* container, uint32_t flags) = 0;
  virtual HRESULT TranslateAccelerator(MSG* message, uint32_t modifiers) = 0;
  virtual HRESULT OnFocus(BOOL gotFocus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};

struct IAdviseSink : IUnknown {
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;
  virtual void OnRename(IMoniker* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

 protected:
  ~IAdviseSink() = default;
};

struct IPropertyNotifySink : IUnknown {
  virtual HRESULT OnChanged(DISPID id) = 0;
  virtual HRESULT OnRequestEdit(DISPID id) = 0;

 protected:
  ~IPropertyNotifySink() = default;
};

// Holders of the advise sinks a control keeps; handed out, never called here.
struct IOleAdviseHolder : IUnknown {
 protected:
  ~IOleAdviseHolder() = default;
};
struct IDataAdviseHolder : IUnknown {
 protected:
  ~IDataAdviseHolder() = default;
};

// ---- control side ----------------------------------------------------------------------
struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR container, LPCOLESTR object) = 0;
  virtual HRESULT Close(uint32_t saveOption) = 0;
  virtual HRESULT SetMoniker(uint32_t which, IMoniker* moniker) = 0;
  virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) = 0;
  virtual HRESULT InitFromData(IDataObject* data, BOOL creation, uint32_t reserved) = 0;
  virtual HRESULT GetClipboardData(uint32_t reserved, IDataObject** out) = 0;
  virtual HRESULT DoVerb(int32_t verb, MSG* message, IOleClientSite* site, int32_t index, HWND parent,
                         const RECT* position) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB** out) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* out) = 0;
  virtual HRESULT GetUserType(uint32_t form, LPOLESTR* out) = 0;
  virtual HRESULT SetExtent(uint32_t aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(uint32_t aspect, SIZEL* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, uint32_t* connection) = 0;
  virtual HRESULT Unadvise(uint32_t connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
  virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;

 protected:
  ~IOleObject() = default;
};

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  virtual HRESULT OnWindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual HRESULT GetDropTarget(IUnknown** out) = 0;

 protected:
  ~IOleInPlaceObjectWindowless() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
  virtual HRESULT TranslateAccelerator(MSG* message) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window, BOOL frame) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};

struct IOleControl : IUnknown {
  virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT OnMnemonic(MSG* message) = 0;
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;

 protected:
  ~IOleControl() = default;
};

// The continue callback of Draw: nonzero goes on.
typedef BOOL (*DrawContinueProc)(uintptr_t argument);

struct IViewObject : IUnknown {
  // Draws `aspect` into `draw` within `bounds`. `device` (may be null) and
  // `targetInfo` name the target device: null or a raster display is the
  // screen; anything else (a printer) is another device.
  virtual HRESULT Draw(uint32_t aspect, int32_t index, void* aspectInfo, DVTARGETDEVICE* device,
                       HDC targetInfo, HDC draw, const RECTL* bounds, const RECTL* metafileBounds,
                       DrawContinueProc proceed, uintptr_t argument) = 0;
  virtual HRESULT GetColorSet(uint32_t aspect, int32_t index, void* aspectInfo, DVTARGETDEVICE* device,
                              HDC targetInfo, LOGPALETTE** colors) = 0;
  virtual HRESULT Freeze(uint32_t aspect, int32_t index, void* aspectInfo, uint32_t* freeze) = 0;
  virtual HRESULT Unfreeze(uint32_t freeze) = 0;
  virtual HRESULT SetAdvise(uint32_t aspects, uint32_t flags, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(uint32_t* aspects, uint32_t* flags, IAdviseSink** sink) = 0;

 protected:
  ~IViewObject() = default;
};

struct IViewObject2 : IViewObject {
  virtual HRESULT GetExtent(uint32_t aspect, int32_t index, DVTARGETDEVICE* device, SIZEL* size) = 0;

 protected:
  ~IViewObject2() = default;
};

struct IViewObjectEx : IViewObject2 {
  virtual HRESULT GetRect(uint32_t aspect, RECTL* rect) = 0;
  virtual HRESULT GetViewStatus(uint32_t* status) = 0;
  virtual HRESULT QueryHitPoint(uint32_t aspect, const RECT* bounds, POINT location, int32_t closeHint,
                                uint32_t* hit) = 0;
  virtual HRESULT QueryHitRect(uint32_t aspect, const RECT* bounds, const RECT* location, int32_t closeHint,
                               uint32_t* hit) = 0;
  virtual HRESULT GetNaturalExtent(uint32_t aspect, int32_t index, DVTARGETDEVICE* device, HDC targetInfo,
                                   void* extentInfo, SIZEL* size) = 0;

 protected:
  ~IViewObjectEx() = default;
};

struct IQuickActivate : IUnknown {
  virtual HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) = 0;
  virtual HRESULT SetContentExtent(SIZEL* size) = 0;
  virtual HRESULT GetContentExtent(SIZEL* size) = 0;

 protected:
  ~IQuickActivate() = default;
};

struct IErrorLog : IUnknown {
  virtual HRESULT AddError(LPCOLESTR property, EXCEPINFO* exception) = 0;

 protected:
  ~IErrorLog() = default;
};

struct IPropertyBag : IUnknown {
  // Reads a property into `value`; a value that asks for a type (vt not
  // VT_EMPTY) is converted to it. E_INVALIDARG for an unknown name.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* out) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

struct IPersistPropertyBag : IPersist {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;

 protected:
  ~IPersistPropertyBag() = default;
};

struct IPersistStorage : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

// A counted array of identifiers in task memory (property pages).
struct CAUUID {
  uint32_t cElems;
  GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, uint32_t flags, IAdviseSink* sink, uint32_t* connection) = 0;
  virtual HRESULT DUnadvise(uint32_t connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

 protected:
  ~IDataObject() = default;
};

struct IProvideClassInfo : IUnknown {
  virtual HRESULT GetClassInfo(ITypeInfo** out) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

constexpr uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
  virtual HRESULT GetGUID(uint32_t kind, GUID* out) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};

// ---- the browser ------------------------------------------------------------------------
// Only what a control asks of it; other members are reached late-bound
// through IDispatch (Document.Script.document.url).
struct IWebBrowserApp : IDispatch {
  virtual HRESULT get_Document(IDispatch** out) = 0;
  // `flags`, `target`, `postData` and `headers` may each be null or empty;
  // `target` is a VT_BSTR frame name ("_self", "_new" ...).
  virtual HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                           VARIANT* headers) = 0;
  virtual HRESULT put_StatusText(BSTR text) = 0;
  virtual HRESULT get_LocationURL(BSTR* out) = 0;

 protected:
  ~IWebBrowserApp() = default;
};

struct IHTMLWindow2;

struct IHTMLDocument2 : IDispatch {
  virtual HRESULT get_Script(IDispatch** out) = 0;
  virtual HRESULT get_URL(BSTR* out) = 0;
  virtual HRESULT get_parentWindow(IHTMLWindow2** out) = 0;

 protected:
  ~IHTMLDocument2() = default;
};

struct IHTMLWindow2 : IDispatch {
  // The page window's external object (null outside a host that offers one).
  virtual HRESULT get_external(IDispatch** out) = 0;

 protected:
  ~IHTMLWindow2() = default;
};

// The browser's document-host handler, which a control site may answer: the
// browser asks it for its context menu, its look and the page window's
// external object.
// {BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}
constexpr GUID IID_IDocHostUIHandler = {
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
constexpr uint32_t DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr uint32_t DOCHOSTUIDBLCLK_DEFAULT = 0;

struct DOCHOSTUIINFO {
  uint32_t cbSize;
  uint32_t dwFlags;        // DOCHOSTUIFLAG_*
  uint32_t dwDoubleClick;  // DOCHOSTUIDBLCLK_*
  OLECHAR* pchHostCss;
  OLECHAR* pchHostNS;
};

struct IOleCommandTarget;
struct IDropTarget;

struct IDocHostUIHandler : IUnknown {
  virtual HRESULT ShowContextMenu(uint32_t id, POINT* point, IUnknown* commandTarget, IDispatch* object) = 0;
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) = 0;
  virtual HRESULT ShowUI(uint32_t id, IOleInPlaceActiveObject* active, IOleCommandTarget* commandTarget,
                         IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
  virtual HRESULT TranslateAccelerator(MSG* message, const GUID* group, uint32_t command) = 0;
  virtual HRESULT GetOptionKeyPath(LPOLESTR* key, uint32_t reserved) = 0;
  virtual HRESULT GetDropTarget(IDropTarget* target, IDropTarget** out) = 0;
  virtual HRESULT GetExternal(IDispatch** out) = 0;
  virtual HRESULT TranslateUrl(uint32_t translate, OLECHAR* url, OLECHAR** out) = 0;
  virtual HRESULT FilterDataObject(IDataObject* object, IDataObject** out) = 0;

 protected:
  ~IDocHostUIHandler() = default;
};

// The container's colour translated to RGB: a plain colour as it is, a
// system colour through the window system's table; E_INVALIDARG for
// another high byte.
HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE palette, COLORREF* out);

KEMRA_PLATFORM_API_END
