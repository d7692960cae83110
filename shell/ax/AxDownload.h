// One download the core asked the control for: an IBindStatusCallback with
// IHttpNegotiate bound to a URL moniker. Its notifications arrive on the
// UI thread and go to the control's OnUrlData; the bytes the stream gives
// collect in a source that the shells' reader (ShellReader.h) reads for the
// core, so the core's consumed count is the reader's.
//
// The object lives in low memory: the old core's data block names it as the
// binding's word.
#pragma once

#include <memory>
#include <string>

#include "platform/win/UrlMon.h"
#include "shell/ShellReader.h"

class AxKemra;

class AxDownload final : public IBindStatusCallback, public IHttpNegotiate {
 public:
  // A download of `url` for the core's request object; `body` (may be
  // null) makes it a POST. Count 1, held by the control's list.
  static AxDownload* Create(AxKemra* control, const std::string& url, UINT32 request, bool fresh,
                            const UINT8* body, INT32 bodyLength);

  // Starts the binding through the bind host (may be null); S_OK or
  // MK_S_ASYNCHRONOUS when it runs, else the failure.
  HRESULT Start(IBindHost* bindHost);
  // Aborts the binding (the shell's own abort: no notification follows to
  // the core but the one the rules give).
  void Abort();
  // Drops the stream and the binding: nothing more reaches the control.
  void Stop();
  // The control gives the download up (its core shut down): nothing more
  // reaches it, the binding is aborted.
  void Abandon();

  // IUnknown.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // IBindStatusCallback.
  HRESULT OnStartBinding(uint32_t reserved, IBinding* binding) override;
  HRESULT GetPriority(int32_t* priority) override;
  HRESULT OnLowResource(uint32_t reserved) override;
  HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t status, LPCOLESTR text) override;
  HRESULT OnStopBinding(HRESULT result, LPCOLESTR error) override;
  HRESULT GetBindInfo(uint32_t* bindFlags, BINDINFO* info) override;
  HRESULT OnDataAvailable(uint32_t flags, uint32_t size, FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) override;
  // IHttpNegotiate.
  HRESULT BeginningTransaction(LPCOLESTR url, LPCOLESTR headers, uint32_t reserved,
                               LPOLESTR* additional) override;
  HRESULT OnResponse(uint32_t code, LPCOLESTR responseHeaders, LPCOLESTR requestHeaders,
                     LPOLESTR* additional) override;

  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  UINT32 request = 0;      // the core's request object
  std::string url;         // as requested; the display name replaces it at the first notification
  UINT32 totalLength = 0;  // HTTP content length, else the stream's size, 0 when unknown
  bool started = false;    // the first notification came
  bool ended = false;      // stopped, failed or finished: to be released
  bool shellAborted = false;
  bool lastSeen = false;  // a last data notification came
  std::shared_ptr<ShellReaderSource> source = std::make_shared<ShellReaderSource>();
  IStream* stream = nullptr;
  IBinding* binding = nullptr;

  // Pulls what the stream has into the source (until it is pending or at
  // its end); false when it failed.
  bool Pull(IStream* from);
  // Takes the display name and the total length at the first notification.
  void TakeFirstFacts(IStream* from);

 private:
  AxDownload() = default;
  ~AxDownload();

  uint32_t refCount_ = 1;
  AxKemra* control_ = nullptr;
  bool fresh_ = false;
  std::string body_;
  bool post_ = false;
  IMoniker* moniker_ = nullptr;
  IBindCtx* context_ = nullptr;
};
