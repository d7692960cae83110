// libFuzzer target for particle systems and sprites in pool images: the
// fuzz bytes are loaded as a pool image as they are, and again with their
// totalSize and checksum made right (the seeds, particle_seeds.cpp, hold
// running and unstarted systems in each drawing style and sprites with and
// without a map, under a world), so the loaders' checks of the particle
// arrays and living lists meet arbitrary counts, indices and links. Every
// loaded object of a kind in the table below is exercised: a particle
// system runs 50 steps of each physics form (the box and the parent matrix
// chosen by the input), is drawn into the recording device and asked for
// its screen rectangle (each drawing also goes through the software
// device, SoftDeviceFuzz.h), then bursts (restarts) and runs again; a sprite is
// drawn with the world's ray-hit records active and asked for its
// rectangle. The pool is then saved (plain or for the stream, as the input
// chooses) and loaded back. Errors the operations raise are refusals; a
// crash, a sanitizer report, a walk that does not end or a heap that does
// not walk is a fault, and releasing everything leaves the heap with the
// live blocks it had.
#include <cstdint>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/scene/meshes/WingParticle.h"
#include "core/scene/world/Particle.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/text/scKeywords.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/fuzz/SoftDeviceFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/RecordingRenderDevice.h"
#include "tests/support/TestHost.h"

namespace {

constexpr INT32 kParticleFuzzSteps = 50;
constexpr size_t kParticleFuzzMaxObjects = 8;

// What an exercise works with: the device of this input and its salt.
struct ParticleFuzzContext {
  RecordingRenderDevice& device;
  UINT32 salt;
};

RenderArgs ParticleFuzzArgs(ParticleFuzzContext& c) {
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = c.device.device();
  args.viewMat = fxIdentityMat4;
  args.viewMat.mZ = static_cast<REAL>(c.salt % 7) * 100.0f;
  args.viewScale = 1.0f;
  return args;
}

void ParticleFuzzDrawAndBound(Geometry* g, ParticleFuzzContext& c) {
  RenderArgs args = ParticleFuzzArgs(c);
  RaisedCode([&] { GeometryOpsOf(g)->Display(g, &args); });
  // And through the software device (sprites, meshes and their maps).
  args.renderH = SoftFuzzDevice(PoolFuzzHost());
  RaisedCode([&] { GeometryOpsOf(g)->Display(g, &args); });
  args.renderH = c.device.device();
  INT32 bounds[4];
  RaisedCode(
      [&] { GeometryOpsOf(g)->GetRenderBounds(g, c.device.device(), nullptr, &args.viewMat, bounds); });
}

// Both physics forms, each for the full run of steps, drawn now and then;
// then a burst: the run starts over from the designed particles.
void ParticleFuzzSystem(Geometry* g, ParticleFuzzContext& c) {
  auto* p = static_cast<Particle*>(g);
  fxMat4 parent = fxIdentityMat4;
  parent.mX = static_cast<REAL>(c.salt % 5);
  parent.mY = static_cast<REAL>((c.salt >> 3) % 3);
  fxCubeBounds box{-2, 0, -2, 2, static_cast<REAL>(c.salt % 4), 2};
  mdGovernedTime t{static_cast<REAL>(c.salt % 3), 1.0f};
  mdGovernedTime* pt = (c.salt & 64) ? &t : nullptr;
  const ParticleMethods* ops = p->Ops();
  for (INT32 burst = 0; burst < 2; ++burst) {
    for (INT32 i = 0; i < kParticleFuzzSteps; ++i) {
      RaisedCode([&] { ops->DoPhysics(p, &parent, pt); });
      if (i % 10 == 0) ParticleFuzzDrawAndBound(p, c);
    }
    for (INT32 i = 0; i < kParticleFuzzSteps; ++i) {
      RaisedCode([&] { ops->DoPhysicsInBox(p, &parent, pt, (c.salt & 128) ? nullptr : &box); });
      if (i % 10 == 0) ParticleFuzzDrawAndBound(p, c);
    }
    p->active = TRUE;
    p->time = 0;
  }
}

// A sprite drawn under its world's active ray-hit record, and its rectangle.
void ParticleFuzzSprite(Geometry* g, ParticleFuzzContext& c) {
  Object* root = Object::Root(g);
  if (WorldOpsOf(root)) {
    const REAL ray[8] = {0, 0, -100, 0, 0, 1000, 160, 120};
    RaisedCode([&] { World::SetRayHit(static_cast<World*>(root), ray, static_cast<INT32>(c.salt % 2)); });
  }
  ParticleFuzzDrawAndBound(g, c);
}

// A bursting mesh: updates through a burst, drawn now and then, then the
// "set" commands (reset, run, freeze, fire) and more updates.
void ParticleFuzzWing(Geometry* g, ParticleFuzzContext& c) {
  auto* w = static_cast<WingParticle*>(g);
  const WingParticleMethods* ops = w->Ops();
  static const CHAR* const kCommands[] = {"set run=r", "set run=t", "set fire=t", "set run=f"};
  for (const CHAR* command : kCommands) {
    for (INT32 i = 0; i < kParticleFuzzSteps; ++i) {
      RaisedCode([&] { ops->OnUpdate(w); });
      if (i % 10 == 0) ParticleFuzzDrawAndBound(w, c);
    }
    Pool* pool = PoolOf(w);
    KeywordVal* kv = KvalParse(pool, command);
    RaisedCode([&] { ops->OnCommand(w, "set", nullptr, kv, nullptr); });
    if (kv) pool->vtbl->ReleaseBlock(pool, kv);
  }
}

// The kinds of object this target exercises; another particle kind adds its
// row here (and its objects to the seeds).
struct ParticleFuzzKind {
  BOOL (*is)(const spHandle* object);
  void (*exercise)(Geometry* g, ParticleFuzzContext& c);
};
const ParticleFuzzKind kParticleFuzzKinds[] = {
    {IsParticle, ParticleFuzzSystem},
    {IsSprite, ParticleFuzzSprite},
    {IsWingParticle, ParticleFuzzWing},
};

void ParticleFuzzExercise(Pool* pool, UINT32 salt) {
  std::vector<std::pair<Geometry*, const ParticleFuzzKind*>> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    for (const ParticleFuzzKind& kind : kParticleFuzzKinds)
      if (kind.is(object) && found.size() < kParticleFuzzMaxObjects)
        found.emplace_back(static_cast<Geometry*>(object), &kind);
  }
  {
    // A device per input: what its frames allocate goes with it.
    RecordingRenderDevice device(PoolFuzzHost());
    rnRender* soft = SoftFuzzDevice(PoolFuzzHost());
    SoftFuzzBegin(soft);
    ParticleFuzzContext c{device, salt};
    for (auto& [g, kind] : found) {
      kind->exercise(g, c);
      ++c.salt;
    }
    SoftFuzzEnd(soft);
  }
  PoolFuzzMarkAndReload(pool, (salt & 16) ? mtMarkStream : mtMarkAll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] {
    SoftFuzzDevice(PoolFuzzHost());
    PoolFuzzRunAsIs(bytes, ParticleFuzzExercise);
    PoolFuzzRunLoaded(bytes, ParticleFuzzExercise);
  });
  return 0;
}
