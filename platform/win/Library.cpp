// Libraries: code loaded through dlopen, data files read for their resource
// section, and the calling module's own tables found through the bounds
// that the linker gives the section "kemra_rsrc".
#include "platform/win/Library.h"

#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Paths.h"
#include "platform/win/DirectSound.h"
#include "platform/win/LastError.h"
#include "platform/win/Module.h"

// The bounds of this module's resource section, which the linker defines
// for every program or library that links this file: the zero word below
// puts a piece of the section into each, so that it is never missing.
// Hidden, so that each program or library sees its own.
extern "C" {
extern const uint8_t __start_kemra_rsrc[] __attribute__((visibility("hidden")));
extern const uint8_t __stop_kemra_rsrc[] __attribute__((visibility("hidden")));
}
namespace {
// Padding that the table reader skips.
__attribute__((section("kemra_rsrc"), used, aligned(8))) const uint64_t kSectionAnchor = 0;
}  // namespace

namespace platform {
namespace {

// A module behind a handle: a library's code (dl set), a data file, or a
// module built into the platform (exports set).
struct LibraryObject : KernelObject {
  void* dl = nullptr;
  FARPROC (*exports)(const char* name) = nullptr;
  std::string hostPath;
  std::once_flag read;
  std::shared_ptr<const ModuleResources> resources;

  ~LibraryObject() override {
    if (dl) dlclose(dl);
  }
};

// Reads the resource section of a library file; null when the file cannot
// be read or is no ELF file. A file without the section has no resources.
std::shared_ptr<const ModuleResources> ReadResources(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  std::shared_ptr<ModuleResources> r;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    FileReader reader = [fd](uint64_t offset, void* buffer, size_t size) {
      auto* p = static_cast<uint8_t*>(buffer);
      while (size > 0) {
        ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
      }
      return true;
    };
    uint8_t magic[4] = {};
    if (st.st_size >= 4 && reader(0, magic, 4) &&
        std::string(reinterpret_cast<char*>(magic), 4) ==
            "\x7F"
            "ELF") {
      r = std::make_shared<ModuleResources>();
      if (ReadElfSection(reader, static_cast<uint64_t>(st.st_size), kResourceSection, &r->bytes) &&
          !ParseResourceTables(r->bytes.data(), r->bytes.size(), &r->entries))
        r->entries.clear();  // a malformed section counts as none
    }
  }
  close(fd);
  return r;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The Linux path a library name leads to: a name without a folder lies in
// the program's folder or else the current folder; a path is taken as it is.
bool LibraryPath(const char* name, std::string* out) {
  std::string path;
  if (!name || !*name || !HostPath(name, &path)) return false;
  if (path.find('/') != std::string::npos) {
    *out = path;
    return true;
  }
  char program[4096];
  std::string folder;
  uint32_t n = GetModuleFileNameA(0, program, sizeof program);
  if (n > 0 && n < sizeof program && HostPath(program, &folder)) {
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && IsFile(folder.substr(0, slash + 1) + path)) {
      *out = folder.substr(0, slash + 1) + path;
      return true;
    }
  }
  *out = "./" + path;  // never the system's search path
  return true;
}

// Modules the platform builds in, found by name without regard to case
// (with or without ".dll"); a test may make one absent.
struct BuiltinModule {
  const char* name;
  bool (*present)();
  FARPROC (*exports)(const char* name);
};
const BuiltinModule kBuiltinModules[] = {
    {"dsound.dll", &DirectSoundPresent, &DirectSoundExport},
};

const BuiltinModule* FindBuiltin(const char* name) {
  if (!name) return nullptr;
  std::string lower;
  for (const char* p = name; *p; ++p) lower += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  for (const BuiltinModule& m : kBuiltinModules)
    if (lower == m.name || lower + ".dll" == m.name) return &m;
  return nullptr;
}

HMODULE AddModule(std::shared_ptr<LibraryObject> object) {
  HMODULE h = AddHandle(std::move(object));
  if (h == 0) SetLastError(ERROR_MOD_NOT_FOUND);
  return h;
}

}  // namespace

std::shared_ptr<const ModuleResources> ResourcesOf(HMODULE module) {
  if (module == 0) {
    static const std::shared_ptr<const ModuleResources> own = [] {
      auto r = std::make_shared<ModuleResources>();
      if (!ParseResourceTables(__start_kemra_rsrc,
                               static_cast<size_t>(__stop_kemra_rsrc - __start_kemra_rsrc), &r->entries))
        r->entries.clear();
      return r;
    }();
    return own;
  }
  auto object = FindHandleOf<LibraryObject>(module);
  if (!object) return nullptr;
  std::call_once(object->read, [&] {
    object->resources = ReadResources(object->hostPath);
    if (!object->resources) object->resources = std::make_shared<ModuleResources>();
  });
  return object->resources;
}

}  // namespace platform

HMODULE LoadLibraryA(const char* name) {
  if (const platform::BuiltinModule* builtin = platform::FindBuiltin(name)) {
    if (!builtin->present()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    auto object = std::make_shared<platform::LibraryObject>();
    object->exports = builtin->exports;
    return platform::AddModule(std::move(object));
  }
  std::string path;
  if (!platform::LibraryPath(name, &path) || !platform::IsFile(path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_BAD_FORMAT);
    return 0;
  }
  auto object = std::make_shared<platform::LibraryObject>();
  object->dl = dl;
  object->hostPath = path;
  return platform::AddModule(std::move(object));
}

HMODULE LoadLibraryExA(const char* name, HANDLE file, uint32_t flags) {
  if (file != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!(flags & LOAD_LIBRARY_AS_DATAFILE)) return LoadLibraryA(name);
  if (const platform::BuiltinModule* builtin = platform::FindBuiltin(name)) {
    if (!builtin->present()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    auto object = std::make_shared<platform::LibraryObject>();  // as data: no exports, no resources
    object->resources = std::make_shared<platform::ModuleResources>();
    std::call_once(object->read, [] {});
    return platform::AddModule(std::move(object));
  }
  std::string path;
  if (!platform::LibraryPath(name, &path) || !platform::IsFile(path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  auto object = std::make_shared<platform::LibraryObject>();
  object->hostPath = path;
  object->resources = platform::ReadResources(path);
  if (!object->resources) {
    SetLastError(ERROR_BAD_FORMAT);
    return 0;
  }
  std::call_once(object->read, [] {});  // read already
  return platform::AddModule(std::move(object));
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  auto object = platform::FindHandleOf<platform::LibraryObject>(module);
  if (object && object->exports) {
    FARPROC proc = name ? object->exports(name) : nullptr;
    if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
    return proc;
  }
  if (!object || !object->dl) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = name ? dlsym(object->dl, name) : nullptr;
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

int32_t FreeLibrary(HMODULE module) {
  if (!platform::FindHandleOf<platform::LibraryObject>(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return CloseHandle(module);
}
