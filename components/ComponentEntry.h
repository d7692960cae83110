// The entry code the three render component libraries share: the library's
// globals (the recorded host instance and the calling thread's current
// instance, through which the library's error frames reach the host's error
// service), the component object, and KemraCreateComponent. Each library
// compiles it with its own name (KEMRA_COMPONENT_NAME), its choice of the
// vector routines (KEMRA_COMPONENT_ROUTINES) and its own device maker.
#pragma once

#include "core/net/IKemraComponent.h"
#include "core/render/rnRender.h"

// The component constants of every library.
constexpr const CHAR* kComponentVersion = "5.0.1.3749";
constexpr UINT32 kComponentFlags = 0;

// The component object (16 bytes, a block of the host pool, allocation tag
// 0). Neither the host nor the device is counted: the device holds the
// object, and its last Release clears `device` before it lets the object go.
struct KemraComponent : IKemraComponent {
  UINT32 refCount;
  ptr32<spInstance> host;
  ptr32<rnRender> device;

  static HRESULT QueryInterface(IKemraComponent* self, const GUID* iid, void** out);
  static UINT32 AddRef(IKemraComponent* self);
  static UINT32 Release(IKemraComponent* self);
  static INT32 GetStatus(IKemraComponent* self);
  static spService* GetService(IKemraComponent* self);
  static INT32 GetVersion(IKemraComponent* self, CHAR* buffer, UINT32 length);
  static INT32 GetName(IKemraComponent* self, CHAR* buffer, UINT32 length);
  static UINT32 GetFlags(IKemraComponent* self);

  static const IKemraComponentMethods* Methods();
};
static_assert(sizeof(KemraComponent) == 16);

// The library's device maker: a new device of one reference in the host's
// pool, tagged 89, into *out; 0 on success, -1 (and *out untouched) when the
// library makes none. Host-pool failures raise.
INT32 MakeComponentDevice(spInstance* host, rnRender** out);

// Returns a block to its pool (nothing for null).
void FreeComponentBlock(void* block);

// The device's last Release clears the component object's device pointer:
// a device table's Release calls this before the device's own release.
void ComponentDeviceReleasing(rnRender* device);
