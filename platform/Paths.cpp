// The drive table and the two path conversions. The table is read by the
// engine thread and the file worker thread, so it is guarded.
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct DriveTable {
  std::mutex lock;
  std::array<std::string, 26> folders;          // A: to Z:, empty when unmapped
  DriveTable() { folders[25].assign(1, '/'); }  // Z: is the root
};

DriveTable& Drives() {
  static DriveTable t;
  return t;
}

int DriveIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// "folder" + "/" + rest, with the rest's separators turned to "/". A "."
// component is dropped and a ".." removes the component before it, as
// GetFullPathNameA does; a ".." at the drive's root stays at the root, so the
// result never leaves the drive's folder and names the file the full path
// names. A trailing separator is kept.
std::string Join(const std::string& folder, const char* rest) {
  std::vector<std::string> parts;
  bool trailing = false;
  while (*rest) {
    const char* end = rest;
    while (*end && !IsSep(*end)) ++end;
    std::string part(rest, end);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    trailing = *end != 0;
    rest = *end ? end + 1 : end;
  }
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  if (trailing && !parts.empty()) out += '/';
  return out;
}

std::string CurrentFolder() {
  std::array<char, 4096> buf;
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string("/");
}

}  // namespace

void SetDriveFolder(char drive, const char* folder) {
  int i = DriveIndex(drive);
  if (i < 0) return;
  std::lock_guard<std::mutex> g(Drives().lock);
  Drives().folders[i] = folder ? folder : "";
}

bool HostPath(const char* enginePath, std::string* out) {
  if (!enginePath) return false;
  const char* p = enginePath;
  int drive = -1;
  if (DriveIndex(p[0]) >= 0 && p[1] == ':') {
    drive = DriveIndex(p[0]);
    p += 2;  // "C:name" is taken as "C:\name": Linux keeps no current folder per drive
  } else if (IsSep(p[0]) && IsSep(p[1])) {
    return false;
  } else if (IsSep(p[0])) {
    std::string cur = EnginePath(CurrentFolder().c_str());
    drive = DriveIndex(cur[0]);
  } else {
    out->clear();
    for (; *p; ++p) *out += IsSep(*p) ? '/' : *p;
    return true;
  }
  std::string folder;
  {
    std::lock_guard<std::mutex> g(Drives().lock);
    folder = Drives().folders[drive];
  }
  if (folder.empty()) return false;
  *out = Join(folder, p);
  return true;
}

std::string EnginePath(const char* hostPath) {
  std::string out;
  if (!hostPath) return out;
  if (hostPath[0] != '/') {
    for (const char* p = hostPath; *p; ++p) out += *p == '/' ? '\\' : *p;
    return out;
  }
  std::string path = hostPath;
  int best = -1;
  size_t bestLen = 0;
  {
    std::lock_guard<std::mutex> g(Drives().lock);
    for (int i = 0; i < 26; ++i) {
      std::string f = Drives().folders[i];
      while (f.size() > 1 && f.back() == '/') f.pop_back();
      if (f.empty()) continue;
      bool inside = f == "/" ||
                    (path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/'));
      size_t len = f == "/" ? 0 : f.size();
      if (inside && (best < 0 || len > bestLen)) {
        best = i;
        bestLen = len;
      }
    }
  }
  if (best < 0) {
    best = 25;
    bestLen = 0;
  }
  out = std::string(1, static_cast<char>('A' + best)) + ":\\";
  const char* rest = path.c_str() + bestLen;
  while (*rest == '/') ++rest;
  for (; *rest; ++rest) out += *rest == '/' ? '\\' : *rest;
  return out;
}

bool MakePrivateFolders(const std::string& folder, bool othersMayRead) {
  auto refuse = [&](const std::string& which, const char* why) {
    std::fprintf(stderr, "kemra: folder %s refused: %s\n", which.c_str(), why);
    errno = EACCES;
    return false;
  };
  if (folder.empty()) return refuse(folder, "no folder named");
  uid_t user = ::getuid();
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    bool last = i == folder.size() || folder.find_first_not_of('/', i) == std::string::npos;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // The folder itself is never a link; the folders above it may be (a
    // system's /tmp), so they are judged by what they lead to.
    if ((last ? ::lstat(part.c_str(), &st) : ::stat(part.c_str(), &st)) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return refuse(part, "not a folder");
    if (last) {
      if (st.st_uid != user) return refuse(part, "owned by another user");
      if (st.st_mode & 022) return refuse(part, "other users may change it");
      if (!othersMayRead && (st.st_mode & 077)) return refuse(part, "other users may enter it");
      break;
    }
    // A folder above may belong to the system, and others may write in it
    // only when they cannot remove what is not theirs (sticky, as /tmp).
    if (st.st_uid != user && st.st_uid != 0) return refuse(part, "owned by another user");
    if ((st.st_mode & 022) && !(st.st_mode & S_ISVTX)) return refuse(part, "other users may change it");
  }
  return true;
}

std::string UserFallbackFolder() { return "/tmp/kemra-" + std::to_string(::getuid()); }

}  // namespace platform
