// Libraries: code loaded through dlopen, data files read for their resource
// section, and the modules that registered their own tables as they were
// loaded (each program and library, through its module entry), found again
// by the address of the code that calls.
#include "platform/win/Library.h"

#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/DirectDraw.h"
#include "platform/win/DirectShow.h"
#include "platform/win/DirectSound.h"
#include "platform/win/LastError.h"
#include "platform/win/Module.h"
#include "platform/win/ShFolder.h"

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
    {"ddraw.dll", &DirectDrawPresent, &DirectDrawExport},
    {"shfolder.dll", &ShFolderPresent, &ShFolderExport},
    {"kemravid.ax", &VideoRendererPresent, &VideoRendererExport},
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

// The modules that registered their own tables: each with the load address
// of its file, by which the code that calls is told to be its.
struct RegisteredModule {
  HMODULE handle;
  const void* base;
  bool program;
};

struct ModuleRegistry {
  std::mutex lock;
  std::vector<RegisteredModule> modules;
};

ModuleRegistry& Registry() {
  static ModuleRegistry* registry = new ModuleRegistry;  // kept for modules that go at exit
  return *registry;
}

// The load address of the file holding `address`, or null.
const void* FileBase(const void* address) {
  Dl_info info;
  return address && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// Whether `address` lies in a loaded segment of the program's own file (the
// first object the loader lists).
bool InProgram(const void* address) {
  struct Search {
    uintptr_t address;
    bool found;
  } search{reinterpret_cast<uintptr_t>(address), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (ph.p_type == PT_LOAD && s->address >= start && s->address - start < ph.p_memsz) s->found = true;
        }
        return 1;  // the program is listed first: stop after it
      },
      &search);
  return search.found;
}

}  // namespace

HMODULE RegisterModule(const uint8_t* tables, size_t size, const void* anchor) {
  auto object = std::make_shared<LibraryObject>();
  auto r = std::make_shared<ModuleResources>();
  if (!ParseResourceTables(tables, size, &r->entries)) r->entries.clear();  // malformed tables count as none
  object->resources = std::move(r);
  std::call_once(object->read, [] {});  // read already
  HMODULE h = AddHandle(std::move(object));
  if (h == 0) return 0;
  ModuleRegistry& registry = Registry();
  std::lock_guard<std::mutex> g(registry.lock);
  registry.modules.push_back({h, FileBase(anchor), InProgram(anchor)});
  return h;
}

bool RegisteredModuleFile(HMODULE module, std::string* hostPath, bool* program) {
  if (module == 0) return false;
  const void* base = nullptr;
  {
    ModuleRegistry& registry = Registry();
    std::lock_guard<std::mutex> g(registry.lock);
    bool found = false;
    for (const RegisteredModule& m : registry.modules)
      if (m.handle == module) {
        found = true;
        *program = m.program;
        base = m.base;
      }
    if (!found) return false;
  }
  if (*program) return true;
  Dl_info info;
  if (!base || dladdr(base, &info) == 0 || !info.dli_fname || !info.dli_fname[0]) return false;
  char resolved[PATH_MAX];
  *hostPath = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  return true;
}

void UnregisterModule(HMODULE module) {
  if (module == 0) return;
  {
    ModuleRegistry& registry = Registry();
    std::lock_guard<std::mutex> g(registry.lock);
    for (auto it = registry.modules.begin(); it != registry.modules.end(); ++it)
      if (it->handle == module) {
        registry.modules.erase(it);
        break;
      }
  }
  CloseHandle(module);
}

HMODULE ModuleOfAddress(const void* address) {
  const void* base = FileBase(address);
  ModuleRegistry& registry = Registry();
  std::lock_guard<std::mutex> g(registry.lock);
  HMODULE program = 0;
  for (const RegisteredModule& m : registry.modules) {
    if (base && m.base == base) return m.handle;
    if (m.program && program == 0) program = m.handle;
  }
  return program;
}

HMODULE ResolveModule(HMODULE module, const void* caller) {
  return module != 0 ? module : ModuleOfAddress(caller);
}

std::shared_ptr<const ModuleResources> ResourcesOf(HMODULE module) {
  if (module == 0) {
    module = ModuleOfAddress(nullptr);
    if (module == 0) {
      static const std::shared_ptr<const ModuleResources> none = std::make_shared<ModuleResources>();
      return none;
    }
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
