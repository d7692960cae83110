// URL monikers in the shape a control downloads through them: a moniker for
// a URL, a bind context holding the caller's status callback, and a binding
// that drives the callback (bind information, progress, data through a
// stream, stop) while the download runs; HTTP header negotiation, the HTTP
// content length, POST bodies in global memory, and the container's bind
// host.
//
// Downloads run over the platform's HTTP client on a worker thread, under
// the limits of Internet.h; every notification reaches the callback on the
// thread that bound, from its message loop (the window system's message
// queue), never on the worker. Records have their natural 64-bit size.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Com.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Ole.h"

constexpr GUID IID_IBindCtx = {0x0000000E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IMoniker = {0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IBinding = {0x79EAC9C0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID IID_IBindStatusCallback = {
    0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID IID_IHttpNegotiate = {
    0x79EAC9D2, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID IID_IWinInetInfo = {
    0x79EAC9D6, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID IID_IWinInetHttpInfo = {
    0x79EAC9D8, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID IID_IBindHost = {0xFC4801A1, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
// The container's bind host is asked for as a service of that name.
constexpr GUID SID_IBindHost = IID_IBindHost;

constexpr HRESULT MK_S_ASYNCHRONOUS = 0x000401E8;
constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = static_cast<HRESULT>(0x800C0007u);
constexpr HRESULT INET_E_NO_SESSION = static_cast<HRESULT>(0x800C0003u);

// Bind flags (GetBindInfo).
constexpr uint32_t BINDF_ASYNCHRONOUS = 0x1;
constexpr uint32_t BINDF_ASYNCSTORAGE = 0x2;
constexpr uint32_t BINDF_NOPROGRESSIVERENDERING = 0x4;
constexpr uint32_t BINDF_OFFLINEOPERATION = 0x8;
constexpr uint32_t BINDF_GETNEWESTVERSION = 0x10;  // fetch fresh, bypassing the cache
constexpr uint32_t BINDF_NOWRITECACHE = 0x20;      // leave the cache as it is
constexpr uint32_t BINDF_NEEDFILE = 0x40;
constexpr uint32_t BINDF_PULLDATA = 0x80;
constexpr uint32_t BINDF_RESYNCHRONIZE = 0x200;

constexpr uint32_t BINDVERB_GET = 0;
constexpr uint32_t BINDVERB_POST = 1;

// Data notification flags (OnDataAvailable).
constexpr uint32_t BSCF_FIRSTDATANOTIFICATION = 0x1;
constexpr uint32_t BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;
constexpr uint32_t BSCF_LASTDATANOTIFICATION = 0x4;
constexpr uint32_t BSCF_DATAFULLYAVAILABLE = 0x8;

// Progress status codes (OnProgress).
constexpr uint32_t BINDSTATUS_FINDINGRESOURCE = 1;
constexpr uint32_t BINDSTATUS_CONNECTING = 2;
constexpr uint32_t BINDSTATUS_REDIRECTING = 3;
constexpr uint32_t BINDSTATUS_BEGINDOWNLOADDATA = 4;
constexpr uint32_t BINDSTATUS_DOWNLOADINGDATA = 5;
constexpr uint32_t BINDSTATUS_ENDDOWNLOADDATA = 6;
constexpr uint32_t BINDSTATUS_SENDINGREQUEST = 11;
constexpr uint32_t BINDSTATUS_MIMETYPEAVAILABLE = 13;
constexpr uint32_t BINDSTATUS_CACHEFILENAMEAVAILABLE = 14;

// IWinInetHttpInfo::QueryInfo.
constexpr uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// What the caller's callback tells the binding: how, and with what body.
struct BINDINFO {
  uint32_t cbSize;
  LPOLESTR szExtraInfo;
  STGMEDIUM stgmedData;  // the POST body: TYMED_HGLOBAL, cbstgmedData bytes
  uint32_t grfBindInfoF;
  uint32_t dwBindVerb;  // BINDVERB_*
  LPOLESTR szCustomVerb;
  uint32_t cbstgmedData;
  uint32_t dwOptions;
  uint32_t dwOptionsFlags;
  uint32_t dwCodePage;
};

struct IBindCtx : IUnknown {
  // Objects kept under a text key (the status callback among them).
  virtual HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) = 0;
  virtual HRESULT GetObjectParam(LPOLESTR key, IUnknown** out) = 0;
  virtual HRESULT RevokeObjectParam(LPOLESTR key) = 0;

 protected:
  ~IBindCtx() = default;
};

struct IMoniker : IUnknown {
  // Starts the download; the stream arrives through the callback registered
  // in `context`. MK_S_ASYNCHRONOUS once it runs, with `*out` null.
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
  // The URL as task memory.
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* out) = 0;

 protected:
  ~IMoniker() = default;
};

struct IBinding : IUnknown {
  // Ends the download: the callback's OnStopBinding comes with E_ABORT,
  // unless it had stopped already (S_FALSE then).
  virtual HRESULT Abort() = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
  virtual HRESULT SetPriority(int32_t priority) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT GetBindResult(CLSID* protocol, uint32_t* result, LPOLESTR* text, uint32_t* reserved) = 0;

 protected:
  ~IBinding() = default;
};

struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding(uint32_t reserved, IBinding* binding) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT OnLowResource(uint32_t reserved) = 0;
  // `text` is the URL, or the cached file's name for BINDSTATUS_CACHEFILENAMEAVAILABLE.
  virtual HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t status, LPCOLESTR text) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, LPCOLESTR error) = 0;
  virtual HRESULT GetBindInfo(uint32_t* bindFlags, BINDINFO* info) = 0;
  // `size` is the total available so far; `medium` holds the stream (TYMED_ISTREAM).
  virtual HRESULT OnDataAvailable(uint32_t flags, uint32_t size, FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) = 0;

 protected:
  ~IBindStatusCallback() = default;
};

struct IHttpNegotiate : IUnknown {
  // `additional` receives extra request headers as task memory (or null).
  virtual HRESULT BeginningTransaction(LPCOLESTR url, LPCOLESTR headers, uint32_t reserved,
                                       LPOLESTR* additional) = 0;
  virtual HRESULT OnResponse(uint32_t code, LPCOLESTR responseHeaders, LPCOLESTR requestHeaders,
                             LPOLESTR* additional) = 0;

 protected:
  ~IHttpNegotiate() = default;
};

struct IWinInetInfo : IUnknown {
  virtual HRESULT QueryOption(uint32_t option, void* buffer, uint32_t* size) = 0;

 protected:
  ~IWinInetInfo() = default;
};

struct IWinInetHttpInfo : IWinInetInfo {
  // HTTP_QUERY_CONTENT_LENGTH (with HTTP_QUERY_FLAG_NUMBER: a 32-bit number,
  // else its text) and HTTP_QUERY_STATUS_CODE; S_FALSE when the reply had no
  // such header or there is no reply yet.
  virtual HRESULT QueryInfo(uint32_t option, void* buffer, uint32_t* size, uint32_t* flags,
                            uint32_t* reserved) = 0;

 protected:
  ~IWinInetHttpInfo() = default;
};

struct IBindHost : IUnknown {
  virtual HRESULT CreateMoniker(LPOLESTR name, IBindCtx* context, IMoniker** out, uint32_t reserved) = 0;
  virtual HRESULT MonikerBindToStorage(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                       REFIID iid, void** out) = 0;
  virtual HRESULT MonikerBindToObject(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                      REFIID iid, void** out) = 0;

 protected:
  ~IBindHost() = default;
};

// Downloads `url` synchronously into the file `fileName` (engine path).
// `caller` may be null; with a callback, it gets the progress (and can stop
// with E_ABORT from OnProgress). S_OK, or a failure of Internet.h.
HRESULT URLDownloadToFileA(IUnknown* caller, const char* url, const char* fileName, uint32_t reserved,
                           IBindStatusCallback* callback);
// A moniker for an absolute URL (or one relative to `context`'s display name).
HRESULT CreateURLMoniker(IMoniker* context, LPCOLESTR url, IMoniker** out);
// A bind context that binds asynchronously; `callback` (may be null) is registered in it.
HRESULT CreateAsyncBindCtx(uint32_t reserved, IBindStatusCallback* callback, IEnumFORMATETC* formats,
                           IBindCtx** out);
// Registers `callback` in `context` (`previous`, may be null, gets none: one
// callback per context here).
HRESULT RegisterBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback,
                                   IBindStatusCallback** previous, uint32_t reserved);
HRESULT RevokeBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback);

// The bindings of every thread that started and have not yet told their
// callback the end; with `receivingOnly`, those whose transfer still
// receives bytes. A host that drives the clock itself waits for them: it
// takes no message until the transfers have all their bytes, so that each
// callback hears them at once, as when they came from a file.
size_t LiveUrlBindings(bool receivingOnly = false);

namespace platform {
// The download workers still running (an aborted binding's worker ends, and
// posts its last notice, some time after the binding stopped): tests wait
// for none before they look at a thread's queue.
int32_t UrlTransfersRunning();
}  // namespace platform

KEMRA_PLATFORM_API_END
