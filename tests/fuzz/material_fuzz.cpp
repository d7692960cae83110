// libFuzzer target for materials in pool images: the fuzz bytes are loaded
// as a pool image with their totalSize and checksum made right (the seeds
// are images whose root is a material with maps and records,
// material_seeds.cpp). A load either raises an engine error or gives a pool
// whose materials passed their checks (every map of a list a texture map of
// the pool, the chain ends, records of 1108 bytes); each material is then
// asked for render maps and records at positions the input chooses, its
// records are brought in line, and the pool is web-marked (compressing the
// lists again). Errors the operations raise are refusals; a crash or a heap
// whose walker objects is a fault. Releasing everything leaves the heap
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
#include "core/scene/meshes/Material.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

namespace {

// The materials of the pool, at most a few, in heap order.
std::vector<Material*> MaterialsOf(Pool* pool) {
  std::vector<Material*> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* m = static_cast<Material*>(BlockData(h));
    if (m->IsA(MaterialClass()) && found.size() < 4) found.push_back(m);
  }
  return found;
}

void Exercise(Material* m, UINT32 salt) {
  const MaterialMethods* ops = m->Ops();
  for (INT32 i = 0; i < 4; ++i) {
    const auto pos = static_cast<INT32>((salt * 2654435761u + static_cast<UINT32>(i) * 40503u) & 0xF) - 4;
    RaisedCode([&] { ops->GetRenderMap(m, pos, nullptr); });
    mdMaterialAttrs a;
    RaisedCode([&] { ops->GetNthAttr(m, pos, &a); });
  }
  RaisedCode([&] { Material::SyncAttrs(m, (salt & 1) ? TRUE : FALSE); });
}

void RunOne(const std::vector<UINT8>& bytes) {
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    for (Material* m : MaterialsOf(pool)) Exercise(m, salt++);
    ByteStream out;
    MarkArgs web{mtMarkWeb, 0};
    RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, &web); });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
