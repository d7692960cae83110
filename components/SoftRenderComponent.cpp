// The device of `softrender`: the engine's software device in its player
// configuration, whose last Release first tells its component object.
#include "components/ComponentEntry.h"
#include "core/render/SoftRenderDevice.h"

namespace {

UINT32 SoftComponentRelease(spService* self) {
  ComponentDeviceReleasing(static_cast<rnRender*>(self));
  return SoftRenderDevice::Release(self);
}

const SoftRenderDeviceMethods* SoftComponentMethods() {
  static const SoftRenderDeviceMethods* table = [] {
    SoftRenderDeviceMethods m = *SoftRenderDevice::PlayerMethods();
    m.Release = SoftComponentRelease;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

INT32 MakeComponentDevice(spInstance* host, rnRender** out) {
  rnRender* device = nullptr;
  CreatePlayerSoftwareRenderer(host, &device);
  if (!device) return -1;
  device->vtbl = SoftComponentMethods();
  *out = device;
  return 0;
}
