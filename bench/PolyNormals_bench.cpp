// The mesh's normal builders on a rolling 300 x 200 grid (60,000 vertices,
// 119,002 triangles): the corner-normal build (curveThresh 30, per corner
// the triangles around its vertex within the crease) against the
// vertex-normal build (curveThresh 90, one angle-weighted sum per vertex).
// Counters: ms per build of both and their ratio, and the cost per vertex of
// each build on the 60,000-vertex grid over that on a quarter-size grid
// ("growth", "cornerGrowth": about 1 when the builds stay linear).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "BenchHost.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"

namespace {

Poly* PolyBenchGrid(INT32 w, INT32 h) {
  auto* p = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), TheBenchHost().pool));
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w; ++x) {
      const REAL v[3] = {static_cast<REAL>(x), static_cast<REAL>(y),
                         2.0f * std::sin(0.3f * x) * std::cos(0.2f * y)};
      p->hRelVerts = p->hRelVerts->AddElem(v, nullptr);
    }
  for (INT32 y = 0; y + 1 < h; ++y)
    for (INT32 x = 0; x + 1 < w; ++x) {
      const INT32 a = 3 * (y * w + x), b = a + 3, c = a + 3 * w, d = c + 3;
      const INT32 t0[3] = {a, c, b}, t1[3] = {b, c, d};
      p->hPolys = p->hPolys->AddElem(t0, nullptr);
      p->hPolys = p->hPolys->AddElem(t1, nullptr);
    }
  return p;
}

// Seconds per build with the crease.
double PolyBenchBuild(Poly* p, INT8 crease, INT32 runs) {
  p->curveThresh = crease;
  const auto t0 = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < runs; ++i) {
    Poly::UpdateVertShadeArray(p);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_PolyCornerVsVertexNormals(benchmark::State& state) {
  Poly* big = PolyBenchGrid(300, 200);
  Poly* small = PolyBenchGrid(150, 100);
  double vertex = 0, corner = 0, vertexSmall = 0, cornerSmall = 0;
  for (auto _ : state) {
    vertex = PolyBenchBuild(big, 90, 4);
    corner = PolyBenchBuild(big, 30, 4);
    vertexSmall = PolyBenchBuild(small, 90, 16);
    cornerSmall = PolyBenchBuild(small, 30, 16);
    state.SetIterationTime(vertex + corner);
  }
  state.counters["vertex_ms"] = vertex * 1e3;
  state.counters["corner_ms"] = corner * 1e3;
  state.counters["ratio"] = vertex > 0 ? corner / vertex : 0;
  state.counters["growth"] = vertexSmall > 0 ? vertex / (4 * vertexSmall) : 0;
  state.counters["cornerGrowth"] = cornerSmall > 0 ? corner / (4 * cornerSmall) : 0;
  big->vtbl->Release(big);
  small->vtbl->Release(small);
}
BENCHMARK(BM_PolyCornerVsVertexNormals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
