// libFuzzer target for the fill-mode selection and the span fillers: the
// input makes up to three texture maps with any header (sizes, shifts,
// type, depth, flags, side plane of any size), a style word and a device
// renderStyle; the selection picks a filler and every map it keeps must be
// one the fillers can address (its texels and side plane hold every index
// the level's masks allow). The filler then runs over a run of the input's
// length, direction, start values and gradients (any floats) in a frame and
// cells of exactly the run's pixels plus one row above and below for the
// line fillers; AddressSanitizer sees every write outside them. The texture
// nodes a fill made are let go after each input.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/SelectSpanFiller.h"
#include "core/texture/rnTexMap.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/LowVector.h"

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t U8() { return n ? (--n, *p++) : 0; }
  uint32_t U32() { return U8() | U8() << 8 | U8() << 16 | uint32_t{U8()} << 24; }
  float F32() {
    const uint32_t b = U32();
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  }
};

struct Fixture {
  spInstance* host;
  Pool* pool;
  LowVector<UINT8> light = LowVector<UINT8>(65536);
  LowVector<UINT8> tinted = LowVector<UINT8>(262144);
  LowVector<UINT8> plain = LowVector<UINT8>(262144);
  LowVector<INT16> bump = LowVector<INT16>(32768);
  LowVector<UINT8> coverage = LowVector<UINT8>(8192);
  // The device record is a block of the pool, as a device is: the device
  // finds its pool (for texture nodes, and to tell a live map) through the
  // block header in front of it.
  SoftRenderDevice* device = nullptr;
  Fixture() {
    host = spInstance::Create();
    host->Init();
    spClassTable* classes = host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mmSys* mm = host->GetMmSys();
    pool = mm->vtbl->NewPool(mm);
    device =
        static_cast<SoftRenderDevice*>(pool->vtbl->Alloc(pool, sizeof(SoftRenderDevice), FourCC("fDev")));
    if (!device) abort();
    BuildLightTable(light.data());
    BuildBlendTable(tinted.data(), 255, FALSE);
    BuildBlendTable(plain.data(), 255, FALSE);
    for (size_t i = 0; i < bump.size(); ++i) bump[i] = static_cast<INT16>(i * 2654435761u >> 16);
    for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<UINT8>(i * 37);
  }
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// The level record SetupMapLevels makes for the full-size map.
MapLevel LevelOf(rnTexMap* map, Bytes& in) {
  MapLevel l{};
  if (!map) return l;
  const INT32 h = map->txHShift, v = map->txVShift;
  l.vShift = h + v - 6;
  l.hShift = h;
  l.rowMask = ((1u << v) - 1) << h;
  l.columnMask = (1u << h) - 1;
  l.tileShift = h - v + 8;
  l.texels = static_cast<const UINT32*>(rnTexMap::GetDataPtr(map));
  l.sidePlane = map->txAlphaRef.get();
  for (int k = 0; k < 4; ++k) {
    l.offsetS[k] = static_cast<INT32>(in.U32());
    l.offsetT[k] = static_cast<INT32>(in.U32());
  }
  return l;
}

// Every index the masks allow lies inside the texels and the side plane.
void CheckAddressable(rnTexMap* map) {
  if (!map) return;
  const int64_t texels = int64_t{1} << (map->txHShift + map->txVShift);
  if (!MapFillable(map) || int64_t{map->txRowBytes} * map->txHeight < texels * 4 ||
      int64_t{BlockHeader(map)->size} - kTexMapHeaderSize < texels * 4)
    abort();
  if (const UINT8* side = map->txAlphaRef; side && int64_t{BlockHeader(side)->size} < texels) abort();
}

void Fill(Bytes& in, rnTexMap* const* made, size_t count);

void RunOne(Bytes in) {
  Fixture& f = TheFixture();
  std::vector<rnTexMap*> made;
  std::vector<std::array<UINT8, kTexMapHeaderSize>> headers;
  rnTexMap* maps[3] = {};
  const uint8_t count = in.U8() % 4;
  for (int k = 0; k < count; ++k) {
    const INT32 width = 1 + in.U8() % 64, height = 1 + in.U8() % 64;
    rnTexMap* map = NewTexMap(f.pool, width, height, 32);
    if (!map) continue;
    made.push_back(map);
    headers.emplace_back();
    std::memcpy(headers.back().data(), map, kTexMapHeaderSize);
    for (INT32 i = 0; i < width * height; ++i) static_cast<UINT32*>(rnTexMap::GetDataPtr(map))[i] = in.U32();
    // A hostile header over the block.
    const uint8_t tweak = in.U8();
    if (tweak & 1) map->txHShift = static_cast<INT8>(in.U8() % 20);
    if (tweak & 2) map->txVShift = static_cast<INT8>(in.U8() % 20);
    if (tweak & 4) map->txWidth = static_cast<INT16>(in.U8() * 3);
    if (tweak & 8) map->txHeight = static_cast<INT16>(in.U8() * 3);
    if (tweak & 16) map->txType = static_cast<INT8>(in.U8() % 5);
    if (tweak & 32) map->txDepth = static_cast<INT8>(in.U8());
    if (tweak & 64) map->txRowBytes = static_cast<INT16>(in.U8() * 4);
    map->SetFlags(in.U8() | txConverted);
    if (tweak & 128) {
      const UINT32 bytes = 1 + (in.U8() << 4 | in.U8() >> 4);
      auto* side = static_cast<UINT8*>(f.pool->vtbl->Alloc(f.pool, bytes, kTexAlphaPlaneTag));
      if (side) {
        for (UINT32 i = 0; i < bytes; ++i) side[i] = static_cast<UINT8>(i * 13);
        map->txAlphaRef = side;
      }
    }
    maps[in.U8() % 3] = map;
  }

  Fill(in, maps, 3);
  // The texture nodes the fill made go before their maps.
  SoftRenderDevice::UnLoadMaps(f.device, nullptr);
  for (size_t k = 0; k < made.size(); ++k) {
    rnTexMap* map = made[k];
    if (map->txAlphaRef) f.pool->vtbl->ReleaseBlock(f.pool, map->txAlphaRef.get());
    std::memcpy(static_cast<void*>(map), headers[k].data(), kTexMapHeaderSize);
    map->Ops()->Release(map);
  }
}

void Fill(Bytes& in, rnTexMap* const* maps, size_t) {
  Fixture& f = TheFixture();
  SoftRenderDevice* device = f.device;
  std::memset(static_cast<void*>(device), 0, sizeof(SoftRenderDevice));
  device->vtbl = SoftRenderDevice::Methods();
  device->renderStyle = in.U8() % 24;
  device->lineColor.alpha = in.U8();
  device->blendAlpha = 255;
  device->infoBuffer.blendTinted = f.tinted.data();
  const rnStyle style = static_cast<rnStyle>(in.U32());
  const bool player = in.U8() & 1;
  UINT32 clipFlags = ALL_CLIP;
  const FillerId id = player ? SelectFiller<rnDepthCell>(device, style, maps, &clipFlags, 0)
                             : SelectFiller<rnInfoCell>(device, style, maps, &clipFlags, 0);
  for (int k = 0; k < 3; ++k) CheckAddressable(device->maps[k]);

  // The run: a frame of three rows around it for the line fillers.
  const INT32 len = 1 + in.U8() % 40;
  const bool backwards = in.U8() & 1;
  const bool line = in.U8() % 4 == 0;
  const INT32 width = len + 2;
  std::vector<UINT32> frame(3 * width, 0x11223344);
  std::vector<rnInfoCell> cells(3 * width, rnInfoCell{0, 100.0f});
  std::vector<rnDepthCell> depths(3 * width, rnDepthCell{100.0f});
  const INT32 origin = width + 1 + (backwards ? len - 1 : 0);
  const INT32 step = backwards ? -1 : 1;
  LowVector<MapLevel> levels(3);
  for (int k = 0; k < 3; ++k) levels[k] = LevelOf(device->maps[k], in);
  LowVector<UINT8> pass(kPassMaskBytes);
  for (INT32 i = 0; i < len; ++i) pass[i] = in.U8() & 1;
  LowVector<SpanShared> shared(1);
  shared[0].blendTinted = f.tinted.data();
  shared[0].lightTable = f.light.data();
  shared[0].bumpTable = f.bump.data();
  shared[0].lineTable = f.coverage.data();
  shared[0].blendSecond = f.plain.data();
  shared[0].passMask = pass.data();
  REAL grads[kMaxVertSize];
  for (REAL& g : grads) g = in.F32();
  if (line) {
    LineStart start{};
    for (REAL& v : start.values) v = in.F32();
    start.count = in.U8() % 17;
    start.color = in.U32();
    const INT32 across = (in.U8() & 1) ? width : -width;
    const LineFiller<rnInfoCell> fillers[] = {FillLine<rnInfoCell>, FillLineSmooth<rnInfoCell>,
                                              FillOutline<rnInfoCell>, FillOutlineSmooth<rnInfoCell>,
                                              FillEdgeSmooth<rnInfoCell>};
    fillers[in.U8() % 5](len, step, across, 0x100000, shared.data(), frame.data() + origin,
                         cells.data() + origin, levels.data(), &start, grads);
    return;
  }
  if (id == FillerId::None) return;
  SpanStart start{};
  for (REAL& v : start.values) v = in.F32();
  start.styleChannel = static_cast<INT32>(in.U32());
  start.color = in.U32();
  start.count = in.U8() % 15;
  if (player) {
    SpanFillerOf<rnDepthCell>(id)(len, step, 0x100000, shared.data(), frame.data() + origin,
                                  depths.data() + origin, levels.data(), &start, grads);
  } else {
    SpanFillerOf<rnInfoCell>(id)(len, step, 0x100000, shared.data(), frame.data() + origin,
                                 cells.data() + origin, levels.data(), &start, grads);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { RunOne(Bytes{data, size}); });
  return 0;
}
