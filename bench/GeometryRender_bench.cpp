// The render traversal of 10,000 and of 100,000 geometries (a root, groups
// of 100, leaves at scattered depths, every matrix changed each frame) into
// a device that only counts its calls, against the plain work of the same
// frame: one fxMat4Mul per geometry and a sort of the same (key, geometry)
// entries. Counters: ms per frame of both, their ratio, and the per-geometry
// cost of the larger tree over the smaller ("growth", goal at most 1.3) next
// to the same ratio of the plain work ("plainGrowth").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "CountingRenderDevice.h"
#include "core/kernel/piCom.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/LowMemory.h"

namespace {

// The traversal of plain geometries calls only the four display operations.
rnRender* GeometryBenchDevice() {
  static rnRender* device = MakeCountingDevice(CountingDeviceTable());
  return device;
}

struct RenderBenchTree {
  Geometry* root = nullptr;
  std::vector<Geometry*> all;   // every geometry, parents before children
  std::vector<INT32> parentOf;  // index into all, -1 for the root
};

RenderBenchTree RenderBenchBuild(INT32 n) {
  Pool* pool = TheBenchHost().pool;
  RenderBenchTree t;
  t.root = NewCountedGeometry(GeometryClass(), pool, 0, 0, 0, nullptr);
  t.all.push_back(t.root);
  t.parentOf.push_back(-1);
  UINT32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<REAL>(seed >> 8) / static_cast<REAL>(1u << 24);
  };
  Geometry* group = nullptr;
  INT32 groupIndex = 0;
  for (INT32 i = 1; i < n; ++i) {
    if ((i - 1) % 100 == 0) {
      group = NewCountedGeometry(GeometryClass(), pool, next() * 100, next() * 100, next() * 1000, t.root);
      groupIndex = static_cast<INT32>(t.all.size());
      t.all.push_back(group);
      t.parentOf.push_back(0);
      continue;
    }
    t.all.push_back(
        NewCountedGeometry(GeometryClass(), pool, next() * 10, next() * 10, next() * 1000, group));
    t.parentOf.push_back(groupIndex);
  }
  return t;
}

void RenderBenchRelease(RenderBenchTree& t) {
  for (auto it = t.all.rbegin(); it != t.all.rend(); ++it) {
    Geometry* g = *it;
    if (Object* parent = g->hParent) {
      if (parent->hChild.get() == g) parent->hChild = g->hNext;
      if (Object* next = g->hNext) next->hPrev = g->hPrev;
      if (Object* prev = g->hPrev) prev->hNext = g->hNext;
      g->hParent = g->hNext = g->hPrev = nullptr;
    }
    g->vtbl->Release(g);
  }
}

double RenderBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct RenderBenchEntry {
  REAL key;
  Geometry* geometry;
};

// Seconds per frame of the traversal and of the plain work, over frames.
void RenderBenchTime(INT32 n, INT32 frames, double* traversal, double* plain) {
  RenderBenchTree t = RenderBenchBuild(n);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = GeometryBenchDevice();
  args.viewMat = fxIdentityMat4;
  args.viewMat.mZ = 50;
  args.viewScale = 1.0f;
  std::vector<fxMat4> abs(t.all.size());
  std::vector<RenderBenchEntry> entries(t.all.size());
  double rendered = 0, worked = 0;
  for (INT32 f = 0; f < frames; ++f) {
    t.root->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
    auto t0 = std::chrono::steady_clock::now();
    Geometry::RenderGeometryList(t.root, &args);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < t.all.size(); ++i) {
      const INT32 p = t.parentOf[i];
      if (p < 0)
        abs[i] = t.all[i]->relMat;
      else
        fxMat4Mul(t.all[i]->relMat, abs[static_cast<size_t>(p)], abs[i]);
      entries[i] = {abs[i].mZ + args.viewMat.mZ, t.all[i]};
    }
    std::sort(entries.begin(), entries.end(),
              [](const RenderBenchEntry& a, const RenderBenchEntry& b) { return a.key > b.key; });
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    rendered += RenderBenchSeconds(t1 - t0);
    worked += RenderBenchSeconds(t2 - t1);
  }
  *traversal = rendered / frames;
  *plain = worked / frames;
  RenderBenchRelease(t);
}

void BM_GeometryRenderTraversal(benchmark::State& state) {
  countingDeviceCalls = 0;
  double small = 0, smallPlain = 0, large = 0, largePlain = 0;
  for (auto _ : state) {
    double a, b, c, d;
    RenderBenchTime(10000, 20, &a, &b);
    RenderBenchTime(100000, 4, &c, &d);
    small += a;
    smallPlain += b;
    large += c;
    largePlain += d;
    state.SetIterationTime(a + c);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["render10k_ms"] = small * 1e3 / runs;
  state.counters["plain10k_ms"] = smallPlain * 1e3 / runs;
  state.counters["render100k_ms"] = large * 1e3 / runs;
  state.counters["plain100k_ms"] = largePlain * 1e3 / runs;
  state.counters["growth"] = small > 0 ? (large / 100000) / (small / 10000) : 0;
  // The same ratio of the plain work: what the caches alone add per geometry
  // once the larger tree no longer fits the nearer ones.
  state.counters["plainGrowth"] = smallPlain > 0 ? (largePlain / 100000) / (smallPlain / 10000) : 0;
  state.counters["ratio10k"] = smallPlain > 0 ? small / smallPlain : 0;
  state.counters["ratio100k"] = largePlain > 0 ? large / largePlain : 0;
  state.counters["calls"] = countingDeviceCalls;
}
BENCHMARK(BM_GeometryRenderTraversal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
