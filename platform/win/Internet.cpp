// URL downloads into the internet cache, form POST and the connected state.
// Every entry catches what the C++ library may throw (memory running out)
// and answers a result code instead: these calls run on worker threads,
// which no exception may leave.
#include "platform/win/Internet.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/win/MachineSeams.h"
#include "platform/win/UserStore.h"

namespace platform {
namespace {

// A longer name loses characters from its front, see CacheName.
constexpr size_t kMaxCacheName = 100;                  // characters kept of a location's file name
// DownloadToCache and InternetCacheTemporaryPattern build temporary names from this prefix, and
// EvictOldestCacheEntries recognises a download in progress by it. All three must agree, or
// eviction would take an unfinished file for a stored one.
constexpr char kCacheDownloadPrefix[] = ".download-";  // a download still being written

// Guards gCacheOverride and gInternetLimits, which the setters may change while downloads run on
// other threads.
std::mutex gCacheLock;
std::string gCacheOverride;
InternetLimits gInternetLimits;
std::mutex gEvictionLock;  // one eviction pass at a time

// Hands out a copy, so a download works with one consistent set of limits and holds no lock while
// it waits on the network.
InternetLimits CurrentInternetLimits() {
  std::lock_guard<std::mutex> g(gCacheLock);
  return gInternetLimits;
}

std::string CacheFolder() {
  std::lock_guard<std::mutex> g(gCacheLock);
  if (!gCacheOverride.empty()) return gCacheOverride;
  return UserCacheFolder() + "/internet";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" sequences decoded; anything else kept.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int hi = 0, lo = 0;
    // Both digits must exist and be hexadecimal, otherwise the "%" is kept and the characters
    // after it are taken one by one: "%41" gives "A", while "%4" and "%2G" stay as they are. The
    // result is not decoded again, so "%2541" ends as "%41".
    if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
        (lo = HexValue(text[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Names the folder of a location. The whole URL counts, query included, so two locations ending in
// the same file name normally get different folders. The multiplication wraps modulo 2^32, as the
// hash intends.
uint32_t HashLocation(const char* url) {
  uint32_t h = 2166136261u;  // 32-bit FNV-1a
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
    h = (h ^ *p) * 16777619u;
  return h;
}

// The name a location is cached under: its last path component, decoded,
// with characters no file name may hold replaced by "_"; "index" when it
// has none.
std::string CacheName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t authority = path.find("://");
  path.erase(0, authority == std::string::npos ? 0 : authority + 3);
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? std::string() : PercentDecode(path.substr(slash + 1));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("/\\:*?\"<>|", c)) c = '_';
  if (name.size() > kMaxCacheName) name.erase(0, name.size() - kMaxCacheName);  // keep the extension
  // True for an empty name and for one of dots alone; "." and ".." would name folders, not a file.
  if (name.find_first_not_of('.') == std::string::npos) name = "index";
  return name;
}

// HttpResult::Ok only says that an answer came, so the status still decides: 200 to 299 succeed,
// 404 and 410 mean the object is missing, and any other status is a failed download. The status is
// ignored for every other result.
HRESULT FromHttp(HttpResult r, int32_t status) {
  switch (r) {
    case HttpResult::Ok:
      if (status >= 200 && status < 300) return 0;
      return status == 404 || status == 410 ? INET_E_OBJECT_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
    case HttpResult::BadUrl:
      return INET_E_INVALID_URL;
    case HttpResult::UnsupportedScheme:
      return INET_E_UNKNOWN_PROTOCOL;
    case HttpResult::HostNotFound:
      return INET_E_RESOURCE_NOT_FOUND;
    case HttpResult::CannotConnect:
      return INET_E_CANNOT_CONNECT;
    case HttpResult::Timeout:
      return INET_E_CONNECTION_TIMEOUT;
    case HttpResult::TooManyRedirects:
      return INET_E_REDIRECT_FAILED;
    case HttpResult::SinkFailed:
      return E_FAIL;
    case HttpResult::ProtocolError:
    case HttpResult::TooLarge:
      break;
  }
  return INET_E_DOWNLOAD_FAILURE;
}

// The size counts the terminating zero: a path of 10 characters needs 11 bytes. When it does not
// fit, nothing is copied, so the caller's buffer keeps what it held.
HRESULT CopyOut(const std::string& enginePath, char* out, uint32_t size) {
  if (enginePath.size() + 1 > size) return E_OUTOFMEMORY;
  std::memcpy(out, enginePath.c_str(), enginePath.size() + 1);
  return 0;
}

// A "file:" location: the engine path of its file when that file exists.
// "file:///C:/a/b", "file://C|/a/b" and "file:C:\a\b" name C:\a\b;
// "file:///home/a" names the Linux file /home/a. A server other than
// "localhost" names a network share, which is not reached.
HRESULT LocalFile(const std::string& url, char* out, uint32_t size) {
  // Drops the five characters of "file:", which the caller must have checked for
  // (InternetIsFileUrl or StartsNoCase).
  std::string rest = url.substr(5);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (rest.compare(0, 2, "//") == 0) {
    size_t end = rest.find('/', 2);
    std::string server = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    bool drive = server.size() == 2 && std::isalpha(static_cast<unsigned char>(server[0])) &&
                 (server[1] == ':' || server[1] == '|');
    if (!drive && !server.empty() && server != "localhost") return INET_E_RESOURCE_NOT_FOUND;
    // A drive standing in the server's place is kept and only the two slashes go: "//C|/a/b"
    // becomes "C|/a/b". Otherwise the server goes too: "//localhost/home/a" becomes "/home/a".
    rest.erase(0, drive ? 2 : (end == std::string::npos ? rest.size() : end));
  }
  // The query and fragment are cut off before decoding, so an encoded "%23" or "%3F" stays part of
  // the file's name.
  rest = PercentDecode(rest.substr(0, rest.find_first_of("?#")));
  // Skips the slash before a drive letter: "/C:/a/b" has its drive at index 1, "C:/a/b" at index
  // 0.
  size_t d = rest.size() > 1 && rest[0] == '/' ? 1 : 0;
  std::string enginePath;
  if (rest.size() >= d + 2 && std::isalpha(static_cast<unsigned char>(rest[d])) &&
      (rest[d + 1] == ':' || rest[d + 1] == '|')) {
    enginePath = rest.substr(d, 1) + ":" + rest.substr(d + 2);
    for (char& c : enginePath)
      if (c == '/') c = '\\';
  } else {
    enginePath = EnginePath(rest.c_str());
  }
  std::string hostPath;
  struct stat st;
  if (!HostPath(enginePath.c_str(), &hostPath) || ::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return INET_E_RESOURCE_NOT_FOUND;
  return CopyOut(enginePath, out, size);
}

// Removes the oldest cached locations (by the newest file in each) other
// than `keep` until the cache's files fit in maxBytes. A location with a
// download in progress is never removed.
void EvictOldestCacheEntries(const std::string& cache, const std::string& keep, uint64_t maxBytes) {
  namespace fs = std::filesystem;
  struct CachedLocation {
    fs::file_time_type newest;
    uint64_t bytes = 0;
    fs::path folder;
  };
  // Held from the listing to the last removal, so that two passes do not count the same folders
  // and together remove more than is needed.
  std::lock_guard<std::mutex> g(gEvictionLock);
  std::error_code ec;
  std::vector<CachedLocation> entries;
  uint64_t total = 0;
  for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
    // is_directory follows symbolic links, hence the second test: a linked folder is neither
    // counted nor removed.
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    CachedLocation entry;
    entry.folder = it->path();
    bool settled = false;  // a stored file and no download in progress
    for (fs::directory_iterator f(entry.folder, ec); !ec && f != end; f.increment(ec)) {
      // A separate error code, so a file that vanishes or cannot be read is passed over without
      // ending the walk of its folder.
      std::error_code fileEc;
      if (!f->is_regular_file(fileEc)) continue;
      if (f->path().filename().string().rfind(kCacheDownloadPrefix, 0) == 0) {
        settled = false;
        break;
      }
      settled = true;
      uint64_t bytes = f->file_size(fileEc);
      if (!fileEc) entry.bytes += bytes;
      fs::file_time_type t = f->last_write_time(fileEc);
      if (!fileEc && t > entry.newest) entry.newest = t;
    }
    ec.clear();
    // Folders that may not be removed count as well, so the pass can end with the total still
    // above maxBytes.
    total += entry.bytes;
    // Folders being written (or just made) by another download stay.
    if (settled && entry.folder != fs::path(keep)) entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const CachedLocation& a, const CachedLocation& b) { return a.newest < b.newest; });
  for (const CachedLocation& entry : entries) {
    if (total <= maxBytes) break;
    // The bytes are deducted only when the whole folder went; after a failure the loop goes on to
    // the next location.
    if (fs::remove_all(entry.folder, ec) != static_cast<std::uintmax_t>(-1) && !ec) total -= entry.bytes;
    ec.clear();
  }
}

// Fetches the location anew on each call, even when a copy is cached. The body goes to a temporary
// file in the location's own folder and takes its final name only once complete, so a reader never
// finds half a file there and a failed download leaves the earlier copy in place.
HRESULT DownloadToCache(const std::string& url, char* out, uint32_t size) {
  const InternetLimits limits = CurrentInternetLimits();
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x", HashLocation(url.c_str()));
  std::string folder = CacheFolder() + "/" + hash;
  if (!platform::MakePrivateFolders(folder)) return E_FAIL;
  std::string target = folder + "/" + CacheName(url);
  std::string enginePath = EnginePath(target.c_str());
  // Checked before the network is used, so a buffer that is too small costs no download.
  if (enginePath.size() + 1 > size) return E_OUTOFMEMORY;

  std::string temporary = folder + "/" + kCacheDownloadPrefix + "XXXXXX";
  // mkstemp replaces the six X characters in the string itself, so `temporary` holds the real name
  // for the rename or unlink below.
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    ::rmdir(folder.c_str());  // only when empty
    return E_FAIL;
  }
  HttpRequest request;
  request.url = url;
  HttpResponse response;
  HttpOptions options;
  options.deadlineMs = limits.deadlineMs;
  options.maxBodyBytes = limits.maxFileBytes;
  // write may take fewer bytes than offered, so the loop continues with the rest, and an
  // interrupted call is tried again. Any other error, such as a full disk, answers false.
  HttpResult r = HttpFetch(request, &response, options, [fd](const char* data, size_t n) {
    while (n > 0) {
      ssize_t written = ::write(fd, data, n);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      n -= static_cast<size_t>(written);
    }
    return true;
  });
  // Closed whatever the fetch returned. The result matters, since a write error may show up only
  // here, and such a file must not get its final name.
  bool closed = ::close(fd) == 0;
  HRESULT hr = FromHttp(r, response.status);
  // Both names lie in one folder, so the rename replaces an earlier copy in a single step.
  if (hr == 0 && (!closed || ::rename(temporary.c_str(), target.c_str()) != 0)) hr = E_FAIL;
  if (hr != 0) {
    ::unlink(temporary.c_str());
    ::rmdir(folder.c_str());  // only when no earlier download of the location is kept there
    return hr;
  }
  // Runs after the rename, so the new file counts towards the limit while its own folder is
  // spared.
  EvictOldestCacheEntries(CacheFolder(), folder, limits.maxCacheBytes);
  return CopyOut(enginePath, out, size);
}

// A text shorter than the prefix fails at its terminating zero, so nothing beyond it is read.
bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// True once one interface other than loopback is up and running with an IPv4 or IPv6 address. It
// tells nothing about whether a server can be reached, and a failed listing counts as not
// connected.
bool NonLoopbackInterfaceUp() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
    // The list has an entry per address, and an entry may have no address at all, so the pointer
    // is tested first.
    if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6)) continue;
    up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
  }
  ::freeifaddrs(list);
  return up;
}

}  // namespace

// What the URL monikers (UrlMon.cpp) share with the downloads here.
InternetLimits InternetLimitsInForce() { return CurrentInternetLimits(); }

HRESULT InternetResultOf(HttpResult r, int32_t status) { return FromHttp(r, status); }

// The URL must begin with "file:", as InternetIsFileUrl tests.
HRESULT InternetLocalFile(const std::string& url, char* out, uint32_t size) {
  return LocalFile(url, out, size);
}

bool InternetIsFileUrl(const char* url) { return StartsNoCase(url, "file:"); }

// Creates the location's folder and names its file just as DownloadToCache does, so both ways of
// downloading share one cached copy. On failure *folder is set but *target is left alone.
bool InternetCacheTarget(const std::string& url, std::string* folder, std::string* target) {
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x", HashLocation(url.c_str()));
  *folder = CacheFolder() + "/" + hash;
  if (!platform::MakePrivateFolders(*folder)) return false;
  *target = *folder + "/" + CacheName(url);
  return true;
}

std::string InternetCacheTemporaryPattern(const std::string& folder) {
  return folder + "/" + kCacheDownloadPrefix + "XXXXXX";
}

// Pass the folder as InternetCacheTarget returned it: it is compared as a path, without resolving
// links.
void InternetEvictCache(const std::string& keepFolder) {
  EvictOldestCacheEntries(CacheFolder(), keepFolder, CurrentInternetLimits().maxCacheBytes);
}

// Null or an empty string goes back to the folder under the user's cache.
void SetInternetCacheFolder(const char* folder) {
  std::lock_guard<std::mutex> g(gCacheLock);
  gCacheOverride = folder ? folder : "";
}

// Null restores the default limits. A download already running keeps the copy it took at its
// start.
void SetInternetLimits(const InternetLimits* limits) {
  std::lock_guard<std::mutex> g(gCacheLock);
  gInternetLimits = limits ? *limits : InternetLimits();
}

// Sends the body as given, so the caller encodes the fields. The reply is filled even when the
// result is a failure, so the text of an error page reaches the caller; only bad arguments or
// memory running out leave it untouched.
HRESULT PostForm(const char* url, const std::string& body, std::string* reply) {
  if (!url || !reply) return E_INVALIDARG;
  try {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.contentType = kFormContentType;
    request.body = body;
    const InternetLimits limits = CurrentInternetLimits();
    HttpOptions options;
    options.deadlineMs = limits.deadlineMs;
    options.maxBodyBytes = limits.maxFormReplyBytes;
    HttpResponse response;
    HttpResult r = HttpFetch(request, &response, options);
    *reply = std::move(response.body);
    return FromHttp(r, response.status);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace platform

HRESULT URLDownloadToCacheFileA(void* caller, const char* url, char* fileName, uint32_t size,
                                uint32_t reserved, void* callback) {
  if (!url || !fileName || size == 0 || caller || reserved || callback) return E_INVALIDARG;
  // Emptied first, so every later failure leaves an empty string in the buffer.
  fileName[0] = 0;
  try {
    if (platform::StartsNoCase(url, "file:")) return platform::LocalFile(url, fileName, size);
    return platform::DownloadToCache(url, fileName, size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

namespace platform {
namespace {

// The state a test set (0: none; the machine's own then). A child process
// started by a test takes it from KEMRA_INTERNET_STATE ("connected" or
// "disconnected") until a call sets one.
std::atomic<uint32_t> g_forcedConnectedState{0xFFFFFFFFu};

}  // namespace

// 0xFFFFFFFF marks a state not decided yet. The first call settles it from the environment, where
// an absent or unknown value gives 0, and later calls return what was stored without looking there
// again.
uint32_t ForcedConnectedState() {
  uint32_t state = g_forcedConnectedState.load();
  if (state != 0xFFFFFFFFu) return state;
  state = 0;
  if (const char* set = std::getenv("KEMRA_INTERNET_STATE")) {
    if (std::strcmp(set, "connected") == 0) state = INTERNET_STATE_CONNECTED;
    if (std::strcmp(set, "disconnected") == 0) state = INTERNET_STATE_DISCONNECTED;
  }
  uint32_t unset = 0xFFFFFFFFu;
  // Stores only if the state is still undecided: a SetConnectedState on another thread in the
  // meantime wins, and the load below returns its value.
  g_forcedConnectedState.compare_exchange_strong(unset, state);
  return g_forcedConnectedState.load();
}

// Setting 0 selects the machine's own state and also keeps the environment variable from being
// consulted afterwards.
void SetConnectedState(uint32_t state) { g_forcedConnectedState.store(state); }

}  // namespace platform

// Answers just the connected state, and only for a null handle. *length must come in with at least
// the structure's size and goes out as exactly that size; on a refusal, buffer and length stay
// unchanged.
int32_t InternetQueryOptionA(HINTERNET internet, uint32_t option, void* buffer, uint32_t* length) {
  if (internet != 0 || option != INTERNET_OPTION_CONNECTED_STATE || !buffer || !length ||
      *length < sizeof(INTERNET_CONNECTED_INFO))
    return 0;
  INTERNET_CONNECTED_INFO info{};
  uint32_t forced = platform::ForcedConnectedState();
  if (forced != 0)
    info.dwConnectedState = forced;
  else
    info.dwConnectedState =
        platform::NonLoopbackInterfaceUp() ? INTERNET_STATE_CONNECTED : INTERNET_STATE_DISCONNECTED;
  std::memcpy(buffer, &info, sizeof info);
  *length = sizeof info;
  return 1;
}
