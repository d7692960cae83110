// Vector and point functions.
#include "core/math/fxVect3.h"

#include <cmath>

#include "fxMathExpect.h"

TEST(fxVect3, ProductsAndNormalize) {
  fxVect3 a = {1, 2, 3}, b = {-2, 0.5f, 4};
  fxVect3 c;
  fxVect3Cross(a, b, c);
  fxVect3 expect = {2 * 4 - 3 * 0.5f, 3 * -2 - 1 * 4, 1 * 0.5f - 2 * -2};
  EXPECT_TRUE(Vect3Near(c, expect, 1e-6f));
  EXPECT_NEAR(fxVect3Dot(c, a), 0, 1e-5f);
  fxVect3Cross(a, b, a);  // out may be an input
  EXPECT_TRUE(Vect3Near(a, expect, 1e-6f));

  fxVect3 zero = {0, 0, 0}, n;
  fxVect3Normalize(zero, n);
  fxVect3 up = {0, 0, 1};
  EXPECT_TRUE(Vect3Near(n, up, 0));
  fxVect3 v = {3, 0, 4};
  fxVect3Normalize(v, n);
  fxVect3 unit = {0.6f, 0, 0.8f};
  EXPECT_TRUE(Vect3Near(n, unit, 1e-6f));
  EXPECT_FLOAT_EQ(fxVectMagnitude(3, v), 5);

  fxPair p = {3, 4}, q;
  EXPECT_FLOAT_EQ(fxVect2Magnitude(p), 5);
  fxVect2Normalize(p, q);
  EXPECT_FLOAT_EQ(q[0], 0.6f);
}

TEST(fxVect3, FastMagnitudeEstimates) {
  struct Case {
    fxVect3 v;
    REAL estimate;  // largest + 0.3125 middle + 0.25 smallest of the absolute values
  } cases[] = {
      {{-1, 4, 2}, 4 + 0.3125f * 2 + 0.25f},
      {{3, 0, 0}, 3},
      {{1, 1, 1}, 1.5625f},
      {{0.1f, -7, 2}, 7 + 0.3125f * 2 + 0.25f * 0.1f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(fxVect3FastMagnitude(c.v), c.estimate);
    EXPECT_FLOAT_EQ(fxVect3FastMagnitudeLow(c.v), c.estimate * 0.90625f);
    EXPECT_FLOAT_EQ(fxVect3FastMagnitudeHigh(c.v), c.estimate * 1.09375f);
    // The low estimate never exceeds the true length. The high one falls
    // short by up to 1.3% near the diagonals, as at (1, 1, 1).
    REAL len = fxVect3Magnitude(c.v);
    EXPECT_LE(fxVect3FastMagnitudeLow(c.v), len);
    EXPECT_GE(fxVect3FastMagnitudeHigh(c.v), len * 0.985f);
  }
}

TEST(fxVect3, ArithmeticAndPoints) {
  REAL a[4] = {1, 2, 3, 4}, b[4] = {2, 2, 2, 2}, out[4];
  fxVectScaleAdd(4, 2, a, b, out);
  EXPECT_EQ(out[3], 10);
  fxVectInterp(4, a, b, 0.5f, out);
  EXPECT_EQ(out[0], 1.5f);
  fxVectSub(4, a, b, out);
  EXPECT_EQ(out[0], -1);
  fxVectScale(4, out, -2);
  EXPECT_EQ(out[0], 2);
  // Equality is strict: a difference equal to the tolerance is not equal.
  EXPECT_TRUE(fxVectEqual(4, a, a, 0.001f));
  REAL c[4] = {1, 2, 3, 4.5f};
  EXPECT_FALSE(fxVectEqual(4, a, c, 0.5f));
  EXPECT_TRUE(fxVectEqual(4, a, c, 0.51f));

  fxVect3 p = {1, 2, 3}, q = {4, 6, 3}, r;
  EXPECT_FLOAT_EQ(fxPoint3Distance(p, q), 5);
  fxPoint3OnLine(r, p, q, 0.5f);
  fxVect3 mid = {2.5f, 4, 3};
  EXPECT_TRUE(Vect3Near(r, mid, 1e-6f));
  // The plane z = 1 is n = (0, 0, 1), distance -1.
  fxVect3 n = {0, 0, 1}, foot;
  fxPoint3OnPlane(p, foot, n, -1);
  fxVect3 expect = {1, 2, 1};
  EXPECT_TRUE(Vect3Near(foot, expect, 1e-6f));
}
