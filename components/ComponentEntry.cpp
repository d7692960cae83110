// The render component library's entry: its globals, its composition root,
// the component object and KemraCreateComponent (install the root, record
// the host, make the device and its component object, hand the device over).
#include "components/ComponentEntry.h"

#include <cstdlib>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spCpuFeatures.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTableRegistry.h"
#include "core/math/fxRoutines.h"
#include "platform/win/ThreadStorage.h"

#ifndef KEMRA_COMPONENT_NAME
#error "a component library names itself"
#endif
#ifndef KEMRA_COMPONENT_ROUTINES
#define KEMRA_COMPONENT_ROUTINES 1
#endif

namespace {

// The library's globals: the host instance the export recorded last, and the
// calling thread's current instance (a thread-local slot; a process-wide
// pointer only when no slot could be had). The library's engine code finds
// its error service through them.
struct ComponentLibrary {
  bool installed = false;  // the root's slot and thread notice are in place
  spInstance* host = nullptr;
  UINT32 tlsIndex = TLS_OUT_OF_INDEXES;
  spInstance* fallback = nullptr;
};
ComponentLibrary g_library;

spInstance* SlotGet() {
  if (g_library.fallback) return g_library.fallback;
  if (g_library.tlsIndex == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<spInstance*>(TlsGetValue(g_library.tlsIndex));
}

void SlotSet(spInstance* host) {
  if (g_library.tlsIndex == TLS_OUT_OF_INDEXES)
    g_library.fallback = host;
  else
    TlsSetValue(g_library.tlsIndex, host);
}

void ThreadNotice(platform::ThreadNotice) {
  if (g_library.tlsIndex != TLS_OUT_OF_INDEXES) TlsSetValue(g_library.tlsIndex, nullptr);
}

// The library's composition root, which KemraCreateComponent calls first:
// the current-instance slot through which the library's engine copy finds
// its error service (made once: a thread-local slot and its thread notice),
// then the vector routines of the library's choice. Loading the library
// installs nothing.
void InstallComponentConfiguration() {
  if (!g_library.installed) {
    g_library.installed = true;
    g_library.tlsIndex = TlsAlloc();
    if (g_library.tlsIndex != TLS_OUT_OF_INDEXES) TlsSetValue(g_library.tlsIndex, nullptr);
    platform::AddThreadNotice(ThreadNotice);
    exSetInstanceSlot(SlotGet, SlotSet);  // kernel: the error service's current instance
  }
  if (KEMRA_COMPONENT_ROUTINES) InstallSimdRoutines(ProbeCpuFeatures());  // math: the vector routines
}

// Process detach: what the root installed goes.
__attribute__((destructor)) void ProcessDetach() {
  exSetInstanceSlot(nullptr, nullptr);
  platform::RemoveThreadNotice(ThreadNotice);
  if (g_library.tlsIndex != TLS_OUT_OF_INDEXES) TlsFree(g_library.tlsIndex);
  g_library = ComponentLibrary{};
  // The copy's method-table registry would otherwise outlive the library.
  ReleaseMethodTableRegistry();
}

KemraComponent* Self(IKemraComponent* c) { return static_cast<KemraComponent*>(c); }

INT32 CopyText(const CHAR* text, CHAR* buffer, UINT32 length) {
  const size_t n = std::strlen(text);
  if (!buffer || n >= length) return -1;
  std::memcpy(buffer, text, n + 1);
  return 0;
}

// The component object for device, zero-filled, one reference.
KemraComponent* NewComponentObject(spInstance* host, rnRender* device) {
  Pool* pool = host->pool;
  auto* c = static_cast<KemraComponent*>(pool->vtbl->Alloc(pool, sizeof(KemraComponent), 0));
  if (!c) return nullptr;  // a raise that returned
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  c->vtbl = KemraComponent::Methods();
  c->refCount = 1;
  c->host = host;
  c->device = device;
  return c;
}

}  // namespace

HRESULT KemraComponent::QueryInterface(IKemraComponent* self, const GUID* iid, void** out) {
  if (!out) return E_NOINTERFACE;
  if (iid && (*iid == IID_IUnknown || *iid == IID_IKemraComponent)) {
    *out = self;
    AddRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

UINT32 KemraComponent::AddRef(IKemraComponent* self) { return ++Self(self)->refCount; }

UINT32 KemraComponent::Release(IKemraComponent* self) {
  const UINT32 n = --Self(self)->refCount;
  if (n == 0) FreeComponentBlock(self);
  return n;
}

INT32 KemraComponent::GetStatus(IKemraComponent*) { return 1; }
spService* KemraComponent::GetService(IKemraComponent* self) { return Self(self)->device.get(); }

INT32 KemraComponent::GetVersion(IKemraComponent*, CHAR* buffer, UINT32 length) {
  return CopyText(kComponentVersion, buffer, length);
}

INT32 KemraComponent::GetName(IKemraComponent*, CHAR* buffer, UINT32 length) {
  return CopyText(KEMRA_COMPONENT_NAME, buffer, length);
}

UINT32 KemraComponent::GetFlags(IKemraComponent*) { return kComponentFlags; }

const IKemraComponentMethods* KemraComponent::Methods() {
  static const IKemraComponentMethods* table = MakeStaticTable(IKemraComponentMethods{
      QueryInterface, AddRef, Release, GetStatus, GetService, GetVersion, GetName, GetFlags});
  return table;
}

void FreeComponentBlock(void* block) {
  if (!block) return;
  Pool* pool = BlockHeader(block)->pool;
  pool->vtbl->ReleaseBlock(pool, block);
}

void ComponentDeviceReleasing(rnRender* device) {
  if (device->refCount == 1 && device->component) Self(device->component.get())->device = nullptr;
}

// The device and its component object are both made before the caller's
// slot is written, so a failure at either leaves the slot null; a raise frees
// what was made and passes on to the caller's frame.
extern "C" __attribute__((visibility("default"))) INT32 KemraCreateComponent(spInstance* host, void** out) {
  InstallComponentConfiguration();
  if (!out) return -1;
  *out = nullptr;
  exSys* errors = host ? host->GetExSys() : nullptr;
  if (!errors || !host->pool) return -1;
  g_library.host = errors->host;
  SlotSet(g_library.host);

  rnRender* device = nullptr;
  KemraComponent* object = nullptr;
  INT32 result = 0;
  exTRY {
    result = MakeComponentDevice(host, &device);
    if (result == 0 && device) object = NewComponentObject(host, device);
    exPopTry(FALSE);
  }
  exCATCH {
    if (object) FreeComponentBlock(object);
    if (device) device->vtbl->Release(device);
    object = nullptr;
    device = nullptr;
    exRethrow();
  }
  exEND
  if (!device || !object) return result != 0 ? result : -1;
  device->component = object;
  *out = device;
  return 0;
}
