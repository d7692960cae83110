// The version-5 core library "rudo224.dll": its one export and its unload
// (the module state and the current-instance slot). The library carries its
// own engine copy on the process's one platform library; only
// KemraCreateInstance leaves it. Loading the library runs none of its code
// but the platform's registration of its resources.
#include "platform/win/Library.h"
#include "player/CoreInstance.h"
#include "player/PlayerConfiguration.h"

namespace {

// Process detach: the current-instance slot and the debugger link go.
__attribute__((destructor)) void ProcessDetach() { CoreModuleDetach(); }

}  // namespace

// The library's composition root: its module state (the module handle its
// resources were registered under, the current-instance slot) on the first
// call, then the player's configuration (InstallPlayerConfiguration) before
// every instance, before any engine object of it exists.
extern "C" __attribute__((visibility("default"))) INT32 KemraCreateInstance(CoreInstance** out) {
  CoreModuleAttach(platform::OwnModule());
  InstallPlayerConfiguration();
  return CoreCreateInstance(out);
}
