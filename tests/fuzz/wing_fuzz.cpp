// libFuzzer target for winged-edge meshes in pool images: the fuzz bytes are
// loaded as a pool image with their totalSize and checksum made right (the
// seeds are images whose root is a mesh the engine built: a cube, a
// 301-triangle strip, a creased open grid; wing_seeds.cpp), so the load's
// checks meet arbitrary arrays, counts and links. A load either raises an
// engine error or gives meshes that pass the connectivity checker; each is
// then built to every depth from 1 to 5, smoothed and drawn into the
// recording device, ray-tested, edited by swaps and ring steps (after which
// the checker must still pass) and saved again. Errors the operations raise
// are refusals; a crash, a failed check or a heap whose walker objects is a
// fault. Releasing everything leaves the heap with the live blocks it had.
#include <cstdint>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/math/fxMat4.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/meshes/WingCheck.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/RecordingRenderDevice.h"
#include "tests/support/TestHost.h"

namespace {

// The meshes of the pool, at most a few, in heap order.
std::vector<Wing*> WingFuzzMeshes(Pool* pool) {
  std::vector<Wing*> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* w = static_cast<Wing*>(BlockData(h));
    if (IsWing(w) && found.size() < 4) found.push_back(w);
  }
  return found;
}

void WingFuzzExercise(Wing* w, RecordingRenderDevice& device, UINT32 salt) {
  PoolFuzzCheck(WingCheckMesh(w) == kWingCheckOk);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = device.device();
  args.viewMat = fxIdentityMat4;
  args.viewMat.mZ = 10;
  args.viewScale = 1.0f;
  args.winding = 1;
  for (INT32 depth = 1; depth <= kWingMaxLod; ++depth) {
    w->LodDepth = depth;
    w->detail = static_cast<REAL>(depth) - (salt & 1 ? 0.5f : 0.0f);
    w->cull = static_cast<INT16>(static_cast<INT32>(salt % 3) - 1);
    w->renderStyle = static_cast<INT8>(salt & 2 ? 17 : 0);
    RaisedCode([&] { Wing::AddToLodDepth(w); });
    RaisedCode([&] { w->Ops()->Display(w, &args); });
    PoolFuzzCheck(WingCheckMesh(w) == kWingCheckOk);
  }
  // Outside a display no positions exist: nothing is hit.
  const REAL ray[6] = {0, 0, -10, 0.1f, 0.2f, 10};
  REAL depth = 1e30f;
  GeomHit hit{};
  PoolFuzzCheck(!Wing::RayInFaces(w, 0, ray, &depth, &hit));
  // Edits that keep a sound mesh sound.
  const INT32 nv = w->NumVerts(0), ne = w->NumEdges(0), nf = w->NumFaces(0);
  UINT32 r = salt;
  auto next = [&](INT32 n) { return static_cast<INT32>((r = r * 1103515245u + 12345u) >> 8) % n; };
  for (INT32 i = 0; i < 16; ++i) {
    if (nv) Wing::SwapVerts(w, next(nv), next(nv));
    if (nf) Wing::SwapFaces(w, next(nf), next(nf));
    if (ne) Wing::SwapEdges(w, next(ne), next(ne));
    if (ne) {
      const INT32 e = next(ne);
      Wing::DetachEdge(w, e);
      Wing::AttachEdge(w, e);
    }
  }
  PoolFuzzCheck(WingCheckMesh(w) == kWingCheckOk);
  if (nf && (salt & 4)) {
    Wing::RemoveFace(w, next(nf));
    PoolFuzzCheck(WingCheckMesh(w) == kWingCheckOk);
  }
}

void WingFuzzRunOne(const std::vector<UINT8>& bytes) {
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    {
      // A device per input: what its frames allocate goes with it.
      RecordingRenderDevice device(PoolFuzzHost());
      for (Wing* w : WingFuzzMeshes(pool)) WingFuzzExercise(w, device, salt++);
    }
    PoolFuzzMarkAndReload(pool, mtMarkAll);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { WingFuzzRunOne(bytes); });
  return 0;
}
