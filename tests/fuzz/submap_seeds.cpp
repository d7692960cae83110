// Writes the seed input of submap_fuzz into the folder given: a pool image
// saved by our own writer (submaps.pool), with a world as root holding
//   - a mesh wearing a 64 x 64 32-bit texture with an alpha plane and a
//     32 x 32 16-bit one, and under it: a copying patch of two 16 x 8 maps
//     (the first with an alpha plane) on its second map; a masking patch
//     with opaque black pixels, past the texture's right edge; a patch
//     under that patch; a patch of 16-bit maps (different depth);
//   - a mesh wearing a 16-bit texture as its second map with a masking
//     16-bit patch clipped at the left and top edges;
//   - a patch directly under the world (no mesh to patch).
// The image is loaded back before it is written.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/SubMap.h"
#include "core/scene/world/World.h"
#include "core/texture/rnTexMap.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

Geometry* SubMapSeedChild(spClass* cls, Pool* pool, Geometry* parent) {
  auto* g = static_cast<Geometry*>(cls->vtbl->New(cls, pool));
  g->hParent = parent;
  g->hNext = parent->hChild;
  if (Object* first = parent->hChild) first->hPrev = g;
  parent->hChild = g;
  return g;
}

// A w x h map of `bits` whose pixels count up from `start`, every
// `maskEvery`-th one the 32-bit mask value (or 0 at 16 bits); with `alpha`
// an alpha plane of its size.
rnTexMap* SubMapSeedMap(Pool* pool, INT32 w, INT32 h, INT32 bits, UINT32 start, INT32 maskEvery, bool alpha) {
  rnTexMap* m = NewTexMap(pool, w, h, bits);
  const INT32 bytes = bits / 8;
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w; ++x) {
      const INT32 i = y * w + x;
      UINT32 v = start + static_cast<UINT32>(i);
      if (maskEvery && i % maskEvery == 0) v = bits == 32 ? 0xFF000000u : 0u;
      std::memcpy(m->Data() + y * m->txRowBytes + x * bytes, &v, static_cast<size_t>(bytes));
    }
  if (alpha) {
    const UINT32 size = static_cast<UINT32>(w * h);
    auto* plane = static_cast<UINT8*>(pool->vtbl->Alloc(pool, size, kTexAlphaPlaneTag));
    for (UINT32 i = 0; i < size; ++i) plane[i] = static_cast<UINT8>(i * 7);
    m->txAlphaRef = plane;
  }
  return m;
}

void SubMapSeedMaterial(Pool* pool, Geometry* g, std::initializer_list<rnTexMap*> maps) {
  auto* m = static_cast<Material*>(MaterialClass()->vtbl->New(MaterialClass(), pool));
  INT32 n = 0;
  for (rnTexMap* map : maps) m->Ops()->AttachMap(m, map, n++);
  g->Ops()->SetMaterial(g, m);
}

SubMap* SubMapSeedPatch(Pool* pool, Geometry* parent, REAL w, REAL h, REAL tx, REAL ty,
                        SubMapStyleVals style) {
  auto* s = static_cast<SubMap*>(SubMapSeedChild(SubMapClass(), pool, parent));
  s->relCube = fxCubeBounds{0, 0, 0, w, h, 0};
  s->relMat.mX = tx;
  s->relMat.mY = ty;
  s->renderStyle = static_cast<UINT32>(style);
  return s;
}

void SubMapSeedScene(Pool* pool) {
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  auto* world = static_cast<World*>(WorldClass()->vtbl->New(WorldClass(), pool));
  pool->root4 = world;

  Geometry* mesh = SubMapSeedChild(PolyClass(), pool, world);
  SubMapSeedMaterial(
      pool, mesh,
      {SubMapSeedMap(pool, 64, 64, 32, 0x10000, 0, true), SubMapSeedMap(pool, 32, 32, 16, 1, 0, false)});
  SubMap* copying = SubMapSeedPatch(pool, mesh, 16, 8, 32, -40, SubMapStyleVals::copy);
  SubMapSeedMaterial(
      pool, copying,
      {SubMapSeedMap(pool, 16, 8, 32, 0x200, 0, true), SubMapSeedMap(pool, 16, 8, 32, 0x300, 0, false)});
  copying->SetTextureIndex(1);
  SubMap* masking = SubMapSeedPatch(pool, mesh, 16, 8, 56, -20, SubMapStyleVals::mask);
  SubMapSeedMaterial(pool, masking, {SubMapSeedMap(pool, 16, 8, 32, 0x400, 3, false)});
  masking->lastTexture = 1;
  SubMap* nested = SubMapSeedPatch(pool, masking, 4, 4, 0, 0, SubMapStyleVals::copy);
  SubMapSeedMaterial(pool, nested, {SubMapSeedMap(pool, 4, 4, 32, 0x500, 0, false)});
  SubMap* otherDepth = SubMapSeedPatch(pool, mesh, 8, 8, 0, -8, SubMapStyleVals::copy);
  SubMapSeedMaterial(pool, otherDepth, {SubMapSeedMap(pool, 8, 8, 16, 0x600, 0, false)});

  Geometry* mesh16 = SubMapSeedChild(PolyClass(), pool, world);
  SubMapSeedMaterial(
      pool, mesh16,
      {SubMapSeedMap(pool, 8, 8, 32, 0, 0, false), SubMapSeedMap(pool, 32, 32, 16, 0x80, 0, true)});
  mesh16->SetTextureIndex(1);
  SubMap* clipped = SubMapSeedPatch(pool, mesh16, 12, 6, -4, 2, SubMapStyleVals::mask);
  SubMapSeedMaterial(pool, clipped, {SubMapSeedMap(pool, 12, 6, 16, 0x7000, 5, true)});

  SubMap* orphan = SubMapSeedPatch(pool, world, 8, 8, 0, 0, SubMapStyleVals::copy);
  SubMapSeedMaterial(pool, orphan, {SubMapSeedMap(pool, 8, 8, 32, 0x900, 0, false)});
}

int SubMapSeedRun(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    SubMapSeedScene(pool);
    const std::vector<UINT8> image = SeedPoolImage(pool);
    pool->vtbl->Release(pool);
    // The image loads back (a load that raises ends the run with its code).
    ByteStream in(image);
    Pool* again = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr);
    if (again) again->vtbl->Release(again);
    SeedWriteFile(folder, "submaps.pool", image);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "submap_seeds", SubMapSeedRun); }
