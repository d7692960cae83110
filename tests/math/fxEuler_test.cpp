// Euler angles in the six orders, through matrices and quaternions, and the
// transform record.
#include "core/math/fxEuler.h"

#include "core/math/fxQuat.h"
#include "core/math/fxTransformXYZ.h"
#include "fxMathExpect.h"

namespace {
const rotationOrder kOrders[] = {EulerXYZ, EulerXZY, EulerZXY, EulerZYX, EulerYXZ, EulerYZX};

// Angles (X, Y, Z). An order reads its angles back only while the angle of
// its middle axis lies inside (-90, 90); the others may reach +-180.
const fxVect3 kAngles[] = {
    {10, 20, 30}, {0, 0, 0}, {-45, 30, 60}, {170, -80, -10}, {89, -89, 89}, {-120, 5, 179},
};
}  // namespace

TEST(fxEuler, AxisLists) {
  const INT32 expect[7][3] = {{0}, {0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
  for (INT32 o = EulerXYZ; o <= EulerYZX; ++o) {
    const INT32* axes = fxEulerAxisList(static_cast<rotationOrder>(o));
    ASSERT_NE(axes, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(axes[i], expect[o][i]);
  }
  EXPECT_EQ(fxEulerAxisList(AxisAmount), nullptr);
  EXPECT_EQ(fxEulerAxisList(static_cast<rotationOrder>(7)), nullptr);
  EXPECT_EQ(fxEulerAxisList(static_cast<rotationOrder>(-1)), nullptr);
}

TEST(fxEuler, PointsTurnAboutTheLastAxisFirst) {
  // XYZ is Rz x Ry x Rx: points turn about Z, then Y, then X.
  fxVect3 angles = {90, 90, 0};
  fxMat4 m;
  fxEulerToMat4(angles, m, fxEulerAxisList(EulerXYZ));
  fxVect3 p = {0, 1, 0}, q;
  fxVect3Transform(m, p, q);  // Y: y stays; X: y -> z
  fxVect3 expect = {0, 0, 1};
  EXPECT_TRUE(Vect3Near(q, expect, 1e-6f));
  fxEulerToMat4(angles, m, fxEulerAxisList(EulerYXZ));
  fxVect3Transform(m, p, q);  // X: y -> z; Y: z -> x
  fxVect3 expect2 = {1, 0, 0};
  EXPECT_TRUE(Vect3Near(q, expect2, 1e-6f));
}

TEST(fxEuler, RoundTripThroughMatrixAndQuaternionInAllOrders) {
  for (rotationOrder order : kOrders) {
    const INT32* axes = fxEulerAxisList(order);
    for (const auto& angles : kAngles) {
      if (std::fabs(angles[axes[1]]) >= 90) continue;
      SCOPED_TRACE(testing::Message()
                   << "order " << order << " angles " << angles[0] << ", " << angles[1] << ", " << angles[2]);
      fxMat4 m;
      fxEulerToMat4(angles, m, axes);
      fxVect3 back;
      fxMat4ToEuler(m, back, axes);
      EXPECT_TRUE(Vect3Near(back, angles, 0.0011f));

      fxQuat q;
      fxMat4ToQuat(m, q);
      fxMat4 viaQuat;
      fxQuatToMat4(q, viaQuat);
      EXPECT_TRUE(Mat4Near(viaQuat, m, 2e-6f));
      fxMat4ToEuler(viaQuat, back, axes);
      EXPECT_TRUE(Vect3Near(back, angles, 0.0011f));
    }
  }
}

TEST(fxEuler, AnglesAreRoundedToThousandths) {
  fxVect3 angles = {12.34567f, 0, 0}, back;
  fxMat4 m;
  const INT32* axes = fxEulerAxisList(EulerZYX);
  fxEulerToMat4(angles, m, axes);
  fxMat4Scale(m, 3);  // rows are normalized first: a scale does not matter
  fxMat4ToEuler(m, back, axes);
  EXPECT_FLOAT_EQ(back[0], 12.346f);
  EXPECT_EQ(back[1], 0);
  EXPECT_EQ(back[2], 0);
}

TEST(fxTransformXYZ, RoundTripInEveryOrder) {
  const rotationOrder orders[] = {AxisAmount, EulerXYZ, EulerXZY, EulerZXY, EulerZYX, EulerYXZ, EulerYZX};
  for (rotationOrder order : orders) {
    SCOPED_TRACE(testing::Message() << "order " << order);
    transformXYZ t = {order, 10, 20, 30, 1, -2, 3, 2, 0.5f, 4};
    if (order == AxisAmount) {  // an axis-angle vector of 60 degrees
      t.rotateX = 0;
      t.rotateY = 36;
      t.rotateZ = 48;
    }
    fxMat4 m;
    fxTransformXYZToMat4(t, m);
    EXPECT_NEAR(fxVect3Magnitude(m.Row(1)), 0.5f, 1e-6f);
    transformXYZ back = {order, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    fxMat4ToTransformXYZ(m, back);
    const REAL* a = &t.rotateX;
    const REAL* b = &back.rotateX;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(b[i], a[i], 0.002f) << "field " << i;
  }
}

TEST(fxTransformXYZ, UnknownOrderLeavesTheRotation) {
  transformXYZ t = {static_cast<rotationOrder>(9), 10, 20, 30, 1, 2, 3, 2, 2, 2};
  fxMat4 m;
  fxTransformXYZToMat4(t, m);  // no rotation: a scaled translation
  fxMat4 expect = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3};
  EXPECT_TRUE(Mat4Near(m, expect, 0));
  m = RotZ(45, 7, 8, 9);
  fxMat4ToTransformXYZ(m, t);
  EXPECT_EQ(t.rotateX, 10);
  EXPECT_EQ(t.rotateZ, 30);
  EXPECT_EQ(t.translateX, 7);
  EXPECT_FLOAT_EQ(t.scaleX, 1);
}
