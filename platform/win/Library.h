// Libraries in the shape the engine loads them: a library's code loaded by
// name and its exports looked up by name, or a library opened as data, whose
// resources can be read while none of its code runs. A module handle is a
// 32-bit handle of the handle table (platform/win/Handles.h), so engine data
// can hold it; each load gives a new handle, and each is freed on its own.
//
// Code is loaded with dlopen (RTLD_NOW | RTLD_LOCAL): every library keeps
// its symbols to itself, so several engine copies can live in one process.
// A library opened as data is only read: the section of its file that holds
// its resource tables is copied out, and the file is never mapped to run.
//
// Every program and library links the module entry (platform/module/): at
// load it registers the module's own resource tables and gets a module
// handle for them, which it keeps (platform::OwnModule). Module 0 stands for
// the module whose code makes the call, found by the caller's address among
// the registered modules; a call from code of no registered module (the
// platform's own) reads the program's tables.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ResourceImage.h"
#include "platform/win/Handles.h"

typedef uint32_t HMODULE;
typedef void (*FARPROC)();

// LoadLibraryExA flags.
constexpr uint32_t LOAD_LIBRARY_AS_DATAFILE = 0x2;

// Loads a library's code (engine path). A name without a folder is looked
// for in the program's folder, then in the current folder; it is never
// searched on the system's library path. 0 on failure (last error
// ERROR_MOD_NOT_FOUND, or ERROR_BAD_FORMAT when the file is no loadable library).
HMODULE LoadLibraryA(const char* name);
// With LOAD_LIBRARY_AS_DATAFILE the file is opened as data (a file that is
// no ELF file fails with ERROR_BAD_FORMAT; one without resources opens, and
// has none); without it, as LoadLibraryA. `file` must be 0.
HMODULE LoadLibraryExA(const char* name, HANDLE file, uint32_t flags);
// The export of a code library, or null (a library opened as data has none).
FARPROC GetProcAddress(HMODULE module, const char* name);
// Frees one handle; the code goes when the last handle of a library is freed
// (through dlclose). Nonzero on success.
int32_t FreeLibrary(HMODULE module);

namespace platform {

// The resources of a module, read once.
struct ModuleResources {
  std::vector<uint8_t> bytes;  // the section's bytes (empty for module 0, whose tables are linked in)
  std::vector<ResourceEntry> entries;
  // The resource handles given out for the entries (0 where none was asked
  // for yet); they are closed with the module (Resources.cpp).
  mutable std::mutex handleLock;
  mutable std::vector<uint32_t> handles;

  ModuleResources() = default;
  ModuleResources(const ModuleResources&) = delete;
  ModuleResources& operator=(const ModuleResources&) = delete;
  ~ModuleResources();
};

// The resources of a module (0: the program's own), or null for a handle
// that names no module. A library whose file holds no resource tables has
// an empty set.
std::shared_ptr<const ModuleResources> ResourcesOf(HMODULE module);

// Registers a loaded module's own resource tables (`size` bytes of its
// section at `tables`; `anchor` is any address inside the module) and
// answers the module's handle (0 when the handle table is full). A module
// registers once, when it is loaded.
HMODULE RegisterModule(const uint8_t* tables, size_t size, const void* anchor);
// Forgets a registered module and closes its handle, before its code and
// tables go.
void UnregisterModule(HMODULE module);
// The registered module whose code or data holds `address`; else the
// program's own module (0 when the program registered none).
HMODULE ModuleOfAddress(const void* address);
// The file of a registered module: true with `*program` set for the
// program's own module, else with the library file's Linux path; false for
// a handle that names no registered module.
bool RegisteredModuleFile(HMODULE module, std::string* hostPath, bool* program);
// What module 0 means for a call whose return address is `caller`: the
// module itself when it is not 0, else the caller's module.
HMODULE ResolveModule(HMODULE module, const void* caller);

// The calling program's or library's own module handle, which its module
// entry got at load. Hidden: each module has its own.
__attribute__((visibility("hidden"))) HMODULE OwnModule();

}  // namespace platform

KEMRA_PLATFORM_API_END
