// The physics service against plain loops of its geometric routines: one
// frame's CollisionCheckAll of 50 bodies among 2,000 static geometries in 20
// static groups against CollideSpheres over the same pairs, and RayHitTree
// through 10,000 geometries against SweepSphereHit over the same objects.
// Counters: ms per run of each and their ratio (service over loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "core/objects/uArray.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxSweep.h"

namespace {

// Builds two scenes in the shared bench host's pool and times the physics service and a
// hand-written loop over the same objects. PhysBenchGeometry makes the nodes, and the lambdas
// doing the work go to PhysBenchSeconds, which returns the mean time of one run. Both benchmarks
// hand the sum of their two means to the library as manual time and publish the parts as counters.
// The service and pool outlive a benchmark, so its world is disposed only after the timings.
constexpr INT32 kPhysBenchGroups = 20;
constexpr INT32 kPhysBenchPerGroup = 100;  // a 10 x 10 grid in each group
constexpr INT32 kPhysBenchBodies = 50;
constexpr INT32 kPhysBenchRayObjects = 10000;

// A geometry that answers a record after its fields: the bodies.
struct PhysBenchBody : Geometry {
  mdPhysics record;
};
// The cast holds only for objects made with PhysBenchBodyClass, the one class whose table gets
// this method.
void* PhysBenchPhysics(Geometry* self) { return &static_cast<PhysBenchBody*>(self)->record; }

spClass* PhysBenchBodyClass() {
  static spClass* cls = [] {
    // A copy of the Geometry table with one slot replaced, so bodies otherwise behave as plain
    // geometries.
    GeometryMethods t = *Geometry::Methods();
    t.GetPhysics = PhysBenchPhysics;
    // The instance size must be that of PhysBenchBody, or the record would lie past the end of the
    // object.
    return spClass::Create(MakeStaticTable(t), "PhysBenchBody", "Geometry", sizeof(PhysBenchBody), nullptr);
  }();
  cls->superClass = GeometryClass();
  return cls;
}

Geometry* PhysBenchGeometry(spClass* cls, Pool* pool, Geometry* parent, REAL x, REAL y, REAL z, REAL r,
                            UINT32 flags) {
  auto* g = reinterpret_cast<Geometry*>(cls->vtbl->New(cls, pool));
  g->flags = flags;
  g->relMat = fxIdentityMat4;
  g->relMat.mX = x;
  g->relMat.mY = y;
  g->relMat.mZ = z;
  // The plain loops read positions from absMat and sizes from absRadius, so both are filled in
  // here rather than left to a later update.
  g->absMat = g->relMat;
  g->relRadius = g->absRadius = r;
  g->relCube = fxCubeBounds{-r, -r, -r, r, r, r};
  if (parent) g->Ops()->Attach(g, parent);
  return g;
}

// Mean seconds per run; runs must be above zero, since it is the divisor.
template <class F>
double PhysBenchSeconds(F&& run, INT32 runs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < runs; ++i) {
    run();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_PhysicsCollisionPassVsSphereLoop(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  Pool* pool = b.pool;
  mdPhysSvc* svc = b.host->GetPhysics();
  Geometry* world = PhysBenchGeometry(GeometryClass(), pool, nullptr, 0, 0, 0, 0, mdOBJ_NO_COLLISION);
  // Groups 40 apart along x, each a 10 x 10 grid of spheres 3 apart.
  std::vector<std::vector<Geometry*>> members(kPhysBenchGroups);
  for (INT32 g = 0; g < kPhysBenchGroups; ++g) {
    Geometry* group = PhysBenchGeometry(GeometryClass(), pool, world, 40.0f * g, 0, 0, 0,
                                        mdOBJ_STATIC | mdOBJ_NO_COLLISION);
    // Replaces the empty cube that radius 0 gave. Members reach 3 * 9 + 0.5 = 27.5 along x and z,
    // and 0.5 along y, so the cube encloses them; a larger grid or radius needs a larger cube.
    group->relCube = fxCubeBounds{-1, -1, -1, 28, 1, 28};
    for (INT32 i = 0; i < kPhysBenchPerGroup; ++i)
      members[g].push_back(PhysBenchGeometry(GeometryClass(), pool, group, 40.0f * g + 3.0f * (i % 10), 0,
                                             3.0f * (i / 10), 0.5f, 0));
  }
  // Bodies between the spheres, in groups 0..9 (five each), touching nothing.
  std::vector<PhysBenchBody*> bodies;
  for (INT32 i = 0; i < kPhysBenchBodies; ++i) {
    // Body 7 goes to group 1, slot 2: x = 40 + 1.5 + 6 = 47.5, z = 1.5 + 12 = 13.5. The nearest
    // spheres are 1.5 away on both axes, about 2.12 in all, more than the radii's sum of 0.9.
    auto* body = reinterpret_cast<PhysBenchBody*>(PhysBenchGeometry(PhysBenchBodyClass(), pool, world,
                                                                    40.0f * (i / 5) + 1.5f + 3.0f * (i % 5),
                                                                    0, 1.5f + 6.0f * (i % 5), 0.4f, 0));
    // The record is cleared and given its mass before InitObj sees the body.
    std::memset(&body->record, 0, sizeof(mdPhysics));
    body->record.mass = 1;
    svc->Ops()->InitObj(svc, body);
    bodies.push_back(body);
  }
  // The pairs the pass tests: each body with every other body and the members of its group.
  std::vector<std::pair<Geometry*, Geometry*>> pairs;
  // Pairs are ordered, so two bodies meet twice: 50 * 49 + 50 * 100 = 7,450 pairs.
  for (INT32 i = 0; i < kPhysBenchBodies; ++i) {
    for (INT32 j = 0; j < kPhysBenchBodies; ++j)
      if (i != j) pairs.emplace_back(bodies[i], bodies[j]);
    for (Geometry* m : members[i / 5]) pairs.emplace_back(bodies[i], m);
  }

  const auto pass = [&] {
    // This preparation of the 50 bodies is repeated before each check and counts in the service's
    // time.
    for (PhysBenchBody* body : bodies) {
      body->ResetFlag(mdOBJ_PHYSICS);
      svc->Ops()->Begin(svc, body, &body->record);
    }
    svc->Ops()->CollisionCheckAll(svc, world);
  };
  // Sums over all runs and is kept only so that the compiler cannot drop the loop.
  INT32 contacts = 0;
  const auto loop = [&] {
    fxCollideParms parms{};
    for (const auto& [g1, g2] : pairs)
      contacts += CollideSpheres(g1->absMat.Row(3), g1->absRadius, g2->absMat.Row(3), g2->absRadius, &parms);
  };
  double service = 0, plain = 0;
  for (auto _ : state) {
    // Overwritten in each iteration, so the counters show the last one.
    service = PhysBenchSeconds(pass, 50);
    plain = PhysBenchSeconds(loop, 50);
    state.SetIterationTime(service + plain);
  }
  benchmark::DoNotOptimize(contacts);
  state.counters["pass_ms"] = service * 1e3;
  state.counters["loop_ms"] = plain * 1e3;
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["ratio"] = plain > 0 ? service / plain : 0;
  world->Ops()->HDispose(world);
}
BENCHMARK(BM_PhysicsCollisionPassVsSphereLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PhysicsRayVsSweepLoop(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  Pool* pool = b.pool;
  mdPhysSvc* svc = b.host->GetPhysics();
  Geometry* world = PhysBenchGeometry(GeometryClass(), pool, nullptr, 0, 0, 0, 0, mdOBJ_NO_COLLISION);
  std::vector<Geometry*> objects;
  // A 100 x 100 grid 2 apart; the ray runs along its first row.
  for (INT32 i = 0; i < kPhysBenchRayObjects; ++i)
    objects.push_back(
        PhysBenchGeometry(GeometryClass(), pool, world, 2.0f * (i % 100), 0, 2.0f * (i / 100), 0.5f, 0));
  // The ray starts before the first sphere and ends past the last, at x = 198, so it passes
  // through the 100 spheres of the row at z = 0; the next row, at z = 2 with radius 0.5, is out of
  // reach.
  const fxVect3 from = {-1, 0, 0}, to = {201, 0, 0};
  // The caller's handle lies in engine memory.
  auto* handle = static_cast<ptr32<uArray>*>(pool->vtbl->Alloc(pool, sizeof(ptr32<uArray>), 0));
  *handle = NewArray(uArrayClassDesc(), pool, 16, sizeof(fxRayHit), 0);
  // SweepSphereHit takes a prepared line, so its derived fields are computed once, outside the
  // timing. Here length is 202, lengthSq2 is 2 * 202 * 202 = 81,608 and fromMagSq is 1. The end
  // points must differ, as dirNorm divides by length.
  fxLine line{};
  std::memcpy(line.fromPt, from, sizeof from);
  std::memcpy(line.toPt, to, sizeof to);
  fxVectSub(3, to, from, line.dir);
  line.length = fxVect3Magnitude(line.dir);
  for (INT32 i = 0; i < 3; ++i) line.dirNorm[i] = line.dir[i] / line.length;
  line.lengthSq2 = 2 * fxVect3Dot(line.dir, line.dir);
  line.fromMagSq = fxVect3Dot(from, from);

  // Emptying the list first keeps results of earlier runs out of it, so the hits counter describes
  // a single ray.
  const auto ray = [&] {
    (*handle)->Ops()->Truncate(*handle, 0);
    svc->Ops()->RayHitTree(svc, world, from, to, handle, 0, 0);
  };
  INT32 hits = 0;
  const auto loop = [&] {
    // A result of zero or more counts as a hit.
    for (Geometry* g : objects) hits += SweepSphereHit(g->absMat.Row(3), g->absRadius, line) >= 0;
  };
  double service = 0, plain = 0;
  for (auto _ : state) {
    service = PhysBenchSeconds(ray, 50);
    plain = PhysBenchSeconds(loop, 50);
    state.SetIterationTime(service + plain);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["ray_ms"] = service * 1e3;
  state.counters["loop_ms"] = plain * 1e3;
  state.counters["hits"] = static_cast<double>((*handle)->numElems);
  state.counters["ratio"] = plain > 0 ? service / plain : 0;
  // The array is read out and released before the block holding its handle is given back.
  uArray* a = *handle;
  a->vtbl->Release(a);
  pool->vtbl->ReleaseBlock(pool, handle);
  world->Ops()->HDispose(world);
}
BENCHMARK(BM_PhysicsRayVsSweepLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
