// Axis-and-amount and axis-angle rotations, mirroring, limiting, nearness and
// point-at transforms.
#include "core/math/fxAxisAmount.h"

#include <cmath>

#include "core/math/fxMat4Interp.h"
#include "core/math/fxMat4PointAt.h"
#include "fxMathExpect.h"

TEST(fxAxisAmount, AgreesWithTheElementaryRotations) {
  struct Case {
    fxVect3 axis;
    void (*rotate)(fxMat4&, REAL);
  } cases[] = {{{1, 0, 0}, fxMat4RotateX}, {{0, 1, 0}, fxMat4RotateY}, {{0, 0, 1}, fxMat4RotateZ}};
  for (const Case& c : cases) {
    for (REAL degrees : {-135.0f, 30.0f, 90.0f}) {
      fxMat4 a, b = fxIdentityMat4;
      fxAxisAmountToRotation(a, c.axis, degrees * fxDegToRad);
      c.rotate(b, degrees);
      EXPECT_TRUE(Mat4Near(a, b, 1e-6f));
    }
  }
  fxMat4 m;
  fxVect3 x = {1, 0, 0};
  fxAxisAmountToRotation(m, x, 0.000005f);  // below the threshold: the identity
  EXPECT_TRUE(Mat4Near(m, fxIdentityMat4, 0));
}

TEST(fxAxisAmount, RotationToAxisAmountCases) {
  struct Case {
    fxVect3 axis;
    REAL degrees;
    fxVect3 expectAxis;
    REAL expectAngle;  // radians
  } cases[] = {
      {{0, 0, 1}, 0, {0, 0, 1}, 0},       // identity
      {{1, 0, 0}, 180, {1, 0, 0}, fxPi},  // half turns about the axes
      {{0, 1, 0}, 180, {0, 1, 0}, fxPi},
      {{0, 0, 1}, 180, {0, 0, 1}, fxPi},
      {{0, 0, 1}, 90, {0, 0, 1}, fxPi / 2},
      {{0, -1, 0}, 45, {0, -1, 0}, fxPi / 4},
      {{0.6f, 0, 0.8f}, 120, {0.6f, 0, 0.8f}, 120 * fxDegToRad},
  };
  for (const Case& c : cases) {
    fxMat4 m;
    fxAxisAmountToRotation(m, c.axis, c.degrees * fxDegToRad);
    fxVect3 axis;
    REAL angle;
    fxRotationToAxisAmount(m, axis, &angle);
    EXPECT_TRUE(Vect3Near(axis, c.expectAxis, 1e-5f)) << c.degrees;
    EXPECT_NEAR(angle, c.expectAngle, 1e-5f) << c.degrees;
  }
}

TEST(fxAxisAmount, HalfTurnAboutADiagonalNudgesTheMatrix) {
  // A half turn whose diagonal is not +-1: the antisymmetric part vanishes, so
  // M is turned slightly and the axis read again.
  fxVect3 a = {0.6f, 0.8f, 0}, axis;
  fxMat4 m;
  fxAxisAmountToRotation(m, a, fxPi);
  fxMat4 before = m;
  REAL angle;
  fxRotationToAxisAmount(m, axis, &angle);
  EXPECT_NEAR(angle, fxPi, 1e-3f);
  EXPECT_NEAR(fxVect3Magnitude(axis), 1, 1e-5f);
  EXPECT_GT(std::fabs(fxVect3Dot(axis, a)), 0.99f);
  EXPECT_FALSE(Mat4Near(m, before, 1e-4f));  // M itself was changed
}

TEST(fxAxisAmount, MatrixWithScaleAndTranslation) {
  fxVect3 axis = {0, 0.6f, 0.8f}, t = {1, 2, 3}, s = {2, 3, 0.5f};
  fxMat4 m;
  fxAxisAmountToMat4(m, axis, 1.0f, t, s);
  fxVect3 axis2, t2, s2;
  REAL angle;
  fxMat4ToAxisAmount(m, axis2, &angle, t2, s2);
  EXPECT_TRUE(Vect3Near(axis2, axis, 1e-5f));
  EXPECT_NEAR(angle, 1.0f, 1e-5f);
  EXPECT_TRUE(Vect3Near(t2, t, 0));
  EXPECT_TRUE(Vect3Near(s2, s, 1e-6f));
  // A row shorter than the threshold counts as zero scale.
  fxVectScale(3, m.Row(2), 0);
  fxMat4ToAxisAmountScale(s2, m, axis2, &angle);
  EXPECT_EQ(s2[2], 0);
}

TEST(fxAxisAngle, LengthIsTheAngleInDegrees) {
  struct Case {
    REAL length;      // degrees along +Z
    REAL equivalent;  // the rotation it gives, degrees about +Z
  } cases[] = {{90, 90}, {540, 180}, {270, -90}, {-30, -30}, {360, 0}, {725, 5}};
  for (const Case& c : cases) {
    fxVect3 v = {0, 0, c.length};
    fxMat4 m;
    fxAxisAngleToMat4(v, m);
    EXPECT_TRUE(Mat4Near(m, RotZ(c.equivalent), 2e-6f)) << c.length;
  }
  fxVect3 tiny = {0, 0.000001f, 0};
  fxMat4 m;
  fxAxisAngleToMat4(tiny, m);
  EXPECT_TRUE(Mat4Near(m, fxIdentityMat4, 0));

  // Back: the rows are squared in place first; the scale does not count.
  fxVect3 v = {30, -40, 0}, back;  // 50 degrees
  fxAxisAngleToMat4(v, m);
  fxMat4Scale(m, 2);
  m.mXY += 0.001f;  // a slight skew, squared away
  fxMat4ToAxisAngle(m, back);
  EXPECT_TRUE(Vect3Near(back, v, 0.1f));
  EXPECT_NEAR(fxVect3Dot(m.Row(0), m.Row(1)), 0, 1e-5f);
}

TEST(fxAxisAngle, NearAReference) {
  struct Case {
    REAL degrees;  // rotation about +Z
    fxVect3 ref;   // reference vector (null when all zero and `none`)
    bool none;
    REAL expectZ;  // the result along +Z
  } cases[] = {
      {-10, {0, 0, 0}, true, -10},     // no reference: axis (0, 0, -1) by 10
      {-10, {0, 0, 350}, false, 350},  // flipped to the reference's side, then wound up
      {10, {0, 0, -350}, false, -350},  {10, {0, 0, 725}, false, 730},
      {100, {0, 0, -170}, false, -260}, {100, {0, 0, 90}, false, 100},
  };
  for (const Case& c : cases) {
    fxMat4 m = RotZ(c.degrees);
    fxVect3 out;
    fxMat4ToAxisAngleNear(c.none ? nullptr : c.ref, m, out);
    fxVect3 expect = {0, 0, c.expectZ};
    EXPECT_TRUE(Vect3Near(out, expect, 1e-3f)) << c.degrees << " near " << c.ref[2];
  }
  // A reference far beyond whole turns in float precision still ends (the
  // winding counts the turns at once).
  fxMat4 m = RotZ(40);
  fxVect3 huge = {0, 0, 1e15f}, out;
  fxMat4ToAxisAngleNear(huge, m, out);
  EXPECT_NEAR(out[2], 1e15f, 1e9f);
}

TEST(fxMat4Mirror, MatchesReflectingOnBothSides) {
  // Mirroring through a reflection S is S x M x S.
  const fxMat4 mirrors[] = {
      {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
      {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0},
  };
  fxMat4 m;
  fxVect3 axis = {0.48f, 0.6f, 0.64f}, t = {1, 2, 3}, s = {1, 1, 1};
  fxAxisAmountToMat4(m, axis, 0.7f, t, s);
  for (const fxMat4& mirror : mirrors) {
    fxMat4 out, expect;
    fxMat4Mirror(m, mirror, out);
    fxMat4Mul(mirror, m, expect);
    fxMat4Mul(expect, mirror, expect);
    EXPECT_TRUE(Mat4Near(out, expect, 1e-5f));
  }
}

TEST(fxMat4Limit, TurnsAtMostTheLimit) {
  fxMat4 current = RotZ(0, 1, 0, 0), target = RotZ(90, 1, 0, 0), out;
  fxMat4Limit(30, target, current, out);
  EXPECT_TRUE(Mat4Near(out, RotZ(30, 1, 0, 0), 1e-5f));
  fxMat4Limit(120, target, current, out);
  EXPECT_TRUE(Mat4Near(out, target, 0));
}

TEST(fxMat4Near, AngleAndDistanceLimits) {
  struct Case {
    fxMat4 a, b;
    REAL angle, distance;
    BOOL expect;
  } cases[] = {
      {RotZ(10), RotZ(12), 0.05f, 0.1f, TRUE},   // 2 degrees < 0.05 rad
      {RotZ(10), RotZ(14), 0.05f, 0.1f, FALSE},  // 4 degrees > 0.05 rad
      {RotZ(10, 0.05f), RotZ(10), 0.05f, 0.1f, TRUE},
      {RotZ(10, 0.2f), RotZ(10), 0.05f, 0.1f, FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(fxMat4Near(c.angle, c.distance, c.a, c.b), c.expect);
}

TEST(fxMat4PointAt, LooksAlongPlusZWithYUp) {
  struct Case {
    fxVect3 target;
    fxVect3 x, y, z;  // expected unit rows
  } cases[] = {
      {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{5, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {{0, 0, -2}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    fxMat4 m = fxIdentityMat4, out;
    fxMat4Scale(m, 2);  // the scale of row X is kept on every row
    REAL d = fxMat4PointAtVect3(m, nullptr, c.target, out);
    EXPECT_FLOAT_EQ(d, fxVect3Magnitude(c.target));
    fxVect3 x, y, z;
    fxVect3Normalize(out.Row(0), x);
    fxVect3Normalize(out.Row(1), y);
    fxVect3Normalize(out.Row(2), z);
    EXPECT_TRUE(Vect3Near(x, c.x, 1e-6f));
    EXPECT_TRUE(Vect3Near(y, c.y, 1e-6f));
    EXPECT_TRUE(Vect3Near(z, c.z, 1e-6f));
    EXPECT_NEAR(fxVect3Magnitude(out.Row(1)), 2, 1e-6f);
  }
  // An up vector, and a zero one taken as (0, 1, 0).
  fxMat4 m = fxIdentityMat4, out;
  fxVect3 up = {1, 0, 0}, zero = {0, 0, 0}, target = {0, 0, 5}, y = {0, 1, 0};
  fxMat4PointAtVect3(m, up, target, out);
  EXPECT_TRUE(Vect3Near(out.Row(1), up, 1e-6f));
  fxMat4PointAtVect3(m, zero, target, out);
  EXPECT_TRUE(Vect3Near(out.Row(1), y, 1e-6f));

  // At a distance: the position moves towards the target until it is 2 away.
  m = RotZ(0, 1, 0, 0);
  fxVect3 t2 = {6, 0, 0}, pos = {4, 0, 0};
  EXPECT_FLOAT_EQ(fxMat4PointAtDistance(m, nullptr, t2, out, 2), 5);
  EXPECT_TRUE(Vect3Near(out.Row(3), pos, 1e-6f));
}
