// Transform: the class as registered; the pivot composition against cases
// worked by hand and against the same steps applied to points one by one
// (translate, scale, shear, rotate by the inverse rotation, translate) for
// random fields; the ComputeAbsMat rules (an absMat brought up to date
// between frames, nothing changed, no parent matrix).
#include "core/scene/geometry/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/PoolTestKit.h"
#include "scene/SceneRowsKit.h"

namespace {

class TransformTest : public testing::Test {
 protected:
  // A transform with S (1, 1, 1), R the identity quaternion and every
  // other field 0.
  Transform* NewTransform() {
    spClass* cls = TransformClass();
    auto* t = static_cast<Transform*>(static_cast<void*>(cls->vtbl->New(cls, pool_)));
    t->S[0] = t->S[1] = t->S[2] = 1;
    t->R[3] = 1;
    return t;
  }
  // ComputeAbsMat as the render pass calls it, the parent having changed.
  static BOOL Compute(Transform* t, const fxMat4* parent) {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.parentMat = parent;
    args.parentChanged = TRUE;
    return t->Ops()->ComputeAbsMat(t, &args);
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
};

void ExpectMatNear(const fxMat4& a, const fxMat4& b, REAL tolerance) {
  for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&a.mXX)[i], (&b.mXX)[i], tolerance) << "element " << i;
}

TEST_F(TransformTest, ClassAsRegistered) {
  spClass* cls = TransformClass();
  EXPECT_STREQ(cls->className.get(), "Transform");
  EXPECT_STREQ(cls->superName.get(), "Geometry");
  EXPECT_EQ(cls->instanceSize, 364u);
  static constexpr GUID kGuid = {
      0x6E8FD17F, 0x018C, 0x4CC7, {0xBD, 0xDC, 0xA9, 0x35, 0xF6, 0x6E, 0x17, 0x53}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 106u);
  EXPECT_EQ(Transform::Methods()->ComputeAbsMat, &Transform::ComputeAbsMat);
  EXPECT_EQ(Transform::Methods()->Init, Geometry::Methods()->Init);
  EXPECT_EQ(h_.Find("Transform"), cls);
  // Its layout record: 106 slots, no reference fields of its own.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 106);
  EXPECT_EQ(info->numHandleOffsets, 0);

  // A new transform: Geometry's start (identity matrices), its own fields 0.
  spClass* c = TransformClass();
  auto* t = static_cast<Transform*>(static_cast<void*>(c->vtbl->New(c, pool_)));
  EXPECT_EQ(std::memcmp(&t->relMat, &fxIdentityMat4, sizeof(fxMat4)), 0);
  const auto* own = reinterpret_cast<const UINT8*>(t) + sizeof(Geometry);
  for (size_t i = 0; i < sizeof(Transform) - sizeof(Geometry); ++i) EXPECT_EQ(own[i], 0) << i;
}

// Cases worked by hand: where the points (0, 0, 0) and (1, 0, 0) land.
TEST_F(TransformTest, PivotCases) {
  struct Case {
    const char* what;
    fxVect3 Sp, S, Sh, Rp, T;
    fxVect3 origin, unitX;  // the images of (0, 0, 0) and (1, 0, 0)
  };
  // clang-format off
  const Case cases[] = {
    // what                    Sp          S           Sh          Rp          T            origin        unitX
    {"identity",               {0, 0, 0},  {1, 1, 1},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},    {1, 0, 0}},
    {"scale about (1, 0, 0)",  {1, 0, 0},  {2, 1, 1},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {-1, 0, 0},   {1, 0, 0}},
    {"shear xy, xz",           {0, 0, 0},  {1, 1, 1},  {2, 3, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},    {1, 2, 3}},
    {"scale then translate",   {0, 0, 0},  {3, 1, 1},  {0, 0, 0},  {5, 5, 5},  {0, 1, 0},   {0, 1, 0},    {3, 1, 0}},
  };
  // clang-format on
  fxMat4 parent = fxIdentityMat4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform* t = NewTransform();
    std::memcpy(t->Sp, c.Sp, sizeof(fxVect3));
    std::memcpy(t->S, c.S, sizeof(fxVect3));
    std::memcpy(t->Sh, c.Sh, sizeof(fxVect3));
    std::memcpy(t->Rp, c.Rp, sizeof(fxVect3));
    std::memcpy(t->T, c.T, sizeof(fxVect3));
    EXPECT_TRUE(Compute(t, &parent));
    fxVect3 origin = {0, 0, 0}, unitX = {1, 0, 0};
    fxVect3Transform(t->relMat, origin, origin);
    fxVect3Transform(t->relMat, unitX, unitX);
    for (INT32 k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(origin[k], c.origin[k]) << k;
      EXPECT_FLOAT_EQ(unitX[k], c.unitX[k]) << k;
    }
  }
  Transform* t = NewTransform();
  Compute(t, &parent);
  EXPECT_EQ(std::memcmp(&t->relMat, &fxIdentityMat4, sizeof(fxMat4)), 0);
}

// Random fields and parents: each point, carried through the steps one by
// one, lands where relMat x parent puts it; absRadius follows absMat.
TEST_F(TransformTest, CompositionMatchesThePointByPointSteps) {
  std::mt19937 rng(43);
  std::uniform_real_distribution<REAL> u(-3, 3);
  auto randomVect = [&](fxVect3 v) {
    for (INT32 k = 0; k < 3; ++k) v[k] = u(rng);
  };
  for (INT32 round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Transform* t = NewTransform();
    randomVect(t->Sp);
    for (INT32 k = 0; k < 3; ++k) t->S[k] = 0.5f + std::fabs(u(rng));
    randomVect(t->Sh);
    randomVect(t->Spt);
    randomVect(t->Rp);
    randomVect(t->Rpt);
    randomVect(t->T);
    REAL q[4];
    for (REAL& x : q) x = u(rng);
    const REAL n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (INT32 k = 0; k < 4; ++k) t->R[k] = q[k] / n;
    randomVect(t->Ro);  // not part of the composition
    t->relRadius = 2;
    fxMat4 parent = fxIdentityMat4;
    fxMat4RotateY(parent, u(rng) * 30);
    fxMat4Scale(parent, 1.5f);
    parent.mX = u(rng);
    parent.mY = u(rng);
    parent.mZ = u(rng);
    ASSERT_TRUE(Compute(t, &parent));

    fxMat4 rotation;
    fxQuatToMat4(t->R, rotation);
    for (INT32 point = 0; point < 4; ++point) {
      fxVect3 p;
      randomVect(p);
      fxVect3 viaMatrix;
      fxVect3Transform(t->absMat, p, viaMatrix);

      fxVect3 s = {p[0] - t->Sp[0], p[1] - t->Sp[1], p[2] - t->Sp[2]};
      for (INT32 k = 0; k < 3; ++k) s[k] *= t->S[k];
      const fxVect3 sheared = {s[0], s[0] * t->Sh[0] + s[1], s[0] * t->Sh[1] + s[1] * t->Sh[2] + s[2]};
      fxVect3 r;
      for (INT32 k = 0; k < 3; ++k) r[k] = sheared[k] + t->Sp[k] + t->Spt[k] - t->Rp[k];
      fxVect3InvOrient(rotation, r, r);  // a rotation's inverse is its transpose
      for (INT32 k = 0; k < 3; ++k) r[k] += t->Rp[k] + t->Rpt[k] + t->T[k];
      fxVect3Transform(parent, r, r);
      for (INT32 k = 0; k < 3; ++k) EXPECT_NEAR(viaMatrix[k], r[k], 1e-3f * (1 + std::fabs(r[k]))) << k;
    }
    EXPECT_FLOAT_EQ(t->absRadius, fxVect3Magnitude(t->absMat.Row(0)) * 2);
  }
}

// The answers and what stays: an absMat brought up to date between frames
// is this frame's change; with nothing changed the answer is FALSE; without
// a parent matrix relMat is kept and absMat becomes it.
TEST_F(TransformTest, ComputeAbsMatRules) {
  Transform* t = NewTransform();
  t->T[0] = 4;
  fxMat4 kept = fxIdentityMat4;
  kept.mY = 9;
  t->relMat = kept;
  t->absMat = fxIdentityMat4;

  t->SetFlag(mdOBJ_ABSMAT);
  EXPECT_TRUE(Compute(t, nullptr));
  EXPECT_FALSE(t->GetFlag(mdOBJ_ABSMAT));
  EXPECT_EQ(std::memcmp(&t->absMat, &fxIdentityMat4, sizeof(fxMat4)), 0);

  RenderArgs quiet{};
  quiet.size = sizeof(RenderArgs);
  EXPECT_FALSE(t->Ops()->ComputeAbsMat(t, &quiet));

  t->SetGeomFlag(mdGEOM_RELMAT_CHANGED | mdGEOM_ABSPLANE);
  EXPECT_TRUE(t->Ops()->ComputeAbsMat(t, &quiet));
  EXPECT_FALSE(t->GetGeomFlag(mdGEOM_RELMAT_CHANGED | mdGEOM_ABSPLANE));
  EXPECT_EQ(std::memcmp(&t->relMat, &kept, sizeof(fxMat4)), 0);
  EXPECT_EQ(std::memcmp(&t->absMat, &kept, sizeof(fxMat4)), 0);

  // Given a parent, relMat is rebuilt from the fields.
  fxMat4 parent = fxIdentityMat4;
  parent.mZ = 1;
  EXPECT_TRUE(Compute(t, &parent));
  fxMat4 expected = fxIdentityMat4;
  expected.mX = 4;
  ExpectMatNear(t->relMat, expected, 0);
  expected.mZ = 1;
  ExpectMatNear(t->absMat, expected, 0);
}

}  // namespace
