// The constrained joints GeoConstraint and LinkConstraint: a matrix set on
// one is limited per component of its axis-angle vector and of its
// translation / 72 with its uniform scale kept, the maximum winning when the
// bounds cross; a new joint is locked at its creation pose; a matrix the
// limits cannot make finite leaves the joint as it was.
#include "core/scene/characters/GeoConstraint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/PoolTestKit.h"
#include "core/math/fxAxisAmount.h"
#include "support/TestMatrices.h"

namespace {

// The limits of either joint class, which share their field names.
struct JointLimitsView {
  REAL* positionMin;
  REAL* rotationMin;
  REAL* positionMax;
  REAL* rotationMax;
};

template <class Joint>
JointLimitsView LimitsOf(Joint* j) {
  return {j->positionMin, j->rotationMin, j->positionMax, j->rotationMax};
}

void SetVect(REAL* v, REAL x, REAL y, REAL z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// The rotation of the axis-angle vector v (degrees), rows scaled by s, at t.
fxMat4 PoseMatrix(REAL vx, REAL vy, REAL vz, REAL s, REAL tx, REAL ty, REAL tz) {
  const fxVect3 v = {vx, vy, vz};
  fxMat4 m;
  fxAxisAngleToMat4(v, m);
  for (INT32 r = 0; r < 3; ++r) fxVectScale(3, m.Row(r), s);
  m.mX = tx;
  m.mY = ty;
  m.mZ = tz;
  return m;
}

void ExpectAxisAngle(const fxMat4& m, REAL x, REAL y, REAL z) {
  fxMat4 copy = m;
  fxVect3 a;
  fxMat4ToAxisAngle(copy, a);
  EXPECT_NEAR(a[0], x, 1e-3f);
  EXPECT_NEAR(a[1], y, 1e-3f);
  EXPECT_NEAR(a[2], z, 1e-3f);
}

class GeoConstraintTest : public testing::Test {
 protected:
  // A new joint of each class, both at their creation pose.
  Geometry* NewJoint(spClass* cls) { return static_cast<Geometry*>(NewObject(cls, pool_)); }
  JointLimitsView Limits(Geometry* g) {
    if (g->IsA(LinkConstraintClass())) return LimitsOf(static_cast<LinkConstraint*>(g));
    return LimitsOf(static_cast<GeoConstraint*>(g));
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
};

// The cases run on both joint classes. Limits are (min, max) per axis; the
// matrix set is the rotation of an axis-angle vector scaled by s at t.
TEST_F(GeoConstraintTest, SetRelMatLimitsRotationAndPosition) {
  struct Case {
    const char* what;
    REAL rotMin[3], rotMax[3], posMin[3], posMax[3];
    REAL set[3], scale, at[3];
    REAL wantRot[3], wantAt[3];
  };
  // clang-format off
  const Case cases[] = {
    // what                           rotMin        rotMax       posMin       posMax       set (deg)    s   at            want rot      want at
    {"90 about Y against +-30",       {0, -30, 0},  {0, 30, 0},  {-9, -9, -9}, {9, 9, 9},  {0, 90, 0},  2, {0, 0, 0},    {0, 30, 0},   {0, 0, 0}},
    {"-90 about Y against +-30",      {0, -30, 0},  {0, 30, 0},  {-9, -9, -9}, {9, 9, 9},  {0, -90, 0}, 1, {0, 0, 0},    {0, -30, 0},  {0, 0, 0}},
    {"within the bounds unchanged",   {-45, -45, -45}, {45, 45, 45}, {-9, -9, -9}, {9, 9, 9}, {20, 0, 10}, 1, {36, 0, 0}, {20, 0, 10}, {36, 0, 0}},
    {"crossed bounds pin the max",    {0, 40, 0},   {0, 20, 0},  {-9, -9, -9}, {9, 9, 9},  {0, 0, 0},   1, {0, 0, 0},    {0, 20, 0},   {0, 0, 0}},
    {"crossed, above both",           {0, 40, 0},   {0, 20, 0},  {-9, -9, -9}, {9, 9, 9},  {0, 60, 0},  1, {0, 0, 0},    {0, 20, 0},   {0, 0, 0}},
    {"translation in units of 72",    {0, 0, 0},    {0, 0, 0},   {-1, -1, -1}, {1, 1, 1},  {0, 0, 0},   1, {144, 0, 0},  {0, 0, 0},    {72, 0, 0}},
    {"each axis on its own",          {0, 0, 0},    {0, 0, 0},   {-1, 0, 2},   {1, 0, 3},  {0, 0, 0},   3, {-144, 5, 0}, {0, 0, 0},    {-72, 0, 144}},
    {"crossed position bounds",       {0, 0, 0},    {0, 0, 0},   {2, 0, 0},    {1, 0, 0},  {0, 0, 0},   1, {0, 0, 0},    {0, 0, 0},    {72, 0, 0}},
  };
  // clang-format on
  for (spClass* cls : {GeoConstraintClass(), LinkConstraintClass()}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(cls->className.get()) + ": " + k.what);
      Geometry* j = NewJoint(cls);
      JointLimitsView l = Limits(j);
      SetVect(l.rotationMin, k.rotMin[0], k.rotMin[1], k.rotMin[2]);
      SetVect(l.rotationMax, k.rotMax[0], k.rotMax[1], k.rotMax[2]);
      SetVect(l.positionMin, k.posMin[0], k.posMin[1], k.posMin[2]);
      SetVect(l.positionMax, k.posMax[0], k.posMax[1], k.posMax[2]);
      fxMat4 m = PoseMatrix(k.set[0], k.set[1], k.set[2], k.scale, k.at[0], k.at[1], k.at[2]);
      j->Ops()->SetRelMat(j, &m);
      ExpectAxisAngle(j->relMat, k.wantRot[0], k.wantRot[1], k.wantRot[2]);
      for (INT32 r = 0; r < 3; ++r) EXPECT_NEAR(fxVect3Magnitude(j->relMat.Row(r)), k.scale, 1e-4f);
      for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(j->relMat.Row(3)[i], k.wantAt[i], 1e-3f);
      // The caller's matrix was limited in place.
      for (INT32 r = 0; r < 4; ++r)
        for (INT32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m.Row(r)[i], j->relMat.Row(r)[i]);
      EXPECT_TRUE(j->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
      j->vtbl->Release(j);
    }
  }
}

// A new joint is locked at its creation pose: whatever is set snaps back to
// it, only the scale surviving. Init locks at the pose the joint has.
TEST_F(GeoConstraintTest, NewJointLockedAtItsPose) {
  for (spClass* cls : {GeoConstraintClass(), LinkConstraintClass()}) {
    SCOPED_TRACE(cls->className.get());
    Geometry* j = NewJoint(cls);
    fxMat4 m = PoseMatrix(40, -25, 10, 3, 100, -50, 7);
    j->Ops()->SetRelMat(j, &m);
    ExpectAxisAngle(j->relMat, 0, 0, 0);
    EXPECT_NEAR(fxVect3Magnitude(j->relMat.Row(0)), 3, 1e-4f);
    for (INT32 i = 0; i < 3; ++i) EXPECT_EQ(j->relMat.Row(3)[i], 0);

    j->relMat = PoseMatrix(0, 45, 0, 1, 72, 144, -36);
    j->vtbl->Init(j);
    JointLimitsView l = Limits(j);
    for (const REAL* bound : {l.rotationMin, l.rotationMax}) {
      EXPECT_NEAR(bound[0], 0, 1e-3f);
      EXPECT_NEAR(bound[1], 45, 1e-3f);
      EXPECT_NEAR(bound[2], 0, 1e-3f);
    }
    for (const REAL* bound : {l.positionMin, l.positionMax}) {
      EXPECT_FLOAT_EQ(bound[0], 1);
      EXPECT_FLOAT_EQ(bound[1], 2);
      EXPECT_FLOAT_EQ(bound[2], -0.5f);
    }
    fxMat4 other = PoseMatrix(90, 0, 0, 2, 0, 0, 0);
    j->Ops()->SetRelMat(j, &other);
    ExpectAxisAngle(j->relMat, 0, 45, 0);
    EXPECT_NEAR(j->relMat.mX, 72, 1e-3f);
    EXPECT_NEAR(j->relMat.mY, 144, 1e-3f);
    EXPECT_NEAR(j->relMat.mZ, -36, 1e-3f);
    j->vtbl->Release(j);
  }
}

// relMat is saved with the scene: a matrix that is not finite, or that the
// limits leave not finite, is refused as a whole.
TEST_F(GeoConstraintTest, NonFiniteMatrixLeavesTheJoint) {
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const REAL inf = std::numeric_limits<REAL>::infinity();
  for (spClass* cls : {GeoConstraintClass(), LinkConstraintClass()}) {
    SCOPED_TRACE(cls->className.get());
    Geometry* j = NewJoint(cls);
    JointLimitsView l = Limits(j);
    SetVect(l.rotationMin, -180, -180, -180);
    SetVect(l.rotationMax, 180, 180, 180);
    SetVect(l.positionMin, -10, -10, -10);
    SetVect(l.positionMax, 10, 10, 10);
    fxMat4 pose = PoseMatrix(0, 30, 0, 1, 10, 20, 30);
    j->Ops()->SetRelMat(j, &pose);
    const fxMat4 before = j->relMat;
    for (REAL bad : {nan, inf}) {
      fxMat4 m = fxIdentityMat4;
      m.mYZ = bad;
      j->ResetGeomFlag(mdGEOM_RELMAT_CHANGED);
      j->Ops()->SetRelMat(j, &m);
      EXPECT_EQ(std::memcmp(&j->relMat, &before, sizeof before), 0);
      EXPECT_FALSE(j->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
    }
    j->vtbl->Release(j);
  }
}

}  // namespace
