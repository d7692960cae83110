// File mappings over memory files: making a mapping copies the file's bytes
// (read through its handle) into an anonymous memory file, and each view is
// an mmap of that memory file placed below 2 GiB. The file handles of
// Files.cpp keep their descriptors to themselves, so the bytes are taken
// through ReadFile; the views are real read-only page mappings all the same.
#include "platform/win/FileMapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/LowMemory.h"
#include "platform/win/Files.h"

namespace platform {
namespace {

struct MappingObject : KernelObject {
  int fd = -1;  // the memory file holding the mapped bytes
  uint64_t size = 0;

  ~MappingObject() override {
    if (fd >= 0) close(fd);  // views keep the memory file alive on their own
  }
};

// The views handed out: start address -> length.
struct Views {
  std::mutex lock;
  std::map<uintptr_t, size_t> open;
};

Views& ViewTable() {
  static Views v;
  return v;
}

// The file's size and its position, or false when it cannot be asked.
bool FileSizeAndPosition(HANDLE file, uint64_t* size, uint64_t* position) {
  int32_t high = 0;
  uint32_t low = SetFilePointer(file, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER) return false;
  *position = static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low;
  high = 0;
  low = SetFilePointer(file, 0, &high, FILE_END);
  if (low == INVALID_SET_FILE_POINTER) return false;
  *size = static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low;
  return true;
}

void SetPosition(HANDLE file, uint64_t position) {
  int32_t high = static_cast<int32_t>(position >> 32);
  SetFilePointer(file, static_cast<int32_t>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
}

// Copies `size` bytes from the start of the file into the memory file.
bool CopyIn(HANDLE file, int fd, uint64_t size) {
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  bool ok = true;
  SetPosition(file, 0);
  for (uint64_t at = 0; ok && at < size;) {
    uint32_t piece = static_cast<uint32_t>(size - at < (1u << 30) ? size - at : (1u << 30));
    uint32_t done = 0;
    ok = ReadFile(file, static_cast<char*>(p) + at, piece, &done, nullptr) && done == piece;
    at += done;
  }
  munmap(p, size);
  return ok;
}

}  // namespace
}  // namespace platform

HANDLE CreateFileMappingA(HANDLE file, void* /*security: unused*/, uint32_t protect, uint32_t maximumSizeHigh,
                          uint32_t maximumSizeLow, const char* name) {
  if (protect != PAGE_READONLY || name) return 0;
  uint64_t fileSize = 0, position = 0;
  if (!platform::FileSizeAndPosition(file, &fileSize, &position)) return 0;
  uint64_t size = static_cast<uint64_t>(maximumSizeHigh) << 32 | maximumSizeLow;
  if (size == 0) size = fileSize;
  if (size == 0 || size > fileSize) {
    platform::SetPosition(file, position);
    return 0;
  }
  auto mapping = std::make_shared<platform::MappingObject>();
  mapping->fd = memfd_create("FileMapping", MFD_CLOEXEC);
  mapping->size = size;
  bool ok = mapping->fd >= 0 && platform::CopyIn(file, mapping->fd, size);
  platform::SetPosition(file, position);  // the file's own position is not moved
  if (!ok) return 0;
  return platform::AddHandle(mapping);
}

void* MapViewOfFile(HANDLE mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow, size_t bytes) {
  auto m = platform::FindHandleOf<platform::MappingObject>(mapping);
  if (!m || access != FILE_MAP_READ) return nullptr;
  uint64_t offset = static_cast<uint64_t>(offsetHigh) << 32 | offsetLow;
  if (offset % kMapViewGranularity != 0 || offset >= m->size) return nullptr;
  if (bytes == 0) bytes = static_cast<size_t>(m->size - offset);
  if (bytes > m->size - offset) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_32BIT, m->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uintptr_t>(p) + bytes > platform::kLowLimit) {
    munmap(p, bytes);
    return nullptr;
  }
  platform::Views& views = platform::ViewTable();
  std::lock_guard<std::mutex> g(views.lock);
  views.open[reinterpret_cast<uintptr_t>(p)] = bytes;
  return p;
}

int32_t UnmapViewOfFile(const void* address) {
  platform::Views& views = platform::ViewTable();
  std::lock_guard<std::mutex> g(views.lock);
  auto it = views.open.find(reinterpret_cast<uintptr_t>(address));
  if (it == views.open.end()) return 0;
  munmap(const_cast<void*>(address), it->second);
  views.open.erase(it);
  return 1;
}
