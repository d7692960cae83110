// Timing a pair back to back: an engine operation and its plain peer, once
// each per iteration in that order, reported as ms per call of both and
// their ratio (engine / plain), which is what a benchmark's goal reads.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

inline double BenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

inline void BenchReport(benchmark::State& state, double engine, double plain, const char* engineName,
                        const char* plainName) {
  const double runs = static_cast<double>(state.iterations());
  state.counters[engineName] = engine * 1e3 / runs;
  state.counters[plainName] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? engine / plain : 0;
}

template <class EngineOp, class PlainOp>
void BenchRace(benchmark::State& state, EngineOp&& engineOp, PlainOp&& plainOp, const char* engineName,
               const char* plainName) {
  double engine = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    engineOp();
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    plainOp();
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    engine += BenchSeconds(t1 - t0);
    plain += BenchSeconds(t2 - t1);
    state.SetIterationTime(BenchSeconds(t2 - t0));
  }
  BenchReport(state, engine, plain, engineName, plainName);
}
