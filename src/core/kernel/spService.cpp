// The service base: reference counting, the render component query, and the
// host reached through the service block's owning pool.
#include "core/kernel/spService.h"

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"

// Gives services their shared lifetime and a default method table. NewService takes a block from
// the host's pool and starts it with one reference; AddRef and Release move that count, and the
// last Release drops the component and returns the block to its pool. The block header's pool also
// leads GetInst back to the host.
HRESULT spService::QueryInterface(spService* self, const GUID* iid, void** out) {
  if (iid && *iid == IID_IUnknown) {
    *out = self;
    AddRef(self);
    return S_OK;
  }
  if (iid && *iid == IID_IKemraComponent && self->component) {
    piCom* c = reinterpret_cast<piCom*>(self->component.get());
    *out = c;
    // The reference is taken on the component, not the service, so the caller must release it
    // through the pointer it received.
    c->vtbl->AddRef(c);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

UINT32 spService::AddRef(spService* self) { return ++self->refCount; }

UINT32 spService::Release(spService* self) {
  UINT32 n = --self->refCount;
  if (n != 0) return n;
  if (self->component) {
    piCom* c = reinterpret_cast<piCom*>(self->component.get());
    // The field is cleared first, so code reached from the component's Release no longer finds it
    // here.
    self->component = nullptr;
    c->vtbl->Release(c);
  }
  Pool* pool = BlockHeader(self)->pool;
  pool->vtbl->ReleaseBlock(pool, self);
  return 0;
}

void spService::Unused1(spService*) {}
void spService::Unused2(spService*) {}
INT32 spService::Unused3(spService*) { return 0; }
INT32 spService::Unused4(spService*) { return 0; }
void spService::Unused5(spService*) {}
void spService::Unused6(spService*) {}
INT32 spService::Unused7(spService*) { return 0; }
void spService::Unused8(spService*) {}
void spService::Unused9(spService*) {}
void spService::Unused10(spService*) {}

spInstance* spService::GetInst(spService* self) { return HostOfPool(BlockHeader(self)->pool); }

INT32 spService::Unused11(spService*) { return 0; }
INT32 spService::Unused12(spService*) { return 0; }
INT32 spService::Unused13(spService*) { return 0; }
void spService::Unused14(spService*) {}

const spServiceMethods& spService::BaseMethods() {
  // Entries are positional and must follow the struct's order: GetInst sits at slot 13.
  static const spServiceMethods table{QueryInterface, AddRef,  Release,  Unused1,  Unused2,  Unused3,
                                      Unused4,        Unused5, Unused6,  Unused7,  Unused8,  Unused9,
                                      Unused10,       GetInst, Unused11, Unused12, Unused13, Unused14};
  return table;
}

// The size must cover at least the 12-byte base; fields a derived service adds are not set here.
spService* NewService(spInstance* host, UINT32 size, const void* methods) {
  Pool* pool = host->pool;
  spService* svc = static_cast<spService*>(pool->vtbl->Alloc(pool, size, 0));
  mmSealBlock(svc);  // a service's record is the engine's, never a script's
  // Only the table's address is stored, so the table must outlive the service.
  svc->vtbl = static_cast<const spServiceMethods*>(methods);
  svc->refCount = 1;
  svc->component = nullptr;
  return svc;
}
