// Folders over POSIX directories. A search reads its folder once when it
// starts (so entries removed or added during the search do not disturb it)
// and lives in the handle table as a kernel object. Entry data comes from
// status calls relative to the open folder (the link's own for the link bit,
// what it leads to for everything else); the basic search takes the kinds
// the folder records and asks about links and unknown kinds alone.
#include "platform/win/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/UserStore.h"

namespace platform {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

FILETIME FileTimeOf(const struct timespec& t) {
  uint64_t ticks = 0;
  if (t.tv_sec >= -static_cast<int64_t>(kSecondsFrom1601To1970))
    ticks = (static_cast<uint64_t>(t.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond +
            static_cast<uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether name matches pattern ("*" any run, "?" one character), ignoring case.
bool Matches(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && Upper(*pattern) == Upper(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

// Fills the attributes, times and size of the object `name` names, relative
// to the open folder `folder` (AT_FDCWD: to the current folder, or a full
// path). False when nothing is there.
bool Describe(int folder, const char* name, uint32_t* attributes, FILETIME* created, FILETIME* accessed,
              FILETIME* written, uint32_t* sizeHigh, uint32_t* sizeLow) {
  struct stat link, st;
  if (fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
  uint32_t attrs = 0;
  if (S_ISLNK(link.st_mode)) {
    attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (fstatat(folder, name, &st, 0) != 0) st = link;  // a link that leads nowhere is a file of its own
  } else {
    st = link;
  }
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  *attributes = attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
  *created = FileTimeOf(st.st_ctim);
  *accessed = FileTimeOf(st.st_atim);
  *written = FileTimeOf(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  *sizeHigh = static_cast<uint32_t>(size >> 32);
  *sizeLow = static_cast<uint32_t>(size);
  return true;
}

// The folder and link attributes of an entry of the open folder, from the
// type its folder records for it: a link costs a status call of what it
// leads to, and an entry of an unrecorded type one of its own. False when
// the entry is gone.
bool Kind(int folder, const char* name, unsigned char type, uint32_t* attributes) {
  struct stat st;
  if (type == DT_UNKNOWN) {
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  uint32_t attrs = 0;
  if (type == DT_DIR) attrs = FILE_ATTRIBUTE_DIRECTORY;
  if (type == DT_LNK) {
    attrs = FILE_ATTRIBUTE_REPARSE_POINT;
    if (fstatat(folder, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  }
  *attributes = attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
  return true;
}

// Whether a name sorts before another: by upper-case names, then by the
// names themselves.
bool NameBefore(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    char x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    if (!x) return std::strcmp(a, b) < 0;
  }
}

struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAA> entries;
  std::vector<uint32_t> order;  // the entries' indices in the order they are handed out
  size_t next = 0;
};

// An open folder, closed when it goes.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& host)
      : fd_(open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads the entries of an open folder (each name with the type the folder
// records) and hands each to `take`, the buffer read straight from the
// kernel rather than through a directory stream. False when the folder
// cannot be read.
template <class Take>
bool ReadEntries(int folder, Take take) {
  constexpr size_t kBufferSize = 32768;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    ssize_t n = getdents64(folder, buffer.get(), kBufferSize);
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      take(e->d_name, e->d_type);
      at += e->d_reclen;
    }
  }
}

// The search of FindFirstFileExA: the entries of the pattern's folder that
// match its last part, read at once and handed out in name order.
HANDLE StartSearch(const char* pattern, bool basic, bool foldersOnly, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  std::string all = pattern;
  size_t cut = all.find_last_of("\\/");
  if (cut == std::string::npos && all.size() >= 2 && all[1] == ':') cut = 1;
  std::string folder = cut == std::string::npos ? std::string() : all.substr(0, cut + 1);
  std::string namePattern = cut == std::string::npos ? all : all.substr(cut + 1);
  if (namePattern.empty()) return INVALID_HANDLE_VALUE;
  std::string host;
  if (folder.empty()) {
    host = ".";
  } else if (!StoredPath(folder.c_str(), StoreUse::Read, &host)) {
    return INVALID_HANDLE_VALUE;
  }
  if (host.empty() || host.back() != '/') host += '/';

  OpenFolder dir(host);
  if (dir.fd() < 0) return INVALID_HANDLE_VALUE;
  auto search = std::make_shared<FindObject>();
  const bool everything = namePattern == "*";
  bool read = ReadEntries(dir.fd(), [&](const char* name, unsigned char type) {
    if (std::strlen(name) >= MAX_PATH || (!everything && !Matches(namePattern.c_str(), name))) return;
    if (foldersOnly && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return;
    WIN32_FIND_DATAA d{};
    bool there = basic ? Kind(dir.fd(), name, type, &d.dwFileAttributes)
                       : Describe(dir.fd(), name, &d.dwFileAttributes, &d.ftCreationTime, &d.ftLastAccessTime,
                                  &d.ftLastWriteTime, &d.nFileSizeHigh, &d.nFileSizeLow);
    if (!there) return;  // removed since the folder was read
    if (foldersOnly && !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    std::strcpy(d.cFileName, name);
    search->entries.push_back(d);
  });
  if (!read || search->entries.empty()) return INVALID_HANDLE_VALUE;
  search->order.resize(search->entries.size());
  for (uint32_t i = 0; i < search->order.size(); ++i) search->order[i] = i;
  const std::vector<WIN32_FIND_DATAA>& entries = search->entries;
  std::sort(search->order.begin(), search->order.end(),
            [&](uint32_t a, uint32_t b) { return NameBefore(entries[a].cFileName, entries[b].cFileName); });
  *data = entries[search->order[0]];
  search->next = 1;
  HANDLE h = AddHandle(search);
  return h ? h : INVALID_HANDLE_VALUE;
}

// The drive letter of an engine path's root, or 0 when it names none.
char DriveOf(const char* root) {
  std::string path;
  if (!root) {
    char cur[MAX_PATH];
    uint32_t n = GetCurrentDirectoryA(sizeof cur, cur);
    if (n == 0 || n >= sizeof cur) return 0;
    path = cur;
    root = path.c_str();
  }
  char c = Upper(root[0]);
  return c >= 'A' && c <= 'Z' && root[1] == ':' ? c : 0;
}

// The Linux folder of a drive root, when the drive is mapped and its folder exists.
bool DriveFolder(const char* root, std::string* host) {
  char drive = DriveOf(root);
  if (!drive) return false;
  const char rootPath[] = {drive, ':', '\\', 0};
  struct stat st;
  return HostPath(rootPath, host) && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace
}  // namespace platform

int32_t FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  uint64_t ticks = static_cast<uint64_t>(fileTime->dwHighDateTime) << 32 | fileTime->dwLowDateTime;
  if (ticks >= 0x8000000000000000ull) return 0;
  uint64_t seconds = ticks / platform::kTicksPerSecond;
  int64_t days = static_cast<int64_t>(seconds / 86400);
  uint32_t secondOfDay = static_cast<uint32_t>(seconds % 86400);
  // The civil date of a day count, in eras of 400 years that start on 1 March:
  // z counts days from 1 March 0000 (1 January 1970 is day 719468, 1 January
  // 1601 lies 134774 days before it).
  int64_t z = days - 134774 + 719468;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  systemTime->wYear = static_cast<uint16_t>(year);
  systemTime->wMonth = static_cast<uint16_t>(month);
  systemTime->wDay = static_cast<uint16_t>(day);
  systemTime->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1 January 1601 was a Monday
  systemTime->wHour = static_cast<uint16_t>(secondOfDay / 3600);
  systemTime->wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  systemTime->wSecond = static_cast<uint16_t>(secondOfDay % 60);
  systemTime->wMilliseconds = static_cast<uint16_t>(ticks % platform::kTicksPerSecond / 10000);
  return 1;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  return platform::StartSearch(pattern, false, false, data);
}

HANDLE FindFirstFileExA(const char* pattern, uint32_t level, void* data, uint32_t search, void* filter,
                        uint32_t /*flags: not used*/) {
  if ((level != FindExInfoStandard && level != FindExInfoBasic) ||
      (search != FindExSearchNameMatch && search != FindExSearchLimitToDirectories) || filter)
    return INVALID_HANDLE_VALUE;
  return platform::StartSearch(pattern, level == FindExInfoBasic, search == FindExSearchLimitToDirectories,
                               static_cast<WIN32_FIND_DATAA*>(data));
}

int32_t FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
  auto s = platform::FindHandleOf<platform::FindObject>(search);
  if (!s || !data || s->next >= s->entries.size()) return 0;
  *data = s->entries[s->order[s->next++]];
  return 1;
}

int32_t FindClose(HANDLE search) {
  if (!platform::FindHandleOf<platform::FindObject>(search)) return 0;
  return CloseHandle(search);
}

int32_t GetFileAttributesExA(const char* path, uint32_t level, void* info) {
  std::string host;
  if (level != GetFileExInfoStandard || !info ||
      !platform::StoredPath(path, platform::StoreUse::Read, &host) || host.empty())
    return 0;
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  return platform::Describe(AT_FDCWD, host.c_str(), &d->dwFileAttributes, &d->ftCreationTime,
                            &d->ftLastAccessTime, &d->ftLastWriteTime, &d->nFileSizeHigh, &d->nFileSizeLow)
             ? 1
             : 0;
}

int32_t CreateDirectoryA(const char* path, void* /*security: unused*/) {
  std::string host;
  if (!platform::StoredPath(path, platform::StoreUse::Write, &host) || host.empty()) return 0;
  return mkdir(host.c_str(), 0777) == 0 ? 1 : 0;
}

int32_t RemoveDirectoryA(const char* path) {
  std::string host;
  if (!platform::StoredPath(path, platform::StoreUse::Remove, &host) || host.empty()) return 0;
  while (host.size() > 1 && host.back() == '/') host.pop_back();  // "dir\" names the link, not its target
  struct stat link, st;
  if (lstat(host.c_str(), &link) != 0) return 0;
  if (S_ISLNK(link.st_mode))
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && unlink(host.c_str()) == 0 ? 1 : 0;
  return S_ISDIR(link.st_mode) && rmdir(host.c_str()) == 0 ? 1 : 0;
}

uint32_t GetCurrentDirectoryA(uint32_t size, char* buffer) {
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) return 0;
  std::string path = platform::EnginePath(cwd.data());
  uint32_t length = static_cast<uint32_t>(path.size());
  if (!buffer || length + 1 > size) return length + 1;
  std::memcpy(buffer, path.c_str(), length + 1);
  return length;
}

int32_t SetCurrentDirectoryA(const char* path) {
  std::string host;
  if (!platform::HostPath(path, &host) || host.empty()) return 0;
  return chdir(host.c_str()) == 0 ? 1 : 0;
}

uint32_t GetFullPathNameA(const char* path, uint32_t size, char* buffer, char** filePart) {
  if (!path || !*path) return 0;
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  bool trailing = p.back() == '\\';

  // The root ("C:\" or "\\server\share") and the text after it.
  std::string root, rest;
  auto fromCurrent = [&](const std::string& tail, bool driveOnly) {
    char cur[4096];
    uint32_t n = GetCurrentDirectoryA(sizeof cur, cur);
    if (n == 0 || n >= sizeof cur || cur[1] != ':') return false;  // the current folder is always on a drive
    root.assign(cur, 2);
    root += '\\';
    rest = driveOnly ? tail : std::string(cur + 2) + "\\" + tail;
    return true;
  };
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    size_t server = p.find('\\', 2);
    size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
    root = p.substr(0, share);
    rest = share == std::string::npos ? std::string() : p.substr(share);
  } else if (p.size() >= 2 && p[1] == ':' && platform::Upper(p[0]) >= 'A' && platform::Upper(p[0]) <= 'Z') {
    root = p.substr(0, 2) + "\\";  // "C:name" is "C:\name": Linux keeps no current folder per drive
    rest = p.substr(2);
  } else if (!fromCurrent(p, p[0] == '\\')) {
    return 0;
  }

  std::vector<std::string> parts;
  for (size_t i = 0; i <= rest.size();) {
    size_t end = rest.find('\\', i);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string full = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (full.back() != '\\') full += '\\';
    full += parts[i];
  }
  if (trailing && full.back() != '\\') full += '\\';

  uint32_t length = static_cast<uint32_t>(full.size());
  if (!buffer || length + 1 > size) return length + 1;
  std::memcpy(buffer, full.c_str(), length + 1);
  if (filePart) *filePart = full.back() == '\\' ? nullptr : buffer + full.find_last_of('\\') + 1;
  return length;
}

uint32_t GetDriveTypeA(const char* root) {
  std::string host;
  struct statfs fs;
  if (!platform::DriveFolder(root, &host) || statfs(host.c_str(), &fs) != 0) return DRIVE_NO_ROOT_DIR;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x01021997u:  // 9P
    case 0x5346414Fu:  // AFS
      return DRIVE_REMOTE;
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
      return DRIVE_RAMDISK;
    case 0x9660u:      // ISO 9660
    case 0x15013346u:  // UDF
      return DRIVE_CDROM;
    default:
      return DRIVE_FIXED;
  }
}

int32_t GetVolumeInformationA(const char* root, char* nameBuffer, uint32_t nameSize, uint32_t* serialNumber,
                              uint32_t* maxComponentLength, uint32_t* fileSystemFlags, char* fileSystemName,
                              uint32_t fileSystemNameSize) {
  std::string host;
  struct statvfs vfs;
  if (!platform::DriveFolder(root, &host) || statvfs(host.c_str(), &vfs) != 0) return 0;
  if (nameBuffer && nameSize > 0) nameBuffer[0] = 0;
  if (serialNumber) *serialNumber = static_cast<uint32_t>(vfs.f_fsid);
  if (maxComponentLength) *maxComponentLength = static_cast<uint32_t>(vfs.f_namemax);
  if (fileSystemFlags) *fileSystemFlags = 0x2;  // names keep their case
  if (fileSystemName && fileSystemNameSize > 0) fileSystemName[0] = 0;
  return 1;
}

namespace platform {

bool FileIdentity(const char* path, uint64_t* volume, uint64_t* index) {
  std::string host;
  struct stat st;
  if (!StoredPath(path, StoreUse::Read, &host) || host.empty() || stat(host.c_str(), &st) != 0) return false;
  *volume = static_cast<uint64_t>(st.st_dev);
  *index = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace platform
