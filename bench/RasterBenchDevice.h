// The software device the raster and mesh benchmarks draw on: made on the
// benchmark host at the scene's size, its frame locked for drawing.
#pragma once

#include "BenchHost.h"
#include "RasterScene.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"

inline SoftRenderDevice* StartRasterBenchDevice(rnRender** render) {
  CreateSoftwareRenderer(TheBenchHost().host, render);
  SoftRenderDevice* device = SoftRenderDevice::Of(*render);
  const INT32 bounds[4] = {0, 0, kRasterBenchWidth, kRasterBenchHeight};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = kRasterBenchWidth;
  mode.size[1] = kRasterBenchHeight;
  (*render)->Ops()->InitRender(*render, bounds, &mode);
  rnPort* port = device->framePort;
  port->vtbl->LockPixels(port);
  return device;
}
