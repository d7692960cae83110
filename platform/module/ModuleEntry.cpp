// The module entry every program and library links once (the library
// kemra_module, linked whole): it gives the module its piece of the
// resource section, so that the section's bounds exist in each, registers
// the module's resource tables with the platform library when the module is
// loaded and unregisters them when it goes. The module keeps the handle it
// got (platform::OwnModule).
#include <cstdint>

#include "platform/win/Library.h"

// The bounds of this module's resource section, which the linker defines
// for every program or library holding a piece of it. Hidden, so that each
// module sees its own.
extern "C" {
extern const uint8_t __start_kemra_rsrc[] __attribute__((visibility("hidden")));
extern const uint8_t __stop_kemra_rsrc[] __attribute__((visibility("hidden")));
}

namespace {

// Padding that the table reader skips; it also makes the section exist.
__attribute__((section("kemra_rsrc"), used, aligned(8))) const uint64_t kSectionAnchor = 0;

HMODULE g_module = 0;

// Before the module's other constructors, which may already read resources.
__attribute__((constructor(101))) void RegisterOwnModule() {
  g_module = platform::RegisterModule(
      __start_kemra_rsrc, static_cast<size_t>(__stop_kemra_rsrc - __start_kemra_rsrc), &kSectionAnchor);
}

__attribute__((destructor(101))) void UnregisterOwnModule() {
  platform::UnregisterModule(g_module);
  g_module = 0;
}

}  // namespace

HMODULE platform::OwnModule() { return g_module; }
