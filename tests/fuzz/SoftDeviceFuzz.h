// A software render device for the content targets: 64 x 48 pixels, made
// once for the whole run before the first input's blocks are counted, its
// frame and cells cleared for each input. What a content object draws goes
// through the device's real paths (poly lists, vertex arrays, sprites,
// texture binding); after each input the device lets go of its texture
// nodes and its frame's lights, so the heap holds what it held before.
#pragma once

#include <cstdlib>
#include <cstring>

#include "core/kernel/spInstance.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/texture/rnTexMap.h"
#include "tests/support/ByteStream.h"

inline rnRender* SoftFuzzDevice(spInstance* host) {
  static rnRender* device = [host] {
    rnRender* render = nullptr;
    if (CreateSoftwareRenderer(host, &render) != 0 || !render) std::abort();
    const INT32 bounds[4] = {0, 0, 64, 48};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = 64;
    mode.size[1] = 48;
    if (render->Ops()->InitRender(render, bounds, &mode) != 0) std::abort();
    return render;
  }();
  return device;
}

// A clear frame and empty cells for the next input.
inline void SoftFuzzBegin(rnRender* render) {
  SoftRenderDevice* device = SoftRenderDevice::Of(render);
  rnPort* port = device->framePort;
  const INT32 all[4] = {0, 0, 64, 48};
  port->vtbl->FillRect(port, 0, all);
  render->Ops()->ClearInfoBuffer(render, &device->infoBuffer);
  render->Ops()->BeginSortGroup(render);
}

// Nodes and lights let go; the state between batches checked.
inline void SoftFuzzEnd(rnRender* render) {
  SoftRenderDevice* device = SoftRenderDevice::Of(render);
  render->Ops()->UnLoadMaps(render, nullptr);
  render->Ops()->PerformRender(render);
  render->Ops()->BeginSortGroup(render);
  if (device->clipFlags != ALL_CLIP || device->textureList || device->maps[0] || device->maps[1])
    std::abort();
}

// The map drawn as a sprite (style from the salt) and on a quad in fill
// modes 1, 3, 17 and 19 (the map also as the sphere map), anti-aliased when
// the salt says so.
inline void SoftFuzzDrawMap(rnRender* render, rnTexMap* map, UINT32 salt) {
  const rnRenderMethods* ops = render->Ops();
  const REAL at[3] = {static_cast<REAL>(salt % 41) - 20.0f, static_cast<REAL>(salt % 29) - 14.0f,
                      static_cast<REAL>(salt % 5) * 50.0f};
  const INT32 styles[3] = {0, 1, 0x7F7F7F7F};
  RaisedCode([&] { ops->RenderSprite(render, map, at, styles[salt % 3]); });
  // Two triangles of x, y, z, s0, t0, s1, t1, intensity, w.
  const REAL z = static_cast<REAL>(salt % 7) * 40.0f - 100.0f;
  REAL quad[6][9] = {{-30, -20, z, 0, 0, 0, 0, 1, 1}, {30, -20, z + 10, 2, 0, 1, 0, 1, 1},
                     {30, 20, z, 2, 2, 1, 1, 1, 1},   {-30, -20, z, 0, 0, 0, 0, 1, 1},
                     {30, 20, z, 2, 2, 1, 1, 1, 1},   {-30, 20, z - 10, 0, 2, 0, 1, 1, 1}};
  ptr32<rnTexMap> maps[4] = {map, map, nullptr, nullptr};
  const rnStyle aa = (salt & 8) ? mdMAT_ANTIALIAS : 0;
  for (rnStyle mode : {mdMAT_MAP, mdMAT_MASK_MAP, mdMAT_SPHERE_MAP, mdMAT_SPHERE_MASK_MAP}) {
    REAL copy[6][9];
    std::memcpy(copy, quad, sizeof copy);
    RaisedCode([&] { ops->RenderPolys(render, mode | aa, &copy[0][0], 9, 2, maps); });
  }
}
