// A timed benchmark against its goal: the measured side's time beside a
// plain side's doing the same work, their ratio and whether it is at most
// the goal, put in the counters and said in the printed line.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchgoal {

inline double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Puts both times (ms) under their names, the measured time's ratio to the
// plain one (0 when the plain side took no time), the goal and whether the
// ratio meets it in the counters; answers the ratio.
inline double CountRatio(benchmark::State& state, const char* measuredName, double measuredMs,
                         const char* plainName, double plainMs, double goal) {
  const double ratio = plainMs > 0 ? measuredMs / plainMs : 0;
  state.counters[measuredName] = measuredMs;
  state.counters[plainName] = plainMs;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  state.counters["goal_met"] = ratio <= goal ? 1 : 0;
  return ratio;
}

// The printed line's word for the ratio against the goal.
inline const char* Verdict(double ratio, double goal) { return ratio <= goal ? "met" : "MISSED"; }

}  // namespace benchgoal
