// The routine table's sets and the cross-fades against their plain peers in
// the same run:
// - the probe: the feature word and the sets it installs (label);
// - fill and copy of 4 KB and 64 MB by the MMX-mapped and the SSE2 set, as
//   throughput over memset's and memcpy's of the same bytes ("fill", "copy":
//   1 is as fast; at 64 MB memory bandwidth bounds both);
// - the five vector routines over 10^6 vectors, each called through the
//   table as the engine's callers do: SSE time over plain time per routine;
// - the SSE2 cross-fades over 640 x 480 pixels: how many times faster than
//   the plain reference ("speedup").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/spCpuFeatures.h"
#include "core/math/CrossFade.h"
#include "core/math/SimdRoutines.h"
#include "core/math/fxRoutines.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_SimdProbe(benchmark::State& state) {
  INT32 word = 0;
  for (auto _ : state) benchmark::DoNotOptimize(word = ProbeCpuFeatures());
  InstallSimdRoutines(word);
  const char* fill = fxRoutines.fill == Sse2Fill ? "SSE2" : fxRoutines.fill == MmxFill ? "MMX" : "plain";
  const char* vectors = fxRoutines.dot == SseDot ? "SSE" : "plain";
  char label[96];
  std::snprintf(label, sizeof label, "word 0x%X: fill and copy %s, vectors %s", static_cast<unsigned>(word),
                fill, vectors);
  state.SetLabel(label);
  InstallSimdRoutines(0);
}
BENCHMARK(BM_SimdProbe)->Iterations(1);

// Arg 0: bytes; arg 1: 0 the MMX-mapped set, 1 the SSE2 set.
void BM_FillCopy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const bool sse2 = state.range(1) != 0;
  auto fill = sse2 ? Sse2Fill : MmxFill;
  auto copy = sse2 ? Sse2Copy : MmxCopy;
  std::vector<UINT8> a(bytes, 1), b(bytes, 2);
  const INT32 rounds = bytes <= 4096 ? 200000 : 4;
  double ours = 0, crt = 0, oursCopy = 0, crtCopy = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (INT32 i = 0; i < rounds; ++i) {
      std::memset(a.data(), i, bytes);
      benchmark::ClobberMemory();
    }
    crt = Seconds(t0);
    t0 = Clock::now();
    for (INT32 i = 0; i < rounds; ++i) {
      fill(a.data(), i, bytes);
      benchmark::ClobberMemory();
    }
    ours = Seconds(t0);
    t0 = Clock::now();
    for (INT32 i = 0; i < rounds; ++i) {
      std::memcpy(b.data(), a.data(), bytes);
      benchmark::ClobberMemory();
    }
    crtCopy = Seconds(t0);
    t0 = Clock::now();
    for (INT32 i = 0; i < rounds; ++i) {
      copy(b.data(), a.data(), bytes);
      benchmark::ClobberMemory();
    }
    oursCopy = Seconds(t0);
    state.SetIterationTime(ours + oursCopy);
  }
  state.SetLabel(sse2 ? "SSE2" : "MMX");
  state.counters["fill"] = ours > 0 ? crt / ours : 0;  // throughput over memset's
  state.counters["copy"] = oursCopy > 0 ? crtCopy / oursCopy : 0;
  state.counters["fill_GBps"] = ours > 0 ? bytes * double(rounds) / ours / 1e9 : 0;
  state.counters["copy_GBps"] = oursCopy > 0 ? bytes * double(rounds) / oursCopy / 1e9 : 0;
}
BENCHMARK(BM_FillCopy)
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({64 << 20, 0})
    ->Args({64 << 20, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The five vector routines over 10^6 vectors through the table, the plain
// set and then the SSE set installed.
void BM_VectorRoutines(benchmark::State& state) {
  constexpr size_t kCount = 1000000;
  std::vector<REAL> in(3 * kCount + 1), out(3 * kCount + 1);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<REAL>((i * 7919) % 1000) * 0.01f - 5.0f;
  const fxMat4 m = {0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0, 0.48f, 0.64f, 0.6f, 3, -4, 5};
  enum { kDot, kTransform, kNormalise, kMagnitude, kOrient, kRoutines };
  auto run = [&](INT32 routine) {
    const auto t0 = Clock::now();
    REAL sum = 0;
    for (size_t i = 0; i < kCount; ++i) {
      const REAL* v = &in[3 * i];
      REAL* o = &out[3 * i];
      switch (routine) {
        case kDot:
          sum += fxRoutines.dot(v, v + 1);
          break;
        case kTransform:
          fxRoutines.transform(m, v, o);
          break;
        case kNormalise:
          fxRoutines.normalise(v, o);
          break;
        case kMagnitude:
          sum += fxRoutines.magnitude(v);
          break;
        default:
          fxRoutines.orient(m, v, o);
          break;
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
    return Seconds(t0);
  };
  double plain[kRoutines] = {}, sse[kRoutines] = {};
  for (auto _ : state) {
    double total = 0;
    for (INT32 r = 0; r < kRoutines; ++r) {
      InstallSimdRoutines(0);
      plain[r] = run(r);
      InstallSimdRoutines(fxFeatureSSE);
      sse[r] = run(r);
      total += sse[r];
    }
    state.SetIterationTime(total);
  }
  InstallSimdRoutines(0);
  const char* names[kRoutines] = {"dot", "transform", "normalise", "magnitude", "orient"};
  for (INT32 r = 0; r < kRoutines; ++r) state.counters[names[r]] = plain[r] > 0 ? sse[r] / plain[r] : 0;
}
BENCHMARK(BM_VectorRoutines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: 0 CrossFade32Sse2, 1 CrossFade565UnpackedSse2, 2 CrossFade565Sse2,
// each over 640 x 480 against its plain reference.
void BM_CrossFade(benchmark::State& state) {
  constexpr INT32 kWidth = 640, kHeight = 480, kRounds = 20;
  const INT32 kind = static_cast<INT32>(state.range(0));
  const INT32 bytes = kind == 0 ? 4 : 2;
  CrossFadeRoutine routine = kind == 0   ? CrossFade32Sse2
                             : kind == 1 ? CrossFade565UnpackedSse2
                                         : CrossFade565Sse2;
  CrossFadeRoutine plain = kind == 0 ? CrossFade32Plain : CrossFade565Plain;
  std::vector<UINT8> d(static_cast<size_t>(kWidth) * kHeight * bytes), s(d.size());
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = static_cast<UINT8>(i * 31), s[i] = static_cast<UINT8>(i * 17 + 5);
  double fast = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (INT32 i = 0; i < kRounds; ++i) {
      plain(d.data(), s.data(), kHeight, kWidth, kWidth * bytes, kWidth * bytes, 1 + i * 12);
      benchmark::ClobberMemory();
    }
    reference = Seconds(t0);
    t0 = Clock::now();
    for (INT32 i = 0; i < kRounds; ++i) {
      routine(d.data(), s.data(), kHeight, kWidth, kWidth * bytes, kWidth * bytes, 1 + i * 12);
      benchmark::ClobberMemory();
    }
    fast = Seconds(t0);
    state.SetIterationTime(fast);
  }
  state.SetLabel(kind == 0 ? "CrossFade32Sse2" : kind == 1 ? "CrossFade565UnpackedSse2" : "CrossFade565Sse2");
  state.counters["speedup"] = fast > 0 ? reference / fast : 0;
}
BENCHMARK(BM_CrossFade)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
