// The version-5 core library "rudo224.dll": its load and unload (the module
// state and the current-instance slot) and its one export. The library
// carries its own engine copy; only KemraCreateInstance leaves it.
#include "player/CoreInstance.h"

namespace {

// Process attach: the library's own resources are module 0 of its copy of
// the platform's resource tables.
__attribute__((constructor)) void ProcessAttach() { CoreModuleAttach(0); }
__attribute__((destructor)) void ProcessDetach() { CoreModuleDetach(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) INT32 KemraCreateInstance(CoreInstance** out) {
  return CoreCreateInstance(out);
}
