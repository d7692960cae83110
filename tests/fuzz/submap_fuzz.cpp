// libFuzzer target for sub maps in pool images: the fuzz bytes are loaded as
// a pool image as they are, and again with their totalSize and checksum
// made right (the seed, submap_seeds.cpp, holds copying and masking patches
// under meshes with 32- and 16-bit textures and alpha planes, a patch under
// a patch, one of another depth and one under the world), so the patch
// rectangle, the material references and the map headers come from the
// input. Every loaded sub map (a few) renders four times, switching maps and
// moving as the input chooses, reads its region back and invalidates its
// parent; the first patch's tree is rendered whole from its root into the recording device; the
// copy itself runs between pairs of the loaded maps with rectangles and
// places from the input. The pool is then saved and loaded back. Errors the
// operations raise are refusals; a crash, a sanitizer report or a heap that
// does not walk is a fault, and releasing everything leaves the heap with
// the live blocks it had.
#include <cstdint>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/scene/meshes/SubMap.h"
#include "core/texture/rnTexMap.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/RecordingRenderDevice.h"
#include "tests/support/TestHost.h"

namespace {

constexpr size_t kSubMapFuzzMaxObjects = 8;

RenderArgs SubMapFuzzArgs(RecordingRenderDevice& device) {
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = device.device();
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  return args;
}

// Renders the patch four times (textureIndex and the moved flag from the
// salt), reads its region back and invalidates its parent. The class's own
// operations are called: a loaded object of a class derived from SubMap may
// carry a table without SubMap's slots.
void SubMapFuzzPatch(SubMap* s, RecordingRenderDevice& device, UINT32 salt) {
  for (INT32 k = 0; k < 4; ++k) {
    s->SetTextureIndex(static_cast<UINT8>((salt >> (2 * k)) & 3));
    if (salt & (1u << (8 + k))) s->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
    RenderArgs args = SubMapFuzzArgs(device);
    RaisedCode([&] { SubMap::Render(s, &args); });
  }
  RaisedCode([&] { SubMap::GetParentTexture(s); });
  RaisedCode([&] { SubMap::Inval(s, &fxIdentityMat4, device.device()); });
}

// A rectangle word from the salt: small values around the maps' sizes, now
// and then one at the ends of the INT32 range.
INT32 SubMapFuzzCoord(UINT32& salt) {
  salt = salt * 1103515245u + 12345u;
  const UINT32 pick = salt >> 16;
  switch (pick & 7) {
    case 0:
      return INT32_MIN;
    case 1:
      return INT32_MAX;
    default:
      return static_cast<INT32>(pick >> 3 & 0x7F) - 32;
  }
}

void SubMapFuzzExercise(Pool* pool, UINT32 salt) {
  std::vector<SubMap*> patches;
  std::vector<rnTexMap*> maps;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    if (IsSubMap(object) && patches.size() < kSubMapFuzzMaxObjects)
      patches.push_back(static_cast<SubMap*>(object));
    if (object->IsA(rnTexMapClassDesc()) && maps.size() < kSubMapFuzzMaxObjects)
      maps.push_back(static_cast<rnTexMap*>(object));
  }
  {
    // A device per input: what its frames allocate goes with it.
    RecordingRenderDevice device(PoolFuzzHost());
    for (SubMap* s : patches) SubMapFuzzPatch(s, device, salt++);
    Object* root = patches.empty() ? nullptr : Object::Root(patches.front());
    if (IsGeometry(root)) {
      auto* g = static_cast<Geometry*>(root);
      RenderArgs args = SubMapFuzzArgs(device);
      RaisedCode([&] { GeometryOpsOf(g)->Render(g, &args); });
    }
  }
  for (rnTexMap* src : maps)
    for (rnTexMap* dst : maps) {
      const INT32 r[4] = {SubMapFuzzCoord(salt), SubMapFuzzCoord(salt), SubMapFuzzCoord(salt),
                          SubMapFuzzCoord(salt)};
      const INT32 px = SubMapFuzzCoord(salt), py = SubMapFuzzCoord(salt);
      const SubMapCopyMode mode = (salt & 1) ? SubMapCopyMode::masked : SubMapCopyMode::block;
      RaisedCode([&] { SubMapCopyRect(src, r, dst, px, py, mode, (salt & 2) ? TRUE : FALSE); });
    }
  PoolFuzzMarkAndReload(pool, (salt & 16) ? mtMarkStream : mtMarkAll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] {
    PoolFuzzRunAsIs(bytes, SubMapFuzzExercise);
    PoolFuzzRunLoaded(bytes, SubMapFuzzExercise);
  });
  return 0;
}
