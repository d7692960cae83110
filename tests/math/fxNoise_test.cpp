// Lattice noise: its tables, lattice values, range and determinism.
#include "core/math/fxNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {
// The offset term of the gradient at lattice corner (a, b, c), the only
// contribution at a lattice point.
REAL LatticeValue(INT32 a, INT32 b, INT32 c) {
  const fxNoiseTables& t = fxNoiseGetTables();
  const INT32* p = t.permutation;
  REAL offset = t.gradient[p[(std::abs(a) + p[(std::abs(b) + p[std::abs(c) % 512]) % 512]) % 512]][3];
  return std::clamp((offset + 1.3f) / 2.6f, 0.0f, 1.0f);
}
}  // namespace

TEST(fxNoise, Tables) {
  const fxNoiseTables& t = fxNoiseGetTables();
  EXPECT_EQ(&t, &fxNoiseGetTables());  // built once
  // The first entry comes from the first four uniform values.
  EXPECT_NEAR(t.gradient[0][0], 2 * 0.39646477f - 1, 1e-6f);
  EXPECT_NEAR(t.gradient[0][1], 2 * 0.84048533f - 1, 1e-6f);
  EXPECT_NEAR(t.gradient[0][2], 2 * 0.35333610f - 1, 1e-6f);
  EXPECT_NEAR(t.gradient[0][3], 2 * 0.44658339f - 1, 1e-6f);
  std::vector<int> seen(512, 0);
  for (int i = 0; i < 512; ++i) {
    const REAL* g = t.gradient[i];
    EXPECT_LE(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0f) << i;
    EXPECT_GE(g[3], -1.0f);
    EXPECT_LT(g[3], 1.0f);
    ASSERT_GE(t.permutation[i], 0);
    ASSERT_LT(t.permutation[i], 512);
    ++seen[t.permutation[i]];
  }
  for (int i = 0; i < 512; ++i) EXPECT_EQ(seen[i], 1) << i;  // a permutation
}

TEST(fxNoise, LatticePointsTakeTheCornerOffset) {
  struct Case {
    INT32 x, y, z;
  } cases[] = {{0, 0, 0}, {3, 5, 7}, {-3, 5, 7}, {511, 512, 513}, {-1000, 20, -7}, {100000, -3, 2}};
  for (const Case& c : cases) {
    REAL expect = LatticeValue(c.x, c.y, c.z);
    EXPECT_NEAR(NoiseUnit(static_cast<REAL>(c.x), static_cast<REAL>(c.y), static_cast<REAL>(c.z)), expect,
                1e-6f)
        << c.x << ", " << c.y << ", " << c.z;
  }
  // Negative lattice coordinates are mirrored.
  EXPECT_EQ(NoiseUnit(-3, 5, -7), NoiseUnit(3, 5, 7));
}

TEST(fxNoise, DeterministicSmoothAndInRange) {
  for (int i = 0; i < 2000; ++i) {
    REAL x = -40 + i * 0.0437f, y = i * 0.0191f - 15, z = std::sin(i * 0.1f) * 30;
    REAL n = NoiseUnit(x, y, z);
    EXPECT_GE(n, 0.0f);
    EXPECT_LE(n, 1.0f);
    EXPECT_EQ(n, NoiseUnit(x, y, z));
    // A step of 0.001 changes the value only a little.
    EXPECT_LT(std::fabs(NoiseUnit(x + 0.001f, y, z) - n), 0.02f);
  }
}

TEST(fxNoise, CoordinatesBeyondTheIntegerRange) {
  // Such coordinates are whole numbers: lattice points reduced modulo 512.
  const REAL kInf = std::numeric_limits<REAL>::infinity();
  const REAL values[] = {3e9f, -3e9f, 1e20f, -1e38f, 3.4e38f};
  for (REAL v : values) {
    REAL n = NoiseUnit(v, 1, 2);
    EXPECT_GE(n, 0.0f);
    EXPECT_LE(n, 1.0f);
    INT32 lattice = static_cast<INT32>(std::fmod(std::fabs(static_cast<double>(v)), 512.0));
    EXPECT_NEAR(n, LatticeValue(lattice, 1, 2), 1e-6f) << v;
  }
  // Infinite and not-a-number coordinates are taken as 0.
  EXPECT_EQ(NoiseUnit(kInf, 1, 2), NoiseUnit(0, 1, 2));
  EXPECT_EQ(NoiseUnit(1, std::numeric_limits<REAL>::quiet_NaN(), 2), NoiseUnit(1, 0, 2));
}
