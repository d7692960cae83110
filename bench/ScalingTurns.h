#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "generic/Types.h"

// The per-object cost at 100,000 objects over that at 10,000 (linear: 1).
// `fastest(n, seconds)` answers the fastest per-object seconds of runs of n
// objects kept up for about `seconds`, and sets `error` when a run fails.
// The sizes take `turns` turns, so that both meet the same load on the
// machine.
template <class Fastest>
void ReportPerObjectScaling(benchmark::State& state, int turns, const INT32& error, Fastest fastest) {
  constexpr int kSmall = 10000, kLarge = 100000;
  double small = 1e30, large = 1e30;
  for (auto _ : state) {
    for (int turn = 0; turn < turns && !error; ++turn) {
      small = std::min(small, fastest(kSmall, 0.15));
      large = std::min(large, fastest(kLarge, 0.15));
    }
  }
  if (error) {
    state.SkipWithError(("error " + std::to_string(error)).c_str());
    return;
  }
  state.counters["ns/object 10k"] = small * 1e9;
  state.counters["ns/object 100k"] = large * 1e9;
  state.counters["100k/10k"] = large / small;
}
