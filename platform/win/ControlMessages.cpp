// Program icons: the handle of the module's icon resource.
#include "platform/win/ControlMessages.h"

#include "platform/win/Resources.h"

HICON LoadIconA(HMODULE module, const char* name) {
  constexpr uint16_t kRtIcon = 3;
  module = platform::ResolveModule(module, __builtin_return_address(0));
  return FindResourceA(module, name, MAKEINTRESOURCEA(kRtIcon));
}
