// Exact rounding of doubles to integers without a library call: the
// scan converters and fillers round a handful of values for every run, and
// out of line floor and rint calls cost more there than the pixels do.
// Each gives the same result as its library form for every argument it
// accepts (the default rounding mode assumed).
#pragma once

#include <cmath>
#include <cstdint>

// floor(v) as an integer, for |v| < 2^62.
inline int64_t RoundFloorToInt(double v) {
  const auto t = static_cast<int64_t>(v);  // towards 0
  return t - (static_cast<double>(t) > v ? 1 : 0);
}

// rint(v) (ties to even) as a double, but for the sign of a zero; NaN and
// infinities as they are.
inline double RoundNearestEven(double v) {
  // Below 2^52 in magnitude, adding 2^52 of v's sign leaves one unit per
  // integer, so the sum is v rounded to the nearest integer, ties to even;
  // larger values are integers already.
  constexpr double kShift = 4503599627370496.0;
  if (!(std::fabs(v) < kShift)) return v;
  const double shift = v < 0.0 ? -kShift : kShift;
  return (v + shift) - shift;
}
