// The calling thread's processor time, the clock of the benchmarks whose
// two sides run on one thread: the machine may be shared, and time spent
// waiting for a processor is neither side's.
#pragma once

#include <ctime>

inline double BenchThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
