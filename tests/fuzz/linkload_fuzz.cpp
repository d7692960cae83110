// libFuzzer target for skinned meshes in pool images: the fuzz bytes are
// loaded as a pool image with their totalSize and checksum made right (the
// seeds, linkload_seeds.cpp, hold a mesh with nested bones whose lists are
// in memory, compact and 'fcmp' forms, and a mesh with a skin bound to two
// bones), so the list and skin readers meet arbitrary forms, counts and
// indices. What loads is drawn: each mesh through its bones or skin into
// the recording device, each bone's drawing with the bone flag on or off,
// each bone's TransformVerts over its mesh's vertices, its radius and
// clip; then the pool is web-marked again with the weights stored as REALs
// or unit values (as the input chooses) and that image is loaded back.
// Errors the operations raise are refusals; a crash, a sanitizer report or
// a heap that does not walk is a fault, and releasing everything leaves the
// heap with the live blocks it had.
#include <cstdint>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Skindef.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/RecordingRenderDevice.h"
#include "tests/support/TestHost.h"

namespace {

LinkUnitSettings g_linkFuzzUnit{};

// The meshes and bones of the pool, a few of each, in heap order.
void LinkFuzzObjects(Pool* pool, std::vector<Poly*>& meshes, std::vector<Link*>& links) {
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    if (IsPoly(object) && meshes.size() < 4) meshes.push_back(static_cast<Poly*>(object));
    if (IsLink(object) && links.size() < 8) links.push_back(static_cast<Link*>(object));
  }
}

RenderArgs LinkFuzzArgs(RecordingRenderDevice& device) {
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = device.device();
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  args.winding = 1;
  return args;
}

void LinkFuzzDrawBone(Link* l, RecordingRenderDevice& device, UINT32 salt) {
  RenderArgs args = LinkFuzzArgs(device);
  RaisedCode([&] { l->Ops()->Display(l, &args); });
  RaisedCode([&] { l->Ops()->Clip(l, &args); });
  RaisedCode([&] { l->Ops()->GetBoundingRadius(l); });
  // TransformVerts writes the vertices the lists name, within the mesh.
  const INT32 count = Link::MeshVertexCount(l);
  if (count <= 0 || count > 100000) return;
  std::vector<REAL> src(3 * static_cast<size_t>(count), 1.0f), dst(src.size(), 0.0f);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<REAL>((i * 7 + salt) % 13) - 6.0f;
  const fxMat4 view = fxIdentityMat4;
  RaisedCode([&] { l->Ops()->TransformVerts(l, &view, src.data(), dst.data()); });
}

void LinkFuzzRunOne(const std::vector<UINT8>& bytes) {
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    std::vector<Poly*> meshes;
    std::vector<Link*> links;
    LinkFuzzObjects(pool, meshes, links);
    {
      // A device per input: what its frames allocate goes with it.
      RecordingRenderDevice device(PoolFuzzHost());
      device.ops()->SetRenderFlag(device.device(), rlFlags_SHOW_MDLINKS, (salt & 1) != 0);
      for (Poly* p : meshes) {
        p->curveThresh = static_cast<INT8>(salt & 2 ? 30 : -1);
        RenderArgs args = LinkFuzzArgs(device);
        RaisedCode([&] { p->Ops()->Display(p, &args); });
      }
      for (Link* l : links) LinkFuzzDrawBone(l, device, salt++);
    }
    g_linkFuzzUnit = {10, 20, (salt & 4) != 0, (salt & 8) != 0};
    SetLinkUnitSource([](Link*, LinkUnitSettings* out) {
      *out = g_linkFuzzUnit;
      return TRUE;
    });
    PoolFuzzMarkAndReload(pool, (salt & 16) ? mtMarkStream : mtMarkWeb);
    SetLinkUnitSource(nullptr);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The classes' descriptors install the mesh's bone and skin passes.
  LinkClass();
  SkindefClass();
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { LinkFuzzRunOne(bytes); });
  return 0;
}
