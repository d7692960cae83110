// URL monikers (UrlMon.h): bind contexts, URL monikers, and the binding
// that fetches a location on a worker thread and drives the caller's status
// callback on the binding thread.
//
// The worker keeps what arrived in memory (for the binding's stream) and in
// the internet cache (the file named by the cache-file-name progress);
// "file:" locations are read from their own file, which is also the file
// named. Each change is posted as one notice to a hidden window of the
// binding thread; the notice handler reads the shared state and calls the
// callback, so notices never queue up behind a slow callback and nothing
// reaches the callback on another thread.
#include "platform/win/UrlMon.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/InternetCache.h"
#include "platform/win/User.h"

namespace {

// Asynchronous URL binding runs on three pieces: a bind context that stores the caller's callback
// under a fixed key, a moniker that stores the URL, and a Transfer that the worker fills and the
// binding reads. BindToStorage takes the callback from the context, asks it for the request's
// details, lists the new binding and starts the worker. From then on the binding moves only when
// its thread dispatches messages, so that thread must keep pumping them until OnStopBinding.
// URLDownloadToFileA uses none of this: it fetches on the caller's own thread, straight into the
// named file.
constexpr char16_t kCallbackKey[] = u"_BSCB_Holder_";
constexpr const char* kNoticeClass = "KemraBinding";
constexpr uint32_t kBindingNotice = 0x400 + 5;  // WM_USER+5, wParam: the binding's number

std::u16string Wide(const std::string& text) { return platform::AnsiToWide(text.c_str()); }

// Measures the text itself because WideToAnsi takes a length; a null pointer counts as length 0.
std::string Narrow(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return platform::WideToAnsi(text, n);
}

// Copies into COM task memory, terminator included, so "abc" takes (3 + 1) * 2 = 8 bytes. Whoever
// receives the pointer must free it with CoTaskMemFree; null means the allocation failed.
LPOLESTR TaskText(const std::u16string& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return out;
}

// A plain reference count for the objects below.
template <class Self>
struct Counted {
  // Starts at 1: that reference belongs to the code that called new, and no AddRef is needed for
  // it.
  std::atomic<uint32_t> references{1};
  uint32_t AddRefCount() { return ++references; }
  // Uses the value the decrement returned, never a second read, so only one thread can see 0 and
  // delete. The classes keep their destructors private and befriend this template, which leaves
  // Release as the way to end them.
  uint32_t ReleaseCount(Self* self) {
    const uint32_t left = --references;
    if (!left) delete self;
    return left;
  }
};

// ---- bind context --------------------------------------------------------------

class BindContext final : public IBindCtx {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IBindCtx) {
      *out = static_cast<IBindCtx*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return count_.AddRefCount(); }
  uint32_t Release() override { return count_.ReleaseCount(this); }
  HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) override {
    if (!key || !object) return E_INVALIDARG;
    // Taken before the old entry goes. If the same object is registered again and the context
    // holds its last reference, the count runs 1, 2, 1; releasing first would delete the object
    // about to be stored.
    object->AddRef();
    RevokeObjectParam(key);
    objects_[key] = object;
    return S_OK;
  }
  // The caller gets a reference of its own and must release it. A null key and an unknown key both
  // give E_FAIL.
  HRESULT GetObjectParam(LPOLESTR key, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto it = key ? objects_.find(key) : objects_.end();
    if (it == objects_.end()) return E_FAIL;
    *out = it->second;
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT RevokeObjectParam(LPOLESTR key) override {
    auto it = key ? objects_.find(key) : objects_.end();
    if (it == objects_.end()) return S_FALSE;
    IUnknown* object = it->second;
    // The entry leaves the map before Release, since Release may run a destructor that calls back
    // into this context and must not find a dying object there.
    objects_.erase(it);
    object->Release();
    return S_OK;
  }

 private:
  ~BindContext() {
    for (auto& entry : objects_) entry.second->Release();
  }
  friend struct Counted<BindContext>;
  Counted<BindContext> count_;
  std::map<std::u16string, IUnknown*> objects_;
};

// ---- what the worker and the binding share -----------------------------------------

struct Transfer {
  // From here to id the fields are set before the worker starts and only read afterwards, so they
  // need no lock. Both sides hold the Transfer through a shared_ptr, so the worker can go on
  // writing after the binding is gone.
  std::string url;
  std::string method = "GET";
  std::string contentType;
  std::string body;
  HWND notices = 0;
  uint32_t id = 0;
  std::atomic<bool> stop{false};           // the binding was aborted or released
  std::atomic<bool> noticePending{false};  // a notice is on its way
  std::mutex lock;                         // guards the fields below
  std::vector<uint8_t> bytes;              // what arrived
  bool finished = false;
  HRESULT result = S_OK;
  int32_t status = 0;
  // 0 stands for a length that is not known; OnNotice and QueryInfo both treat it so.
  uint64_t contentLength = 0;
  std::string cacheFile;  // engine path of the file that receives the data
};

// Posts only when no notice is pending: three chunks that arrive before the binding thread runs
// cause one message, and OnNotice then sees all three. OnNotice clears the flag.
void Notify(Transfer* t) {
  if (!t->noticePending.exchange(true)) PostMessageA(t->notices, kBindingNotice, t->id, 0);
}

// Ends the transfer. The flag and the result change under one lock, so a reader that sees finished
// also sees the result that goes with it. Everything else the callback should see must be stored
// before this call.
void Finish(Transfer* t, HRESULT result) {
  {
    std::lock_guard<std::mutex> hold(t->lock);
    t->finished = true;
    t->result = result;
  }
  // The final notice is never skipped, even when one is pending.
  t->noticePending.store(true);
  PostMessageA(t->notices, kBindingNotice, t->id, 0);
}

// Reads the whole file before anything is published. No notice is posted on the way, so the
// callback learns of a local file in one step, from the notice that Finish posts.
void ReadLocalFile(Transfer* t, uint64_t most) {
  char enginePath[4096];
  HRESULT hr = platform::InternetLocalFile(t->url, enginePath, sizeof enginePath);
  if (FAILED(hr)) return Finish(t, hr);
  std::string hostPath;
  if (!platform::HostPath(enginePath, &hostPath)) return Finish(t, INET_E_RESOURCE_NOT_FOUND);
  FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return Finish(t, INET_E_RESOURCE_NOT_FOUND);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Tested before the block is added, so a file of exactly the limit passes. With a limit of
    // 100000, blocks of 65536 and 34464 bytes are accepted, while 65536 and 34465 make 100001 and
    // fail.
    if (bytes.size() + n > most) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(f);
  if (tooLarge) return Finish(t, INET_E_DOWNLOAD_FAILURE);
  {
    std::lock_guard<std::mutex> hold(t->lock);
    t->cacheFile = enginePath;
    t->contentLength = bytes.size();
    t->bytes = std::move(bytes);
    // A local file has no HTTP reply; 200 lets QueryInfo answer a status query as it would for a
    // successful fetch.
    t->status = 200;
  }
  Finish(t, S_OK);
}

// Writes the reply to a temporary file and to memory at once, then renames the file to its cache
// name. The steps after the fetch decide the result, clean up or keep the file, and call Finish
// last.
void FetchToCache(Transfer* t, const platform::InternetLimits& limits) {
  std::string folder, target;
  if (!platform::InternetCacheTarget(t->url, &folder, &target)) return Finish(t, E_FAIL);
  std::string temporary = platform::InternetCacheTemporaryPattern(folder);
  // mkstemp replaces the pattern in the string with the name it created, so temporary is the real
  // path from here on.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    ::rmdir(folder.c_str());
    return Finish(t, E_FAIL);
  }
  {
    std::lock_guard<std::mutex> hold(t->lock);
    // Set before the first chunk, because the first notice already carries this name to the
    // callback. The file itself appears under it only with the rename below.
    t->cacheFile = platform::EnginePath(target.c_str());
  }
  platform::HttpRequest request;
  request.method = t->method;
  request.url = t->url;
  request.contentType = t->contentType;
  request.body = t->body;
  platform::HttpOptions options;
  options.deadlineMs = limits.deadlineMs;
  options.maxBodyBytes = limits.maxFileBytes;
  platform::HttpResponse response;
  // The sink returns false both for a stop and for a disk error; this flag tells the two apart
  // once HttpFetch has returned.
  bool written = true;
  const platform::HttpResult r =
      platform::HttpFetch(request, &response, options, [&](const char* data, size_t n) {
        if (t->stop.load()) return false;
        // write may take less than it was given. With n = 10 and a first write of 4, left becomes
        // 6 and the next write starts at data + 4. A call interrupted by a signal is simply
        // repeated.
        for (size_t left = n; left > 0;) {
          const ssize_t w = ::write(fd, data + (n - left), left);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            written = false;
            return false;
          }
          left -= static_cast<size_t>(w);
        }
        {
          // The lock is held only to append, not during the disk write, so a callback reading the
          // stream does not wait for the disk.
          std::lock_guard<std::mutex> hold(t->lock);
          t->bytes.insert(t->bytes.end(), data, data + n);
          t->contentLength = response.contentLength;
          // Provisional, so that a status query during the transfer has an answer; the response's
          // own status replaces it after the fetch.
          t->status = 200;
        }
        Notify(t);
        return true;
      });
  const bool closed = ::close(fd) == 0;
  // The later tests overrule the earlier ones: a stop counts before a write error, and a write
  // error before the outcome HttpFetch reports, which in both cases only reflects that the sink
  // refused.
  HRESULT hr = platform::InternetResultOf(r, response.status);
  if (!written) hr = E_FAIL;
  if (t->stop.load()) hr = E_ABORT;
  // close can report a write error that write did not, so a failed close also prevents the rename.
  // Because the rename comes last, the cache name never refers to a partly written file of this
  // transfer.
  if (hr == S_OK && (!closed || ::rename(temporary.c_str(), target.c_str()) != 0)) hr = E_FAIL;
  {
    std::lock_guard<std::mutex> hold(t->lock);
    t->status = response.status;
    t->contentLength = response.contentLength;
  }
  if (hr != S_OK) {
    ::unlink(temporary.c_str());
    ::rmdir(folder.c_str());  // only when empty
  } else {
    platform::InternetEvictCache(folder);
  }
  Finish(t, hr);
}

// Raised by BindToStorage before the thread starts and lowered when RunTransfer ends, so a worker
// is counted even before its first instruction.
std::atomic<int32_t> gTransfersRunning{0};

// The thread's entry. It takes the shared_ptr by value, which keeps the Transfer alive for as long
// as the thread runs, whatever happens to the binding.
void RunTransfer(std::shared_ptr<Transfer> t) {
  // The destructor lowers the count on every way out, after Finish has run. A binding may
  // therefore have stopped while its worker is still counted for a moment.
  struct Running {
    ~Running() { gTransfersRunning.fetch_sub(1); }
  } running;
  try {
    const platform::InternetLimits limits = platform::InternetLimitsInForce();
    if (platform::InternetIsFileUrl(t->url.c_str()))
      ReadLocalFile(t.get(), limits.maxFileBytes);
    else
      FetchToCache(t.get(), limits);
  } catch (const std::bad_alloc&) {
    // An exception that left a detached thread would end the process, and without Finish the
    // binding would wait for its last notice for good.
    Finish(t.get(), E_OUTOFMEMORY);
  }
}

// ---- the binding's stream ----------------------------------------------------------------

class BindingStream final : public IStream {
 public:
  // Shares the Transfer rather than pointing at the binding, so a callback that took its own
  // reference can still read after the binding is destroyed.
  explicit BindingStream(std::shared_ptr<Transfer> t) : transfer_(std::move(t)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return count_.AddRefCount(); }
  uint32_t Release() override { return count_.ReleaseCount(this); }
  // Bytes that arrived and were not read yet; E_PENDING while none are there
  // and more may come; S_FALSE at the end; the failure once it failed.
  HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override {
    if (read) *read = 0;
    if (!buffer && size) return E_POINTER;
    std::lock_guard<std::mutex> hold(transfer_->lock);
    const std::vector<uint8_t>& bytes = transfer_->bytes;
    // With 10 bytes arrived and position 6, left is 4, so a request for 8 returns S_OK with 4
    // read. A short read is therefore no sign of the end; only the next call tells.
    const uint64_t left = bytes.size() - std::min<uint64_t>(position_, bytes.size());
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, size));
    if (n) {
      std::memcpy(buffer, bytes.data() + position_, n);
      position_ += n;
      if (read) *read = n;
      return S_OK;
    }
    // A request for no bytes succeeds at any time and must be tested before the pending and end
    // cases.
    if (size == 0) return S_OK;
    if (!transfer_->finished) return E_PENDING;
    // Reached only when all arrived bytes were read, so a failed transfer still hands out what
    // came before the failure.
    return transfer_->result == S_OK ? S_FALSE : transfer_->result;
  }
  HRESULT Write(const void*, uint32_t, uint32_t*) override { return E_ACCESSDENIED; }
  // Moves within the bytes that have arrived, not within the expected length. With 100 bytes there
  // and position 40, a move of -10 from the current position gives 30, while +1 from the end gives
  // 101 and is refused. An unknown origin becomes base -1 and is refused too.
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    std::lock_guard<std::mutex> hold(transfer_->lock);
    int64_t base = origin == STREAM_SEEK_SET   ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(transfer_->bytes.size())
                                               : -1;
    if (base < 0 || base + move < 0 || base + move > static_cast<int64_t>(transfer_->bytes.size()))
      return E_INVALIDARG;
    position_ = static_cast<uint64_t>(base + move);
    if (position) *position = position_;
    return S_OK;
  }
  HRESULT SetSize(uint64_t) override { return E_ACCESSDENIED; }
  HRESULT Stat(STATSTG* stat, uint32_t) override {
    if (!stat) return E_POINTER;
    std::lock_guard<std::mutex> hold(transfer_->lock);
    stat->pwcsName = nullptr;
    stat->type = STGTY_STREAM;
    // The size so far; it grows while the worker is still receiving.
    stat->cbSize = transfer_->bytes.size();
    return S_OK;
  }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ~BindingStream() = default;
  friend struct Counted<BindingStream>;
  Counted<BindingStream> count_;
  std::shared_ptr<Transfer> transfer_;
  uint64_t position_ = 0;
};

// ---- the binding ------------------------------------------------------------------------------

class Binding;
// Guards the map below. Not to be held while a callback runs: the callback may start a binding,
// and Stop takes this lock as well, which would deadlock on a plain mutex.
std::mutex gBindingsLock;
// Maps a binding's number to the binding and owns one reference to each. Messages carry the number
// instead of a pointer, so a notice that is dispatched after Stop finds no entry and is dropped.
std::map<uint32_t, Binding*>& LiveBindings() {
  static std::map<uint32_t, Binding*> live;
  return live;
}
std::atomic<uint32_t> gNextBinding{1};
// One window per thread, because a window's messages are dispatched on the thread that created it.
thread_local HWND tNoticeWindow = 0;

// The caller's handle on a running transfer and the side that talks to the callback. Its own flags
// and counters are plain fields without a lock, so Abort and OnNotice must run on the binding
// thread; only the Transfer is shared with the worker.
class Binding final : public IBinding, public IWinInetHttpInfo {
 public:
  Binding(std::shared_ptr<Transfer> t, IBindStatusCallback* callback)
      : transfer_(std::move(t)), callback_(callback), stream_(new BindingStream(transfer_)) {
    callback_->AddRef();
  }
  // The worker still receives the transfer's bytes.
  bool Receiving() {
    std::lock_guard<std::mutex> hold(transfer_->lock);
    return !transfer_->finished;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown goes through the IBinding base on every request, since COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IBinding)
      *out = static_cast<IBinding*>(this);
    else if (iid == IID_IWinInetInfo || iid == IID_IWinInetHttpInfo)
      *out = static_cast<IWinInetHttpInfo*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return count_.AddRefCount(); }
  uint32_t Release() override { return count_.ReleaseCount(this); }

  // Only asks for the end: the worker is told to stop and a notice is posted. OnStopBinding comes
  // later from OnNotice, not from inside this call. A second call, or one after the end, gives
  // S_FALSE.
  HRESULT Abort() override {
    if (stopped_ || abortRequested_) return S_FALSE;
    abortRequested_ = true;
    transfer_->stop.store(true);
    PostMessageA(transfer_->notices, kBindingNotice, transfer_->id, 0);
    return S_OK;
  }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT SetPriority(int32_t) override { return S_OK; }
  HRESULT GetPriority(int32_t* priority) override {
    if (!priority) return E_POINTER;
    *priority = 0;
    return S_OK;
  }
  HRESULT GetBindResult(CLSID* protocol, uint32_t* result, LPOLESTR* text, uint32_t*) override {
    if (protocol) *protocol = IID_NULL;
    if (text) *text = nullptr;
    std::lock_guard<std::mutex> hold(transfer_->lock);
    // Until the worker finishes this is still the initial S_OK, so it says nothing about a running
    // transfer.
    if (result) *result = static_cast<uint32_t>(transfer_->result);
    return S_OK;
  }
  HRESULT QueryOption(uint32_t, void*, uint32_t*) override { return E_NOTIMPL; }
  // Answers two queries from the Transfer, as a 4-byte number or as text. For a length of 1234 the
  // number form sets size to 4; the text form needs 5 bytes with the terminator, reports 5 if the
  // buffer is too small, and reports 4, without the terminator, on success.
  HRESULT QueryInfo(uint32_t option, void* buffer, uint32_t* size, uint32_t* flags, uint32_t*) override {
    if (!buffer || !size) return E_POINTER;
    if (flags) *flags = 0;
    uint64_t value;
    {
      std::lock_guard<std::mutex> hold(transfer_->lock);
      switch (option & ~HTTP_QUERY_FLAG_NUMBER) {
        case HTTP_QUERY_CONTENT_LENGTH:
          value = transfer_->contentLength;
          break;
        case HTTP_QUERY_STATUS_CODE:
          value = static_cast<uint64_t>(transfer_->status);
          break;
        default:
          return E_INVALIDARG;
      }
    }
    if (value == 0 || value > 0xFFFFFFFFu) return S_FALSE;  // no such header (or no reply yet)
    if (option & HTTP_QUERY_FLAG_NUMBER) {
      if (*size < 4) return E_INVALIDARG;
      const uint32_t number = static_cast<uint32_t>(value);
      std::memcpy(buffer, &number, 4);
      *size = 4;
      return S_OK;
    }
    const std::string text = std::to_string(value);
    if (*size < text.size() + 1) {
      *size = static_cast<uint32_t>(text.size() + 1);
      return E_INVALIDARG;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = static_cast<uint32_t>(text.size());
    return S_OK;
  }

  // Runs on the binding thread for every notice.
  void OnNotice();

 private:
  ~Binding() {
    // The Transfer is not stopped here; it lives on while the worker or a kept stream still shares
    // it.
    stream_->Release();
    callback_->Release();
  }
  void Stop(HRESULT result);

  friend struct Counted<Binding>;
  Counted<Binding> count_;
  // Must stay declared before stream_: members are initialized in declaration order, and the
  // stream is built from this one.
  std::shared_ptr<Transfer> transfer_;
  IBindStatusCallback* callback_;
  BindingStream* stream_;
  bool stopped_ = false;
  bool abortRequested_ = false;
  bool first_ = true;
  uint64_t offered_ = 0;  // bytes offered to the callback so far
};

// Ends the binding once. The flag is set and the list entry removed before OnStopBinding, so a
// callback that re-enters, or a notice dispatched meanwhile, finds nothing left to do. The caller
// must hold its own reference, since the Release at the end may be the last one otherwise.
void Binding::Stop(HRESULT result) {
  if (stopped_) return;
  stopped_ = true;
  transfer_->stop.store(true);
  {
    std::lock_guard<std::mutex> hold(gBindingsLock);
    LiveBindings().erase(transfer_->id);
  }
  callback_->OnStopBinding(result, nullptr);
  Release();  // the reference the live list held
}

// Compares what has arrived with what was already offered and reports the difference: progress
// first, then the data, then the end if the transfer is finished. Notices without new bytes pass
// through with no data call.
void Binding::OnNotice() {
  if (stopped_) return;
  AddRef();  // the callback may release the binding
  // Cleared before the state is read. A chunk that arrives after this point posts a new notice;
  // clearing after the read could swallow the notice for a chunk that came in between.
  transfer_->noticePending.store(false);
  if (abortRequested_) {
    Stop(E_ABORT);
    Release();
    return;
  }
  bool finished;
  HRESULT result;
  uint64_t available, total;
  std::string cacheFile;
  {
    // The state is copied and the lock released before any callback runs, because the callback
    // reads the stream, which takes the same lock.
    std::lock_guard<std::mutex> hold(transfer_->lock);
    finished = transfer_->finished;
    result = transfer_->result;
    available = transfer_->bytes.size();
    total = transfer_->contentLength;
    cacheFile = transfer_->cacheFile;
  }
  // True for an empty but successful transfer too, so even a reply of no bytes gets its begin, end
  // and data calls. A failed transfer goes to Stop without a last-data call.
  const bool last = finished && result == S_OK;
  if (available > offered_ || last) {
    const uint32_t progress = static_cast<uint32_t>(std::min<uint64_t>(available, 0xFFFFFFFFu));
    // Without a known total the bytes so far serve as the maximum, and both values are capped to
    // fit 32 bits.
    const uint32_t progressMax =
        static_cast<uint32_t>(std::min<uint64_t>(total ? total : available, 0xFFFFFFFFu));
    const std::u16string url = Wide(transfer_->url);
    uint32_t flags;
    if (first_) {
      callback_->OnProgress(progress, progressMax, BINDSTATUS_BEGINDOWNLOADDATA, url.c_str());
      // Asked again after each callback: it may have called Abort, or pumped messages so that a
      // nested notice already stopped the binding.
      if (!stopped_ && !abortRequested_)
        callback_->OnProgress(progress, progressMax, BINDSTATUS_CACHEFILENAMEAVAILABLE,
                              Wide(cacheFile).c_str());
      flags = BSCF_FIRSTDATANOTIFICATION;
      first_ = false;
    } else {
      if (!stopped_ && !abortRequested_)
        callback_->OnProgress(progress, progressMax, BINDSTATUS_DOWNLOADINGDATA, url.c_str());
      flags = BSCF_INTERMEDIATEDATANOTIFICATION;
    }
    if (last) {
      if (!stopped_ && !abortRequested_)
        callback_->OnProgress(progress, progressMax, BINDSTATUS_ENDDOWNLOADDATA, url.c_str());
      // Drops the intermediate flag but keeps the first one. If everything arrived before the
      // first notice, the one data call carries first, last and fully-available together.
      flags = (flags & BSCF_FIRSTDATANOTIFICATION) | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE;
    }
    // Set before the data call, so a notice dispatched while the callback runs does not offer the
    // same bytes again.
    offered_ = available;
    if (!stopped_ && !abortRequested_) {
      FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
      STGMEDIUM medium{};
      medium.tymed = TYMED_ISTREAM;
      // The stream is only lent: the binding keeps its reference, and a callback that wants to
      // read later must add its own.
      medium.pstm = stream_;
      callback_->OnDataAvailable(flags, progress, &format, &medium);
    }
  }
  // An abort counts before a finish, so a callback that aborts during the last data call still
  // gets E_ABORT.
  if (abortRequested_)
    Stop(E_ABORT);
  else if (finished)
    Stop(result);
  Release();
}

LRESULT NoticeProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != kBindingNotice) return DefWindowProcA(window, message, wParam, lParam);
  Binding* binding = nullptr;
  {
    std::lock_guard<std::mutex> hold(gBindingsLock);
    auto it = LiveBindings().find(static_cast<uint32_t>(wParam));
    if (it == LiveBindings().end()) return 0;  // stopped meanwhile
    binding = it->second;
    // The reference is taken while the lock still keeps the entry in place; the call itself is
    // made without the lock, because Stop takes it again.
    binding->AddRef();
  }
  binding->OnNotice();
  binding->Release();
  return 0;
}

HWND NoticeWindow() {
  // The window is made again if it was destroyed in the meantime. After a failed creation the
  // stored handle is 0, so the next call tries once more.
  if (tNoticeWindow && IsWindow(tNoticeWindow)) return tNoticeWindow;
  WNDCLASSA c{};
  c.lpfnWndProc = NoticeProc;
  c.lpszClassName = kNoticeClass;
  RegisterClassA(&c);  // already known after the first thread
  tNoticeWindow = CreateWindowExA(0, kNoticeClass, kNoticeClass, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  return tNoticeWindow;
}

// Extra request headers as the negotiation gives them ("Name: value\r\n"
// lines): the body's type is the one the HTTP client sends; other lines are
// not sent.
std::string ContentTypeOf(const std::string& headers) {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find('\n', at);
    // A last line without a line break is accepted as well.
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (name == "content-type") {
        std::string value = line.substr(colon + 1);
        // A value of blanks only is erased entirely, as the search then returns npos. For a POST
        // the caller treats that like a missing type and uses the form type.
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
      }
    }
    at = end + 1;
  }
  return std::string();
}

// ---- the URL moniker ----------------------------------------------------------------------------

class UrlMoniker final : public IMoniker {
 public:
  explicit UrlMoniker(std::string url) : url_(std::move(url)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMoniker) {
      *out = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return count_.AddRefCount(); }
  uint32_t Release() override { return count_.ReleaseCount(this); }
  HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) override;
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  // Uses neither the context nor the left moniker, which is why CreateURLMoniker can pass null for
  // both when it asks a base.
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* out) override {
    if (!out) return E_POINTER;
    *out = TaskText(Wide(url_));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  const std::string& Url() const { return url_; }

 private:
  ~UrlMoniker() = default;
  friend struct Counted<UrlMoniker>;
  Counted<UrlMoniker> count_;
  std::string url_;
};

// Sets up a binding and returns before any data is there; out stays null and the stream reaches
// the caller through OnDataAvailable. The callback is consulted in a fixed order, GetBindInfo,
// BeginningTransaction, OnStartBinding, and each answer is in place before the worker starts.
HRESULT UrlMoniker::BindToStorage(IBindCtx* context, IMoniker*, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!context) return E_INVALIDARG;
  if (!(iid == IID_IStream)) return E_NOINTERFACE;
  IUnknown* held = nullptr;
  // The context's methods take a writable string, so the constant is copied: 13 characters and the
  // terminator. Registering, revoking and binding must all use this same key.
  OLECHAR key[sizeof kCallbackKey / sizeof kCallbackKey[0]];
  std::memcpy(key, kCallbackKey, sizeof key);
  if (FAILED(context->GetObjectParam(key, &held)) || !held) return E_INVALIDARG;
  IBindStatusCallback* callback = nullptr;
  const HRESULT asked = held->QueryInterface(IID_IBindStatusCallback, reinterpret_cast<void**>(&callback));
  // The callback pointer has its own reference from QueryInterface, so the one from the context
  // can go at once.
  held->Release();
  if (FAILED(asked) || !callback) return E_INVALIDARG;

  auto transfer = std::make_shared<Transfer>();
  transfer->url = url_;
  // The caller says how: the bind flags (the cache is never read, so the
  // fresh-copy flags need nothing more) and, for a POST, the body.
  uint32_t bindFlags = 0;
  BINDINFO info{};
  info.cbSize = sizeof info;
  HRESULT hr = callback->GetBindInfo(&bindFlags, &info);
  if (SUCCEEDED(hr) && info.dwBindVerb == BINDVERB_POST) {
    transfer->method = "POST";
    if (info.stgmedData.tymed == TYMED_HGLOBAL && info.stgmedData.hGlobal) {
      // The smaller of the stated size and the block's size: 300 stated for a block of 256 copies
      // 256, and nothing past the block is read.
      const size_t size = std::min<size_t>(info.cbstgmedData, GlobalSize(info.stgmedData.hGlobal));
      const void* body = GlobalLock(info.stgmedData.hGlobal);
      if (body) transfer->body.assign(static_cast<const char*>(body), size);
      GlobalUnlock(info.stgmedData.hGlobal);
    }
  }
  // The binding owns what the callback handed over.
  ReleaseStgMedium(&info.stgmedData);
  // Freed before the result is tested, so a failing GetBindInfo leaks nothing it had filled in.
  // The structure started zeroed, and CoTaskMemFree accepts null.
  CoTaskMemFree(info.szExtraInfo);
  CoTaskMemFree(info.szCustomVerb);
  if (FAILED(hr)) {
    callback->Release();
    return hr;
  }

  // Optional: a callback without this interface just adds no headers.
  IHttpNegotiate* negotiate = nullptr;
  if (SUCCEEDED(callback->QueryInterface(IID_IHttpNegotiate, reinterpret_cast<void**>(&negotiate))) &&
      negotiate) {
    LPOLESTR additional = nullptr;
    const std::u16string url = Wide(url_);
    if (SUCCEEDED(negotiate->BeginningTransaction(url.c_str(), u"", 0, &additional)) && additional)
      transfer->contentType = ContentTypeOf(Narrow(additional));
    CoTaskMemFree(additional);
    negotiate->Release();
  }
  if (transfer->method == "POST" && transfer->contentType.empty())
    transfer->contentType = platform::kFormContentType;

  // Created on the calling thread, which thereby becomes the binding thread.
  transfer->notices = NoticeWindow();
  if (!transfer->notices) {
    callback->Release();
    return E_FAIL;
  }
  transfer->id = gNextBinding.fetch_add(1);
  Binding* binding = new (std::nothrow) Binding(transfer, callback);
  callback->Release();  // the binding holds its own
  if (!binding) return E_OUTOFMEMORY;
  {
    std::lock_guard<std::mutex> hold(gBindingsLock);
    // Listed before OnStartBinding, so that a notice from an Abort made inside that callback finds
    // the binding.
    LiveBindings()[transfer->id] = binding;  // the list's reference: the one new gave
  }
  // Keeps the binding, and through it the callback, alive to the end of this function even if the
  // callback stops it meanwhile.
  binding->AddRef();
  hr = callback->OnStartBinding(0, binding);
  if (FAILED(hr)) {
    // The callback refused: the binding ends before any transfer.
    binding->Abort();
    // Abort has only posted a notice, so the list's reference stays until that notice is
    // dispatched and OnStopBinding reports E_ABORT.
    binding->Release();
    return hr;
  }
  gTransfersRunning.fetch_add(1);
  try {
    std::thread(RunTransfer, transfer).detach();
  } catch (...) {
    gTransfersRunning.fetch_sub(1);
    // A thread that cannot start is reported like a failed transfer, through the callback; the
    // caller still gets MK_S_ASYNCHRONOUS.
    Finish(transfer.get(), E_OUTOFMEMORY);
  }
  binding->Release();
  return MK_S_ASYNCHRONOUS;
}

// A URL without a scheme taken relative to the base's folder (a leading '/'
// from the base's root).
std::string Resolve(const std::string& base, const std::string& url) {
  if (url.find("://") != std::string::npos || platform::InternetIsFileUrl(url.c_str()) || base.empty())
    return url;
  if (!url.empty() && url[0] == '/') {
    const size_t scheme = base.find("://");
    const size_t root = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    return (root == std::string::npos ? base : base.substr(0, root)) + url;
  }
  const size_t slash = base.find_last_of('/');
  return (slash == std::string::npos ? base + "/" : base.substr(0, slash + 1)) + url;
}

}  // namespace

// Takes each transfer's lock while holding the list's lock. Code that needs both must keep this
// order, or two threads could block each other.
size_t LiveUrlBindings(bool receivingOnly) {
  std::lock_guard<std::mutex> hold(gBindingsLock);
  if (!receivingOnly) return LiveBindings().size();
  size_t n = 0;
  for (const auto& [id, binding] : LiveBindings()) n += binding->Receiving() ? 1 : 0;
  return n;
}

HRESULT CreateURLMoniker(IMoniker* context, LPCOLESTR url, IMoniker** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!url || !url[0]) return E_INVALIDARG;
  try {
    std::string text = Narrow(url);
    if (context) {
      LPOLESTR base = nullptr;
      // If the base cannot give its name, the URL is used as it was passed.
      if (SUCCEEDED(context->GetDisplayName(nullptr, nullptr, &base)) && base)
        text = Resolve(Narrow(base), text);
      CoTaskMemFree(base);
    }
    *out = new UrlMoniker(std::move(text));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CreateAsyncBindCtx(uint32_t, IBindStatusCallback* callback, IEnumFORMATETC*, IBindCtx** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) BindContext;
  if (!*out) return E_OUTOFMEMORY;
  if (callback) {
    // On success the context holds its own reference to the callback. On failure the new context
    // is released, so the caller never receives one that lacks its callback.
    const HRESULT hr = RegisterBindStatusCallback(*out, callback, nullptr, 0);
    if (FAILED(hr)) {
      (*out)->Release();
      *out = nullptr;
      return hr;
    }
  }
  return S_OK;
}

HRESULT RegisterBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback,
                                   IBindStatusCallback** previous, uint32_t) {
  if (previous) *previous = nullptr;
  if (!context || !callback) return E_INVALIDARG;
  OLECHAR key[sizeof kCallbackKey / sizeof kCallbackKey[0]];
  std::memcpy(key, kCallbackKey, sizeof key);
  // Registering again replaces the earlier callback, whose reference the context then drops.
  return context->RegisterObjectParam(key, callback);
}

// Works by key alone and does not look at which callback is passed; S_FALSE means none was
// registered.
HRESULT RevokeBindStatusCallback(IBindCtx* context, IBindStatusCallback*) {
  if (!context) return E_INVALIDARG;
  OLECHAR key[sizeof kCallbackKey / sizeof kCallbackKey[0]];
  std::memcpy(key, kCallbackKey, sizeof key);
  return context->RevokeObjectParam(key);
}

// Returns only when the file is complete or the download has failed. The callback gets nothing but
// OnProgress calls, made on this thread, and can end the download by returning E_ABORT from one.
HRESULT URLDownloadToFileA(IUnknown*, const char* url, const char* fileName, uint32_t reserved,
                           IBindStatusCallback* callback) {
  if (!url || !url[0] || !fileName || !fileName[0] || reserved) return E_INVALIDARG;
  try {
    const std::u16string wideUrl = Wide(url);
    bool abortedByCallback = false;
    auto report = [&](uint64_t progress, uint64_t progressMax, uint32_t status) {
      if (callback &&
          callback->OnProgress(static_cast<uint32_t>(progress), static_cast<uint32_t>(progressMax), status,
                               wideUrl.c_str()) == E_ABORT)
        abortedByCallback = true;
      return !abortedByCallback;
    };
    // Opened before the fetch, which empties an existing file of that name, and with no sharing,
    // so others cannot open it while it is incomplete.
    HANDLE file = CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return E_FAIL;
    bool written = true;
    auto put = [&](const char* data, size_t n) {
      uint32_t done = 0;
      // A write that takes fewer bytes than given counts as a failure.
      written = WriteFile(file, data, static_cast<uint32_t>(n), &done, nullptr) && done == n;
      return written;
    };
    const platform::InternetLimits limits = platform::InternetLimitsInForce();
    HRESULT hr;
    if (platform::InternetIsFileUrl(url)) {
      char enginePath[4096];
      std::string hostPath;
      std::vector<uint8_t> bytes;
      hr = platform::InternetLocalFile(url, enginePath, sizeof enginePath);
      FILE* f = nullptr;
      if (hr == S_OK &&
          (!platform::HostPath(enginePath, &hostPath) || !(f = std::fopen(hostPath.c_str(), "rb"))))
        hr = INET_E_RESOURCE_NOT_FOUND;
      if (f) {
        char buffer[65536];
        size_t n;
        uint64_t total = 0;
        // Tests hr first, so nothing more is read after a failure. The limit is checked before the
        // block is written, and the maximum is reported as 0 because the size is not determined
        // here.
        while (hr == S_OK && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
          total += n;
          if (total > limits.maxFileBytes)
            hr = INET_E_DOWNLOAD_FAILURE;
          else if (!put(buffer, n))
            hr = E_FAIL;
          else if (!report(total, 0, BINDSTATUS_DOWNLOADINGDATA))
            hr = E_ABORT;
        }
        std::fclose(f);
      }
    } else {
      platform::HttpRequest request;
      request.url = url;
      platform::HttpOptions options;
      options.deadlineMs = limits.deadlineMs;
      options.maxBodyBytes = limits.maxFileBytes;
      platform::HttpResponse response;
      uint64_t total = 0;
      const platform::HttpResult r =
          platform::HttpFetch(request, &response, options, [&](const char* data, size_t n) {
            total += n;
            return put(data, n) && report(total, response.contentLength, BINDSTATUS_DOWNLOADINGDATA);
          });
      // A refusal by the callback and a failed write both look to HttpFetch like a sink that
      // returned false, so the two flags are asked before its own result.
      hr = abortedByCallback ? E_ABORT : !written ? E_FAIL : platform::InternetResultOf(r, response.status);
    }
    // Closed before the final progress call, so the callback can open the file, and before the
    // delete, which an open handle without sharing would block.
    CloseHandle(file);
    // The download has succeeded by now; an E_ABORT returned from this call no longer changes the
    // result.
    if (hr == S_OK && callback) report(0, 0, BINDSTATUS_ENDDOWNLOADDATA);
    if (hr != S_OK) DeleteFileA(fileName);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Counts worker threads, not bindings: an aborted binding's worker stays in the number until its
// thread is done.
int32_t platform::UrlTransfersRunning() { return gTransfersRunning.load(); }
