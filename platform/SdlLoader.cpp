// SDL2 opened with dlopen and its functions looked up by name, once per
// process (see SdlLoader.h).
#include "platform/SdlLoader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace platform {
namespace {

// The soname of SDL 2's stable interface.
constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

struct SdlLoad {
  SdlCalls calls;
  bool loaded = false;
  std::string failure;
};

SdlLoad Load() {
  SdlLoad load;
  const std::string lead = std::string("SDL2's library ") + kSdlSoname;
  void* library = dlopen(kSdlSoname, RTLD_NOW | RTLD_LOCAL);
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
#define KEMRA_SDL_FIND(name) find(#name, load.calls.name);
  KEMRA_SDL_CALLS(KEMRA_SDL_FIND)
#undef KEMRA_SDL_FIND
  // The library stays open even so: closing it would unmap what its
  // start-up left in its globals and its dependencies'.
  if (lacking) {
    load.failure = lead + " has no function " + lacking;
    return load;
  }
  load.loaded = true;
  return load;
}

std::once_flag gLoadOnce;
const SdlLoad* gLoad = nullptr;

}  // namespace

const SdlCalls* LoadSdl() {
  std::call_once(gLoadOnce, [] { gLoad = new SdlLoad(Load()); });
  return gLoad->loaded ? &gLoad->calls : nullptr;
}

const char* SdlLoadFailure() {
  LoadSdl();
  return gLoad->failure.c_str();
}

}  // namespace platform
