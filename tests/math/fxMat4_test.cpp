// fxMat4 layout and elementary operations: transforms, products, inverse,
// squaring and the in-place compositions; and the 2-D affine matrices.
#include "core/math/fxMat4.h"

#include "core/math/fxMat3.h"
#include "fxMathExpect.h"

namespace {
// A general transform: rotations about three axes, a scale per row and a translation.
fxMat4 General(REAL ax, REAL ay, REAL az, REAL sx, REAL sy, REAL sz, REAL tx, REAL ty, REAL tz) {
  fxMat4 m = fxIdentityMat4;
  fxMat4RotateX(m, ax);
  fxMat4RotateY(m, ay);
  fxMat4RotateZ(m, az);
  fxVectScale(3, m.Row(0), sx);
  fxVectScale(3, m.Row(1), sy);
  fxVectScale(3, m.Row(2), sz);
  m.mX = tx;
  m.mY = ty;
  m.mZ = tz;
  return m;
}
}  // namespace

TEST(fxMat4, RotationsTurnRightHanded) {
  struct Case {
    void (*rotate)(fxMat4&, REAL);
    fxVect3 from, to;  // a quarter turn takes `from` to `to`
  } cases[] = {
      {fxMat4RotateZ, {1, 0, 0}, {0, 1, 0}},
      {fxMat4RotateX, {0, 1, 0}, {0, 0, 1}},
      {fxMat4RotateY, {0, 0, 1}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    fxMat4 m = fxIdentityMat4;
    c.rotate(m, 90);
    fxVect3 out;
    fxVect3Transform(m, c.from, out);
    EXPECT_TRUE(Vect3Near(out, c.to, 1e-6f));
  }
}

TEST(fxMat4, ProductAppliesTheLeftFirst) {
  fxMat4 a = RotZ(90), b = fxIdentityMat4;
  fxVect3 t = {5, 0, 0};
  fxMat4PostTranslate(b, t);  // b translates by (5, 0, 0)
  fxMat4 ab, ba;
  fxMat4Mul(a, b, ab);
  fxMat4Mul(b, a, ba);
  fxVect3 p = {1, 0, 0}, q;
  fxVect3Transform(ab, p, q);  // turn to (0, 1, 0), then move
  fxVect3 e1 = {5, 1, 0};
  EXPECT_TRUE(Vect3Near(q, e1, 1e-6f));
  fxVect3Transform(ba, p, q);  // move to (6, 0, 0), then turn
  fxVect3 e2 = {0, 6, 0};
  EXPECT_TRUE(Vect3Near(q, e2, 1e-5f));
  // In place: out may be either input.
  fxMat4 c = a;
  fxMat4Mul(c, b, c);
  EXPECT_TRUE(Mat4Near(c, ab, 0));
  c = b;
  fxMat4Mul(a, c, c);
  EXPECT_TRUE(Mat4Near(c, ab, 0));

  // Translate is T x M (the translation turned by M), PostTranslate is M x T.
  fxMat4 m = RotZ(90);
  fxMat4Translate(m, t);
  fxVect3 e3 = {0, 5, 0};
  EXPECT_TRUE(Vect3Near(m.Row(3), e3, 1e-5f));
  fxMat4Scale(m, 2);
  EXPECT_NEAR(fxVect3Magnitude(m.Row(0)), 2, 1e-6f);
  EXPECT_TRUE(Vect3Near(m.Row(3), e3, 1e-5f));
}

TEST(fxMat4, InverseTimesMatrixIsIdentity) {
  const fxMat4 cases[] = {
      General(0, 0, 0, 1, 1, 1, 0, 0, 0),       General(30, 0, 0, 1, 1, 1, 1, 2, 3),
      General(10, 20, 30, 1, 1, 1, -5, 7, 100), General(-170, 85, 45, 1, 1, 1, 0.5f, 0, -2),
      General(90, 90, 90, 1, 1, 1, 10, 10, 10), General(12, -34, 56, 2, 0.5f, 3, 1, -1, 4),
  };
  for (const fxMat4& m : cases) {
    fxMat4 inv, p;
    fxMat4Invert(m, inv);
    fxMat4Mul(inv, m, p);
    EXPECT_TRUE(Mat4Near(p, fxIdentityMat4, 2e-5f));
    fxMat4Mul(m, inv, p);
    EXPECT_TRUE(Mat4Near(p, fxIdentityMat4, 2e-5f));
    fxMat4Difference(m, m, p);
    EXPECT_TRUE(Mat4Near(p, fxIdentityMat4, 2e-5f));
    fxMat4 self = m;
    fxMat4Invert(self, self);  // in place
    EXPECT_TRUE(Mat4Near(self, inv, 0));
  }
}

TEST(fxMat4, TransposeSquareAndOrient) {
  fxMat4 m = General(10, 20, 30, 1, 1, 1, 4, 5, 6);
  fxMat4 t;
  fxMat4Transpose(m, t);
  EXPECT_EQ(t.mXY, m.mYX);
  EXPECT_EQ(t.mX, 0);
  // For a rotation the transpose is the inverse, and InvOrient is orienting by it.
  fxVect3 v = {1, -2, 3}, a, b;
  fxVect3Orient(m, v, a);
  fxVect3InvOrient(m, a, b);
  EXPECT_TRUE(Vect3Near(b, v, 1e-5f));

  // Square: rows orthogonal with their lengths kept; NormalSquare: orthonormal.
  fxMat4 skew = {2, 0, 0, 0.5f, 3, 0, 0.2f, 0.3f, 4, 7, 8, 9};
  fxMat4 s = skew;
  fxMat4Square(s);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fxVect3Magnitude(s.Row(i)), fxVect3Magnitude(skew.Row(i)), 1e-5f);
  EXPECT_NEAR(fxVect3Dot(s.Row(0), s.Row(1)), 0, 1e-5f);
  EXPECT_NEAR(fxVect3Dot(s.Row(1), s.Row(2)), 0, 1e-5f);
  EXPECT_NEAR(fxVect3Dot(s.Row(0), s.Row(2)), 0, 1e-5f);
  EXPECT_TRUE(Vect3Near(s.Row(3), skew.Row(3), 0));
  fxMat4NormalSquare(s);
  fxVect3 x = {1, 0, 0};
  EXPECT_TRUE(Vect3Near(s.Row(0), x, 1e-6f));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fxVect3Magnitude(s.Row(i)), 1, 1e-6f);
}

TEST(fxMat4, CrossMatrixPlanesAndPointArrays) {
  fxVect3 v = {1, 2, 3}, p = {-4, 5, 0.5f}, a, b;
  fxMat4 c;
  fxVect3CrossMatrix(v, c);
  fxVect3Transform(c, p, a);
  fxVect3Cross(v, p, b);
  EXPECT_TRUE(Vect3Near(a, b, 1e-5f));

  fxMat4 m = General(0, 0, 90, 1, 1, 1, 1, 2, 3);
  REAL planes[8] = {1, 0, 0, -2, 0, 0, 1, 5}, out[8];
  fxPlanesOrient(2, planes, m, out);
  EXPECT_NEAR(out[1], 1, 1e-6f);  // x turned to y
  EXPECT_EQ(out[3], -2);
  EXPECT_EQ(out[7], 5);

  // Strided points: only the first three floats of each 4 are transformed.
  REAL pts[8] = {1, 0, 0, 99, 0, 1, 0, 98}, res[8] = {0, 0, 0, -1, 0, 0, 0, -1};
  fxPointsTransformStride(m, pts, res, 2, 4);
  EXPECT_NEAR(res[0], 1, 1e-6f);
  EXPECT_NEAR(res[1], 3, 1e-6f);
  EXPECT_NEAR(res[4], 0, 1e-6f);
  EXPECT_EQ(res[3], -1);
  fxPointsTransform(m, pts, res, 1);
  EXPECT_NEAR(res[1], 3, 1e-6f);
}

TEST(fxMat4, Points2TransformIsTheSimilarityOfRowX) {
  const fxMat4 cases[] = {
      General(0, 0, 30, 2, 2, 2, 1, 2, 0),  // turn and scale
      General(0, 0, 0, 3, 3, 3, -1, 0, 0),  // |mXY| below the threshold: (s, 0)
      General(0, 0, -120, 1, 1, 1, 0, 5, 9),
  };
  for (const fxMat4& m : cases) {
    REAL pts[4] = {1, 0.5f, -2, 3}, out[4];
    fxPoints2Transform(m, 2, pts, out);
    for (int i = 0; i < 2; ++i) {
      fxVect3 p = {pts[2 * i], pts[2 * i + 1], 0}, q;
      fxVect3Transform(m, p, q);
      EXPECT_NEAR(out[2 * i], q[0], 1e-5f);
      EXPECT_NEAR(out[2 * i + 1], q[1], 1e-5f);
    }
  }
}

TEST(fxMat3, AffineRotateTranslateAndProduct) {
  fxMat3 m;
  fxMat3Identity(m);
  fxMat3Rotate(m, 90);
  fxPair p = {1, 0}, q;
  fxMat3TransformPoint2(m, p, q);
  EXPECT_NEAR(q[0], 0, 1e-6f);
  EXPECT_NEAR(q[1], 1, 1e-6f);
  // M = T x M: the translation comes first, then the turn.
  fxPair t = {1, 0}, o = {0, 0};
  fxMat3Translate(m, t);
  fxMat3TransformPoint2(m, o, q);
  EXPECT_NEAR(q[0], 0, 1e-6f);
  EXPECT_NEAR(q[1], 1, 1e-6f);

  const REAL a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  REAL r[9];
  fxMat3Mul(a, b, r);
  const REAL expect[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r[i], expect[i]);
}
