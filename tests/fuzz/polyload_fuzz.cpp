// libFuzzer target for meshes in pool images: the fuzz bytes are loaded as
// a pool image with their totalSize and checksum made right (the seeds are
// images whose root is a mesh with its arrays in every stored form,
// polyload_seeds.cpp), so the mesh reader meets arbitrary element sizes,
// counts and bytes. A load either raises an engine error or gives a pool
// whose meshes passed the reader's checks; each mesh then has its normals
// built, is displayed into the recording device and into the software
// device (a 64 x 48 frame, SoftDeviceFuzz.h) in a style the input picks, and is web-marked again
// with writer options the input chooses (storing its arrays once more),
// and that image is loaded back. Errors the operations raise are refusals;
// a crash or a heap whose walker objects is a fault. Releasing everything
// leaves the heap with the live blocks it had before.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/math/fxMat4.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/PolyStore.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/fuzz/SoftDeviceFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/RecordingRenderDevice.h"
#include "tests/support/TestHost.h"

namespace {

PolyAuthoringSettings g_polyFuzzSettings;

// The meshes of the pool, at most a few, in heap order.
std::vector<Poly*> PolyFuzzMeshes(Pool* pool) {
  std::vector<Poly*> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* p = static_cast<Poly*>(BlockData(h));
    if (IsPoly(p) && found.size() < 4) found.push_back(p);
  }
  return found;
}

void PolyFuzzExercise(Poly* p, RecordingRenderDevice& device, UINT32 salt) {
  p->curveThresh = static_cast<INT8>(salt & 1 ? 30 : 90);
  RaisedCode([&] { Poly::UpdateVertShadeArray(p); });
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = device.device();
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  RaisedCode([&] { p->Ops()->Display(p, &args); });
  // The same mesh through the software device, in front of its eye.
  rnRender* soft = SoftFuzzDevice(PoolFuzzHost());
  args.renderH = soft;
  args.viewMat.mZ = static_cast<REAL>(salt % 5) * 3.0f;
  args.viewMat.mXX = args.viewMat.mYY = args.viewMat.mZZ = 10.0f;
  const INT32 styles[6] = {mdMAT_FLATSHADE,
                           mdMAT_MAP,
                           mdMAT_SPHERE_MAP,
                           mdMAT_WIREFRAME,
                           mdMAT_FLATSHADE | mdMAT_ANTIALIAS,
                           mdMAT_MAP | mdMAT_OUTLINE};
  p->renderStyle = static_cast<INT8>(styles[(salt >> 1) % 6]);
  RaisedCode([&] { p->Ops()->Display(p, &args); });
}

void PolyFuzzRunOne(const std::vector<UINT8>& bytes) {
  rnRender* soft = SoftFuzzDevice(PoolFuzzHost());
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    SoftFuzzBegin(soft);
    {
      // A device per input: what its frames allocate goes with it.
      RecordingRenderDevice device(PoolFuzzHost());
      for (Poly* p : PolyFuzzMeshes(pool)) PolyFuzzExercise(p, device, salt++);
    }
    SoftFuzzEnd(soft);
    g_polyFuzzSettings =
        PolyAuthoringSettings{(salt & 2) != 0, {(salt & 4) != 0, (salt & 8) != 0, (salt & 16) != 0}};
    SetPolyAuthoringSource([](Poly*, PolyAuthoringSettings* out) {
      *out = g_polyFuzzSettings;
      return TRUE;
    });
    PoolFuzzMarkAndReload(pool, mtMarkWeb);
    SetPolyAuthoringSource(nullptr);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { PolyFuzzRunOne(bytes); });
  return 0;
}
