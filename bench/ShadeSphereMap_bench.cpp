// Sphere-map light maps: ShadeSphereMap of a 128 x 128 32-bit map with four
// lights against a naive shading written here, which finds each texel's
// normal, the light's direction and the half vector and raises the power
// per texel. Each iteration times both back to back; the counters give
// microseconds per call and the ratio (naive / ShadeSphereMap).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "BenchHost.h"
#include "core/objects/uArray.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

namespace {

// Both shadings work from the same four lights, attributes and position, but take the lights by
// different routes: ShadeSphereMap reads them from the pool's light list, the naive loop from a
// local array, so each light goes into both. Each writes a map of its own, and the pixels are not
// compared. Times add up over the iterations and are divided by their number only at the end.
constexpr INT32 kShadeBenchSide = 128;

double ShadeBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The same lighting with everything taken per texel.
void ShadeBenchNaive(UINT8* pixels, const rnLightRecord* lights, INT32 count, const mdMaterialAttrs& a,
                     const REAL pos[3]) {
  // The ambient level starts each texel's sum and is also stored as its fourth byte. The cast
  // truncates: ka 0.1 gives 25.5, so 25.
  const UINT8 level = static_cast<UINT8>(std::clamp(a.ka * 255.0f, 0.0f, 255.0f));
  for (INT32 v = 0; v < kShadeBenchSide; ++v) {
    for (INT32 u = 0; u < kShadeBenchSide; ++u) {
      REAL n[3];
      SphereMapDirection(static_cast<REAL>(u) / kShadeBenchSide, static_cast<REAL>(v) / kShadeBenchSide, n,
                         FALSE);
      REAL value = level;
      for (INT32 i = 0; i < count; ++i) {
        const rnLightRecord& l = lights[i];
        // The direction runs from the light to pos: the first light at (-3, -1, -2.5) with pos at
        // the origin gives (3, 1, 2.5), length about 4.03. A light exactly at pos would divide by
        // zero.
        REAL d[3] = {pos[0] - l.pos[0], pos[1] - l.pos[1], pos[2] - l.pos[2]};
        const REAL len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (REAL& c : d) c /= len;
        // Half vector between the unit direction and (0, 0, 1). It has zero length only for d =
        // (0, 0, -1), which the benchmark's lights, all at negative z, cannot give.
        REAL h[3] = {d[0], d[1], d[2] + 1.0f};
        const REAL hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        for (REAL& c : h) c /= hl;
        const REAL dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
        const REAL hn = h[0] * n[0] + h[1] * n[1] + h[2] * n[2];
        if (dn > 0) value += dn * a.kd * 255.0f * l.brightness;
        // The test on hn matters because an even power such as 48 would turn a negative cosine
        // into a highlight.
        if (hn > 0) value += std::pow(hn, a.roughness) * a.ks * 255.0f * l.brightness;
      }
      UINT8* texel = pixels + 4 * (v * kShadeBenchSide + u);
      // The ramp has 256 entries, so the sum is capped: two lights met head on add 142.8 each to
      // 25, and 310.6 becomes index 255.
      const ctIndexColor& c = a.ramp[static_cast<INT32>(std::min(value, 255.0f))];
      texel[0] = c.blue;
      texel[1] = c.green;
      texel[2] = c.red;
      texel[3] = level;
    }
  }
}

void BM_ShadeSphereMapVsNaive(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  rnLightList* list = NewLightList(b.pool);
  rnTexMap* map = NewTexMap(b.pool, kShadeBenchSide, kShadeBenchSide, 32);
  rnTexMap* naive = NewTexMap(b.pool, kShadeBenchSide, kShadeBenchSide, 32);
  if (!list || !map || !naive) {
    state.SkipWithError("no list or map");
    return;
  }
  const REAL spots[4][3] = {{-3, -1, -2.5f}, {2.5f, 2, -1}, {0.6f, -0.2f, -1.3f}, {-1.5f, -2.5f, -2}};
  rnLightRecord lights[4] = {};
  for (INT32 i = 0; i < 4; ++i) {
    lights[i].brightness = 0.8f;
    std::memcpy(lights[i].pos, spots[i], sizeof spots[i]);
    lights[i].dir[2] = 1;
    uArray* array = list->lights;
    // AddElems returns the array to use from then on, so it is stored back before the next light
    // is appended.
    list->lights = array->Ops()->AddElems(array, &lights[i], 1, nullptr);
  }
  mdMaterialAttrs attrs{};
  attrs.ka = 0.1f;
  attrs.kd = 0.7f;
  attrs.ks = 0.6f;
  attrs.roughness = 48.0f;
  for (INT32 i = 0; i < 256; ++i) {
    const auto c = static_cast<UINT8>(i);
    attrs.ramp[i] = {c, c, c, static_cast<UINT8>((i >> 4) & 15)};
  }
  const REAL pos[3] = {0, 0, 0};
  // The direction table is made by the first shading, outside the timing.
  ShadeSphereMap(list, map, &attrs, pos, TRUE);
  double fast = 0, slow = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ShadeSphereMap(list, map, &attrs, pos, TRUE);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    ShadeBenchNaive(naive->Data(), lights, 4, attrs, pos);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    fast += ShadeBenchSeconds(t1 - t0);
    slow += ShadeBenchSeconds(t2 - t1);
    // The reported time covers both shadings, so the one-second minimum is reached by their sum.
    state.SetIterationTime(ShadeBenchSeconds(t2 - t0));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ShadeSphereMap_us"] = fast * 1e6 / runs;
  state.counters["naive_us"] = slow * 1e6 / runs;
  state.counters["ratio"] = fast > 0 ? slow / fast : 0;
  Pool* pool = b.pool;
  pool->vtbl->ReleaseBlock(pool, map);
  pool->vtbl->ReleaseBlock(pool, naive);
  FreeLightList(list);
}
BENCHMARK(BM_ShadeSphereMapVsNaive)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
