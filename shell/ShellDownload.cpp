// The shells' asynchronous download (ShellDownload.h).
#include "shell/ShellDownload.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/HttpClient.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"

// What the worker and the starter share. The worker never touches the
// ShellDownload object itself: it may be gone.
struct ShellDownload::Shared {
  std::string url;
  bool withSignature = false;
  std::string cacheFile;
  HWND notices = 0;
  UINT32 id = 0;
  std::atomic<bool> released{false};
  std::atomic<bool> progressPending{false};
  std::atomic<UINT32> received{0};
  std::atomic<UINT32> total{0};
  std::mutex lock;  // guards the fields below
  bool finished = false;
  bool ok = false;
  std::vector<UINT8> signature;
};

namespace {

constexpr const char* kNoticeClass = "KemraDownload";
constexpr uint32_t kSignatureMostBytes = 1024;

struct Live {
  ShellDownloadSink* sink;
  std::shared_ptr<ShellDownload::Shared> shared;
  bool announced;  // the cache file was named
};

std::mutex gLiveLock;
std::map<UINT32, Live>& LiveDownloads() {
  static std::map<UINT32, Live> live;
  return live;
}
std::atomic<UINT32> gNextId{1};

// The calling thread's notice window. It goes when its thread ends (only
// that thread may destroy it while it lives), so no window of the library's
// class outlives the thread that made it, and the class can be unregistered
// as the library unloads. The handle itself is a plain word: only a thread
// that made a window registers the clean-up at its end, so the unload (which
// may run on any thread) never registers clean-up code of a library going
// away.
thread_local HWND tNoticeWindow = 0;
struct NoticeWindowEnd {
  ~NoticeWindowEnd() {
    if (tNoticeWindow) DestroyWindow(tNoticeWindow);
    tNoticeWindow = 0;
  }
};

// Runs the sink on the notice window's thread. The entry is copied first:
// the sink may release its download.
LRESULT NoticeProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != ShellDownload::kProgressNotice && message != ShellDownload::kCompleteNotice)
    return DefWindowProcA(window, message, wParam, lParam);
  Live live{};
  {
    std::lock_guard<std::mutex> hold(gLiveLock);
    auto it = LiveDownloads().find(static_cast<UINT32>(wParam));
    if (it == LiveDownloads().end()) return 0;  // released meanwhile
    live = it->second;
    if (message == ShellDownload::kProgressNotice) it->second.announced = true;
  }
  ShellDownload::Shared* s = live.shared.get();
  if (message == ShellDownload::kProgressNotice) {
    s->progressPending.store(false);
    live.sink->OnDownloadProgress(s->received.load(), s->total.load(),
                                  live.announced ? nullptr : s->cacheFile.c_str());
    return 0;
  }
  bool ok;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    ok = s->ok;
  }
  live.sink->OnDownloadComplete(ok ? TRUE : FALSE);
  return 0;
}

// The calling thread's notice window, made on first use.
HWND NoticeWindow() {
  if (tNoticeWindow && IsWindow(tNoticeWindow)) return tNoticeWindow;
  WNDCLASSA c{};
  c.lpfnWndProc = NoticeProc;
  c.hInstance = platform::OwnModule();
  c.lpszClassName = kNoticeClass;
  RegisterClassA(&c);  // already known after the first thread
  tNoticeWindow =
      CreateWindowExA(0, kNoticeClass, kNoticeClass, 0, 0, 0, 0, 0, 0, 0, platform::OwnModule(), nullptr);
  if (tNoticeWindow) {
    thread_local NoticeWindowEnd end;
    (void)end;
  }
  return tNoticeWindow;
}

// The body into the open file, counted; false when it stops early.
platform::HttpResult FetchToFile(ShellDownload::Shared* s, HANDLE file, platform::HttpResponse* response) {
  platform::HttpOptions options;
  options.maxBodyBytes = ShellDownload::kMaxBytes;
  options.deadlineMs = 120000;
  platform::HttpRequest request;
  request.url = s->url;
  return platform::HttpFetch(request, response, options, [&](const char* data, size_t n) {
    if (s->released.load()) return false;
    uint32_t done = 0;
    if (!WriteFile(file, data, static_cast<uint32_t>(n), &done, nullptr) || done != n) return false;
    s->total.store(static_cast<UINT32>(response->contentLength));
    s->received.fetch_add(static_cast<UINT32>(n));
    if (!s->progressPending.exchange(true))
      PostMessageA(s->notices, ShellDownload::kProgressNotice, s->id, 0);
    return true;
  });
}

void RunDownload(std::shared_ptr<ShellDownload::Shared> s) {
  bool ok = false;
  HANDLE file =
      CreateFileA(s->cacheFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (file != INVALID_HANDLE_VALUE) {
    platform::HttpResponse response;
    const platform::HttpResult r = FetchToFile(s.get(), file, &response);
    CloseHandle(file);
    ok = r == platform::HttpResult::Ok && response.status >= 200 && response.status < 300;
  }
  std::vector<UINT8> signature;
  if (ok && s->withSignature && !s->released.load()) {
    platform::HttpOptions options;
    options.maxBodyBytes = kSignatureMostBytes;
    options.deadlineMs = 30000;
    platform::HttpRequest request;
    request.url = s->url + ".sig";
    platform::HttpResponse response;
    if (platform::HttpFetch(request, &response, options) == platform::HttpResult::Ok &&
        response.status >= 200 && response.status < 300)
      signature.assign(response.body.begin(), response.body.end());
  }
  bool released;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->finished = true;
    s->ok = ok;
    s->signature = std::move(signature);
    released = s->released.load();
  }
  if (released)
    DeleteFileA(s->cacheFile.c_str());
  else
    PostMessageA(s->notices, ShellDownload::kCompleteNotice, s->id, 0);
}

}  // namespace

ShellDownload* ShellDownload::Start(const CHAR* url, bool withSignature, ShellDownloadSink* sink) {
  if (!url || !sink) return nullptr;
  HWND notices = NoticeWindow();
  if (!notices) return nullptr;
  CHAR folder[MAX_PATH], name[MAX_PATH];
  const uint32_t n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder || GetTempFileNameA(folder, "kwn", 0, name) == 0) return nullptr;
  auto s = std::make_shared<Shared>();
  s->url = url;
  s->withSignature = withSignature;
  s->cacheFile = name;
  s->notices = notices;
  s->id = gNextId.fetch_add(1);
  auto* d = new ShellDownload;
  d->shared_ = s;
  d->cacheFile_ = name;
  {
    std::lock_guard<std::mutex> hold(gLiveLock);
    LiveDownloads()[s->id] = Live{sink, s, false};
  }
  try {
    std::thread(RunDownload, s).detach();
  } catch (...) {
    {
      std::lock_guard<std::mutex> hold(gLiveLock);
      LiveDownloads().erase(s->id);
    }
    DeleteFileA(name);
    delete d;
    return nullptr;
  }
  return d;
}

void ShellDownload::Release() {
  {
    std::lock_guard<std::mutex> hold(gLiveLock);
    LiveDownloads().erase(shared_->id);
  }
  bool finished;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->released.store(true);
    finished = shared_->finished;
  }
  if (finished) DeleteFileA(cacheFile_.c_str());
  delete this;
}

void ShellDownload::Detach() {
  if (tNoticeWindow) {
    DestroyWindow(tNoticeWindow);
    tNoticeWindow = 0;
  }
  WNDCLASSA known{};
  if (GetClassInfoA(platform::OwnModule(), kNoticeClass, &known) && known.lpfnWndProc == NoticeProc)
    UnregisterClassA(kNoticeClass, platform::OwnModule());
}

const std::vector<UINT8>& ShellDownload::Signature() const { return shared_->signature; }
