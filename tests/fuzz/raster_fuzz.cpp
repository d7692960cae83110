// libFuzzer target for the polygon rasteriser: a view of up to 64 x 48
// pixels (either cell form), then commands, each drawing one triangle or
// line from 3 to 16 floats a vertex (any bits: not-a-number, infinities and
// huge values come as they are) with an arbitrary clip word, cull, mask-pass
// and anti-alias state: RenderPolygon with the flat filler, with a recording
// filler, as an outline, RasterEdge, SubdivideTriangle and RenderVertMarker,
// and ProjectClassifyVerts on the same vertices; and batches through the
// fill-mode selection: a style word, the device's renderStyle and up to
// three texture maps with any header (sizes, shifts, type, depth, flags, a
// side plane of any size) pick a span filler, every map the selection keeps
// must be one whose texels and side plane hold every index its masks allow,
// and the triangle, or the edge with a line filler, is drawn with the real
// fillers (a line filler's neighbours across the line must lie in the
// frame). Every filler call is
// checked: its run and its cells lie inside the frame and the cells, its
// length within the pass mask; anything else is a fault (abort).
//
// Input: width - 1 and height - 1 (bytes, modulo 64 and 48), a byte whose
// bit 0 asks for depth cells; then per command: the operation, the vertex
// size (modulo 20, so 0 to 2 and 17 to 19 are tried too), the clip word
// (4 bytes), a state byte (cull = bits 0-1 modulo 3 less 1, mask pass bit 2,
// anti-alias bit 3) and three vertices of up to 16 floats (missing bytes
// read as 0). Seeds: tests/data/fuzz/raster (raster_seeds.py).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/SelectSpanFiller.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRaster.h"
#include "core/texture/rnTexMap.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestWinSvc.h"

namespace {

struct FuzzReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
    return w;
  }
  REAL Float() {
    const uint32_t w = Word();
    REAL f;
    std::memcpy(&f, &w, sizeof f);
    return f;
  }
};

// The frame and cells of the input being run, for the checking fillers.
struct FuzzFrame {
  const UINT32* pixels = nullptr;
  const void* cells = nullptr;
  int64_t count = 0;  // pixels (and cells) of the frame: pitch x height
};
FuzzFrame gFrame;

void Check(bool ok) {
  if (!ok) std::abort();
}

template <class Cell>
void CheckRun(INT32 len, INT32 step, const SpanShared* shared, const UINT32* pixel, const Cell* cell) {
  Check(len >= 1 && len <= kPassMaskBytes);
  Check(shared && shared->passMask);
  const int64_t first = pixel - gFrame.pixels;
  const int64_t last = first + static_cast<int64_t>(len - 1) * step;
  Check(first >= 0 && first < gFrame.count && last >= 0 && last < gFrame.count);
  Check(cell - static_cast<const Cell*>(gFrame.cells) == first);
}

template <class Cell>
void CheckingSpan(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                  const MapLevel* levels, const SpanStart* start, const REAL* gradients) {
  CheckRun(len, step, shared, pixel, cell);
  Check(start->count >= 1 && start->count <= kMaxSpanAttributes);
  for (INT32 i = start->count; i < kMaxSpanAttributes; ++i) Check(start->values[i] == 0.0f);
  volatile REAL sink = 0;
  for (INT32 i = 0; i < start->count; ++i) sink = sink + gradients[i];
  FillFlat<Cell>(len, step, info, shared, pixel, cell, levels, start, gradients);
}

template <class Cell>
void CheckingLine(INT32 len, INT32 step, INT32, UINT32, const SpanShared* shared, UINT32* pixel, Cell* cell,
                  const MapLevel*, const LineStart* start, const REAL*) {
  CheckRun(len, step, shared, pixel, cell);
  Check(start->count >= 3 && start->count <= kMaxVertSize);
  for (INT32 j = 0; j < len; ++j) pixel[j * step] ^= 0x00010101u;
}

// The filler the selection picked for the batch being drawn, called after
// the run's check.
template <class Cell>
SpanFiller<Cell> gSelected = nullptr;
template <class Cell>
LineFiller<Cell> gSelectedLine = nullptr;

template <class Cell>
void CheckingSelected(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                      const MapLevel* levels, const SpanStart* start, const REAL* gradients) {
  CheckRun(len, step, shared, pixel, cell);
  gSelected<Cell>(len, step, info, shared, pixel, cell, levels, start, gradients);
}

template <class Cell>
void CheckingSelectedLine(INT32 len, INT32 step, INT32 across, UINT32 info, const SpanShared* shared,
                          UINT32* pixel, Cell* cell, const MapLevel* levels, const LineStart* start,
                          const REAL* gradients) {
  CheckRun(len, step, shared, pixel, cell);
  for (INT32 j = 0; j < len; ++j) {
    const int64_t at = pixel + static_cast<int64_t>(j) * step - gFrame.pixels;
    Check(at + across >= 0 && at + across < gFrame.count && at - across >= 0 && at - across < gFrame.count);
  }
  gSelectedLine<Cell>(len, step, across, info, shared, pixel, cell, levels, start, gradients);
}

// Every index a kept map's masks allow lies inside its texels and its side
// plane.
void CheckAddressable(rnTexMap* map) {
  if (!map) return;
  const int64_t texels = int64_t{1} << (map->txHShift + map->txVShift);
  Check(MapFillable(map) && int64_t{map->txRowBytes} * map->txHeight >= texels * 4 &&
        int64_t{BlockHeader(map)->size} - kTexMapHeaderSize >= texels * 4);
  if (const UINT8* side = map->txAlphaRef) Check(int64_t{BlockHeader(side)->size} >= texels);
}

// One batch through the selection: up to three maps with hostile headers.
template <class Cell>
void RunSelected(SoftRenderDevice* device, FuzzReader& in, const REAL (*v)[kMaxVertSize], INT32 vertSize,
                 UINT32 clip, uint8_t state) {
  Pool* pool = PoolOf(device->infoBuffer.block.get());
  rnTexMap* maps[3] = {};
  rnTexMap* made[3] = {};
  UINT8 headers[3][kTexMapHeaderSize];
  const INT32 count = in.Byte() % 4;
  for (INT32 k = 0; k < count; ++k) {
    const INT32 width = 1 + in.Byte() % 64, height = 1 + in.Byte() % 64;
    rnTexMap* map = NewTexMap(pool, width, height, 32);
    Check(map != nullptr);
    made[k] = map;
    auto* texels = static_cast<UINT32*>(rnTexMap::GetDataPtr(map));
    const UINT32 seed = in.Word();
    for (INT32 i = 0; i < width * height; ++i) texels[i] = seed * (2654435761u + static_cast<UINT32>(i));
    std::memcpy(headers[k], map, kTexMapHeaderSize);
    const uint8_t tweak = in.Byte();
    if (tweak & 1) map->txHShift = static_cast<INT8>(in.Byte() % 20);
    if (tweak & 2) map->txVShift = static_cast<INT8>(in.Byte() % 20);
    if (tweak & 4) map->txWidth = static_cast<INT16>(in.Byte() * 3);
    if (tweak & 8) map->txHeight = static_cast<INT16>(in.Byte() * 3);
    if (tweak & 16) map->txType = static_cast<INT8>(in.Byte() % 5);
    if (tweak & 32) map->txDepth = static_cast<INT8>(in.Byte());
    if (tweak & 64) map->txRowBytes = static_cast<INT16>(in.Byte() * 4);
    map->SetFlags(in.Byte() | txConverted);
    if (tweak & 128) {
      const UINT32 bytes = 1 + (static_cast<UINT32>(in.Byte()) << 4 | in.Byte() >> 4);
      auto* side = static_cast<UINT8*>(pool->vtbl->Alloc(pool, bytes, kTexAlphaPlaneTag));
      Check(side != nullptr);
      for (UINT32 i = 0; i < bytes; ++i) side[i] = static_cast<UINT8>(i * 13 + seed);
      map->txAlphaRef = side;
    }
    maps[in.Byte() % 3] = map;
  }
  device->renderStyle = in.Byte() % 24;
  const rnStyle style = static_cast<rnStyle>(in.Word());
  UINT32 flags = ALL_CLIP;
  gSelected<Cell> = SelectSpanFiller<Cell>(device, style, maps, &flags, device->cull);
  for (const auto& map : device->maps) CheckAddressable(map);
  const LineFiller<Cell> lines[] = {FillLine<Cell>, FillLineSmooth<Cell>, FillOutline<Cell>,
                                    FillOutlineSmooth<Cell>, FillEdgeSmooth<Cell>};
  gSelectedLine<Cell> = lines[(state >> 4) % 5];
  SpanFiller<Cell> span = gSelected<Cell> ? CheckingSelected<Cell> : nullptr;
  if (state & 0x80) {
    // The device hands RasterEdge lines clipped to its guard box (2 pixels
    // inside the frame), which keeps the neighbours across them inside.
    const rnSoftView& view = device->view;
    REAL ends[2][kMaxVertSize];
    for (INT32 k = 0; k < 2; ++k) {
      std::memcpy(ends[k], v[k], sizeof ends[k]);
      ends[k][0] = std::clamp(ends[k][0] == ends[k][0] ? ends[k][0] : 0.0f, view.guardLeft, view.guardRight);
      ends[k][1] = std::clamp(ends[k][1] == ends[k][1] ? ends[k][1] : 0.0f, view.guardTop, view.guardBottom);
    }
    rnTexMap* kept[3] = {device->maps[0], device->maps[1], device->maps[2]};
    if (view.guardLeft < view.guardRight && view.guardTop < view.guardBottom)
      RasterEdge<Cell>(device, kept, ends[0], ends[1], vertSize, clip & 6, CheckingSelectedLine<Cell>, span);
  } else {
    RenderPolygon<Cell>(device, span, v[0], v[1], v[2], vertSize, (clip & ALL_CLIP) | (flags & ~ALL_CLIP));
  }
  ResetFillState(device);
  for (INT32 k = 0; k < count; ++k) {
    rnTexMap* map = made[k];
    if (map->txAlphaRef) pool->vtbl->ReleaseBlock(pool, map->txAlphaRef.get());
    std::memcpy(static_cast<void*>(map), headers[k], kTexMapHeaderSize);
    map->Ops()->Release(map);
  }
}

template <class Cell>
void RunCommands(SoftRenderDevice* device, FuzzReader& in) {
  while (in.More()) {
    const uint8_t op = in.Byte() % 8;
    const INT32 vertSize = in.Byte() % 20;
    const UINT32 clip = in.Word();
    const uint8_t state = in.Byte();
    REAL v[3][kMaxVertSize] = {};
    const INT32 floats = vertSize < 0 ? 0 : (vertSize > kMaxVertSize ? kMaxVertSize : vertSize);
    for (auto& vertex : v)
      for (INT32 i = 0; i < floats; ++i) vertex[i] = in.Float();
    device->cull = (state & 3) % 3 - 1;
    device->maskPass = (state >> 2) & 1;
    device->antiAlias = (state >> 3) & 1;
    device->lineColor = {static_cast<UINT8>(state), 0x80, 0x40, static_cast<UINT8>(state ^ 0xFF)};
    switch (op) {
      case 0:
        RenderPolygon<Cell>(device, CheckingSpan<Cell>, v[0], v[1], v[2], vertSize, clip);
        break;
      case 1:
        RenderPolygon<Cell>(device, CheckingSpan<Cell>, v[0], v[1], v[2], vertSize, clip | PROJECT_STS);
        break;
      case 2:
        RenderPolygon<Cell>(device, nullptr, v[0], v[1], v[2], vertSize, clip);
        break;
      case 3:
        RasterEdge<Cell>(device, nullptr, v[0], v[1], vertSize, clip & 6, CheckingLine<Cell>,
                         (state & 16) ? CheckingSpan<Cell> : nullptr);
        break;
      case 4:
        SubdivideTriangle<Cell>(device, nullptr, v[0], v[1], v[2], vertSize, 6, CheckingSpan<Cell>);
        RasterTriangle<Cell>(device, nullptr, v[0], v[1], v[2], vertSize, 0, CheckingSpan<Cell>);
        break;
      case 5: {
        const REAL rect[4] = {v[0][0], v[0][1], v[1][0], v[1][1]};
        const ctColor color = {1, 2, 3, 4};
        RenderVertMarker<Cell>(device, rect, v[2][0], &color);
        break;
      }
      case 7:
        RunSelected<Cell>(device, in, v, vertSize, clip, state);
        break;
      default: {
        REAL xyz[9];
        for (INT32 k = 0; k < 3; ++k) std::memcpy(xyz + 3 * k, v[k], 3 * sizeof(REAL));
        REAL w[3];
        UINT32 flags = clip;
        ProjectClassifyVerts(device, 3, xyz, w, &flags);
        break;
      }
    }
    Check(device->clipFlags == ALL_CLIP);
    ResetFillState(device);
  }
}

spInstance* FuzzHost() {
  static spInstance* host = [] {
    spInstance* h = spInstance::Create();
    h->Init();
    void* win = nullptr;
    CreateTestWinSvc(h, &win);
    h->SetService(spSvcOSWIN, win);
    spClassTable* classes = h->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    return h;
  }();
  return host;
}

// A device of the size and cell form asked for. Making one builds every
// table, so the last few are kept and reused, their frame and cells cleared
// for each input.
struct FuzzDevice {
  INT32 width = 0, height = 0;
  bool depthCells = false;
  rnRender* render = nullptr;
};

rnRender* DeviceFor(INT32 width, INT32 height, bool depthCells) {
  static std::vector<FuzzDevice> kept;
  for (FuzzDevice& d : kept)
    if (d.width == width && d.height == height && d.depthCells == depthCells) return d.render;
  if (kept.size() >= 8) {
    kept.front().render->vtbl->Release(kept.front().render);
    kept.erase(kept.begin());
  }
  rnRender* render = nullptr;
  if (CreateSoftwareRenderer(FuzzHost(), &render) != 0 || !render) std::abort();
  SoftRenderDevice* device = SoftRenderDevice::Of(render);
  const INT32 bounds[4] = {0, 0, width, height};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = width;
  mode.size[1] = height;
  Check(device->DeviceOps()->InitRender(render, bounds, &mode) == 0);
  rnPort* port = device->framePort;
  port->vtbl->LockPixels(port);
  if (depthCells) {
    rnInfoBuffer& ib = device->infoBuffer;
    const INT32 cells[4] = {ib.bounds[0], ib.bounds[1], ib.bounds[2], ib.bounds[3]};
    Pool* pool = PoolOf(ib.block.get());
    SoftRenderDevice::DisposeInfoBuffer(render, &ib);
    Check(InitInfoBufferOf<rnDepthCell>(pool, &ib, cells, 1.0f) == 1);
  }
  kept.push_back({width, height, depthCells, render});
  return render;
}

void RunInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  const INT32 width = 1 + in.Byte() % 64;
  const INT32 height = 1 + in.Byte() % 48;
  const bool depthCells = in.Byte() & 1;
  rnRender* render = DeviceFor(width, height, depthCells);
  SoftRenderDevice* device = SoftRenderDevice::Of(render);
  rnPort* port = device->framePort;
  rnInfoBuffer& ib = device->infoBuffer;
  const INT32 all[4] = {0, 0, width, height};
  port->vtbl->FillRect(port, 0, all);
  if (depthCells)
    SetInfoBufferOf<rnDepthCell>(&ib, all);
  else
    SetInfoBufferOf<rnInfoCell>(&ib, all);
  gFrame.pixels = reinterpret_cast<const UINT32*>(port->pixels.get());
  gFrame.cells = ib.cells.get();
  gFrame.count = static_cast<int64_t>(ib.pitch) * std::min(port->bounds[3], ib.bounds[3]);
  if (depthCells)
    RunCommands<rnDepthCell>(device, in);
  else
    RunCommands<rnInfoCell>(device, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { RunInput(data, size); });
  return 0;
}
