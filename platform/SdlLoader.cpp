// SDL2 opened with dlopen and its functions looked up by name, once per
// process (see SdlLoader.h).
#include "platform/SdlLoader.h"

#include "platform/LoadedFunctions.h"

namespace platform {
namespace {

void FindSdlCalls(FunctionLookup& lookup, SdlCalls& calls) {
#define KEMRA_SDL_FIND(name) lookup.Find(#name, calls.name);
  KEMRA_SDL_CALLS(KEMRA_SDL_FIND)
#undef KEMRA_SDL_FIND
}

// The soname of SDL 2's stable interface.
constinit LoadedFunctions<SdlCalls> gSdl("SDL2's library", "libSDL2-2.0.so.0", FindSdlCalls);

}  // namespace

const SdlCalls* LoadSdl() { return gSdl.Get(); }

const char* SdlLoadFailure() { return gSdl.Failure(); }

}  // namespace platform
