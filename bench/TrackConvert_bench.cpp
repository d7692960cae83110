// Converting motion to curves: 25 transform tracks of 14,400 matrix keys
// each (two minutes at 120 frames a second; a wobbling turn about a
// drifting axis, a position on sines, a still scale) turned into Axis XYZ
// curves by ConvertToCurve with error 0.5, against FitKeyCurve alone on the
// same samples with the same tolerances (the rows sampled beforehand,
// untimed). Goal: the conversion takes at most 1.5 times the fits alone.
// Reported: both times, their ratio, the goal and whether it is met, and
// the points made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchModel.h"
#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/math/fxAxisAmount.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/FitKeyCurve.h"
#include "frame/auBeXform.h"
#include "platform/LowThread.h"

namespace track_convert_bench {

constexpr double kTrackConvertGoal = 1.5;
constexpr INT32 kTracks = 25;
constexpr INT32 kKeys = 14400;
constexpr REAL kError = 0.5f;

// Track `which`'s keys: time in seconds over a 120-second time base.
void FillKeys(auBeXform* x, INT32 which) {
  BeXform* engine = x->GetMdBeXform();
  if (engine->hKeys) engine->hKeys->vtbl->Release(engine->hKeys);
  engine->hKeys = NewArray(uArrayClassDesc(), PoolOf(engine), 20, sizeof(mdXformKey), kKeys);
  const double phase = 0.37 * which;
  for (INT32 i = 0; i < kKeys; ++i) {
    const double s = i / 120.0;
    const fxVect3 turn = {static_cast<REAL>(40 * std::sin(0.3 * s + phase)),
                          static_cast<REAL>(25 * std::sin(0.7 * s + 2 * phase)),
                          static_cast<REAL>(60 * std::sin(0.2 * s + phase) + 10 * std::sin(2.3 * s))};
    mdXformKey k{static_cast<REAL>(s / 120.0), {}};
    fxAxisAngleToMat4(turn, k.mat);
    k.mat.mX = static_cast<REAL>(100 * std::sin(0.5 * s + phase));
    k.mat.mY = static_cast<REAL>(20 * std::cos(0.9 * s) + 3 * std::sin(5.1 * s));
    k.mat.mZ = static_cast<REAL>(s * 1.5);
    std::memcpy(uArray::GetElemPtr(engine->hKeys, i), &k, sizeof k);
  }
}

void CountSegment(const FitKeyPoint*, void* data) { ++*static_cast<INT32*>(data); }

struct ConvertResult {
  const char* failed = nullptr;
  double convertMs = 0;
  double fitMs = 0;
  long long points = 0;
  long long segments = 0;
};

ConvertResult RunConvert() {
  ConvertResult result;
  platform::RunOnLowStack([&] {
    BenchBuilderHost bench("trackconvertbench-");
    BuilderHost* host = bench.Open();
    if (!host) {
      result.failed = "no builder host";
      return 0;
    }
    mmSys* mm = host->GetMmSys();
    std::vector<auBeXform*> tracks;
    for (INT32 t = 0; t < kTracks && !result.failed; ++t) {
      auto* x = static_cast<auBeXform*>(NewBenchUnit(host, "auBeXform", nullptr, nullptr));
      if (!x || !x->GetMdBeXform()) {
        result.failed = "no transform track unit";
        break;
      }
      x->BeOps()->SetTimeBase(x, 120.0f);
      FillKeys(x, t);
      tracks.push_back(x);
    }
    // The reference: every row's samples, fitted as ConvertToCurve fits
    // them (constant rows are not fitted there either).
    for (auBeXform* x : tracks) {
      ptr32<uArray> rows = NewArray(uArrayClassDesc(), PoolOf(x), 32, 8 * sizeof(REAL), 0);
      x->XformOps()->GetTracks(x, &rows, auTrackAxisXYZ);
      const INT32 n = rows->numElems;
      std::vector<FitKeyPoint> samples(static_cast<size_t>(n));
      for (INT32 r = 1; r <= auCurveRows; ++r) {
        double low = 1e300, high = -1e300;
        for (INT32 k = 0; k < n; ++k) {
          const REAL* row = static_cast<const REAL*>(uArray::GetElemPtr(rows, k));
          samples[static_cast<size_t>(k)] = {row[0], row[r]};
          low = std::min(low, static_cast<double>(row[r]));
          high = std::max(high, static_cast<double>(row[r]));
        }
        if (std::fabs(high - low) <= 0.00001) continue;
        const double tolerance = kError * 0.01 * (high - low);
        INT32 segments = 0;
        const auto start = std::chrono::steady_clock::now();
        FitKeyCurve(mm, samples.data(), n, tolerance * tolerance, CountSegment, &segments);
        result.fitMs += benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
        result.segments += segments;
      }
      rows->vtbl->Release(rows);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auBeXform* x : tracks) x->XformOps()->ConvertToCurve(x, auTrackAxisXYZ, FALSE, kError);
    result.convertMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
    for (auBeXform* x : tracks) {
      if (!x->IsCurveTrack()) result.failed = "a track was not converted";
      result.points += x->KeyOps()->GetNumKeys(x);
    }
    host->undoHistory->Clear();
    for (auBeXform* x : tracks) x->Ops()->HDispose(x);
    return 0;
  });
  return result;
}

void BM_TrackConvertAgainstFit(benchmark::State& state) {
  ConvertResult r;
  for (auto _ : state) {
    r = RunConvert();
    if (r.failed) break;
    state.SetIterationTime((r.convertMs + r.fitMs) / 1000.0);
  }
  if (r.failed) {
    state.SkipWithError(r.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "convert_ms", r.convertMs, "fit_ms", r.fitMs, kTrackConvertGoal);
  std::printf(
      "track conversion (%d tracks of %d matrix keys, error %.1f): ConvertToCurve %.1f ms (%lld points), "
      "FitKeyCurve alone %.1f ms (%lld segments), ratio %.2f, goal at most %.1f: %s\n",
      kTracks, kKeys, kError, r.convertMs, static_cast<long long>(r.points), r.fitMs,
      static_cast<long long>(r.segments), ratio, kTrackConvertGoal,
      benchgoal::Verdict(ratio, kTrackConvertGoal));
}
BENCHMARK(BM_TrackConvertAgainstFit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace track_convert_bench
