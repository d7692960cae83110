// A software render device for the rasteriser's tests: a host with the
// window service and the authoring classes, the device made and set up for a
// frame of the given size, with the info buffer's 8-byte cells or, for the
// software component's form, re-made with 4-byte depth cells.
#pragma once

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnSpan.h"
#include "support/TestWinSvc.h"

class RasterDevice {
 public:
  // False when any step fails.
  bool Open(INT32 width, INT32 height, bool depthCells) {
    host_ = spInstance::Create();
    if (!host_ || !host_->Init()) return false;
    void* win = nullptr;
    if (CreateTestWinSvc(host_, &win) != 0) return false;
    host_->SetService(spSvcOSWIN, win);
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    if (CreateSoftwareRenderer(host_, &render_) != 0 || !render_) return false;
    const INT32 bounds[4] = {0, 0, width, height};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = width;
    mode.size[1] = height;
    if (device()->DeviceOps()->InitRender(render_, bounds, &mode) != 0) return false;
    rnPort* port = device()->framePort;
    port->vtbl->LockPixels(port);
    if (depthCells) {
      rnInfoBuffer& ib = device()->infoBuffer;
      const INT32 cells[4] = {ib.bounds[0], ib.bounds[1], ib.bounds[2], ib.bounds[3]};
      SoftRenderDevice::DisposeInfoBuffer(render_, &ib);
      if (!InitInfoBufferOf<rnDepthCell>(pool_, &ib, cells, 1.0f)) return false;
    }
    return port->pixels != nullptr;
  }
  ~RasterDevice() {
    if (render_) render_->vtbl->Release(render_);
    if (pool_) pool_->vtbl->Release(pool_);
    if (host_) host_->vtbl->Release(host_);
  }

  SoftRenderDevice* device() const { return SoftRenderDevice::Of(render_); }
  Pool* pool() const { return pool_; }
  INT32 pitch() const { return device()->infoBuffer.pitch; }
  UINT32* pixels() const { return reinterpret_cast<UINT32*>(device()->framePort->pixels.get()); }
  template <class Cell>
  Cell* cells() const {
    return InfoCells<Cell>(&device()->infoBuffer);
  }
  UINT32 Pixel(INT32 x, INT32 y) const { return pixels()[y * pitch() + x]; }
  // Every pixel set to value.
  void FillFrame(UINT32 value) {
    for (INT32 i = 0; i < pitch() * device()->framePort->bounds[3]; ++i) pixels()[i] = value;
  }

 private:
  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  rnRender* render_ = nullptr;
};
