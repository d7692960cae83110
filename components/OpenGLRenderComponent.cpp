// The device of `openglrender`: a zero-filled block of the OpenGL device's
// size from the host pool, its table installed, one reference, tagged 89.
#include <cstring>

#include "components/ComponentEntry.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/render/SoftRenderDevice.h"

INT32 MakeComponentDevice(spInstance* host, rnRender** out) {
  Pool* pool = host->pool;
  auto* device = static_cast<OpenGLRenderDevice*>(pool->vtbl->Alloc(pool, sizeof(OpenGLRenderDevice), 0));
  if (!device) return -1;  // a raise that returned
  std::memset(static_cast<void*>(device), 0, sizeof *device);
  device->vtbl = OpenGLRenderMethods();
  device->refCount = 1;
  *out = device;
  mmSys* mm = host->GetMmSys();
  mm->vtbl->SetBlockTag(mm, device, kRenderDeviceTag);
  return 0;
}
