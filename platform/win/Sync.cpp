// Named semaphores over lock files. The file of a name is created in the
// lock folder and held with flock on its own open file description, which
// the kernel drops when the descriptor closes or the process ends, so a dead
// holder never keeps a name. Lock files are never deleted: deleting one
// while another process opens it would let two processes hold one name.
#include "platform/win/Sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/Paths.h"
#include "platform/win/LastError.h"

namespace platform {
namespace {

// A semaphore; a named one that holds its name keeps the lock file's descriptor.
struct Semaphore : KernelObject {
  int fd = -1;
  ~Semaphore() override {
    if (fd >= 0) close(fd);
  }
};

struct LockNames {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<Semaphore>> held;  // the names this process holds
  bool folderSet = false;
  std::string folder;
};

LockNames& HeldNames() {
  static LockNames r;
  return r;
}

std::string DefaultLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(runtime) + "/kemra-locks";
  return "/tmp/kemra-locks-" + std::to_string(getuid());
}

// The lock file's name: letters, digits, ".", "-" and "_" stand for
// themselves, every other byte is written as "%" and two hexadecimal digits.
bool LockFileName(const char* name, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->clear();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                 *p == '.' || *p == '-' || *p == '_';
    if (plain) {
      *out += static_cast<char>(*p);
    } else {
      *out += '%';
      *out += kHex[*p >> 4];
      *out += kHex[*p & 15];
    }
  }
  *out += ".lock";
  return out->size() <= 250;
}

HANDLE Fail(uint32_t error) {
  SetLastError(error);
  return 0;
}

}  // namespace

void SetLockFolder(const char* folder) {
  LockNames& r = HeldNames();
  std::lock_guard<std::mutex> g(r.lock);
  r.folderSet = folder != nullptr;
  r.folder = folder ? folder : "";
}

}  // namespace platform

HANDLE CreateSemaphoreA(void*, int32_t initialCount, int32_t maximumCount, const char* name) {
  using platform::Semaphore;
  if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount)
    return platform::Fail(ERROR_INVALID_PARAMETER);
  if (!name || !*name) {
    HANDLE h = platform::AddHandle(std::make_shared<Semaphore>());
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  std::string fileName;
  if (!platform::LockFileName(name, &fileName)) return platform::Fail(ERROR_INVALID_PARAMETER);

  platform::LockNames& r = platform::HeldNames();
  std::lock_guard<std::mutex> g(r.lock);
  if (auto existing = r.held[name].lock()) {
    HANDLE h = platform::AddHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  std::string folder = r.folderSet ? r.folder : platform::DefaultLockFolder();
  if (!platform::MakePrivateFolders(folder, false)) return platform::Fail(ERROR_ACCESS_DENIED);
  std::string path = folder + "/" + fileName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return platform::Fail(ERROR_ACCESS_DENIED);
  auto semaphore = std::make_shared<Semaphore>();
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    semaphore->fd = fd;
    r.held[name] = semaphore;
    HANDLE h = platform::AddHandle(std::move(semaphore));
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  int error = errno;
  close(fd);
  if (error != EWOULDBLOCK) return platform::Fail(ERROR_ACCESS_DENIED);
  HANDLE h = platform::AddHandle(std::move(semaphore));  // another process holds the name
  SetLastError(ERROR_ALREADY_EXISTS);
  return h;
}
