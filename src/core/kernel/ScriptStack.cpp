// The script stack guard.
#include "core/kernel/ScriptStack.h"

#include <cstring>

namespace {

const ScriptSvcMethods* StackOps(ScriptSvc* svc) {
  return static_cast<const ScriptSvcMethods*>(reinterpret_cast<spService*>(svc)->vtbl.get());
}

}  // namespace

ScriptStackGuard::ScriptStackGuard(ScriptSvc* svc, UINT32 bytes)
    : svc_(svc), bytes_(bytes), data_(svc ? StackOps(svc)->Push(svc, bytes) : nullptr) {}

// Puts the stack pointer back where Push found it, without raising: the
// guard also runs while an error passes on its way to a frame.
ScriptStackGuard::~ScriptStackGuard() {
  if (!data_) return;
  const ptr32<UINT8> restored =
      static_cast<UINT8*>(data_) + ((static_cast<uint64_t>(bytes_) + 3) & ~uint64_t{3});
  std::memcpy(reinterpret_cast<UINT8*>(svc_) + kScriptSvcStackPtrOffset, &restored, sizeof restored);
}
