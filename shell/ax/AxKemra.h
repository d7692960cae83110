// The control object `AxKemra`: one per embedding in a page. It turns the
// page's properties into a running core (the version-5 core made by
// "KemraCreateInstance" or the version-2.5 core made by
// "AXKemraCreateInstance", at most one of the two), feeds the core the data
// of every URL it requests, forwards commands and input, paints, exports
// pictures, links a debugger, and shuts the core down.
//
// The object answers, in the order of its interface map: IAxKemra,
// IDebugTarget, IDispatch (as IAxKemra), IViewObjectEx, IViewObject2,
// IViewObject, IOleInPlaceObjectWindowless, IOleInPlaceObject, IOleWindow,
// IOleInPlaceActiveObject, IOleControl, IOleObject, IQuickActivate,
// IPersistStorage, IPersistStreamInit, IPersistPropertyBag,
// ISpecifyPropertyPages, IDataObject, IProvideClassInfo, IProvideClassInfo2,
// IConnectionPointContainer (one point, IAxKemraEvent) and IObjectSafety.
// What a page or a browser uses is built; IPersistStorage, IDataObject and
// the rarer operations answer E_NOTIMPL (AxKemraObject.cpp lists them).
//
// The object lives in low memory: the site keeps its owner, and the old
// core's start block the control, in a 32-bit word. Everything runs on the
// container's UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Com.h"
#include "platform/win/Ole.h"
#include "platform/win/UrlMon.h"
#include "player/CoreBlocks.h"
#include "shell/CoreDownload.h"
#include "shell/DebugControl.h"
#include "shell/DebugTarget.h"
#include "shell/FramePump.h"
#include "shell/ShellObject.h"
#include "shell/ShellOwner.h"
#include "shell/ax/AxCoreBlocks.h"
#include "shell/ax/AxKemraInterfaces.h"
#include "shell/ax/AxProperties.h"

class AxDownload;

class AxKemra final : public IAxKemra,
                      public IDebugTarget,
                      public IViewObjectEx,
                      public IOleInPlaceObjectWindowless,
                      public IOleInPlaceActiveObject,
                      public IOleControl,
                      public IOleObject,
                      public IQuickActivate,
                      public IPersistStorage,
                      public IPersistStreamInit,
                      public IPersistPropertyBag,
                      public ISpecifyPropertyPages,
                      public IDataObject,
                      public IProvideClassInfo2,
                      public IConnectionPointContainer,
                      public IObjectSafety,
                      public ShellOwner,
                      public FramePumpOwner,
                      public CoreDownloadOwner {
 public:
  // A new control with its defaults, its count 1; null without memory.
  static AxKemra* Create();

  // IUnknown (every interface's).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IDispatch.
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, uint32_t count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* argError) override;

  // IAxKemra.
  HRESULT put_URL(BSTR url) override;
  HRESULT get_URL(BSTR* url) override;
  HRESULT get_FrameRate(int32_t* rate) override;
  HRESULT put_FrameRate(int32_t rate) override;
  HRESULT get_Opaque(int32_t* opaque) override;
  HRESULT put_Opaque(int32_t opaque) override;
  HRESULT Do(BSTR command) override;
  HRESULT get_Version(BSTR* version) override;
  HRESULT get_Picture(BSTR* path) override;
  HRESULT put_Picture(BSTR path) override;
  HRESULT get_BufferTime(int16_t* seconds) override;
  HRESULT put_BufferTime(int16_t seconds) override;
  HRESULT get_DebugEnable(int32_t* enable) override;
  HRESULT put_DebugEnable(int32_t enable) override;
  HRESULT get_Hardware(int32_t* hardware) override;
  HRESULT put_Hardware(int32_t hardware) override;
  HRESULT get_CoreVersion(BSTR* version) override;
  HRESULT put_CoreVersion(BSTR version) override;
  HRESULT get_command(BSTR* command) override;
  HRESULT put_command(BSTR command) override;
  HRESULT get_BGColor(BSTR* colour) override;
  HRESULT put_BGColor(BSTR colour) override;
  HRESULT DisplayScene() override;

  // IDebugTarget.
  HRESULT EndSession() override;
  HRESULT SetSingleStep(int32_t doSingle) override;

  // IViewObject, IViewObject2, IViewObjectEx.
  HRESULT Draw(uint32_t aspect, int32_t index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetInfo,
               HDC draw, const RECTL* bounds, const RECTL* metafileBounds, DrawContinueProc proceed,
               uintptr_t argument) override;
  HRESULT GetColorSet(uint32_t aspect, int32_t index, void* aspectInfo, DVTARGETDEVICE* device,
                      HDC targetInfo, LOGPALETTE** colors) override;
  HRESULT Freeze(uint32_t aspect, int32_t index, void* aspectInfo, uint32_t* freeze) override;
  HRESULT Unfreeze(uint32_t freeze) override;
  HRESULT SetAdvise(uint32_t aspects, uint32_t flags, IAdviseSink* sink) override;
  HRESULT GetAdvise(uint32_t* aspects, uint32_t* flags, IAdviseSink** sink) override;
  HRESULT GetExtent(uint32_t aspect, int32_t index, DVTARGETDEVICE* device, SIZEL* size) override;
  HRESULT GetRect(uint32_t aspect, RECTL* rect) override;
  HRESULT GetViewStatus(uint32_t* status) override;
  HRESULT QueryHitPoint(uint32_t aspect, const RECT* bounds, POINT location, int32_t closeHint,
                        uint32_t* hit) override;
  HRESULT QueryHitRect(uint32_t aspect, const RECT* bounds, const RECT* location, int32_t closeHint,
                       uint32_t* hit) override;
  HRESULT GetNaturalExtent(uint32_t aspect, int32_t index, DVTARGETDEVICE* device, HDC targetInfo,
                           void* extentInfo, SIZEL* size) override;

  // IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject.
  HRESULT GetWindow(HWND* out) override;
  HRESULT ContextSensitiveHelp(BOOL enter) override;
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(const RECT* position, const RECT* clip) override;
  HRESULT ReactivateAndUndo() override;
  HRESULT OnWindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  HRESULT GetDropTarget(IUnknown** out) override;
  HRESULT TranslateAccelerator(MSG* message) override;
  HRESULT OnFrameWindowActivate(BOOL activate) override;
  HRESULT OnDocWindowActivate(BOOL activate) override;
  HRESULT ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT EnableModeless(BOOL enable) override;

  // IOleControl.
  HRESULT GetControlInfo(CONTROLINFO* info) override;
  HRESULT OnMnemonic(MSG* message) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT FreezeEvents(BOOL freeze) override;

  // IOleObject.
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** out) override;
  HRESULT SetHostNames(LPCOLESTR container, LPCOLESTR object) override;
  HRESULT Close(uint32_t saveOption) override;
  HRESULT SetMoniker(uint32_t which, IMoniker* moniker) override;
  HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) override;
  HRESULT InitFromData(IDataObject* data, BOOL creation, uint32_t reserved) override;
  HRESULT GetClipboardData(uint32_t reserved, IDataObject** out) override;
  HRESULT DoVerb(int32_t verb, MSG* message, IOleClientSite* site, int32_t index, HWND parent,
                 const RECT* position) override;
  HRESULT EnumVerbs(IEnumOLEVERB** out) override;
  HRESULT Update() override;
  HRESULT IsUpToDate() override;
  HRESULT GetUserClassID(CLSID* out) override;
  HRESULT GetUserType(uint32_t form, LPOLESTR* out) override;
  HRESULT SetExtent(uint32_t aspect, SIZEL* size) override;
  HRESULT GetExtent(uint32_t aspect, SIZEL* size) override;
  HRESULT Advise(IAdviseSink* sink, uint32_t* connection) override;
  HRESULT Unadvise(uint32_t connection) override;
  HRESULT EnumAdvise(IEnumSTATDATA** out) override;
  HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) override;
  HRESULT SetColorScheme(LOGPALETTE* palette) override;

  // IQuickActivate.
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT SetContentExtent(SIZEL* size) override;
  HRESULT GetContentExtent(SIZEL* size) override;

  // IPersist, IPersistStorage, IPersistStreamInit, IPersistPropertyBag.
  HRESULT GetClassID(CLSID* out) override;
  HRESULT IsDirty() override;
  HRESULT InitNew(IStorage* storage) override;
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT SaveCompleted(IStorage* storage) override;
  HRESULT HandsOffStorage() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(uint64_t* size) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

  // ISpecifyPropertyPages.
  HRESULT GetPages(CAUUID* pages) override;

  // IDataObject.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC* format, uint32_t flags, IAdviseSink* sink, uint32_t* connection) override;
  HRESULT DUnadvise(uint32_t connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

  // IProvideClassInfo, IProvideClassInfo2.
  HRESULT GetClassInfo(ITypeInfo** out) override;
  HRESULT GetGUID(uint32_t kind, GUID* out) override;

  // IConnectionPointContainer.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  // IObjectSafety.
  HRESULT GetInterfaceSafetyOptions(REFIID iid, uint32_t* supported, uint32_t* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, uint32_t mask, uint32_t enabled) override;

  // ShellOwner: the site's rows.
  INT32 SiteKind() override { return shellKindControl; }
  const CHAR* PageUrl() override { return pageUrl_.c_str(); }
  INT32 RequestUrl(const CHAR* url, void* request, BOOL fresh) override;
  BOOL PostUrl(const ShellPostRecord* record) override;
  void FireEvent(const CHAR* text) override;
  void Navigate(const CHAR* url, const CHAR* target) override;
  void SetStatusText(const CHAR* text) override;
  void DropRequests(void*) override {}
  INT32 GetFrameRate() override { return pump_.running ? props_.frameRate : 0; }
  INT32 SetFrameRate(INT32 rate) override { return ::SetFrameRate(&pump_, rate); }

  // FramePumpOwner.
  void Tick() override { DisplayScene(); }
  BOOL RestartRequested() override { return site_ && site_->restartRequested; }
  void SetFrameRateProperty(INT32 rate) override { put_FrameRate(rate); }

  // CoreDownloadOwner.
  void WaitForCore() override;
  void StopWaitingForCore() override;
  void StartDownloadedCore(void* instance, const CHAR* createExport) override;
  void ShowDownloadProgress(INT32 percent) override;

  // The hosting steps.
  HRESULT StartContent();
  HRESULT CreateCore();
  HRESULT InitCore();
  void ShutdownCore();
  HRESULT OnDraw(HDC dc, const RECT& rect, bool screen);
  // A download's notification (AxDownload): hands its data to the core.
  void OnUrlData(AxDownload* download, uint32_t available, IStream* stream, bool first, bool last,
                 bool failed);
  // The old core's callbacks.
  INT32 OldCoreRequestUrl(const CHAR* url, UINT32 request);
  void WindowInformation(UINT32* record);

  // What tests and the harness read.
  bool HasCore() const { return oldCore_ || newCore_; }
  CoreInstance* NewCore() const { return newCore_; }
  INT32 LastResult() const { return lastResult_; }
  FramePump& Pump() { return pump_; }
  size_t Downloads() const { return downloads_.size(); }
  const AxProperties& Properties() const { return props_; }
  // Objects alive and server locks (DllCanUnloadNow).
  static int32_t LiveObjects();
  static void LockServer(bool lock);
  static int32_t ServerLocks();

  // The procedure of the control's own window (a windowed control): paints
  // through OnDraw, passes key and mouse messages to OnWindowMessage.
  LRESULT OnOwnWindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

 private:
  AxKemra();
  ~AxKemra();

  HRESULT InPlaceActivate(int32_t verb);
  HRESULT UIActivate();
  bool FindContainerWindow();
  bool AskBrowserForPageUrl();
  bool AmbientProperty(DISPID id, VARIANT* out);
  bool ComputeControlRect(RECT* out);
  void SetContentFile(const std::string& path);
  void RemoveContentFile();
  void ReleaseShell();
  void NoteResult(INT32 result);
  HRESULT FindDebugControl(IDebugControl2** out);
  void DisconnectDebugControl();
  void PurgeDownloads();
  INT32 StartDownload(const std::string& url, UINT32 request, bool fresh, const UINT8* body,
                      INT32 bodyLength);
  HRESULT SetText(AxText* field, BSTR text);
  HRESULT GetText(const AxText& field, BSTR* out);
  const CHAR* LowText(const std::string& text);
  void FreeLowTexts();
  HRESULT PictureFromCore(BSTR* path);
  void OleDraw(HDC dc, const RECT& rect, bool screen);

  uint32_t refCount_ = 1;
  AxProperties props_;
  bool dirty_ = false;

  // The shell and the core.
  ShellSite* site_ = nullptr;
  AxCoreInstance* oldCore_ = nullptr;
  CoreInstance* newCore_ = nullptr;
  std::unique_ptr<CoreLoader> loader_;
  bool waitingForCore_ = false;
  bool frameInProgress_ = false;
  INT32 lastResult_ = 0;
  std::string contentFile_;  // the local copy of the content (engine path), empty when none
  std::string pageUrl_;      // unescaped; empty while not known
  bool browserHosted_ = false;
  std::string contentUrl_;   // the unescaped URL property
  std::string pictureFile_;  // the "Pct" file this control wrote, empty when none
  std::vector<void*> lowTexts_;
  std::vector<AxDownload*> downloads_;
  FramePump pump_;

  // The container.
  IOleClientSite* clientSite_ = nullptr;
  IOleInPlaceSite* inPlaceSite_ = nullptr;  // held while in-place active
  IOleInPlaceSiteWindowless* windowlessSite_ = nullptr;
  IOleInPlaceFrame* frame_ = nullptr;
  IOleInPlaceUIWindow* document_ = nullptr;
  IAdviseSink* viewSink_ = nullptr;
  IAdviseSink* oleSink_ = nullptr;
  platform::ConnectionPoint events_{static_cast<IConnectionPointContainer*>(this), DIID_IAxKemraEvent};
  bool inPlaceActive_ = false;
  bool uiActive_ = false;
  bool windowless_ = false;
  HWND window_ = 0;                         // the control's own window (windowed), 0 when none
  HWND containerWindow_ = 0;                // the container window the core draws into
  RECT position_{};                         // the position rectangle from the container
  RECT clip_{};                             // the clip rectangle in the container window's client coordinates
  RECT rect_{};                             // the control rectangle the core last heard of
  SIZEL extent_{2540, 2540};                // HIMETRIC
  std::map<std::string, uint32_t> safety_;  // enabled options by interface
  INT32 percent_ = -1;                      // the core download's progress, -1 when none
};
