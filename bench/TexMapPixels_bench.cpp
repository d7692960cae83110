// Texture map pixel operations against plain memory: DoPixelOp with txComp
// over two 1024 x 1024 32-bit maps against memcpy of the same bytes. Each
// iteration times both back to back; the counters give ms per call and the
// ratio (DoPixelOp / memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "BenchHost.h"
#include "core/texture/rnTexMap.h"

namespace {

constexpr INT32 kTexPixBenchSide = 1024;

double TexPixBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_DoPixelOpCompVsMemcpy(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  rnTexMap* src = NewTexMap(b.pool, kTexPixBenchSide, kTexPixBenchSide, 32);
  rnTexMap* dst = NewTexMap(b.pool, kTexPixBenchSide, kTexPixBenchSide, 32);
  if (!src || !dst) {
    state.SkipWithError("no map");
    return;
  }
  const size_t bytes = static_cast<size_t>(src->txRowBytes) * kTexPixBenchSide;
  UINT8* from = src->Data();
  UINT8* to = dst->Data();
  for (size_t i = 0; i < bytes; ++i) from[i] = static_cast<UINT8>(i * 7);
  const ctColor scaler{200, 150, 100, 255};
  const INT32 all[4] = {0, 0, kTexPixBenchSide, kTexPixBenchSide};
  const INT32 origin[2] = {0, 0};
  double op = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rnTexMap::DoPixelOp(dst, txComp, src, &scaler, all, origin);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    op += TexPixBenchSeconds(t1 - t0);
    plain += TexPixBenchSeconds(t2 - t1);
    state.SetIterationTime(TexPixBenchSeconds(t2 - t0));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["DoPixelOp_ms"] = op * 1e3 / runs;
  state.counters["memcpy_ms"] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? op / plain : 0;
  Pool* pool = b.pool;
  pool->vtbl->ReleaseBlock(pool, src);
  pool->vtbl->ReleaseBlock(pool, dst);
}
BENCHMARK(BM_DoPixelOpCompVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
