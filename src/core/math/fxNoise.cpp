// Lattice noise: every lattice point has a gradient and an offset; a sample
// sums, over the eight corners of its cell, the corner's linear ramp
// (offset plus gradient . distance) weighted by a cubic falloff per axis.
#include "core/math/fxNoise.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr INT32 kSize = 512;

// The uniform source: 512 fixed values in [0, 1), each a multiple of 2^-24,
// from the 48-bit linear congruential generator x' = x * 0x5DEECE66D + 0xB
// (mod 2^48) started at 0x1234ABCD330E, keeping the top 24 bits of each state.
// Its first values are 0.39646477, 0.84048533, 0.35333610, ...
struct UniformSource {
  REAL values[kSize];
  INT32 cursor = 0;  // advances only while the tables are built; reads cyclically

  UniformSource() {
    uint64_t state = 0x1234ABCD330Eull;
    for (INT32 i = 0; i < kSize; ++i) {
      state = (state * 0x5DEECE66Dull + 0xBull) & 0xFFFFFFFFFFFFull;
      values[i] = static_cast<REAL>(state >> 24) * (1.0f / 16777216.0f);
    }
  }
  REAL Next() {
    REAL v = values[cursor];
    cursor = (cursor + 1) % kSize;
    return v;
  }
};

fxNoiseTables BuildTables() {
  fxNoiseTables t;
  UniformSource source;
  for (INT32 i = 0; i < kSize; ++i) {
    REAL* g = t.gradient[i];
    // Draw until the gradient lies inside the unit ball; its length is kept.
    do {
      for (INT32 k = 0; k < 4; ++k) g[k] = 2 * source.Next() - 1;
    } while (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] > 1);
  }
  for (INT32 i = 0; i < kSize; ++i) t.permutation[i] = i;
  for (INT32 i = 0; i < kSize; ++i) {
    INT32 j = static_cast<INT32>(source.values[i] * (kSize - 1));  // by position, not through the cursor
    std::swap(t.permutation[i], t.permutation[j]);
  }
  return t;
}

// One axis of a sample: the mirrored lattice indices of the cell's lower and
// upper corners, reduced modulo 512, and the fraction within the cell. The
// indices are taken from the float in double precision, so coordinates beyond
// the 32-bit range reduce exactly instead of overflowing an integer.
struct Cell {
  INT32 lower, upper;
  REAL fraction;
};

Cell CellOf(REAL c) {
  if (!std::isfinite(c)) c = 0;
  double fl = std::floor(static_cast<double>(c));
  Cell cell;
  cell.fraction = c - static_cast<REAL>(fl);
  cell.lower = static_cast<INT32>(std::fmod(std::fabs(fl), static_cast<double>(kSize)));
  cell.upper = static_cast<INT32>(std::fmod(std::fabs(fl + 1), static_cast<double>(kSize)));
  return cell;
}

// The cubic falloff s(t) = 2t^3 - 3t^2 + 1 for t < 1, else 0.
REAL Falloff(REAL t) { return t < 1 ? (2 * t - 3) * t * t + 1 : 0; }

REAL Corner(const fxNoiseTables& t, INT32 a, INT32 b, INT32 c, REAL dx, REAL dy, REAL dz) {
  const INT32* p = t.permutation;
  const REAL* g = t.gradient[p[(a + p[(b + p[c]) % kSize]) % kSize]];
  REAL m = dx * g[0] + dy * g[1] + dz * g[2] + g[3];
  return m * Falloff(std::fabs(dx)) * Falloff(std::fabs(dy)) * Falloff(std::fabs(dz));
}
}  // namespace

const fxNoiseTables& fxNoiseGetTables() {
  static const fxNoiseTables tables = BuildTables();
  return tables;
}

REAL NoiseUnit(REAL x, REAL y, REAL z) {
  const fxNoiseTables& t = fxNoiseGetTables();
  Cell cx = CellOf(x), cy = CellOf(y), cz = CellOf(z);
  REAL fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
  REAL gx = fx - 1, gy = fy - 1, gz = fz - 1;  // offsets from the upper corners
  REAL n = 0;
  n += Corner(t, cx.lower, cy.lower, cz.lower, fx, fy, fz);
  n += Corner(t, cx.lower, cy.lower, cz.upper, fx, fy, gz);
  n += Corner(t, cx.lower, cy.upper, cz.lower, fx, gy, fz);
  n += Corner(t, cx.lower, cy.upper, cz.upper, fx, gy, gz);
  n += Corner(t, cx.upper, cy.lower, cz.lower, gx, fy, fz);
  n += Corner(t, cx.upper, cy.lower, cz.upper, gx, fy, gz);
  n += Corner(t, cx.upper, cy.upper, cz.lower, gx, gy, fz);
  n += Corner(t, cx.upper, cy.upper, cz.upper, gx, gy, gz);
  double unit = (static_cast<double>(n) + 1.3) * 0.3846153846153846;
  return static_cast<REAL>(std::clamp(unit, 0.0, 1.0));
}
