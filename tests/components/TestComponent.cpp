// A component library for the tests. Its export makes a component object
// whose name and version the build gives (KEMRA_COMPONENT_NAME,
// KEMRA_COMPONENT_VERSION); its resource file states the version as string
// 10. When the variable KEMRA_COMPONENT_MARKER names a file, the library's
// constructor appends the library's tag to it: a library whose tag is
// missing there never ran any code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/net/IKemraComponent.h"

namespace {

// The component object: 16 bytes at the start of a block of the host's
// pool, followed in the block by the object's own method table (8-byte
// aligned). The library keeps no tables of its own, so each copy that the
// tests load and unload leaves nothing behind in low memory.
struct TestComponent : IKemraComponent {
  UINT32 refCount;
  ptr32<spInstance> host;
  ptr32<spService> device;  // none: these components supply no service
};
static_assert(sizeof(TestComponent) == 16);
constexpr UINT32 kBlockSize = sizeof(TestComponent) + 4 + sizeof(IKemraComponentMethods);

TestComponent* Self(IKemraComponent* c) { return static_cast<TestComponent*>(c); }

UINT32 AddRef(IKemraComponent* c) { return ++Self(c)->refCount; }

HRESULT QueryInterface(IKemraComponent* c, const GUID* iid, void** out) {
  if (iid && (*iid == IID_IUnknown || *iid == IID_IKemraComponent)) {
    *out = c;
    AddRef(c);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

UINT32 Release(IKemraComponent* c) {
  UINT32 n = --Self(c)->refCount;
  if (n == 0) {
    Pool* pool = BlockHeader(c)->pool;
    pool->vtbl->ReleaseBlock(pool, c);
  }
  return n;
}

INT32 GetStatus(IKemraComponent*) { return 1; }
spService* GetService(IKemraComponent* c) { return Self(c)->device; }

INT32 CopyText(const char* text, CHAR* buffer, UINT32 length) {
  size_t n = std::strlen(text);
  if (n >= length) return -1;
  std::memcpy(buffer, text, n + 1);
  return 0;
}
INT32 GetVersion(IKemraComponent*, CHAR* buffer, UINT32 length) {
  return CopyText(KEMRA_COMPONENT_VERSION, buffer, length);
}
INT32 GetName(IKemraComponent*, CHAR* buffer, UINT32 length) {
  return CopyText(KEMRA_COMPONENT_NAME, buffer, length);
}
UINT32 GetFlags(IKemraComponent*) { return 0; }

__attribute__((constructor)) void MarkLoaded() {
  const char* marker = std::getenv("KEMRA_COMPONENT_MARKER");
  if (!marker || !*marker) return;
  if (FILE* f = std::fopen(marker, "a")) {
    std::fputs(KEMRA_COMPONENT_TAG "\n", f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) INT32 KemraCreateComponent(spInstance* host, void** out) {
  if (!out) return 4;
  *out = nullptr;
  if (!host || !host->pool) return 4;
  Pool* pool = host->pool;
  auto* c = static_cast<TestComponent*>(pool->vtbl->Alloc(pool, kBlockSize, 0));
  if (!c) return 1;
  uintptr_t table = (reinterpret_cast<uintptr_t>(c + 1) + 7) & ~uintptr_t{7};
  c->vtbl = new (reinterpret_cast<void*>(table)) IKemraComponentMethods{
      QueryInterface, AddRef, Release, GetStatus, GetService, GetVersion, GetName, GetFlags};
  c->refCount = 1;
  c->host = host;
  c->device = nullptr;
  *out = c;
  return 0;
}
