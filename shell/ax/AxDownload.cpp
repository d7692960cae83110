// The control's downloads for the core (AxDownload.h).
#include "shell/ax/AxDownload.h"

#include <cstring>
#include <new>

#include "platform/LowMemory.h"
#include "platform/win/GlobalMemory.h"
#include "shell/ShellUrl.h"
#include "shell/ax/AxKemra.h"

namespace {

// Runs one URL binding and relays its notifications to the control. Start makes a moniker and
// binds it with this object as the callback; the system then asks for the bind settings and extra
// headers and reports start, data and stop. While control_ is set, data and stop go to the
// control's OnUrlData; Pull collects stream bytes in the shared source. The bind context holds a
// reference to this object and this object holds the context, so Stop, which releases the context,
// is what breaks that cycle.
constexpr char16_t kPostHeader[] = u"Content-Type: application/x-www-form-urlencoded\r\n";
constexpr uint32_t kPullChunk = 4096;

}  // namespace

void* AxDownload::operator new(size_t bytes) {
  void* p = platform::LowAlloc(bytes);
  // An operator new that may throw must not return null; Create catches this and returns null
  // itself.
  if (!p) throw std::bad_alloc();
  return p;
}
void AxDownload::operator delete(void* p) { platform::LowFree(p); }

AxDownload* AxDownload::Create(AxKemra* control, const std::string& url, UINT32 request, bool fresh,
                               const UINT8* body, INT32 bodyLength) {
  AxDownload* d = nullptr;
  try {
    d = new AxDownload;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  d->control_ = control;
  d->url = url;
  d->request = request;
  d->fresh_ = fresh;
  if (body) {
    // The pointer alone decides on a POST: a body with a zero or negative length is still sent as
    // an empty POST. The bytes are copied, so the caller's buffer is not needed later.
    d->post_ = true;
    d->body_.assign(reinterpret_cast<const char*>(body),
                    bodyLength > 0 ? static_cast<size_t>(bodyLength) : 0);
  }
  // A reader that aborts the download aborts the binding.
  d->source->onAbort = [d] { d->Abort(); };
  return d;
}

AxDownload::~AxDownload() { Stop(); }

void AxDownload::Stop() {
  control_ = nullptr;
  AxReleaseInto(&stream);
  AxReleaseInto(&binding);
  AxReleaseInto(&moniker_);
  AxReleaseInto(&context_);
}

HRESULT AxDownload::Start(IBindHost* bindHost) {
  const std::u16string wide = platform::AnsiToWide(url.c_str());
  // A writable copy, as the bind host's CreateMoniker takes a non-const text.
  std::u16string name = wide;
  HRESULT hr = CreateAsyncBindCtx(0, this, nullptr, &context_);
  if (FAILED(hr)) return hr;
  const bool relative = !HasUrlScheme(url);
  if (bindHost && relative)
    hr = bindHost->CreateMoniker(name.data(), context_, &moniker_, 0);
  else if (!relative)
    hr = CreateURLMoniker(nullptr, name.c_str(), &moniker_);
  else
    hr = E_FAIL;  // without a bind host only absolute URLs work
  if (FAILED(hr)) return hr;
  void* out = nullptr;
  // A POST binds through the moniker even when there is a bind host; the callback is then the one
  // registered in context_.
  if (bindHost && !post_)
    hr = bindHost->MonikerBindToStorage(moniker_, context_, this, IID_IStream, &out);
  else
    hr = moniker_->BindToStorage(context_, nullptr, IID_IStream, &out);
  // The data comes through OnDataAvailable, so a storage handed back at once is only released.
  if (out) static_cast<IUnknown*>(out)->Release();
  return hr;
}

void AxDownload::Abort() {
  if (!binding) return;
  IBinding* b = binding;
  // Aborting can bring OnStopBinding, which releases the member; this extra reference keeps the
  // binding alive until the call returns.
  b->AddRef();
  b->Abort();
  b->Release();
}

// The order matters: control_ is cleared first so that a stop notification raised by the abort
// finds no control, and Stop comes last because it drops the binding that Abort needs.
void AxDownload::Abandon() {
  control_ = nullptr;
  Abort();
  Stop();
}

HRESULT AxDownload::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Both bases carry an IUnknown; answering with the same one each time keeps the object's COM
  // identity stable.
  if (iid == IID_IUnknown || iid == IID_IBindStatusCallback)
    *out = static_cast<IBindStatusCallback*>(this);
  else if (iid == IID_IHttpNegotiate)
    *out = static_cast<IHttpNegotiate*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
uint32_t AxDownload::AddRef() { return ++refCount_; }
uint32_t AxDownload::Release() {
  const uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

HRESULT AxDownload::OnStartBinding(uint32_t, IBinding* b) {
  AxReleaseInto(&binding);
  binding = b;
  // The binding is only lent for this call, so keeping it needs a reference of its own.
  if (binding) binding->AddRef();
  return S_OK;
}
HRESULT AxDownload::GetPriority(int32_t* priority) {
  if (priority) *priority = 0;
  return S_OK;
}
HRESULT AxDownload::OnLowResource(uint32_t) { return S_OK; }
HRESULT AxDownload::OnProgress(uint32_t, uint32_t, uint32_t, LPCOLESTR) { return S_OK; }

HRESULT AxDownload::OnStopBinding(HRESULT result, LPCOLESTR) {
  AxKemra* control = control_;
  // Set before the control is called, so it already sees the download as over during that last
  // notification.
  ended = true;
  AddRef();  // the control may release its hold meanwhile
  if (control && FAILED(result)) {
    // An abort by the shell is reported as an ordinary end, any other failure with the failed
    // flag. Passing !started makes this end also count as the first notification when none came
    // before.
    if (shellAborted)
      control->OnUrlData(this, 0, nullptr, !started, true, false);
    else
      control->OnUrlData(this, 0, nullptr, true, true, true);
  } else if (control && !lastSeen) {
    // Ended without a last data notification (an empty body): the core
    // still hears the end.
    control->OnUrlData(this, static_cast<uint32_t>(source->bytes.size()), nullptr, !started, true, false);
  }
  AxReleaseInto(&stream);
  AxReleaseInto(&binding);
  Release();
  return S_OK;
}

HRESULT AxDownload::GetBindInfo(uint32_t* bindFlags, BINDINFO* info) {
  if (!bindFlags || !info) return E_INVALIDARG;
  *bindFlags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
  if (fresh_) *bindFlags |= BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_RESYNCHRONIZE;
  // The caller's size word must survive the clearing; the fields not set below have to read as
  // zero.
  const uint32_t size = info->cbSize;
  std::memset(info, 0, sizeof *info);
  info->cbSize = size;
  info->dwBindVerb = BINDVERB_GET;
  if (post_) {
    info->dwBindVerb = BINDVERB_POST;
    // At least one byte is requested so that an empty body still has a valid handle, while
    // cbstgmedData stays 0. With pUnkForRelease null the receiver frees the memory, so each call
    // hands out a fresh copy of body_.
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, body_.size() ? body_.size() : 1);
    if (!memory) return E_OUTOFMEMORY;
    if (!body_.empty()) std::memcpy(GlobalLock(memory), body_.data(), body_.size());
    info->stgmedData.tymed = TYMED_HGLOBAL;
    info->stgmedData.hGlobal = memory;
    info->stgmedData.pUnkForRelease = nullptr;
    info->cbstgmedData = static_cast<uint32_t>(body_.size());
  }
  return S_OK;
}

bool AxDownload::Pull(IStream* from) {
  if (!from) return true;
  UINT8 buffer[kPullChunk];
  for (;;) {
    uint32_t read = 0;
    const HRESULT hr = from->Read(buffer, sizeof buffer, &read);
    // Stored before the result is examined, so bytes delivered together with a pending or failing
    // result are kept. With 10000 bytes ready, full reads would add 4096, 4096 and 1808.
    if (read) source->bytes.insert(source->bytes.end(), buffer, buffer + read);
    // Must come before the FAILED test, because E_PENDING is itself a failure code but only means
    // that more data will follow.
    if (hr == E_PENDING) return true;
    if (FAILED(hr)) return false;
    // A successful read of 0 bytes also counts as the end; otherwise the loop could spin forever.
    if (hr == S_FALSE || read == 0) return true;
  }
}

void AxDownload::TakeFirstFacts(IStream* from) {
  if (moniker_) {
    LPOLESTR name = nullptr;
    if (SUCCEEDED(moniker_->GetDisplayName(context_, nullptr, &name)) && name) {
      size_t n = 0;
      while (name[n]) ++n;
      url = UnescapeShellUrl(platform::WideToAnsi(name, n).c_str());
      CoTaskMemFree(name);
    }
  }
  totalLength = 0;
  IWinInetHttpInfo* info = nullptr;
  if (binding && SUCCEEDED(binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info))) &&
      info) {
    uint32_t length = 0, size = sizeof length;
    if (info->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr,
                        nullptr) == S_OK)
      totalLength = length;
    info->Release();
  }
  // Covers bindings without HTTP information and responses that state no length. STATFLAG_NONAME
  // spares a name that would have to be freed.
  if (totalLength == 0 && from) {
    STATSTG stat{};
    if (SUCCEEDED(from->Stat(&stat, STATFLAG_NONAME))) totalLength = static_cast<UINT32>(stat.cbSize);
  }
}

HRESULT AxDownload::OnDataAvailable(uint32_t flags, uint32_t size, FORMATETC*, STGMEDIUM* medium) {
  IStream* from = medium && medium->tymed == TYMED_ISTREAM ? medium->pstm : nullptr;
  // A repeated notification with the same stream keeps the reference already held; a different
  // stream replaces it.
  if (from && from != stream) {
    AxReleaseInto(&stream);
    stream = from;
    stream->AddRef();
  }
  if (!control_) return S_OK;
  // Recorded before the control is called; a successful OnStopBinding then does not report the end
  // a second time.
  if (flags & BSCF_LASTDATANOTIFICATION) lastSeen = true;
  // The control may drop its hold on this download inside OnUrlData.
  AddRef();
  control_->OnUrlData(this, size, stream, (flags & BSCF_FIRSTDATANOTIFICATION) != 0,
                      (flags & BSCF_LASTDATANOTIFICATION) != 0, false);
  Release();
  return S_OK;
}

HRESULT AxDownload::OnObjectAvailable(REFIID, IUnknown*) { return S_OK; }

HRESULT AxDownload::BeginningTransaction(LPCOLESTR, LPCOLESTR, uint32_t, LPOLESTR* additional) {
  if (!additional) return E_POINTER;
  *additional = nullptr;
  if (!post_) return S_OK;
  // The caller frees the text with CoTaskMemFree, so the constant itself cannot be returned. The
  // array's sizeof includes the terminating zero.
  auto* text = static_cast<char16_t*>(CoTaskMemAlloc(sizeof kPostHeader));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, kPostHeader, sizeof kPostHeader);
  *additional = text;
  return S_OK;
}

HRESULT AxDownload::OnResponse(uint32_t, LPCOLESTR, LPCOLESTR, LPOLESTR* additional) {
  // Null means that no headers are added should the request be sent again.
  if (additional) *additional = nullptr;
  return S_OK;
}
