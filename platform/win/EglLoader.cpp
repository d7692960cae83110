// libEGL opened with dlopen and its functions looked up by name, once per
// process (see EglLoader.h).
#include "platform/win/EglLoader.h"

#include "platform/LoadedFunctions.h"

namespace platform {
namespace {

void FindEglCalls(FunctionLookup& lookup, EglCalls& calls) {
#define KEMRA_EGL_FIND(name) lookup.Find(#name, calls.name);
  KEMRA_EGL_CALLS(KEMRA_EGL_FIND)
#undef KEMRA_EGL_FIND
}

// The soname of the EGL vendor-neutral library.
constinit LoadedFunctions<EglCalls> gEgl("EGL's library", "libEGL.so.1", FindEglCalls);

}  // namespace

const EglCalls* LoadEgl() { return gEgl.Get(); }

const char* EglLoadFailure() { return gEgl.Failure(); }

}  // namespace platform
