// libEGL opened with dlopen and its functions looked up by name, once per
// process (see EglLoader.h).
#include "platform/win/EglLoader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace platform {
namespace {

// The soname of the EGL vendor-neutral library.
constexpr const char* kEglSoname = "libEGL.so.1";

struct EglLoad {
  EglCalls calls;
  bool loaded = false;
  std::string failure;
};

EglLoad Load() {
  EglLoad load;
  const std::string lead = std::string("EGL's library ") + kEglSoname;
  void* library = dlopen(kEglSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    load.failure = lead + " could not be loaded: " + (why ? why : "not found");
    return load;
  }
  const char* lacking = nullptr;
  auto find = [&](const char* name, auto& entry) {
    if (lacking) return;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
    if (!entry) lacking = name;
  };
#define KEMRA_EGL_FIND(name) find(#name, load.calls.name);
  KEMRA_EGL_CALLS(KEMRA_EGL_FIND)
#undef KEMRA_EGL_FIND
  // The library stays open even so (what its start-up made stays valid).
  if (lacking) {
    load.failure = lead + " has no function " + lacking;
    return load;
  }
  load.loaded = true;
  return load;
}

std::once_flag gLoadOnce;
const EglLoad* gLoad = nullptr;

}  // namespace

const EglCalls* LoadEgl() {
  std::call_once(gLoadOnce, [] { gLoad = new EglLoad(Load()); });
  return gLoad->loaded ? &gLoad->calls : nullptr;
}

const char* EglLoadFailure() {
  LoadEgl();
  return gLoad->failure.c_str();
}

}  // namespace platform
