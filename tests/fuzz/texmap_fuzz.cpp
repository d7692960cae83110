// libFuzzer target for texture map blocks in pool images: the fuzz bytes are
// loaded as a pool image with their totalSize and checksum made right (the
// seeds are images of every kind of map, texmap_seeds.cpp). A load either
// raises an engine error or gives a pool in which every map passed its
// header check; each map of the pool is then looked up at texels the input
// chooses (GetMapListPixel), painted into and from a 64 × 64 map
// (DoPixelOp), drawn by the software device as a sprite and on a quad in
// fill modes 1, 3, 17 and 19 (SoftDeviceFuzz.h), and decompressed (DecompressTextureList of the map alone,
// the path DecompressMap takes), all through the map's operation table. Errors the operations raise are the
// map's refusals; a crash or a heap whose walker objects is a fault. Releasing everything leaves the heap
// with the live blocks it had before.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/texture/rnTexMap.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/fuzz/SoftDeviceFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

namespace {

// The maps of the pool, at most a few, in heap order.
std::vector<rnTexMap*> MapsOf(Pool* pool) {
  std::vector<rnTexMap*> maps;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* m = static_cast<rnTexMap*>(BlockData(h));
    if (m->IsClass(rnTexMapClassDesc()) && maps.size() < 8) maps.push_back(m);
  }
  return maps;
}

void Exercise(Pool* pool, rnTexMap* m, UINT32 salt) {
  const rnTexMapMethods* ops = m->Ops();
  // Texels anywhere, in range and out of it, along the chain.
  for (INT32 i = 0; i < 4; ++i) {
    const INT32 s = static_cast<INT32>((salt * 2654435761u + i * 40503u) & 0x1FFFF) - 0x800;
    const INT32 t = static_cast<INT32>((salt * 40503u + i * 2654435761u) & 0x1FFFF) - 0x800;
    ops->GetMapListPixel(m, i & 1, s, t);
  }
  // Painting from the map into a fresh one and back.
  rnTexMap* canvas = NewTexMap(pool, 64, 64, 32);
  const ctColor scaler{0x80, 0x40, 0xFF, 0x10};
  const INT32 bounds[4] = {static_cast<INT32>(salt % 7) - 3, -2, 70, static_cast<INT32>(salt % 90)};
  const INT32 point[2] = {static_cast<INT32>(salt % 13) - 6, 1};
  const INT32 op = static_cast<INT32>(salt % 9);
  RaisedCode([&] { ops->DoPixelOp(canvas, op, m, &scaler, bounds, point); });
  RaisedCode([&] { ops->DoPixelOp(m, op, canvas, &scaler, bounds, point); });
  canvas->vtbl->Release(canvas);
  // Decompression of the map alone.
  rnTexMap* next = m->next;
  m->next = nullptr;
  rnTexMap* plain = nullptr;
  RaisedCode([&] { plain = ops->DecompressTextureList(m, 32); });
  m->next = next;
  if (plain) plain->Ops()->DisposeTextureList(plain);
}

void RunOne(const std::vector<UINT8>& bytes) {
  rnRender* device = SoftFuzzDevice(PoolFuzzHost());
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    SoftFuzzBegin(device);
    for (rnTexMap* m : MapsOf(pool)) {
      SoftFuzzDrawMap(device, m, salt);
      Exercise(pool, m, salt++);
    }
    SoftFuzzEnd(device);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
