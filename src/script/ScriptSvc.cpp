// The script machine service (26): the one 16 KB stack of a host's script
// calls, taken from the host's pool, the module services it hands to scripts,
// and Push/Pop of the engine's temporary records on that stack.
#include "script/ScriptSvc.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"

void ScriptSvc::Init(ScriptSvc* self) {
  spInstance* host = spService::GetInst(self->AsService());
  if (!host) return;
  Pool* pool = host->vtbl->GetPool(host);
  UINT8* stack = static_cast<UINT8*>(pool->vtbl->Alloc(pool, kScriptStackBytes, kScriptStackTag));
  if (!stack) return;  // out of memory, raised in the host's frame
  self->stackBase = stack;
  self->stackPtr = stack + kScriptStackTop;
  self->builtin.Sys = static_cast<spService*>(host->GetService(spSvcSYSTEM));
  self->builtin.Mem = static_cast<spService*>(host->GetService(spSvcMEMORY));
  self->builtin.Mdl = static_cast<spService*>(host->GetService(spSvcMODEL));
  self->builtin.Util = static_cast<spService*>(host->GetService(spSvcUTILITY));
  self->builtin.Math = static_cast<spService*>(host->GetService(spSvcMATH));
  self->running = TRUE;
}

UINT32 ScriptSvc::Release(spService* svc) {
  ScriptSvc* self = reinterpret_cast<ScriptSvc*>(svc);
  if (self->refCount == 1) {
    if (UINT8* stack = self->stackBase) {
      Pool* pool = PoolOf(stack);
      pool->vtbl->ReleaseBlock(pool, stack);
    }
    self->stackBase = nullptr;
    self->stackPtr = nullptr;
    self->builtin = scBuiltin{};
  }
  return spService::Release(svc);  // the last reference frees the service block
}

void* ScriptSvc::Push(ScriptSvc* self, UINT32 bytes) {
  UINT8* sp = self->stackPtr;
  int64_t left = sp - self->stackBase.get();
  // Rounded in 64 bits: a count near 2^32 must not wrap to a small size.
  uint64_t rounded = (static_cast<uint64_t>(bytes) + 3) & ~uint64_t{3};
  if (!self->stackBase || left <= 0 || rounded >= static_cast<uint64_t>(left)) {
    exTHROW(exErrStackOverflow);
    return nullptr;
  }
  self->stackPtr = sp - rounded;
  return self->stackPtr;
}

void ScriptSvc::Pop(ScriptSvc* self, UINT32 bytes) {
  UINT8* top = self->stackBase + kScriptStackTop;
  UINT8* sp = self->stackPtr;
  uint64_t rounded = (static_cast<uint64_t>(bytes) + 3) & ~uint64_t{3};
  // The pointer already above the top, or a release that would pass it.
  if (!self->stackBase || sp > top || rounded > static_cast<uint64_t>(top - sp)) {
    exTHROW(exErrStackUnderflow);
    return;
  }
  self->stackPtr = sp + rounded;
}

const ScriptSvcMethods* ScriptSvc::Methods() {
  static const ScriptSvcMethods* table = [] {
    ScriptSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = Release;
    m.Push = Push;
    m.Pop = Pop;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateScriptSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(ScriptSvc), ScriptSvc::Methods());  // one reference
  if (!svc) return -1;
  ScriptSvc* self = reinterpret_cast<ScriptSvc*>(svc);
  std::memset(reinterpret_cast<UINT8*>(self) + offsetof(ScriptSvc, stackBase), 0,
              sizeof(ScriptSvc) - offsetof(ScriptSvc, stackBase));
  ScriptSvc::Init(self);
  *out = self;
  return 0;
}
