// The user's copies of the program folder's settings files and the content
// cache's folder in the user's cache folder (platform/win/UserStore.h).
#include "platform/win/UserStore.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"

namespace platform {
namespace {

// The kinds of file a program keeps beside itself for its user: profiles
// (Revuriz.prf, Builder.prf) and logs (kemra.log, when the current folder is
// the program's).
constexpr const char* kUserFileExtensions[] = {".prf", ".log"};

constexpr const char* kContentCacheName = "Kemra/Cache";  // in the local application data folder
constexpr const char* kContentCacheKept = "content";      // in the user's cache folder

struct ContentCaches {
  std::mutex lock;
  std::map<std::string, std::string> folders;  // where the shell looks: where the files are
};

ContentCaches& Caches() {
  static ContentCaches c;
  return c;
}

bool IsUserFileName(const std::string& name) {
  for (const char* extension : kUserFileExtensions) {
    const size_t n = std::char_traits<char>::length(extension);
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0) return true;
  }
  return false;
}

// The Linux folder of the program's file; empty when it cannot be had.
std::string ProgramFolder() {
  std::array<char, 4096> program;
  const uint32_t n = GetModuleFileNameA(0, program.data(), program.size());
  std::string host;
  if (n == 0 || n >= program.size() || !HostPath(program.data(), &host)) return "";
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? "" : slash == 0 ? "/" : host.substr(0, slash);
}

std::string WorkingFolder() {
  std::array<char, 4096> folder;
  return getcwd(folder.data(), folder.size()) ? std::string(folder.data()) : std::string();
}

// The user's copy that stands for the Linux path `host`; empty when `host`
// is no settings file of the program's folder.
std::string UserCopyOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  if (!IsUserFileName(name)) return "";
  std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : host.substr(0, slash);
  if (host[0] != '/') {  // relative to the current folder
    const std::string current = WorkingFolder();
    if (current.empty()) return "";
    folder = folder.empty() ? current : current + "/" + folder;
  }
  if (folder != ProgramFolder()) return "";
  return UserSettingsFolder() + "/" + name;
}

// The path in the user's cache folder that `host` stands for when it lies in
// a content cache's folder handed out; empty otherwise.
std::string ContentCacheOf(const std::string& host) {
  std::lock_guard<std::mutex> g(Caches().lock);
  for (const auto& [from, to] : Caches().folders) {
    if (host.compare(0, from.size(), from) != 0) continue;
    if (host.size() == from.size()) return to;
    if (host[from.size()] == '/') return to + host.substr(from.size());
  }
  return "";
}

// Copies the shipped file `from` (when there is one) to the new file `to`.
// False only when a file there could not be copied.
bool CopyShipped(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT;
  struct stat st;
  const int out = fstat(in, &st) == 0 && S_ISREG(st.st_mode)
                      ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                      : -1;
  bool ok = out >= 0;
  std::array<char, 65536> block;
  while (ok) {
    const ssize_t got = read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t put = 0; ok && put < got;) {
      const ssize_t n = write(out, block.data() + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      put += n > 0 ? n : 0;
    }
  }
  close(in);
  if (out >= 0) close(out);
  if (!ok && out >= 0) unlink(to.c_str());
  return ok;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UserSettingsFolder() { return FolderOf(SettingsFilePath()); }

std::string UserCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/kemra";
  const char* home = std::getenv("HOME");
  return (home && home[0] ? std::string(home) : UserFallbackFolder()) + "/.cache/kemra";
}

void KeepContentCacheOf(const std::string& localAppData) {
  if (localAppData.empty()) return;
  std::string from = localAppData;
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  from += from == "/" ? kContentCacheName : std::string("/") + kContentCacheName;
  const std::string to = UserCacheFolder() + "/" + kContentCacheKept;
  std::lock_guard<std::mutex> g(Caches().lock);
  Caches().folders[from] = to;
}

bool StoredPath(const char* path, StoreUse use, std::string* out) {
  if (!HostPath(path, out)) return false;
  if (out->empty()) return true;
  std::string kept = ContentCacheOf(*out);
  const bool cache = !kept.empty();
  if (!cache) kept = UserCopyOf(*out);
  if (kept.empty()) return true;
  struct stat st;
  const bool userHasOne = stat(kept.c_str(), &st) == 0;
  if (use == StoreUse::Read && !userHasOne && !cache) return true;  // the shipped default
  if ((use == StoreUse::Write || use == StoreUse::Update) && !userHasOne) {
    const std::string folder = FolderOf(kept);
    if (stat(folder.c_str(), &st) != 0 && !MakePrivateFolders(folder)) return false;
    if (use == StoreUse::Update && !cache && !CopyShipped(*out, kept)) return false;
  }
  *out = kept;
  return true;
}

}  // namespace platform
