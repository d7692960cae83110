// The curve fitter on a long noisy track (20,000 samples of two sines and a
// fixed pseudo-random wobble) at a fine and a coarse tolerance. Counters:
// ms per fit of each, the segments each gives, and the cost per sample of
// the fine fit over that of a quarter of the samples ("growth": about 1
// while the fit stays linear in the samples).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "BenchHost.h"
#include "core/scene/behaviors/FitKeyCurve.h"

namespace {

std::vector<FitKeyPoint> FitBenchTrack(INT32 n) {
  std::vector<FitKeyPoint> pts;
  UINT32 seed = 45;
  for (INT32 i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = i / 30.0;
    const double wobble = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 1.6;
    pts.push_back({t * 10, 20 * std::sin(1.3 * t) + 6 * std::sin(4.1 * t + 0.5) + wobble});
  }
  return pts;
}

void FitBenchCount(const FitKeyPoint*, void* data) { ++*static_cast<INT32*>(data); }

// Seconds per fit, and the segments of the last.
double FitBenchRun(const std::vector<FitKeyPoint>& pts, double tolerance, INT32 runs, INT32* segments) {
  mmSys* mm = TheBenchHost().host->GetMmSys();
  const auto t0 = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < runs; ++i) {
    *segments = 0;
    FitKeyCurve(mm, pts.data(), static_cast<INT32>(pts.size()), tolerance * tolerance, FitBenchCount,
                segments);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_FitKeyCurve(benchmark::State& state) {
  const std::vector<FitKeyPoint> big = FitBenchTrack(20000), small = FitBenchTrack(5000);
  double fine = 0, coarse = 0, fineSmall = 0;
  INT32 fineSegs = 0, coarseSegs = 0, smallSegs = 0;
  for (auto _ : state) {
    fine = FitBenchRun(big, 0.5, 4, &fineSegs);
    coarse = FitBenchRun(big, 2.0, 4, &coarseSegs);
    fineSmall = FitBenchRun(small, 0.5, 16, &smallSegs);
    state.SetIterationTime(fine + coarse);
  }
  state.counters["fine_ms"] = fine * 1e3;
  state.counters["coarse_ms"] = coarse * 1e3;
  state.counters["fine_segments"] = fineSegs;
  state.counters["coarse_segments"] = coarseSegs;
  state.counters["growth"] = fineSmall > 0 ? fine / (4 * fineSmall) : 0;
}
BENCHMARK(BM_FitKeyCurve)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
