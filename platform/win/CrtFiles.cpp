// C library streams over Linux files: each open FILE is a kernel object of
// the handle table, closed with its handle.
#include "platform/win/CrtFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/UserStore.h"

namespace platform {
namespace {

struct CrtStream : KernelObject {
  FILE* file = nullptr;
  ~CrtStream() override {
    if (file) std::fclose(file);
  }
};

FILE* CrtFileOf(CRTFILE f) {
  auto s = FindHandleOf<CrtStream>(f);
  return s ? s->file : nullptr;
}

bool Writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

// "w" writes the file from empty; "a" and "r+" write into what is there.
StoreUse UseOfMode(const char* mode) {
  if (mode[0] == 'w') return StoreUse::Write;
  return Writes(mode) ? StoreUse::Update : StoreUse::Read;
}

}  // namespace
}  // namespace platform

CRTFILE CrtOpen(const char* path, const char* mode) {
  std::string host;
  if (!path || !mode || !platform::StoredPath(path, platform::UseOfMode(mode), &host) || host.empty())
    return 0;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    if (platform::Writes(mode) && !(st.st_mode & S_IWUSR)) return 0;  // read-only, even when run as root
  } else if (platform::Writes(mode) && platform::FolderRefusesNewFiles(host)) {
    return 0;  // as CreateFileA: a folder its owner may not write takes no new file, even from root
  }
  FILE* file = std::fopen(host.c_str(), mode);
  if (!file) return 0;
  auto stream = std::make_shared<platform::CrtStream>();
  stream->file = file;
  return platform::AddHandle(stream);  // 0 when the table is full; the stream then closes
}

int32_t CrtClose(CRTFILE f) {
  auto s = platform::FindHandleOf<platform::CrtStream>(f);
  if (!s) return CRT_EOF;
  int32_t result = s->file ? std::fclose(s->file) : 0;
  s->file = nullptr;
  CloseHandle(f);
  return result == 0 ? 0 : CRT_EOF;
}

uint32_t CrtRead(void* buffer, uint32_t count, CRTFILE f) {
  FILE* file = platform::CrtFileOf(f);
  return file && count ? static_cast<uint32_t>(std::fread(buffer, 1, count, file)) : 0;
}

uint32_t CrtWrite(const void* buffer, uint32_t count, CRTFILE f) {
  FILE* file = platform::CrtFileOf(f);
  return file && count ? static_cast<uint32_t>(std::fwrite(buffer, 1, count, file)) : 0;
}

int32_t CrtUngetc(int32_t c, CRTFILE f) {
  FILE* file = platform::CrtFileOf(f);
  return file ? std::ungetc(c, file) : CRT_EOF;
}

int32_t CrtSeek(CRTFILE f, int64_t offset, int32_t origin) {
  FILE* file = platform::CrtFileOf(f);
  if (!file || origin < CRT_SEEK_SET || origin > CRT_SEEK_END) return -1;
  int whence = origin == CRT_SEEK_SET ? SEEK_SET : origin == CRT_SEEK_CUR ? SEEK_CUR : SEEK_END;
  return fseeko(file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t CrtTell(CRTFILE f) {
  FILE* file = platform::CrtFileOf(f);
  return file ? static_cast<int64_t>(ftello(file)) : -1;
}

int32_t CrtEof(CRTFILE f) {
  FILE* file = platform::CrtFileOf(f);
  return file ? std::feof(file) != 0 : 1;
}

int32_t CrtFlush(CRTFILE f) {
  FILE* file = platform::CrtFileOf(f);
  return file && std::fflush(file) == 0 ? 0 : CRT_EOF;
}

int32_t CrtChangeSize(CRTFILE f, int64_t size) {
  FILE* file = platform::CrtFileOf(f);
  if (!file || size < 0 || std::fflush(file) != 0) return -1;
  return ftruncate(fileno(file), static_cast<off_t>(size)) == 0 ? 0 : -1;
}
