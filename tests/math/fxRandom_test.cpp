// The per-thread random generator.
#include "core/math/fxRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "fxMathExpect.h"

namespace {

std::vector<REAL> Draws(int n) {
  std::vector<REAL> v;
  for (int i = 0; i < n; ++i) v.push_back(fxRand());
  return v;
}

// The generator's known first draws from the seed 1, as 0..32767.
const int kFromSeed1[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
}  // namespace

TEST(fxRandom, SequenceFromTheStartingState) {
  // A new thread starts at state 1.
  std::vector<REAL> draws;
  std::thread([&] { draws = Draws(10); }).join();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(draws[i], kFromSeed1[i] / 32768.0f) << i;
}

TEST(fxRandom, SeedingRepeatsTheSequence) {
  fxSRand(1.5f / 32767);  // x 32767 truncates to the seed 1
  std::vector<REAL> draws = Draws(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(draws[i], kFromSeed1[i] / 32768.0f) << i;

  fxSRand(0.5f);
  std::vector<REAL> a = Draws(100);
  fxSRand(0.5f);
  EXPECT_EQ(Draws(100), a);
  for (REAL r : a) {
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
  }
  fxSRand(0);
  EXPECT_EQ(fxRand(), 38 / 32768.0f);  // (0 x 214013 + 2531011) >> 16
}

TEST(fxRandom, SeedsBeyondTheIntegerRangeSaturate) {
  fxSRand(1e30f);
  std::vector<REAL> a = Draws(5);
  fxSRand(kInf);
  EXPECT_EQ(Draws(5), a);
  fxSRand(-1e30f);
  std::vector<REAL> b = Draws(5);
  fxSRand(-kInf);
  EXPECT_EQ(Draws(5), b);
  fxSRand(std::nanf(""));  // not a number seeds 0
  EXPECT_EQ(fxRand(), 38 / 32768.0f);
}
