// The version-5 core library "rudo224.dll": its load and unload (the module
// state and the current-instance slot) and its one export. The library
// carries its own engine copy on the process's one platform library; only
// KemraCreateInstance leaves it.
#include "platform/win/Library.h"
#include "player/CoreInstance.h"

namespace {

// Process attach: the library keeps the module handle its module entry got
// when its resource tables were registered.
__attribute__((constructor)) void ProcessAttach() { CoreModuleAttach(platform::OwnModule()); }
__attribute__((destructor)) void ProcessDetach() { CoreModuleDetach(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) INT32 KemraCreateInstance(CoreInstance** out) {
  return CoreCreateInstance(out);
}
