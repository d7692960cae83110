// kemra-play's host (PlayHost.h): the content, the core's life, the site's
// rows, the downloads and the headless loop.
#include "shell/play/PlayHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/picture/PngWriter.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/WindowMessages.h"
#include "shell/ShellDownload.h"
#include "shell/ShellReader.h"
#include "shell/ShellUrl.h"

namespace {

constexpr const char* kPlayWindowClass = "KemraPlay";
constexpr uint32_t kPaintMessage = 0x000F;  // WM_PAINT
constexpr uint32_t kCloseMessage = 0x0010;  // WM_CLOSE
constexpr INT32 kDefaultWidth = 320, kDefaultHeight = 240;
constexpr UINT32 kMostContentBytes = 256u << 20;  // the longest content or local file taken
constexpr INT32 kMostDeliveryRounds = 64;         // downloads that make downloads, per tick
constexpr UINT32 kSleeperWaitMs = 1000;           // the longest wait for a sleeper to come round
constexpr UINT32 kFakeClockStart = 1000;
constexpr const char* kPlayManifestName = "ver0500w.xml";  // the component manifest in the user folder

PlayWindowHook gWindowHook = nullptr;

const CoreInstanceMethods* CoreOps(CoreInstance* core) { return CoreInstanceOps(core); }

bool IsHttp(const std::string& url) {
  return UrlStartsNoCase(url, "http://") || UrlStartsNoCase(url, "https://");
}

// The engine path of the content argument: a "file:" URL, a drive-form
// path as it stands, else a Linux path (made absolute).
std::string ContentEnginePath(const std::string& content) {
  std::string path;
  if (PathOfFileUrl(content, &path)) return path;
  if (content.size() >= 3 && std::isalpha(static_cast<unsigned char>(content[0])) && content[1] == ':' &&
      (content[2] == '\\' || content[2] == '/')) {
    path = content;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(content, ec);
  return platform::EnginePath(ec ? content.c_str() : absolute.c_str());
}

// Whether a local path names a regular file of at most `most` bytes: a
// folder, a FIFO (whose opening would wait for a writer) or a device (which
// never ends) is no content.
bool IsLocalContentFile(const std::string& enginePath, UINT32 most) {
  platform::FileStamp stamp;
  return platform::GetFileStamp(enginePath.c_str(), &stamp) && stamp.size <= static_cast<int64_t>(most);
}

// The manifest text with the core's row and the component's alone (each a
// "<comp .../>" element naming itself by its name attribute); empty when
// the component has no row.
std::string ManifestOfOne(const std::string& manifest, const std::string& component) {
  std::string rows;
  bool found = false;
  for (size_t at = manifest.find("<comp "); at != std::string::npos; at = manifest.find("<comp ", at + 1)) {
    const size_t end = manifest.find("/>", at);
    if (end == std::string::npos) break;
    const std::string row = manifest.substr(at, end + 2 - at);
    const bool core = row.find(" name=\"core\"") != std::string::npos;
    const bool wanted = row.find(" name=\"" + component + "\"") != std::string::npos;
    if (core || wanted) rows += "  " + row + "\n";
    found = found || wanted;
  }
  return found ? "<components>\n" + rows + "</components>\n" : std::string();
}

// The whole file, when it is a readable regular file of at most the limit.
bool ReadWholeFile(const std::string& enginePath, std::vector<UINT8>* out) {
  if (!IsLocalContentFile(enginePath, kMostContentBytes)) return false;
  return ReadShellFile(enginePath.c_str(), kMostContentBytes, out) != 0;
}

LRESULT PlayWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<PlayHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!host) return DefWindowProcA(window, message, wParam, lParam);
  return host->OnMessage(message, wParam, lParam);
}

bool RegisterPlayWindowClass() {
  WNDCLASSA known{};
  if (GetClassInfoA(platform::OwnModule(), kPlayWindowClass, &known)) return true;
  WNDCLASSA c{};
  c.lpfnWndProc = PlayWindowProc;
  c.hInstance = platform::OwnModule();
  c.lpszClassName = kPlayWindowClass;
  return RegisterClassA(&c) != 0;
}

}  // namespace

bool CopyLocalContent(const std::string& from, const std::string& to, UINT32 most) {
  bool ok = false;
  if (IsLocalContentFile(from, most)) {
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    HANDLE out = in == INVALID_HANDLE_VALUE
                     ? INVALID_HANDLE_VALUE
                     : CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, 0);
    if (out != INVALID_HANDLE_VALUE) {
      // The limit holds while reading too: the file may grow after the look.
      std::vector<UINT8> block(65536);
      uint64_t total = 0;
      ok = true;
      for (;;) {
        uint32_t got = 0, put = 0;
        if (!ReadFile(in, block.data(), static_cast<uint32_t>(block.size()), &got, nullptr)) ok = false;
        if (!ok || got == 0) break;
        total += got;
        if (total > most || !WriteFile(out, block.data(), got, &put, nullptr) || put != got) ok = false;
      }
      CloseHandle(out);
    }
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  }
  if (!ok) DeleteFileA(to.c_str());
  return ok;
}

// One URL the core asked for: its bytes arrive into the source the readers
// share; it is handed to the core once, whole (or failed).
struct PlayDownload final : ShellDownloadSink {
  std::string url;          // resolved, as the core will hear it (unescaped)
  void* request = nullptr;  // the core's request object
  bool post = false;
  std::string body;
  ShellDownload* http = nullptr;  // a running http download
  std::shared_ptr<ShellReaderSource> source = std::make_shared<ShellReaderSource>();
  bool ended = false;      // the bytes are all there, or the download failed
  bool delivered = false;  // the core has had its block

  ~PlayDownload() { ReleaseHttp(); }
  void ReleaseHttp() {
    if (http) http->Release();
    http = nullptr;
  }
  void Fail() {
    ReleaseHttp();
    source->failed = true;
    ended = true;
  }
  void OnDownloadProgress(UINT32, UINT32, const CHAR*) override {}
  void OnDownloadComplete(BOOL ok) override {
    if (!http) return;
    std::vector<UINT8> bytes;
    if (ok && ReadWholeFile(http->CacheFile(), &bytes)) {
      source->bytes = std::move(bytes);
      source->complete = true;
      ended = true;
      ReleaseHttp();
    } else {
      Fail();
    }
  }
};

PlayHost::PlayHost(const PlayOptions& options) : options_(options) {
  frameRate_ = options.fps;
  pump_.owner = this;
  pump_.period = FramePeriod(frameRate_);
}

PlayHost::~PlayHost() { Close(); }

const CHAR* PlayHost::LowText(const std::string& text) {
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, text.c_str(), text.size());
  lowTexts_.push_back(p);
  return p;
}

void PlayHost::NoteResult(INT32 result) {
  if (result != 0 && firstError_ == 0) firstError_ = result;
}

INT32 PlayHost::ExitStatus() const {
  if (loadTick_ > 0) return playExitLoaded;
  if (firstError_ != 0 && !failMain_) return firstError_;
  return playExitNoMain;
}

void PlayHost::RemoveContentFile() {
  if (contentFile_.empty()) return;
  DeleteFileA(contentFile_.c_str());
  contentFile_.clear();
}

INT32 PlayHost::CopyContent() {
  RemoveContentFile();
  const bool http = IsHttp(options_.content);
  std::string source;
  if (http) {
    contentUrl_ = UnescapeShellUrl(options_.content.c_str());
  } else {
    source = ContentEnginePath(options_.content);
    if (!IsLocalContentFile(source, kMostContentBytes)) return playExitNotFound;
    contentUrl_ = FileUrlOfPath(source);
  }
  pageUrl_ = contentUrl_;
  CHAR folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  const uint32_t n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder || GetTempFileNameA(folder, "kmr", 0, name) == 0)
    return http ? playExitDownloadFailed : playExitNotFound;
  contentFile_ = name;
  // The copy stays private to the user, as the temporary name made it.
  if (!http) return CopyLocalContent(source, name, kMostContentBytes) ? 0 : playExitNotFound;
  // The content's URL downloaded into the file, as a page's control does.
  HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return playExitDownloadFailed;
  platform::HttpRequest request;
  request.url = options_.content;
  platform::HttpResponse response;
  platform::HttpOptions httpOptions;
  httpOptions.maxBodyBytes = kMostContentBytes;
  httpOptions.deadlineMs = static_cast<uint32_t>(std::max(1, options_.timeoutSeconds)) * 1000u;
  httpOptions.timeoutMs = std::min(httpOptions.timeoutMs, httpOptions.deadlineMs);
  const platform::HttpResult r =
      platform::HttpFetch(request, &response, httpOptions, [&](const char* data, size_t count) {
        uint32_t done = 0;
        return WriteFile(file, data, static_cast<uint32_t>(count), &done, nullptr) && done == count;
      });
  CloseHandle(file);
  if (r != platform::HttpResult::Ok || response.status < 200 || response.status >= 300)
    return playExitDownloadFailed;
  return 0;
}

// The core reads its component manifest from the site's user folder, and
// the view takes the first component of its request that the manifest
// names. --renderer gives the run a private user folder of its own (the
// user's profiles copied, so their settings hold) whose manifest names the
// core and the one component asked for, so no other can be chosen. 0, or
// the exit status: 4 when the manifest lists no such component, 6 when the
// folder cannot be written.
INT32 PlayHost::OfferOneRenderer() {
  static const char* const kCopied[] = {"shell.prf", "core.prf", "domain.prf"};
  const std::string user = site_->userFolder ? site_->userFolder.get() : "";
  std::vector<UINT8> bytes;
  if (user.empty() || !ReadShellFile((user + kPlayManifestName).c_str(), kMostContentBytes, &bytes)) {
    std::fprintf(stderr, "kemra-play: no component manifest in %s\n", user.c_str());
    return playExitBadCommandLine;
  }
  const std::string manifest =
      ManifestOfOne(std::string(bytes.begin(), bytes.end()), PlayRendererComponent(options_.renderer));
  if (manifest.empty()) {
    std::fprintf(stderr, "kemra-play: the component manifest names no %s\n",
                 PlayRendererComponent(options_.renderer));
    return playExitBadCommandLine;
  }
  // A fresh private folder in the temporary folder, under the name the
  // temporary file was given.
  CHAR temp[MAX_PATH] = {}, name[MAX_PATH] = {};
  const uint32_t n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp || GetTempFileNameA(temp, "kmu", 0, name) == 0) return playExitCannotWrite;
  DeleteFileA(name);
  std::string folder;
  if (!platform::HostPath(name, &folder) || !platform::MakePrivateFolders(folder, false))
    return playExitCannotWrite;
  rendererFolder_ = folder;
  const std::string ours = std::string(name) + "\\";
  for (const char* file : kCopied) CopyFileA((user + file).c_str(), (ours + file).c_str(), TRUE);
  HANDLE out = CreateFileA((ours + kPlayManifestName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, 0);
  if (out == INVALID_HANDLE_VALUE) return playExitCannotWrite;
  uint32_t done = 0;
  const bool written =
      WriteFile(out, manifest.data(), static_cast<uint32_t>(manifest.size()), &done, nullptr) &&
      done == manifest.size();
  CloseHandle(out);
  auto* text = static_cast<CHAR*>(LocalAlloc(LPTR, ours.size() + 1));
  if (!written || !text) {
    LocalFree(text);
    return playExitCannotWrite;
  }
  std::memcpy(text, ours.c_str(), ours.size());
  FreeShellText(&site_->userFolder);
  site_->userFolder = text;
  return 0;
}

INT32 PlayHost::Open() {
  if (INT32 status = StartContent()) return status;
  return 0;
}

INT32 PlayHost::StartContent() {
  if (INT32 status = CopyContent()) {
    RemoveContentFile();
    return status;
  }
  if (!site_) {
    site_ = ShellSite_Create(this);
    if (!site_) {
      RemoveContentFile();
      return playExitNoCore;
    }
    InitShellFolders(site_);
    if (INT32 status = options_.renderer.empty() ? 0 : OfferOneRenderer()) {
      RemoveContentFile();
      return status;
    }
    ReadShellProfile(site_);
  }
  if (!ReadContentHeaderFile(site_, contentFile_.c_str())) {
    RemoveContentFile();
    return playExitHeaderRefused;
  }
  if (!window_) {
    // --size, else the header's plug-in window size, else 320 x 240.
    UINT8 header[16] = {};
    HANDLE h = CreateFileA(contentFile_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (h != INVALID_HANDLE_VALUE) {
      uint32_t done = 0;
      ReadFile(h, header, sizeof header, &done, nullptr);
      CloseHandle(h);
    }
    const INT32 headerWidth = header[12] | header[13] << 8, headerHeight = header[14] | header[15] << 8;
    if (options_.width > 0) {
      width_ = options_.width, height_ = options_.height;
    } else if (headerWidth > 0 && headerHeight > 0 && headerWidth <= kPlayMostSide &&
               headerHeight <= kPlayMostSide) {
      width_ = headerWidth, height_ = headerHeight;
    } else {
      width_ = kDefaultWidth, height_ = kDefaultHeight;
    }
    if (!RegisterPlayWindowClass()) {
      RemoveContentFile();
      return playExitNoCore;
    }
    window_ = CreateWindowExA(0, kPlayWindowClass, "Kemra Player", 0, 0, 0, width_, height_, 0, 0,
                              platform::OwnModule(), nullptr);
    if (!window_) {
      RemoveContentFile();
      return playExitNoCore;
    }
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    site_->window = window_;
  }
  INT32 status = CreateCore();
  if (status == 0) status = InitCore();
  RemoveContentFile();
  return status;
}

INT32 PlayHost::CreateCore() {
  const CHAR* createExport = ChooseCore(site_, shellControl, nullptr);
  if (createExport && std::strcmp(createExport, kCoreCreateExport) == 0) {
    auto create = reinterpret_cast<KemraCreateInstanceProc>(LoadCoreLibrary(site_, createExport));
    CoreInstance* core = nullptr;
    if (!create || create(&core) != 0 || !core) return playExitNoCore;
    core_ = core;
    return 0;
  }
  // An old core (this host drives only the version-5 core's interface), or
  // none: downloaded only when the command line allows it.
  if (createExport || !options_.allowDownload || site_->contentVersion < kFirstRudoContentVersion)
    return playExitNoCore;
  site_->allowedThisSession = 1;
  loader_ = std::make_unique<CoreLoader>(site_, shellControl, this);
  void* instance = nullptr;
  const CHAR* madeBy = nullptr;
  CoreStartResult r = loader_->CreateCore(nullptr, &instance, &madeBy);
  if (r == coreStartCreated) {
    StartDownloadedCore(instance, madeBy);
  } else if (r == coreStartDownloading || r == coreStartWaiting) {
    // The download's notices arrive on this thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    while (!core_ && loader_->Downloading() && std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessageA(&msg, 0, ShellDownload::kProgressNotice, ShellDownload::kCompleteNotice, PM_REMOVE))
        DispatchMessageA(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  loader_.reset();
  return core_ ? 0 : playExitNoCore;
}

void PlayHost::StartDownloadedCore(void* instance, const CHAR* createExport) {
  if (instance && createExport && std::strcmp(createExport, kCoreCreateExport) == 0)
    core_ = static_cast<CoreInstance*>(instance);
}

INT32 PlayHost::InitCore() {
  static const UINT8 kBackground[4] = {0xFF, 0xFF, 0xFF, 0};
  auto* block = static_cast<CoreStartBlock*>(LocalAlloc(LPTR, sizeof(CoreStartBlock)));
  auto* background = static_cast<UINT8*>(LocalAlloc(LPTR, sizeof kBackground));
  if (!block || !background) {
    LocalFree(block);
    LocalFree(background);
    ShutdownCore();
    return playExitNoCore;
  }
  std::memcpy(background, kBackground, sizeof kBackground);
  lowTexts_.push_back(background);
  block->size = sizeof(CoreStartBlock);
  block->hostWord1 = platform::OwnModule();
  block->palette = 0;
  block->window = window_;
  block->dc = 0;
  block->site = reinterpret_cast<IShellSite*>(site_);
  block->left = 0, block->top = 0, block->right = width_, block->bottom = height_;
  block->background = background;
  block->pageUrl = LowText(pageUrl_);
  block->contentFile = LowText(contentFile_);
  block->hostWord2 = 0;
  block->contentUrl = LowText(contentUrl_);
  block->command = nullptr;
  block->hardware = options_.Hardware();
  block->hostWord3 = 1;
  block->contentData = nullptr;
  block->contentLength = 0;
  rect_ = RECT{0, 0, width_, height_};
  const INT32 result = CoreOps(core_)->Start(core_, block);
  LocalFree(block);
  RemoveContentFile();
  if (result != 0) {
    NoteResult(result);
    CoreOps(core_)->Release(core_);
    core_ = nullptr;
    return result;
  }
  pump_.period = FramePeriod(frameRate_);
  StartFramePump(&pump_);
  return 0;
}

void PlayHost::ShutdownCore() {
  if (core_) {
    // No debug control was handed to the core: nothing to disconnect.
    CoreOps(core_)->Stop(core_);
    CoreOps(core_)->Release(core_);
    core_ = nullptr;
  }
  downloads_.clear();
  StopFramePump(&pump_);
}

void PlayHost::Close() {
  ShutdownCore();
  loader_.reset();
  if (window_) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = 0;
  }
  if (site_) {
    ShellSite_Release(site_);
    site_ = nullptr;
  }
  for (void* p : lowTexts_) LocalFree(p);
  lowTexts_.clear();
  RemoveContentFile();
  if (!rendererFolder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(rendererFolder_, ignored);
    rendererFolder_.clear();
  }
}

void PlayHost::Tick() { DisplayScene(); }

void PlayHost::DisplayScene() {
  if (site_ && site_->restartRequested) {
    // The content starts over: the core goes, the content is fetched again.
    site_->restartRequested = 0;
    ShutdownCore();
    if (core_) return;
    if (INT32 status = StartContent()) NoteResult(status);
    return;
  }
  if (!core_) return;
  ++ticks_;
  RECT client{};
  GetClientRect(window_, &client);
  if (client.right - client.left != rect_.right - rect_.left ||
      client.bottom - client.top != rect_.bottom - rect_.top) {
    const INT32 render[4] = {0, 0, client.right - client.left, client.bottom - client.top};
    const INT32 display[4] = {client.left, client.top, client.right, client.bottom};
    auto* words = static_cast<INT32*>(LocalAlloc(LPTR, sizeof render + sizeof display));
    if (words) {
      std::memcpy(words, render, sizeof render);
      std::memcpy(words + 4, display, sizeof display);
      NoteResult(CoreOps(core_)->SetBounds(core_, words, words + 4));
      LocalFree(words);
    }
    rect_ = client;
  }
  NoteResult(CoreOps(core_)->Idle(core_));
}

LRESULT PlayHost::OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == kPaintMessage) {
    if (core_) {
      // The 32-byte paint block: size, rectangle, no context, the window.
      auto* words = static_cast<UINT32*>(LocalAlloc(LPTR, 32));
      if (words) {
        auto* block = reinterpret_cast<PaintBlock*>(words);
        block->size = 32;
        block->left = 0, block->top = 0, block->right = width_, block->bottom = height_;
        block->dc = 0;
        block->window = window_;
        NoteResult(CoreOps(core_)->Paint(core_, block));
        LocalFree(words);
      }
    }
    return 0;
  }
  if (message == kCloseMessage) {
    closed_ = true;
    return 0;
  }
  const bool keys = message >= 0x100 && message <= 0x108;
  const bool mouse = message >= 0x200 && message <= 0x20A;
  if ((keys || mouse) && core_) {
    auto* block = static_cast<WindowMessageBlock*>(LocalAlloc(LPTR, sizeof(WindowMessageBlock)));
    if (!block) return 0;
    block->size = sizeof(WindowMessageBlock);
    block->window = window_;
    block->message = message;
    block->wParam = static_cast<UINT32>(wParam);
    block->lParam = static_cast<UINT32>(lParam);
    CoreOps(core_)->WindowMessage(core_, block);
    const LRESULT result = block->handled ? block->result : 0;
    const bool handled = block->handled != 0;
    LocalFree(block);
    if (handled) return result;
  }
  return DefWindowProcA(window_, message, wParam, lParam);
}

// ---- The site's rows ----------------------------------------------------------------

INT32 PlayHost::RequestUrl(const CHAR* url, void* request, BOOL) {
  if (!url) return 0;
  auto d = std::make_unique<PlayDownload>();
  d->url = UnescapeShellUrl(ResolveShellUrl(pageUrl_, url).c_str());
  d->request = request;
  std::string path;
  if (PathOfFileUrl(d->url, &path)) {
    // A local page's own files (the site refused them for any other page).
    if (ReadWholeFile(path, &d->source->bytes))
      d->source->complete = true;
    else
      d->source->failed = true;
    d->ended = true;
  } else if (UrlStartsNoCase(d->url, "http://")) {
    d->http = ShellDownload::Start(d->url.c_str(), false, d.get());
    if (!d->http) return 0;
  } else {
    return 0;
  }
  downloads_.push_back(std::move(d));
  return 1;
}

BOOL PlayHost::PostUrl(const ShellPostRecord* record) {
  const std::string url = UnescapeShellUrl(ResolveShellUrl(pageUrl_, record->url.get()).c_str());
  if (!UrlStartsNoCase(url, "http://")) return 0;
  auto d = std::make_unique<PlayDownload>();
  d->url = url;
  d->request = record->request;
  d->post = true;
  if (record->body && record->bodyLength > 0)
    d->body.assign(static_cast<const char*>(record->body.get()), static_cast<size_t>(record->bodyLength));
  downloads_.push_back(std::move(d));
  return 1;
}

void PlayHost::FireEvent(const CHAR* text) {
  const std::string event = text ? text : "";
  std::fprintf(stdout, "%s\n", event.c_str());
  std::fflush(stdout);
  if (event == "Load Main") {
    if (loadTick_ == 0) loadTick_ = std::max(tick_, 1);
  } else if (event == "Fail Main") {
    failMain_ = true;
  } else if (event.compare(0, 6, "Error ") == 0) {
    NoteResult(static_cast<INT32>(std::strtol(event.c_str() + 6, nullptr, 10)));
  }
}

void PlayHost::Navigate(const CHAR* url, const CHAR* target) {
  std::fprintf(stderr, "Navigate %s %s\n", url ? url : "", target ? target : "");
}

void PlayHost::SetStatusText(const CHAR* text) { std::fprintf(stderr, "Status %s\n", text ? text : ""); }

INT32 PlayHost::SetFrameRate(INT32 rate) { return ::SetFrameRate(&pump_, rate); }

// ---- Downloads ---------------------------------------------------------------------

void PlayHost::Deliver(PlayDownload* d) {
  d->delivered = true;
  if (!core_) return;
  IShellStream* reader = ShellReader_Create(d->source);
  auto* block = static_cast<StreamDataBlock*>(LocalAlloc(LPTR, sizeof(StreamDataBlock)));
  const CHAR* url = LowText(d->url);
  if (!reader || !block || !url) {
    if (reader) reader->vtbl->Release(reader);
    LocalFree(block);
    return;
  }
  block->size = sizeof(StreamDataBlock);
  block->stream = static_cast<UINT32>(reinterpret_cast<uintptr_t>(d->request));
  block->reader = reader;
  block->url = url;
  block->length = d->source->failed ? 0 : static_cast<INT32>(d->source->Unread());
  block->first = 1;
  block->last = 1;
  block->failed = d->source->failed ? 1 : 0;
  block->bufferTime = 0;
  block->totalLength = static_cast<UINT32>(d->source->bytes.size());
  const INT32 result = CoreOps(core_)->StreamData(core_, block);
  // -1 and a non-zero answer stop the download; it ends here anyway.
  if (result != 0 && result != -1) NoteResult(result);
  LocalFree(block);
  reader->vtbl->Release(reader);
}

void PlayHost::DeliverDownloads(UINT32 timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (INT32 round = 0; round < kMostDeliveryRounds; ++round) {
    // Wait for the running http downloads (only their notices are taken).
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, 0, ShellDownload::kProgressNotice, ShellDownload::kCompleteNotice, PM_REMOVE))
        DispatchMessageA(&msg);
      const bool running = std::any_of(downloads_.begin(), downloads_.end(),
                                       [](const auto& d) { return d->http && !d->ended; });
      if (!running) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        for (auto& d : downloads_)
          if (d->http && !d->ended) d->Fail();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Posts run now, each within what is left of the time.
    for (auto& d : downloads_) {
      if (!d->post || d->ended) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      platform::HttpRequest request;
      request.method = "POST";
      request.url = d->url;
      request.contentType = "application/x-www-form-urlencoded";
      request.body = d->body;
      platform::HttpResponse response;
      platform::HttpOptions httpOptions;
      httpOptions.maxBodyBytes = kMostContentBytes;
      httpOptions.deadlineMs = static_cast<uint32_t>(std::max<int64_t>(1, left.count()));
      httpOptions.timeoutMs = std::min(httpOptions.timeoutMs, httpOptions.deadlineMs);
      if (left.count() > 0 &&
          platform::HttpFetch(request, &response, httpOptions) == platform::HttpResult::Ok &&
          response.status >= 200 && response.status < 300) {
        d->source->bytes.assign(response.body.begin(), response.body.end());
        d->source->complete = true;
        d->ended = true;
      } else {
        d->Fail();
      }
    }
    // Every ended download to the core, in the order they were asked for;
    // the core may ask for more meanwhile.
    bool any = false;
    for (size_t i = 0; i < downloads_.size(); ++i) {
      PlayDownload* d = downloads_[i].get();
      if (!d->ended || d->delivered) continue;
      any = true;
      Deliver(d);
    }
    std::erase_if(downloads_, [](const auto& d) { return d->delivered; });
    if (!any || downloads_.empty()) break;
  }
}

// ---- Input and the clock -------------------------------------------------------------

INT32 PlayHost::Command(const std::string& text) {
  if (!core_) return 0;
  auto* low = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  if (!low) return 0;
  std::memcpy(low, text.c_str(), text.size());
  const INT32 result = CoreOps(core_)->Do(core_, low);
  LocalFree(low);
  NoteResult(result);
  return result;
}

void PlayHost::Click(INT32 x, INT32 y) {
  if (!window_) return;
  const LPARAM point =
      static_cast<LPARAM>((static_cast<UINT32>(y) & 0xFFFF) << 16 | (static_cast<UINT32>(x) & 0xFFFF));
  PostMessageA(window_, WM_MOUSEMOVE, 0, point);
  PostMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageA(window_, WM_LBUTTONUP, 0, point);
}

void PlayHost::SendInputsBefore(INT32 tick) {
  tick_ = tick;
  auto due = [&](const PlayTimedInput& input) {
    return input.tick == tick || (input.tick == 0 && loadTick_ > 0 && tick == loadTick_ + 1);
  };
  for (const PlayTimedInput& c : options_.commands)
    if (due(c)) Command(c.command);
  for (const PlayTimedInput& c : options_.clicks)
    if (due(c)) Click(c.x, c.y);
}

void PlayHost::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void PlayHost::AdvanceClock(UINT32 ms) {
  // The threads asleep before the last move (the sound feeder) come round
  // to their next sleep before the clock moves again.
  platform::AdvanceFakeClockSettled(ms, &clockSleepers_, kSleeperWaitMs);
}

bool PlayHost::FramePixels(std::vector<UINT8>* rgb, INT32* width, INT32* height) const {
  platform::WindowPixelsView v{};
  if (!window_ || !platform::WindowPixels(window_, &v) || !v.bits) return false;
  rgb->resize(static_cast<size_t>(v.width) * v.height * 3);
  UINT8* out = rgb->data();
  for (INT32 y = 0; y < v.height; ++y) {
    const UINT8* row = v.bits + static_cast<size_t>(y) * v.rowBytes;
    for (INT32 x = 0; x < v.width; ++x) {
      UINT32 c;
      std::memcpy(&c, row + 4 * x, 4);
      *out++ = static_cast<UINT8>(c >> 16);
      *out++ = static_cast<UINT8>(c >> 8);
      *out++ = static_cast<UINT8>(c);
    }
  }
  *width = v.width;
  *height = v.height;
  return true;
}

// ---- The runs ------------------------------------------------------------------------

INT32 RunPlayHeadless(PlayHost* host, const PlayOptions& options, const PlayFrameSink& frame) {
  const UINT32 timeoutMs = static_cast<UINT32>(options.timeoutSeconds) * 1000u;
  for (INT32 tick = 1; tick <= options.frames; ++tick) {
    host->DeliverDownloads(timeoutMs);
    host->SendInputsBefore(tick);
    // The first tick was posted when the pump started; each later one comes
    // when the clock reaches the pump's timer.
    if (tick > 1) {
      host->AdvanceClock(static_cast<UINT32>(host->Pump().period));
      platform::RunDueTimers();
    }
    host->PumpMessages();
    if (frame) frame(tick);
  }
  return host->ExitStatus();
}

bool WritePlayFrame(const PlayHost* host, const std::string& outDir, INT32 tick) {
  std::vector<UINT8> rgb;
  INT32 w = 0, h = 0;
  if (!host->FramePixels(&rgb, &w, &h)) return true;
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", tick);
  if (WritePng((std::filesystem::path(outDir) / name).string(), w, h, 3, rgb.data(), w * 3)) return true;
  std::fprintf(stderr, "kemra-play: cannot write %s\n", name);
  return false;
}

void SetPlayWindowHook(PlayWindowHook hook) { gWindowHook = hook; }

INT32 RunPlay(const PlayOptions& options) {
  if (options.window && !gWindowHook) {
    std::fprintf(stderr, "kemra-play: --window is not available in this build\n");
    return playExitBadCommandLine;
  }
  if (!options.window) platform::SetFakeClock(kFakeClockStart);
  if (!options.wav.empty()) platform::ResetAudioDevice();
  std::string outDir;
  if (!options.outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    outDir = options.outDir;
  }
  auto* host = new PlayHost(options);
  bool unwritten = false;  // a frame or the mix could not be written
  INT32 status = host->Open();
  if (status == 0) {
    if (options.window) {
      status = gWindowHook(host, options);
    } else {
      status = RunPlayHeadless(host, options, [&](INT32 tick) {
        if (!outDir.empty() && !WritePlayFrame(host, outDir, tick)) unwritten = true;
      });
    }
  }
  // The mix up to the last tick, before the clock leaves the ticks' time.
  if (!options.wav.empty() && !platform::WriteAudioMixWav(options.wav.c_str())) {
    std::fprintf(stderr, "kemra-play: cannot write %s\n", options.wav.c_str());
    unwritten = true;
  }
  if (status == 0 && unwritten) status = playExitCannotWrite;
  // The real clock again before the core stops: a sound feeder asleep under
  // the fake clock wakes up to end.
  if (!options.window) platform::ClearFakeClock();
  host->Close();
  delete host;
  return status;
}
