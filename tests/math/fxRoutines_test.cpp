// The routine table: whatever the feature word, the entries compute what the
// plain routines compute, and the plain normalise keeps its zero rule.
#include "core/math/fxRoutines.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(fxRoutines, EveryWordInstallsThePlainSet) {
  // The translation (5, 6, 7) is not zero, so transform and orient give different results and
  // cannot be swapped unnoticed.
  const fxMat4 m = {2, 0.5f, 0, 0, 3, 0, 1, 0, 4, 5, 6, 7};
  for (INT32 word :
       {0, fxFeatureMMX, fxFeatureSSE, fxFeatureSSE2, fxFeatureMMX | fxFeatureSSE | fxFeatureSSE2}) {
    SCOPED_TRACE(word);
    InstallSimdRoutines(word);
    // The first and last bytes are guards: the seven between them start at an odd offset and have
    // an odd length, so a write in wider units that overruns would show.
    UINT8 bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    fxRoutines.fill(bytes + 1, 0xAB, 7);
    const UINT8 filled[9] = {1, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 9};
    EXPECT_EQ(std::memcmp(bytes, filled, 9), 0);
    const UINT8 source[7] = {10, 11, 12, 13, 14, 15, 16};
    fxRoutines.copy(bytes + 1, source, 7);
    // A copy of length 0 must write nothing, or byte 0 would become 10.
    fxRoutines.copy(bytes, source, 0);
    const UINT8 copied[9] = {1, 10, 11, 12, 13, 14, 15, 16, 9};
    EXPECT_EQ(std::memcmp(bytes, copied, 9), 0);

    const fxVect3 a = {1, 2, 3}, b = {4, -5, 6};
    EXPECT_EQ(fxRoutines.dot(a, b), fxVect3Dot(a, b));
    EXPECT_EQ(fxRoutines.magnitude(a), fxVect3Magnitude(a));
    fxVect3 out, expected;
    fxRoutines.transform(m, a, out);
    fxVect3Transform(m, a, expected);
    // Comparing bytes demands identical bits, so even 0 against -0 would fail.
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    fxRoutines.orient(m, a, out);
    fxVect3Orient(m, a, expected);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    fxRoutines.normalise(b, out);
    fxVect3Normalize(b, expected);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    // A length below 0.00001 gives (0, 0, 1).
    const fxVect3 tinies[2] = {{0, 0, 0}, {0.000001f, 0, 0}};
    // The second vector has a direction, yet it must give (0, 0, 1) and not (1, 0, 0).
    for (const fxVect3& tiny : tinies) {
      fxRoutines.normalise(tiny, out);
      EXPECT_EQ(out[0], 0.0f);
      EXPECT_EQ(out[1], 0.0f);
      EXPECT_EQ(out[2], 1.0f);
    }
  }
  // The table is shared state, so word 0 is installed again for whatever runs next.
  InstallSimdRoutines(0);
}

}  // namespace
