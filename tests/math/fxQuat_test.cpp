// Quaternions, slerp and matrix interpolation.
#include "core/math/fxQuat.h"

#include <cmath>

#include "core/math/fxAxisAmount.h"
#include "core/math/fxMat4Interp.h"
#include "fxMathExpect.h"

namespace {
// The axis may have any non-zero length, since it is normalised here first. The angle goes on in
// radians.
fxMat4 AxisRotation(REAL x, REAL y, REAL z, REAL degrees) {
  fxVect3 axis = {x, y, z};
  fxVect3Normalize(axis, axis);
  fxMat4 m;
  fxAxisAmountToRotation(m, axis, degrees * fxDegToRad);
  return m;
}

// Quaternions q and -q are the same rotation.
testing::AssertionResult SameQuat(const fxQuat a, const fxQuat b, REAL tol) {
  // A negative dot product means the two lie on opposite hemispheres, so b is compared negated.
  REAL sign = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0 ? -1.0f : 1.0f;
  // The negated test also fails a component that is not a number.
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a[i] - sign * b[i]) <= tol))
      return testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
  return testing::AssertionSuccess();
}
}  // namespace

// The trace of a rotation by t is 1 + 2 cos t: about 0.65 at 100 degrees but -1 at 180, where the
// quaternion's last component is 0 and cannot serve as a divisor.
TEST(fxQuat, MatrixRoundTripInEveryBranch) {
  struct Case {
    REAL x, y, z, degrees;
  } cases[] = {
      {0, 0, 1, 0},   {0, 0, 1, 30},   {1, 2, 3, 100},  // trace not negative
      {1, 0, 0, 180}, {0, 1, 0, 180},  {0, 0, 1, 180},  // largest diagonal X, Y, Z
      {1, 1, 0, 170}, {-1, 2, 5, 150}, {3, -1, 0.5f, -160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.x << ", " << c.y << ", " << c.z << " by " << c.degrees);
    fxMat4 m = AxisRotation(c.x, c.y, c.z, c.degrees);
    fxQuat q;
    fxMat4ToQuat(m, q);
    // The quaternion of the rotation about a by t is (-a sin(t/2), cos(t/2)).
    fxVect3 a = {c.x, c.y, c.z};
    fxVect3Normalize(a, a);
    REAL h = c.degrees * fxDegToRad / 2;
    fxQuat expect = {-a[0] * std::sin(h), -a[1] * std::sin(h), -a[2] * std::sin(h), std::cos(h)};
    EXPECT_TRUE(SameQuat(q, expect, 2e-6f));
    fxMat4 back;
    fxQuatToMat4(q, back);
    EXPECT_TRUE(Mat4Near(back, m, 2e-6f));
  }
}

// The quaternion product takes its operands in the same order as fxMat4Mul. The in-place call
// comes last because it overwrites qa.
TEST(fxQuat, ProductIsTheQuaternionOfTheMatrixProduct) {
  fxMat4 a = AxisRotation(1, 0, 0, 40), b = AxisRotation(0, 1, 1, -75), ab;
  fxMat4Mul(a, b, ab);
  fxQuat qa, qb, qab, prod;
  fxMat4ToQuat(a, qa);
  fxMat4ToQuat(b, qb);
  fxMat4ToQuat(ab, qab);
  fxQuatMul(qa, qb, prod);
  EXPECT_TRUE(SameQuat(prod, qab, 2e-6f));
  fxQuatMul(qa, qb, qa);  // out may be an input
  EXPECT_TRUE(SameQuat(qa, qab, 2e-6f));
}

TEST(fxQuat, SlerpEndPointsMidpointAndShorterArc) {
  fxQuat a, b, b2, out, mid;
  fxMat4ToQuat(RotZ(10), a);
  fxMat4ToQuat(RotZ(110), b);
  fxMat4ToQuat(RotZ(60), mid);
  // Without the change to the shorter arc, halfway from 10 to the negated 110 would come out as a
  // turn of 240 degrees instead of 60.
  for (int i = 0; i < 4; ++i) b2[i] = -b[i];  // the same rotation on the far hemisphere
  for (const REAL* end : {static_cast<const REAL*>(b), static_cast<const REAL*>(b2)}) {
    fxQuatSlerp(0, a, end, out);
    EXPECT_TRUE(SameQuat(out, a, 1e-6f));
    fxQuatSlerp(1, a, end, out);
    EXPECT_TRUE(SameQuat(out, b, 1e-6f));
    fxQuatSlerp(0.5f, a, end, out);
    EXPECT_TRUE(SameQuat(out, mid, 1e-6f));
  }
  // Nearly equal quaternions take linear weights.
  fxQuat c;
  // The half angles differ by less than a millionth of a radian, so dividing by the sine of the
  // arc would be ill-conditioned. The result is compared without SameQuat, so its sign must match
  // too.
  fxMat4ToQuat(RotZ(10.0001f), c);
  fxQuatSlerp(0.25f, a, c, out);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], 0.75f * a[i] + 0.25f * c[i]);
}

// The end points must bring back each row's own scale and the translation, not just the rotation.
TEST(fxMat4Interp, EndPointsAndMidpointWithDifferentScales) {
  fxMat4 a = RotZ(20, 1, 2, 3), b = AxisRotation(1, 1, 0, 90);
  fxVectScale(3, a.Row(0), 2);  // scales (2, 1, 1) and (1, 3, 0.5)
  fxVectScale(3, b.Row(1), 3);
  fxVectScale(3, b.Row(2), 0.5f);
  b.mX = -5;
  b.mY = 4;
  b.mZ = 10;
  fxMat4 out;
  fxMat4Interp(a, b, 0, out);
  EXPECT_TRUE(Mat4Near(out, a, 2e-6f));
  fxMat4Interp(a, b, 1, out);
  EXPECT_TRUE(Mat4Near(out, b, 4e-6f));

  // Each part is halved separately: the angle from 20 and 80 to 50, the scale from 1 and 3 to 2,
  // the translation from 0 and 4 to 2. fxMat4Scale leaves the translation row alone, so scaling
  // last does not disturb it.
  fxMat4 c = RotZ(20), d = RotZ(80, 4, 0, 0);
  fxMat4Scale(d, 3);
  fxMat4Interp(c, d, 0.5f, out);
  fxMat4 expect = RotZ(50, 2, 0, 0);
  fxMat4Scale(expect, 2);
  EXPECT_TRUE(Mat4Near(out, expect, 2e-6f));
}

// Row X of a is zero and has no direction to turn from, so all 12 numbers are averaged instead:
// mXY goes from 0 and 1 to 0.5.
TEST(fxMat4Interp, DegenerateRowXInterpolatesLinearly) {
  fxMat4 a = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  fxMat4 b = RotZ(90, 2, 2, 2);
  fxMat4 out;
  fxMat4Interp(a, b, 0.5f, out);
  const REAL* pa = &a.mXX;
  const REAL* pb = &b.mXX;
  const REAL* po = &out.mXX;
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(po[i], (pa[i] + pb[i]) / 2) << "entry " << i;
}
