// Named semaphores and mutexes over lock files. The file of a name is
// created in the lock folder and held with flock on its own open file
// description, which the kernel drops when the descriptor closes or the
// process ends, so a dead holder never keeps a name. Lock files are never
// deleted: deleting one while another process opens it would let two
// processes hold one name.
#include "platform/win/Sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/LastError.h"
#include "platform/win/Threads.h"

namespace platform {
namespace {

// A semaphore; a named one that holds its name keeps the lock file's descriptor.
struct Semaphore : KernelObject {
  int fd = -1;
  ~Semaphore() override {
    if (fd >= 0) close(fd);
  }
};

// A mutex: the in-process owner record and, for a named one, the lock
// file's descriptor (open for the object's life, flocked while owned).
struct Mutex : KernelObject {
  std::mutex lock;
  std::thread::id owner;  // default: none
  uint32_t count = 0;     // levels of the owner's ownership
  int fd = -1;
  ~Mutex() override {
    if (fd >= 0) close(fd);  // an owned mutex closed unreleased stays marked held: abandoned
  }
};

struct LockNames {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<Semaphore>> held;  // the names this process holds
  std::map<std::string, std::weak_ptr<Mutex>> mutexes;   // the named mutexes this process has open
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
bool LockFileName(const char* name, std::string* out, const char* suffix = ".lock") {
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
  *out += suffix;
  return out->size() <= 250;
}

HANDLE Fail(uint32_t error) {
  SetLastError(error);
  return 0;
}

// Opens (creating) the lock file of a name in the lock folder; -1 on failure.
int OpenLockFile(LockNames& r, const std::string& fileName) {
  std::string folder = r.folderSet ? r.folder : DefaultLockFolder();
  if (!MakePrivateFolders(folder, false)) return -1;
  std::string path = folder + "/" + fileName;
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// One try to take the mutex for the calling thread: WAIT_OBJECT_0,
// WAIT_ABANDONED, or WAIT_TIMEOUT when another thread or process owns it.
uint32_t TryTakeMutex(Mutex& m) {
  std::lock_guard<std::mutex> g(m.lock);
  std::thread::id self = std::this_thread::get_id();
  if (m.count > 0) {
    if (m.owner != self) return WAIT_TIMEOUT;
    ++m.count;
    return WAIT_OBJECT_0;
  }
  uint32_t result = WAIT_OBJECT_0;
  if (m.fd >= 0) {
    if (flock(m.fd, LOCK_EX | LOCK_NB) != 0) return WAIT_TIMEOUT;
    char marker = 0;
    if (pread(m.fd, &marker, 1, 0) == 1 && marker == 1) result = WAIT_ABANDONED;
    marker = 1;
    if (pwrite(m.fd, &marker, 1, 0) != 1) result = WAIT_ABANDONED;  // the marker could not be set
  }
  m.owner = self;
  m.count = 1;
  return result;
}

}  // namespace

// The limit runs on the real clock, also under the fake one: the owner is
// another thread or process, which lets the mutex go in real time whatever
// this process's clock says. (Ending such a wait at once under the fake
// clock made a headless player's content cache refuse its work whenever
// another player held the machine-wide mutex for a moment.)
bool WaitForMutexObject(HANDLE h, uint32_t ms, uint32_t* result) {
  auto m = FindHandleOf<Mutex>(h);
  if (!m) return false;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    *result = TryTakeMutex(*m);
    if (*result != WAIT_TIMEOUT) return true;
    if (ms != INFINITE && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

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

  // Under the fake clock this process's time stands still while another
  // process holds the name, so its hold is waited out on the real clock (up
  // to a limit) before the name is answered as held: what a headless run
  // finds at a tick does not depend on how fast the other process goes.
  platform::LockNames& r = platform::HeldNames();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> g(r.lock);
      if (auto existing = r.held[name].lock()) {
        HANDLE h = platform::AddHandle(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
      int fd = platform::OpenLockFile(r, fileName);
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
      if (!platform::IsFakeClock() || std::chrono::steady_clock::now() - start >=
                                          std::chrono::milliseconds(platform::kHeldElsewhereWaitMs)) {
        HANDLE h = platform::AddHandle(std::move(semaphore));  // another process holds the name
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HANDLE CreateMutexA(void*, int32_t initialOwner, const char* name) {
  using platform::Mutex;
  std::shared_ptr<Mutex> mutex;
  if (!name || !*name) {
    mutex = std::make_shared<Mutex>();
  } else {
    std::string fileName;
    if (!platform::LockFileName(name, &fileName, ".mutex")) return platform::Fail(ERROR_INVALID_PARAMETER);
    platform::LockNames& r = platform::HeldNames();
    std::lock_guard<std::mutex> g(r.lock);
    if (auto existing = r.mutexes[name].lock()) {
      HANDLE h = platform::AddHandle(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
    int fd = platform::OpenLockFile(r, fileName);
    if (fd < 0) return platform::Fail(ERROR_ACCESS_DENIED);
    mutex = std::make_shared<Mutex>();
    mutex->fd = fd;
    r.mutexes[name] = mutex;
  }
  if (initialOwner) platform::TryTakeMutex(*mutex);
  HANDLE h = platform::AddHandle(mutex);
  SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

int32_t ReleaseMutex(HANDLE h) {
  auto m = platform::FindHandleOf<platform::Mutex>(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> g(m->lock);
  if (m->count == 0 || m->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return 0;
  }
  if (--m->count > 0) return 1;
  m->owner = std::thread::id();
  if (m->fd >= 0) {
    char marker = 0;
    if (pwrite(m->fd, &marker, 1, 0) != 1) {
      // Left marked: the next owner hears the mutex was abandoned.
    }
    flock(m->fd, LOCK_UN);
  }
  return 1;
}
