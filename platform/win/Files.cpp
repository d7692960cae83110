// Files over POSIX descriptors. Each open file is a kernel object in the
// handle table; a registry of the open files (device and inode with the
// access and share modes) answers the share checks.
#include "platform/win/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/Paths.h"
#include "platform/win/Comm.h"
#include "platform/win/LastError.h"
#include "platform/win/UserStore.h"

namespace platform {
namespace {

struct FileObject;

// The set holds plain pointers and owns nothing: CreateFileA inserts a file and the file's
// destructor takes it out. Whoever walks the set holds the lock for the whole walk, so an object
// it meets cannot finish being destroyed meanwhile.
struct OpenFiles {
  std::mutex lock;
  std::set<FileObject*> files;
};

OpenFiles& OpenFileSet() {
  static OpenFiles r;
  return r;
}

// One open file. Handles and running calls share ownership, and the descriptor closes when the
// last of them lets go.
struct FileObject : KernelObject {
  int fd = -1;
  // Device and inode identify the file itself, so opens through different paths or hard links meet
  // in the share checks.
  dev_t dev = 0;
  ino_t ino = 0;
  uint32_t access = 0;
  uint32_t share = 0;
  std::string deleteOnClose;  // the Linux path to remove with the handle, or empty
  std::mutex ioLock;          // a read or write and the position it moves stay together

  // Takes the open-file set's lock, so the last reference to a file must not be dropped by a
  // thread that already holds it: the mutex is not recursive.
  ~FileObject() override {
    {
      std::lock_guard<std::mutex> g(OpenFileSet().lock);
      OpenFileSet().files.erase(this);
    }
    if (fd >= 0) close(fd);
    if (!deleteOnClose.empty()) unlink(deleteOnClose.c_str());
  }
};

// Whether an open with `access` and `share` is allowed beside the open files
// of the same device and inode. The open-file set's lock is held.
bool SharingAllows(const struct stat& st, uint32_t access, uint32_t share) {
  for (FileObject* f : OpenFileSet().files) {
    if (f->dev != st.st_dev || f->ino != st.st_ino) continue;
    // The check runs both ways. The first two tests hold the new access against what earlier opens
    // share, the next two hold earlier accesses against what the new open shares. A file open for
    // reading with FILE_SHARE_READ admits a second reader that shares reading, but refuses a
    // writer at the second test.
    if ((access & GENERIC_READ) && !(f->share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(f->share & FILE_SHARE_WRITE)) return false;
    if ((f->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((f->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  }
  return true;
}

// Whether any handle is open on this file, whatever its share mode. The caller holds the open-file
// set's lock and keeps it until its rename or unlink is done, so no open slips in between.
bool IsOpen(const struct stat& st) {
  for (FileObject* f : OpenFileSet().files)
    if (f->dev == st.st_dev && f->ino == st.st_ino) return true;
  return false;
}

// Looks at the owner's write bit alone, not at what the process may do, so a file of mode 0444
// counts as read-only for root too.
bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

uint32_t ErrorOfOpen(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Null when the handle is not an open file. The shared pointer keeps the descriptor open for the
// length of a call, even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> KernelFileOf(HANDLE h) { return FindHandleOf<FileObject>(h); }

// What an open does to the file: reads it, writes it from empty, or writes
// into what is there.
StoreUse UseOfOpen(uint32_t access, uint32_t disposition) {
  switch (disposition) {
    case CREATE_NEW:
    case CREATE_ALWAYS:
    case TRUNCATE_EXISTING:
      return StoreUse::Write;
    case OPEN_ALWAYS:
      return StoreUse::Update;
    default:
      // OPEN_EXISTING ends here, where the access alone decides. An unknown disposition does too,
      // and CreateFileA refuses it afterwards.
      return access & GENERIC_WRITE ? StoreUse::Update : StoreUse::Read;
  }
}

}  // namespace

bool FolderRefusesNewFiles(const std::string& host) {
  size_t slash = host.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".". A folder that cannot be examined
  // does not count as refusing; the open that follows then reports its own error.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

}  // namespace platform

using platform::FileObject;

HANDLE CreateFileA(const char* path, uint32_t access, uint32_t share, void* /*security: unused*/,
                   uint32_t disposition, uint32_t flagsAndAttributes, HANDLE /*templateFile: unused*/) {
  int32_t port = 0;
  // Port names are taken out first, as they are not paths in the file store.
  if (platform::IsCommPortName(path, &port)) return platform::OpenCommPort(port, access, share, disposition);
  std::string host;
  if (!platform::StoredPath(path, platform::UseOfOpen(access, disposition), &host) || host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int flags = 0;
  switch (disposition) {
    case CREATE_NEW:
      flags = O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags = O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags = O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags = O_TRUNC;
      break;
    default:
      return INVALID_HANDLE_VALUE;
  }
  // Truncation needs a writable descriptor even when the handle only reads.
  bool writes = (access & GENERIC_WRITE) || (flags & O_TRUNC);
  // Write access alone gives O_WRONLY, and read with write gives O_RDWR. Read access with
  // TRUNCATE_EXISTING also gives O_RDWR, though ReadFile and WriteFile still go by the access
  // stored in the object.
  flags |= writes ? ((access & GENERIC_READ) || !(access & GENERIC_WRITE) ? O_RDWR : O_WRONLY) : O_RDONLY;

  // Declared outside the locked block on purpose: on an early return the lock is released first,
  // and only then does the destructor run and take it again.
  auto file = std::make_shared<FileObject>();
  {
    // Held from the share check to the insertion, so two threads cannot both pass the check before
    // either is registered.
    std::lock_guard<std::mutex> g(platform::OpenFileSet().lock);
    struct stat st;
    // The checks come before open because O_TRUNC would already have emptied a file that a sharing
    // violation should protect.
    if (stat(host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode) || (writes && platform::ReadOnly(st))) {  // even when run as root
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      if (!platform::SharingAllows(st, access, share)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
      }
    } else if ((flags & O_CREAT) && platform::FolderRefusesNewFiles(host)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    int fd = open(host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      SetLastError(platform::ErrorOfOpen(errno));
      return INVALID_HANDLE_VALUE;
    }
    // The identity is read from the descriptor, since a file just created had none when stat was
    // called above.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      close(fd);
      return INVALID_HANDLE_VALUE;
    }
    file->fd = fd;
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    file->access = access;
    file->share = share;
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) file->deleteOnClose = host;
    platform::OpenFileSet().files.insert(file.get());
  }
  HANDLE h = platform::AddHandle(file);
  // AddHandle's 0 becomes INVALID_HANDLE_VALUE, the one failure value callers of CreateFileA
  // compare with.
  return h ? h : INVALID_HANDLE_VALUE;
}

int32_t ReadFile(HANDLE h, void* buffer, uint32_t count, uint32_t* done, void* overlapped) {
  if (done) *done = 0;
  if (!overlapped && platform::IsCommHandle(h)) return platform::ReadComm(h, buffer, count, done);
  auto f = platform::KernelFileOf(h);
  if (!f || overlapped || !(f->access & GENERIC_READ)) return 0;
  std::lock_guard<std::mutex> g(f->ioLock);
  uint32_t total = 0;
  // Loops because read may deliver less than asked. The end of the file stops it and still counts
  // as success, with a short or zero count; CopyFileA takes a count of 0 as its end.
  while (total < count) {
    ssize_t n = read(f->fd, static_cast<char*>(buffer) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  return 1;
}

int32_t WriteFile(HANDLE h, const void* buffer, uint32_t count, uint32_t* done, void* overlapped) {
  if (done) *done = 0;
  if (!overlapped && platform::IsCommHandle(h)) return platform::WriteComm(h, buffer, count, done);
  auto f = platform::KernelFileOf(h);
  if (!f || overlapped || !(f->access & GENERIC_WRITE)) return 0;
  std::lock_guard<std::mutex> g(f->ioLock);
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = write(f->fd, static_cast<const char*>(buffer) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Unlike ReadFile, a failed write reports the bytes that did get out before the error.
      if (done) *done = total;
      return 0;
    }
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  return 1;
}

uint32_t SetFilePointer(HANDLE h, int32_t distance, int32_t* high, uint32_t method) {
  auto f = platform::KernelFileOf(h);
  if (!f) return INVALID_SET_FILE_POINTER;
  int whence = method == FILE_BEGIN     ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) return INVALID_SET_FILE_POINTER;
  // With a high half the two halves form one signed 64-bit distance: high -1 and low -16 make -16,
  // high 1 and low 0 make 4294967296. Without it the 32-bit distance is sign-extended, so negative
  // moves work as well.
  int64_t offset = high ? static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32 |
                                               static_cast<uint32_t>(distance))
                        : distance;
  std::lock_guard<std::mutex> g(f->ioLock);
  off_t pos = lseek(f->fd, static_cast<off_t>(offset), whence);
  if (pos < 0) return INVALID_SET_FILE_POINTER;
  // The new position goes back in the same two halves: 4294967312 is stored as high 1 and returned
  // as low 16.
  if (high) *high = static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32);
  return static_cast<uint32_t>(pos);
}

int32_t MoveFileExA(const char* from, const char* to, uint32_t flags) {
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileA(from, to);
  std::string hostFrom, hostTo;
  if (!platform::StoredPath(from, platform::StoreUse::Remove, &hostFrom) ||
      !platform::StoredPath(to, platform::StoreUse::Write, &hostTo) || hostFrom.empty() || hostTo.empty())
    return 0;
  std::lock_guard<std::mutex> g(platform::OpenFileSet().lock);
  struct stat st;
  // lstat does not follow links, so a link or a folder is refused here as source, and below as
  // target. A missing target is fine.
  if (lstat(hostFrom.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || platform::IsOpen(st)) return 0;
  struct stat target;
  if (lstat(hostTo.c_str(), &target) == 0 && (!S_ISREG(target.st_mode) || platform::IsOpen(target))) return 0;
  // rename replaces the target in one step. There is no copy to fall back on, so a move to another
  // file system fails.
  return rename(hostFrom.c_str(), hostTo.c_str()) == 0;
}

bool platform::GetFileStamp(const char* path, FileStamp* out) {
  *out = FileStamp{};
  std::string host;
  struct stat st;
  if (!StoredPath(path, StoreUse::Read, &host) || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  out->size = st.st_size;
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The 64-bit cast comes before the
  // multiplication to keep the product from overflowing a narrower time type.
  out->modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->device = st.st_dev;
  out->file = st.st_ino;
  return true;
}

uint32_t GetFileAttributesA(const char* path) {
  std::string host;
  struct stat st;
  if (!platform::StoredPath(path, platform::StoreUse::Read, &host) || stat(host.c_str(), &st) != 0)
    return INVALID_FILE_ATTRIBUTES;
  uint32_t attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (platform::ReadOnly(st)) attrs |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL stands alone: it is the answer just when neither other flag is set.
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

int32_t SetFileAttributesA(const char* path, uint32_t attributes) {
  std::string host;
  struct stat st;
  if (!platform::StoredPath(path, platform::StoreUse::Remove, &host) || stat(host.c_str(), &st) != 0)
    return 0;
  mode_t mode = st.st_mode & 07777;
  // Read-only drops the write bit for everyone, 0644 to 0444; clearing it gives write back to the
  // owner alone, 0444 to 0644. Other attributes are ignored.
  mode =
      (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return chmod(host.c_str(), mode) == 0 ? 1 : 0;
}

int32_t DeleteFileA(const char* path) {
  std::string host;
  if (!platform::StoredPath(path, platform::StoreUse::Remove, &host)) return 0;
  std::lock_guard<std::mutex> g(platform::OpenFileSet().lock);
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link is deleted as a link: what it leads to is not looked at, except
    // that a link to a folder is removed as a folder (RemoveDirectoryA).
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return unlink(host.c_str()) == 0 ? 1 : 0;
  }
  // unlink asks for write permission on the folder, not on the file, and works on open files, so
  // both refusals have to be made here.
  if (stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || platform::ReadOnly(st) || platform::IsOpen(st))
    return 0;
  return unlink(host.c_str()) == 0 ? 1 : 0;
}

int32_t CopyFileA(const char* from, const char* to, int32_t failIfExists) {
  std::string hostFrom, hostTo;
  struct stat st;
  if (!platform::StoredPath(from, platform::StoreUse::Read, &hostFrom) ||
      !platform::StoredPath(to, platform::StoreUse::Write, &hostTo) || hostFrom.empty() ||
      stat(hostFrom.c_str(), &st) != 0)
    return 0;
  // The source is opened first and shares reading only. Copying a file onto itself therefore fails
  // at the second open, before CREATE_ALWAYS could empty it.
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (in == INVALID_HANDLE_VALUE) return 0;
  HANDLE out = CreateFileA(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, 0);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return 0;
  }
  char block[65536];
  bool ok = true;
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!ReadFile(in, block, sizeof block, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    if (!WriteFile(out, block, got, &put, nullptr) || put != got) ok = false;
  }
  // Both handles close before the times are set, so that no write follows and moves the
  // modification time again.
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) {
    unlink(hostTo.c_str());
    return 0;
  }
  // The copy keeps the source's modification time and permissions (so a
  // read-only file gives a read-only copy).
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, hostTo.c_str(), times, 0);
  chmod(hostTo.c_str(), st.st_mode & 07777);
  return 1;
}

int32_t MoveFileA(const char* from, const char* to) {
  std::string hostFrom, hostTo;
  if (!platform::StoredPath(from, platform::StoreUse::Remove, &hostFrom) ||
      !platform::StoredPath(to, platform::StoreUse::Write, &hostTo) || hostFrom.empty() || hostTo.empty())
    return 0;
  struct stat st;
  {
    // The lock covers the check and the rename, and ends with this block because CopyFileA below
    // takes it again through CreateFileA.
    std::lock_guard<std::mutex> g(platform::OpenFileSet().lock);
    if (lstat(hostFrom.c_str(), &st) != 0) return 0;
    // A link is moved as a link, so open handles on the file it leads to do not matter.
    if (!S_ISLNK(st.st_mode) && platform::IsOpen(st)) return 0;
    if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno == EINVAL || errno == ENOSYS) {  // a file system without the no-replace rename
      struct stat target;
      if (lstat(hostTo.c_str(), &target) == 0) return 0;
      if (rename(hostFrom.c_str(), hostTo.c_str()) == 0) return 1;
    }
    // errno comes from whichever rename failed last. Only a regular file bound for another file
    // system goes on; an existing target (EEXIST) ends here.
    if (errno != EXDEV || !S_ISREG(st.st_mode)) return 0;
  }
  // A file moves to another file system as a copy and a deletion.
  if (!CopyFileA(from, to, 1)) return 0;
  if (unlink(hostFrom.c_str()) == 0) return 1;
  // The source could not be removed, so the copy goes instead, leaving one file. It is this call's
  // own copy, as CopyFileA was told to fail on an existing target.
  unlink(hostTo.c_str());
  return 0;
}

uint32_t GetTempPathA(uint32_t size, char* buffer) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = platform::EnginePath(dir && *dir ? dir : "/tmp");
  if (path.empty() || path.back() != '\\') path += '\\';
  uint32_t length = static_cast<uint32_t>(path.size());
  // Too small a buffer gets the size needed, NUL included; success gives the length without it. A
  // 12-character path answers 13 for size 12, and 12 for size 13.
  if (length + 1 > size || !buffer) return length + 1;
  std::memcpy(buffer, path.c_str(), length + 1);
  return length;
}

uint32_t GetTempFileNameA(const char* path, const char* prefix, uint32_t unique, char* out) {
  if (!path || !out) return 0;
  std::string base = path;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  // At most three characters of the prefix are used.
  if (prefix) base.append(prefix, strnlen(prefix, 3));
  auto nameOf = [&](uint32_t n) {
    char num[16];
    // Uppercase hexadecimal without padding, from the low 16 bits: 26 gives "1A.TMP".
    std::snprintf(num, sizeof num, "%X.TMP", n & 0xFFFFu);
    return base + num;
  };
  auto emit = [&](const std::string& name, uint32_t n) -> uint32_t {
    // MAX_PATH counts the NUL, so the longest name has MAX_PATH - 1 characters. The buffer stays
    // untouched on failure.
    if (name.size() >= MAX_PATH) return 0;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return n;
  };
  // A number given by the caller just forms the name: no file is created or looked for.
  if (unique != 0) return emit(nameOf(unique), unique & 0xFFFFu);

  // Start from a number that differs between processes and moments, then
  // take the first one whose file does not exist yet.
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  uint32_t start = static_cast<uint32_t>(now ^ (static_cast<int64_t>(getpid()) << 7)) & 0xFFFFu;
  for (uint32_t i = 0; i < 0xFFFFu; ++i) {
    // The 65535 rounds try each number once and skip 0, which would read as failure. A start of
    // 65534 gives 65535, then 1, then 2.
    uint32_t n = (start + i) % 0xFFFFu + 1;  // 1 to 0xFFFF
    std::string name = nameOf(n);
    // Checked before the open, since emit would refuse the name after the file had been created.
    if (name.size() >= MAX_PATH) return 0;
    std::string host;
    if (!platform::HostPath(name.c_str(), &host)) return 0;
    // O_EXCL makes the test and the creation one step, so two processes cannot get the same name.
    // The empty file stays behind to hold it.
    int fd = open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);  // private to the user
    if (fd >= 0) {
      close(fd);
      return emit(name, n);
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}
