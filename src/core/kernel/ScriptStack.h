// The script machine's stack as engine code outside the machine uses it.
// Service 26 keeps one 16 KB stack per host; an engine operation that hands
// a record to scripts (CopyObject's arguments, a collision record) pushes
// it there for the life of a guard. The guard reaches the service only
// through its method table and its stack pointer word, so this needs nothing
// of the machine itself.
#pragma once

#include "core/kernel/spService.h"

struct ScriptSvc;

// The service's operations after the 18 of spService, in slot order.
struct ScriptSvcMethods : spServiceMethods {
  // Reserves bytes rounded up to 4 below the stack pointer and answers the
  // new stack pointer; raises 34 when that does not fit.
  void* (*Push)(ScriptSvc* self, UINT32 bytes);
  // Releases bytes rounded up to 4; raises 35 when the stack pointer already
  // lies above the top, or would.
  void (*Pop)(ScriptSvc* self, UINT32 bytes);
};
static_assert(sizeof(ScriptSvcMethods) == 20 * 8);
SP_SLOT_LIST(ScriptSvcMethods, spServiceMethods, Push, Pop);

// The byte offset of the service record's stack pointer word (the service
// asserts it).
constexpr UINT32 kScriptSvcStackPtrOffset = 16;

// Pushes bytes on the host's script stack for the life of the guard; Data()
// is null without a service (or when the push raised and returned).
class ScriptStackGuard {
 public:
  ScriptStackGuard(ScriptSvc* svc, UINT32 bytes);
  ~ScriptStackGuard();
  void* Data() const { return data_; }
  ScriptStackGuard(const ScriptStackGuard&) = delete;
  ScriptStackGuard& operator=(const ScriptStackGuard&) = delete;

 private:
  ScriptSvc* svc_;
  UINT32 bytes_;
  void* data_;
};
