// The GDI drawing device's record and root interface.
#include "core/render/GdiDrawDevice.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"

HRESULT osDevice::QueryInterface(osDevice* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 osDevice::AddRef(osDevice* self) {
  Pool* pool = PoolOf(self);
  return pool->vtbl->AddRefBlock(pool, self);
}

UINT32 osDevice::Release(osDevice* self) {
  Pool* pool = PoolOf(self);
  return pool->vtbl->ReleaseBlock(pool, self);
}

// The drawing slots stay null: a caller checks a slot before using it.
const osDeviceMethods* osDevice::Methods() {
  static const osDeviceMethods* table = [] {
    osDeviceMethods m{};
    m.QueryInterface = QueryInterface;
    m.AddRef = AddRef;
    m.Release = Release;
    return MakeStaticTable(m);
  }();
  return table;
}

osDevice* CreateGdiDrawDevice(Pool* pool, HDC dc) {
  auto* device = static_cast<osDevice*>(AllocOrRaise(pool, sizeof(osDevice), kDrawDeviceTag));
  if (!device) return nullptr;
  std::memset(static_cast<void*>(device), 0, sizeof(osDevice));
  device->vtbl = osDevice::Methods();
  device->dc = dc;
  return device;
}
