// The URL service: location texts, resolving against a base, drive letters
// of file locations, and the background download.
//
// One download runs at a time in the process. Its worker thread (low stack)
// touches only its own record and the running flag: it downloads into the
// internet cache, stores the result code, clears the flag and posts the
// record to the main window, whose procedure calls CompleteDownload on the
// window's own thread. Nothing the worker calls raises or throws; a failure
// is the result code the completion delivers.
#include "core/net/inet.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"
#include "platform/LowThread.h"
#include "platform/win/Internet.h"

namespace {

constexpr INT32 kMaxLocation = 255;                       // characters of a download's location
constexpr size_t kDownloadWorkerStack = size_t(1) << 20;  // the download worker's low stack

// --- Location texts ---------------------------------------------------------

BOOL HasPrefix(const CHAR* location, const CHAR* prefix) {
  return location && CompareNoCaseN(location, prefix, StrLength(prefix)) == 0;
}

// Where a file name (or extension) ends.
bool IsNameEnd(CHAR c) { return c == 0 || c == '#' || c == '=' || c == '?'; }

bool IsSeparator(CHAR c) { return c == '/' || c == '\\'; }

// The last "/" or "\" of text, or null.
CHAR* LastSeparator(CHAR* text) {
  CHAR* last = nullptr;
  for (CHAR* p = text; *p; ++p)
    if (IsSeparator(*p)) last = p;
  return last;
}

// Copies up to size - 1 characters of text before its name end.
void CopyName(const CHAR* text, CHAR* out, INT32 size) {
  INT32 n = 0;
  while (n < size - 1 && !IsNameEnd(text[n])) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

// The drive root named after a location's "://" (and one more "/"): the
// characters up to the first ":", "/", "|" or the end, followed by ":\".
// False without "://", at the end of the text, or for more than 253
// characters (the root must fit in 256 bytes).
BOOL DriveRoot(const CHAR* location, CHAR* root) {
  const CHAR* p = location ? FindSubstring(location, "://") : nullptr;
  if (!p) return FALSE;
  p += 3;
  if (*p == '/') ++p;
  INT32 n = 0;
  while (p[n] && p[n] != ':' && p[n] != '/' && p[n] != '|') ++n;
  if (!p[n] || n > 253) return FALSE;
  MemCopy(root, p, n);
  root[n] = ':';
  root[n + 1] = '\\';
  root[n + 2] = 0;
  return TRUE;
}

// --- String blocks ----------------------------------------------------------

CHAR* NewString(inet* self, INT32 bytes) {
  Pool* pool = PoolOf(self);
  return static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes), kStrTag));
}

CHAR* CopyString(inet* self, const CHAR* text) {
  CHAR* copy = NewString(self, StrLength(text) + 1);
  if (copy) StrCopy(copy, text);
  return copy;
}

void FreeString(inet* self, CHAR* text) {
  if (!text) return;
  Pool* pool = PoolOf(self);
  pool->vtbl->ReleaseBlock(pool, text);
}

// --- The download -----------------------------------------------------------

// The process's download state. `running` is the only word the worker
// shares with the engine threads; the rest is touched under `lock` by the
// engine threads alone.
struct DownloadState {
  std::atomic<BOOL> running{FALSE};
  std::mutex lock;
  platform::LowThread worker;
  inetDownload* current = nullptr;     // the record of the download started last
  std::vector<inetDownload*> records;  // every record not yet delivered
};

DownloadState& Downloads() {
  static DownloadState s;
  return s;
}

// The worker: the download, then the completion to the window.
void RunDownload(inetDownload* record) {
  record->result =
      URLDownloadToCacheFileA(nullptr, record->location, record->path, sizeof record->path, 0, nullptr);
  HWND window = record->window;
  Downloads().running = FALSE;
  if (IsWindow(window)) PostMessageA(window, inetDownloadDone, 0, reinterpret_cast<LPARAM>(record));
}

// Removes a finished record from the live ones; false for anything else.
bool TakeRecord(inetDownload* record) {
  DownloadState& s = Downloads();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.running && record == s.current) return false;
  auto it = std::find(s.records.begin(), s.records.end(), record);
  if (it == s.records.end()) return false;
  s.records.erase(it);
  return true;
}

// The window-system service's main window, 0 without the service.
HWND MainWindow(inet* self) {
  spInstance* host = spService::GetInst(self);
  osWinSvc* win = host ? host->GetOsWin() : nullptr;
  if (!win || !win->Ops()->GetFrameWindow) return 0;
  return win->Ops()->GetFrameWindow(win);
}

}  // namespace

UINT32 inet::Release(spService* s) {
  auto* self = static_cast<inet*>(s);
  if (self->refCount == 1) {
    WaitForDownload(self);
    {
      DownloadState& d = Downloads();
      std::lock_guard<std::mutex> g(d.lock);
      // Completions never delivered: a message still on its way finds its
      // record gone and is ignored.
      auto others = std::partition(d.records.begin(), d.records.end(),
                                   [self](inetDownload* r) { return r->service.get() != self; });
      for (auto it = others; it != d.records.end(); ++it) platform::LowDelete(*it);
      d.records.erase(others, d.records.end());
    }
    FreeString(self, self->baseUrl);
    self->baseUrl = nullptr;
  }
  return spService::Release(s);
}

void inet::GetUrlFileName(inet*, const CHAR* location, CHAR* out, INT32 size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!location || size < 2) return;
  const CHAR* p = FindSubstring(location, ":/");
  p = p ? p + 2 : location;
  if (*p == '/') ++p;
  const CHAR* component = p;
  for (; !IsNameEnd(*p); ++p)
    if (IsSeparator(*p)) component = p + 1;
  CopyName(component, out, size);
}

// Only a "." of the last path component starts the extension: a "." in a
// folder or host name before a later "/" would give a text holding "/".
void inet::GetUrlExtension(inet*, const CHAR* location, CHAR* out, INT32 size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!location || size < 2) return;
  const CHAR* dot = nullptr;
  for (const CHAR* p = location; !IsNameEnd(*p); ++p) {
    if (*p == '.') dot = p;
    if (IsSeparator(*p)) dot = nullptr;
  }
  if (dot) CopyName(dot, out, size);
}

void inet::SetBaseUrl(inet* self, const CHAR* location) {
  CHAR* copy = location ? CopyString(self, location) : nullptr;
  FreeString(self, self->baseUrl);
  self->baseUrl = copy;
}

// Two plainly wrong results of cutting the base at its last separator are
// avoided: a base without a path ("http://host") keeps its host instead of
// being cut inside the scheme's "//", and a bare name without any separator
// is no folder at all (the location stands alone).
CHAR* inet::ResolveUrl(inet* self, const CHAR* base, const CHAR* location) {
  if (!location) return nullptr;
  if (!base || FindSubstring(location, ":/")) return CopyString(self, location);
  CHAR* copy = NewString(self, StrLength(base) + StrLength(location) + 2);
  if (!copy) return nullptr;
  StrCopy(copy, base);

  // The base's folder.
  CHAR* scheme = FindSubstring(copy, "://");
  CHAR* cut = LastSeparator(copy);
  BOOL noFolder = FALSE;
  if (cut && (!scheme || cut >= scheme + 3)) {
    *cut = 0;
  } else if (!scheme) {
    copy[0] = 0;
    noFolder = TRUE;
  }

  if (location[0] == '/') {  // replaces the path
    CHAR* at = copy + StrLength(copy);
    if (scheme) {
      CHAR* host = scheme + 3;
      if (*host == '/') ++host;
      CHAR* slash = FindChar(host, '/');
      at = slash ? slash : host + StrLength(host);
    }
    StrCopy(at, location);
  } else {
    CHAR separator = '/';
    while (location[0] == '.' && location[1] == '.' && location[2] == '/') {
      CHAR* sep = LastSeparator(copy);
      if (!sep || sep == copy || sep[-1] == '/') {  // above the base's root
        FreeString(self, copy);
        return nullptr;
      }
      separator = *sep;
      *sep = 0;
      location += 3;
    }
    INT32 n = StrLength(copy);
    if (!noFolder && (n == 0 || copy[n - 1] != '/')) {
      copy[n++] = separator;
      copy[n] = 0;
    }
    StrAppend(copy, location);
  }
  Pool* pool = PoolOf(self);
  CHAR* shrunk =
      static_cast<CHAR*>(pool->vtbl->ResizeBlock(pool, copy, static_cast<UINT32>(StrLength(copy) + 1)));
  return shrunk ? shrunk : copy;
}

CHAR* inet::ResolveAgainstBase(inet* self, const CHAR* location) {
  return ResolveUrl(self, self->baseUrl, location);
}

BOOL inet::IsFileUrl(inet*, const CHAR* location) { return HasPrefix(location, "file:/"); }

BOOL inet::IsWebLocation(inet*, const CHAR* location) {
  return HasPrefix(location, "http:/") || HasPrefix(location, "https:/");
}

BOOL inet::UrlHasPrefix(inet*, const CHAR* location, const CHAR* prefix) {
  return prefix ? HasPrefix(location, prefix) : FALSE;
}

// The host of each location (after its "//", up to the next "/" or the end)
// is compared whole: a host that merely begins with the other's
// ("site.com.attacker.net" against "site.com") is another site.
BOOL inet::IsSameSite(inet* self, const CHAR* a, const CHAR* b) {
  if (!a || !b) return FALSE;
  if (IsFileUrl(self, a) && IsFileUrl(self, b)) return TRUE;
  BOOL web = IsWebLocation(self, a) && IsWebLocation(self, b);
  BOOL rtsp = IsRtspLocation(self, a) && IsRtspLocation(self, b);
  if (!web && !rtsp) return FALSE;
  const CHAR* hostA = FindSubstring(a, "//");
  const CHAR* hostB = FindSubstring(b, "//");
  if (!hostA || !hostB) return FALSE;
  hostA += 2;
  hostB += 2;
  INT32 lengthA = 0, lengthB = 0;
  while (hostA[lengthA] && hostA[lengthA] != '/') ++lengthA;
  while (hostB[lengthB] && hostB[lengthB] != '/') ++lengthB;
  return lengthA == lengthB && CompareNoCaseN(hostA, hostB, lengthA) == 0;
}

BOOL inet::UrlEquals(inet*, const CHAR* a, const CHAR* b) {
  if (!a || !b) return FALSE;
  for (;; ++a, ++b) {
    CHAR x = *a == '\\' ? '/' : *a;
    CHAR y = *b == '\\' ? '/' : *b;
    if (CompareNoCaseN(&x, &y, 1) != 0) return FALSE;
    if (x == 0) return TRUE;
  }
}

INT32 inet::RequestUrl(inet*, const CHAR*, void*) { return 0; }

void inet::FireEvent(inet*, const CHAR*) {}

void inet::Navigate(inet*, const CHAR*, const CHAR*) {}

void inet::SetStatusText(inet*, const CHAR*) {}

BOOL inet::IsLocalDriveUrl(inet* self, const CHAR* location) {
  CHAR root[256];
  spInstance* host = GetInst(self);
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (!fi || !DriveRoot(location, root)) return FALSE;
  return fi->Ops()->IsLocalDrive(fi, root);
}

BOOL inet::IsCdUrl(inet*, const CHAR* location) { return HasPrefix(location, "cd:/"); }

void inet::GetHost(inet*, const CHAR* location, CHAR* out) {
  if (!out) return;
  out[0] = 0;
  const CHAR* p = location ? FindSubstring(location, "://") : nullptr;
  if (!p) return;
  p += 3;
  INT32 n = 0;
  for (; p[n] && p[n] != '/' && n < 255; ++n) out[n] = p[n];
  out[n] = 0;
}

BOOL inet::GetUrlVolumeInfo(inet* self, const CHAR* location, CHAR* out) {
  if (out) out[0] = 0;
  CHAR root[256];
  spInstance* host = GetInst(self);
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (!out || !fi || !DriveRoot(location, root)) return FALSE;
  return fi->Ops()->GetVolumeInfo(fi, root, out);
}

BOOL inet::CanHostPost(inet*) { return FALSE; }

BOOL inet::IsRtspLocation(inet*, const CHAR* location) { return HasPrefix(location, "rtsp:/"); }

BOOL inet::IsInternetConnected(inet*) {
  INTERNET_CONNECTED_INFO info{};
  UINT32 length = sizeof info;
  if (!InternetQueryOptionA(0, INTERNET_OPTION_CONNECTED_STATE, &info, &length)) return FALSE;
  return (info.dwConnectedState & INTERNET_STATE_CONNECTED) ? TRUE : FALSE;
}

BOOL inet::StartDownload(inet* self, const CHAR* location, inetDownloadCallback callback, UINT32 user) {
  if (!location || StrLength(location) > kMaxLocation) return FALSE;
  DownloadState& s = Downloads();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.running) return FALSE;
  s.worker.Join();  // the previous worker has posted its completion and is ending
  inetDownload* record = platform::LowNew<inetDownload>();  // zeroed
  if (!record) return FALSE;
  record->window = MainWindow(self);
  record->service = self;
  record->callback = callback ? spCallbackRegistry::Register(callback) : 0;
  record->user = user;
  StrCopy(record->location, location);
  s.records.push_back(record);
  s.current = record;
  s.running = TRUE;
  if (!s.worker.Start([record] { RunDownload(record); }, kDownloadWorkerStack)) {
    s.running = FALSE;
    s.records.pop_back();
    platform::LowDelete(record);
    return FALSE;
  }
  return TRUE;
}

void inet::CompleteDownload(inetDownload* record) {
  if (!TakeRecord(record)) return;
  struct FreeOnExit {  // also when the callback raises an engine error
    inetDownload* record;
    ~FreeOnExit() { platform::LowDelete(record); }
  } owner{record};
  auto* callback = spCallbackRegistry::Find<std::remove_pointer_t<inetDownloadCallback>>(record->callback);
  if (callback) callback(record->location, record->result >= 0 ? record->path : nullptr, record->user);
}

void inet::WaitForDownload(inet*) {
  DownloadState& s = Downloads();
  std::lock_guard<std::mutex> g(s.lock);
  s.running = FALSE;
  s.worker.Join();
}

const inetMethods* inet::Methods() {
  static const inetMethods* table = [] {
    inetMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.GetUrlFileName = GetUrlFileName;
    t.GetUrlExtension = GetUrlExtension;
    t.SetBaseUrl = SetBaseUrl;
    t.ResolveUrl = ResolveUrl;
    t.ResolveAgainstBase = ResolveAgainstBase;
    t.IsFileUrl = IsFileUrl;
    t.IsWebLocation = IsWebLocation;
    t.UrlHasPrefix = UrlHasPrefix;
    t.IsSameSite = IsSameSite;
    t.UrlEquals = UrlEquals;
    t.RequestUrl = RequestUrl;
    t.FireEvent = FireEvent;
    t.Navigate = Navigate;
    t.SetStatusText = SetStatusText;
    t.IsLocalDriveUrl = IsLocalDriveUrl;
    t.IsCdUrl = IsCdUrl;
    t.GetHost = GetHost;
    t.GetUrlVolumeInfo = GetUrlVolumeInfo;
    t.CanHostPost = CanHostPost;
    t.IsRtspLocation = IsRtspLocation;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateInet(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<inet*>(NewService(host, sizeof(inet), inet::Methods()));
  if (!self) return 1;
  self->baseUrl = nullptr;
  *out = self;
  return 0;
}
