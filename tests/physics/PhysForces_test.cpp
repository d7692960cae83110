// The physics service's set-up and a body's step: the service as its
// factory makes it, the box inertia, the untimed and timed steps from rest,
// torque turning the orientation, the gravity direction's axis, a body's
// set-up from its geometry and its listing for the frame's pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/kernel/mmHeap.h"
#include "core/kernel/spConfiguration.h"
#include "core/objects/uArray.h"
#include "physics/PhysTestKit.h"

namespace phys_test {
namespace {

// A record at rest at the origin with unit scale and orientation.
mdPhysics RestingRecord(REAL mass, REAL gravity, REAL transDrag) {
  mdPhysics ph;
  std::memset(&ph, 0, sizeof ph);
  ph.flags = mdFCollisionPos | mdFCollisionAtt | mdFInited;
  ph.mass = mass;
  ph.imass = 1 / mass;
  ph.gravity = gravity;
  ph.transDrag = transDrag;
  ph.q[3] = 1;
  ph.R = fxIdentityMat4;
  ph.absScale = 1;
  return ph;
}

TEST_F(PhysicsTest, TheFactoryMakesServiceTwelve) {
  ASSERT_NE(svc_, nullptr);
  EXPECT_EQ(DefaultFactoryTable().factory[spSvcPHYS], &CreatePhysSvc);
  EXPECT_EQ(BlockHeader(svc_)->size, 84u);
  EXPECT_EQ(BlockHeader(svc_)->tag, 48u);  // the slot count the script machine reads
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  EXPECT_EQ(offsetof(mdPhysSvcMethods, InitObj), 18u * 8);
  EXPECT_EQ(offsetof(mdPhysSvcMethods, RayHitTreeInt), 47u * 8);
#pragma GCC diagnostic pop
  uArray* list = svc_->hTestCollideObjs;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->numElems, 0);
  EXPECT_EQ(list->elemSize, 4);
  EXPECT_EQ(list->elemAlloc, 16);
  fxVect3 g;
  ops()->GetGravityVect(svc_, g);
  EXPECT_EQ(g[0], 0.0f);
  EXPECT_EQ(g[1], -1.0f);
  EXPECT_EQ(g[2], 0.0f);
  const fxVect3 sideways = {1, 0, 0};
  ops()->SetGravityVect(svc_, sideways);
  EXPECT_EQ(svc_->gravityVect[0], 1.0f);
  EXPECT_EQ(svc_->GetLastCollideParms(), &svc_->LastCollideParms);
}

TEST_F(PhysicsTest, InitObjFreesOnlyAnUnsetBodyAndInitStaticIsImmovable) {
  PhysBody* b = AddBody("b", At(0, 0, 0), 1, 1, 1, 0);
  EXPECT_EQ(b->record.flags, 63u);
  b->record.flags = 5;
  ops()->InitObj(svc_, b);
  EXPECT_EQ(b->record.flags, 5u);
  ops()->InitObj(svc_, world_);  // no record: nothing

  mdPhysics ph;
  std::memset(&ph, 0x55, sizeof ph);
  ops()->InitStatic(svc_, &ph);
  EXPECT_EQ(ph.flags, static_cast<UINT32>(mdFInited));
  EXPECT_EQ(ph.bounce, 1.0f);
  EXPECT_EQ(ph.mass, 0.0f);
  EXPECT_EQ(ph.imass, 0.0f);
  EXPECT_EQ(ph.x[1], 0.0f);
}

// A solid box: k = absScale² x mass / 12, the diagonal k(dy² + dz²),
// k(dx² + dz²), k(dx² + dy²) and its inverse. A flat box's zero entries
// invert to 0; a massless body has no inertia at all.
TEST_F(PhysicsTest, ComputeInertiaOfASolidBox) {
  struct Row {
    REAL mass, scale;
    fxVect3 extents;
    fxVect3 inverse;  // the diagonal of IInvRel
    REAL imass;
  };
  // clang-format off
  const Row rows[] = {
  //  mass      scale  extents      inverse diagonal                imass
    {12,        1,     {1, 2, 3},   {1.0f / 13, 1.0f / 10, 1.0f / 5},  1.0f / 12},
    {12,        1,     {2, 2, 2},   {0.125f, 0.125f, 0.125f},        1.0f / 12},
    {12,        2,     {1, 2, 3},   {1.0f / 52, 1.0f / 40, 1.0f / 20},  1.0f / 12},
    {12,        1,     {1, 0, 0},   {0, 1, 1},                     1.0f / 12},
    {0.000009f, 1,     {1, 2, 3},   {0, 0, 0},                     0},
    {-0.000009f, 1,    {1, 2, 3},   {0, 0, 0},                     0},
  };
  // clang-format on
  Geometry* g = NewGeometry(GeometryClass(), "box", At(0, 0, 0), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mass " << row.mass << " extents " << row.extents[0] << ","
                                    << row.extents[1] << "," << row.extents[2]);
    g->relCube = fxCubeBounds{-1, 5, 0, -1 + row.extents[0], 5 + row.extents[1], row.extents[2]};
    mdPhysics ph;
    std::memset(&ph, 0x7F, sizeof ph);  // every entry must be written
    ph.mass = row.mass;
    ph.absScale = row.scale;
    ops()->ComputeInertia(svc_, g, &ph);
    EXPECT_FLOAT_EQ(ph.imass, row.imass);
    for (INT32 r = 0; r < 4; ++r)
      for (INT32 c = 0; c < 3; ++c) {
        const REAL want = r == c ? row.inverse[r] : 0.0f;
        EXPECT_NEAR(ph.IInvRel.Row(r)[c], want, 1e-7f) << "row " << r << " column " << c;
      }
  }
}

// Untimed steps of unit length from rest, mass 2, gravity 1: momentum and
// velocity of the previous step give y -1, -3, -6, and with transDrag 0.5
// -1, -2.5, -4.25 (exact in float).
TEST_F(PhysicsTest, UntimedStepsFromRest) {
  struct Row {
    REAL transDrag;
    REAL y[3];
  };
  const Row rows[] = {{0, {-1, -3, -6}}, {0.5f, {-1, -2.5f, -4.25f}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.transDrag);
    mdPhysics ph = RestingRecord(2, 1, row.transDrag);
    fxMat4 absMat = fxIdentityMat4;
    for (INT32 step = 0; step < 3; ++step) {
      ops()->ApplyForces(svc_, &ph, nullptr, &absMat);
      EXPECT_EQ(ph.x[1], row.y[step]) << "step " << step;
      EXPECT_EQ(absMat.mY, row.y[step]);
      EXPECT_EQ(ph.x[0], 0.0f);
    }
    EXPECT_EQ(ph.v[1] * 2, ph.P[1]);
  }
}

// With absTime, c = deltaT / baseT: forces, torques and gravity count c
// times, each drag factor (1 - drag) becomes (1 - drag)^c; baseT 0 is unscaled.
TEST_F(PhysicsTest, TimedStepsScaleForcesGravityAndDrag) {
  const fxVect3 push = {1, 0, 0};
  struct Row {
    mdPhysicsTime time;
    REAL y[2];  // after two steps, transDrag 0.5
    REAL vx;    // after the first step, the push given in the first step only
  };
  const Row rows[] = {
      {{1, 2}, {-2, -4.5f}, 1.0f},            // c = 2: P -4, v -2; then P -8 + 0.75 x 2 x 2 = -5
      {{0, 2}, {-1, -2.5f}, 0.5f},            // unscaled
      {{2, 1}, {-0.5f, -1.3535534f}, 0.25f},  // c = 0.5: transDrag 1 - 0.5^0.5
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.time.baseT << " " << row.time.deltaT);
    mdPhysics ph = RestingRecord(2, 1, 0.5f);
    fxMat4 absMat = fxIdentityMat4;
    mdPhysicsParms parms{};
    parms.absForce = push;
    parms.absTime = &row.time;
    ops()->ApplyForces(svc_, &ph, &parms, &absMat);
    EXPECT_FLOAT_EQ(ph.x[1], row.y[0]);
    EXPECT_FLOAT_EQ(ph.v[0], row.vx);
    parms.absForce = nullptr;
    ops()->ApplyForces(svc_, &ph, &parms, &absMat);
    EXPECT_NEAR(ph.x[1], row.y[1], 1e-6f);
  }
}

// A torque about z turns q (unit length kept) and the matrix with it; the
// rotational drag takes its share of L each step. A body-space torque is
// turned by R first.
TEST_F(PhysicsTest, TorqueTurnsTheOrientation) {
  mdPhysics ph = RestingRecord(1, 0, 0);
  ph.IInvAbs = fxIdentityMat4;
  ph.IInvAbs.mX = ph.IInvAbs.mY = ph.IInvAbs.mZ = 0;
  ph.rotDrag = 0.25f;
  ph.absScale = 2;
  fxMat4 absMat = fxIdentityMat4;
  const fxVect3 torque = {0, 0, 0.2f};
  mdPhysicsParms parms{};
  parms.absTorque = torque;
  ops()->ApplyForces(svc_, &ph, &parms, &absMat);
  EXPECT_FLOAT_EQ(ph.L[2], 0.15f);
  EXPECT_FLOAT_EQ(ph.w[2], 0.15f);
  const REAL angle = 2 * std::atan2(0.075f, 1.0f);  // q + 0.5 q (w, 0), normalised
  parms.absTorque = nullptr;
  for (INT32 step = 0; step < 5; ++step) {
    EXPECT_NEAR(std::sqrt(ph.q[0] * ph.q[0] + ph.q[1] * ph.q[1] + ph.q[2] * ph.q[2] + ph.q[3] * ph.q[3]),
                1.0f, 1e-6f);
    ops()->ApplyForces(svc_, &ph, &parms, &absMat);
  }
  EXPECT_LT(ph.L[2], 0.15f * 0.75f * 0.75f * 0.75f * 0.75f * 0.75f + 1e-6f);
  // The matrix rows are the rotation scaled by absScale; R is the unit rotation.
  EXPECT_NEAR(fxVect3Magnitude(absMat.Row(0)), 2.0f, 1e-5f);
  EXPECT_NEAR(fxVect3Magnitude(ph.R.Row(0)), 1.0f, 1e-6f);
  EXPECT_NEAR(fxVect3Dot(ph.R.Row(0), ph.R.Row(1)), 0.0f, 1e-6f);
  EXPECT_GT(std::fabs(ph.R.mXY), std::sin(angle) * 0.9f);  // turned about z
  EXPECT_NEAR(ph.R.mXZ, 0.0f, 1e-6f);

  // A body-space torque about x, with R a quarter turn about z, turns about y.
  mdPhysics turned = RestingRecord(1, 0, 0);
  turned.R = fxIdentityMat4;
  fxMat4RotateZ(turned.R, 90);
  const fxVect3 about = {1, 0, 0};
  mdPhysicsParms rel{};
  rel.relTorque = about;
  fxVect3 want;
  fxVect3Orient(turned.R, about, want);
  fxMat4 m = fxIdentityMat4;
  ops()->ApplyForces(svc_, &turned, &rel, &m);
  EXPECT_NEAR(turned.L[1], want[1], 1e-6f);
  EXPECT_NEAR(std::fabs(turned.L[1]), 1.0f, 1e-6f);
  EXPECT_NEAR(turned.L[0], 0.0f, 1e-6f);
}

TEST_F(PhysicsTest, GravityDirectionTakesTheLargestAxis) {
  struct Row {
    fxVect3 v;
    INT32 dir;
  };
  // clang-format off
  const Row rows[] = {
    {{0, -1, 0},  GD_MINUSY},
    {{1, 1, 0},   GD_PLUSX},   // y only when strictly larger
    {{1, 2, 2},   GD_PLUSY},   // z only when strictly larger
    {{-2, 1, 0},  GD_MINUSX},
    {{0, 0, -5},  GD_MINUSZ},
    {{0, 0, 3},   GD_PLUSZ},
    {{0, 0, 0},   GD_PLUSX},
  };
  // clang-format on
  for (const Row& row : rows)
    EXPECT_EQ(ops()->ConvertGravVectToEnum(svc_, row.v), row.dir)
        << row.v[0] << "," << row.v[1] << "," << row.v[2];
  EXPECT_EQ(ops()->ConvertGravVectToEnum(svc_, nullptr), GD_NULL);
}

// Reinit reads the body from its relative matrix: scale, unit rotation,
// position, orientation, momenta cleared, inertia. A matrix of scale 0
// leaves R the identity and no infinite inertia.
TEST_F(PhysicsTest, ReinitReadsTheBodyFromItsMatrix) {
  fxMat4 m = fxIdentityMat4;
  fxMat4RotateY(m, 90);
  fxMat4Scale(m, 2);
  m.mX = 1;
  m.mY = 2;
  m.mZ = 3;
  PhysBody* b = AddBody("b", m, 1, 12, 1, 0);
  b->absMat = fxIdentityMat4;
  b->record.P[0] = b->record.L[1] = 5;
  ops()->Reinit(svc_, b, &b->record);
  const mdPhysics& ph = b->record;
  EXPECT_TRUE(ph.flags & mdFInited);
  EXPECT_EQ(std::memcmp(&b->absMat, &m, sizeof m), 0);
  EXPECT_FLOAT_EQ(ph.absScale, 2);
  EXPECT_EQ(ph.P[0], 0.0f);
  EXPECT_EQ(ph.L[1], 0.0f);
  EXPECT_EQ(ph.x[2], 3.0f);
  EXPECT_NEAR(ph.R.mXZ, m.mXZ / 2, 1e-6f);
  EXPECT_EQ(ph.R.mX, 0.0f);
  fxMat4 back;
  fxQuatToMat4(ph.q, back);
  for (INT32 i = 0; i < 9; ++i) EXPECT_NEAR((&back.mXX)[i], (&ph.R.mXX)[i], 1e-6f) << i;
  EXPECT_FLOAT_EQ(ph.IInvRel.mXX, 1.0f / 32);  // k = 4, extents 2: 4 x 8

  fxMat4 flat{};
  flat.mY = 7;
  b->relMat = flat;
  ops()->Reinit(svc_, b, &b->record);
  EXPECT_EQ(b->record.absScale, 0.0f);
  EXPECT_EQ(std::memcmp(&b->record.R, &fxIdentityMat4, sizeof(fxMat4)), 0);
  EXPECT_EQ(b->record.IInvRel.mXX, 0.0f);
  EXPECT_EQ(b->record.x[1], 7.0f);
}

// Begin lists a body once per frame with a reference of the list's, which
// the pass drops; it clears mdOBJ_CHKCOLLISION and mdFInContact, sets
// mdOBJ_PHYSICS and mdOBJ_ABSMAT. ResetObj makes the next Begin read the
// body afresh. End updates absRadius.
TEST_F(PhysicsTest, StepsListTheBodyOncePerFrame) {
  PhysBody* b = AddBody("b", At(0, 10, 0), 1.5f, 1, 1, 0);
  b->SetFlag(mdOBJ_CHKCOLLISION);
  const UINT32 refs = BlockHeader(b)->refCount;
  ops()->ComputeObj(svc_, b, nullptr);
  ops()->ComputeObj(svc_, b, nullptr);
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 1);
  EXPECT_EQ(BlockHeader(b)->refCount, refs + 1);
  EXPECT_TRUE(b->GetFlag(mdOBJ_PHYSICS) && b->GetFlag(mdOBJ_ABSMAT));
  EXPECT_FALSE(b->GetFlag(mdOBJ_CHKCOLLISION));
  EXPECT_EQ(b->record.lastx[1], 10.0f);
  EXPECT_FLOAT_EQ(b->absRadius, 1.5f);
  b->absRadius = 0;
  b->SetGeomFlag(mdGEOM_ABSPLANE);
  ops()->End(svc_, b, &b->record);
  EXPECT_FLOAT_EQ(b->absRadius, 1.5f);
  EXPECT_FALSE(b->GetGeomFlag(mdGEOM_ABSPLANE));
  ops()->CollisionCheckAll(svc_, world_);
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 0);
  EXPECT_EQ(BlockHeader(b)->refCount, refs);

  // A body with mdOBJ_NO_COLLISION moves but is never listed.
  b->ResetFlag(mdOBJ_PHYSICS);
  b->SetFlag(mdOBJ_NO_COLLISION);
  ops()->ComputeObj(svc_, b, nullptr);
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 0);

  b->record.x[1] = 99;
  ops()->ResetObj(svc_, b);
  EXPECT_FALSE(b->record.flags & mdFInited);
  ops()->ComputeObj(svc_, b, nullptr);
  EXPECT_EQ(b->record.x[1], 10.0f);  // read from relMat again
}

// The matrix operations: ApplyMatrix places and steps, ApplyDeltaMatrix
// moves by a step turned by the world matrix, SetMatrix and SetDeltaMatrix
// place without forces.
TEST_F(PhysicsTest, MatrixOperationsPlaceTheBody) {
  PhysBody* b = AddBody("b", At(0, 0, 0), 1, 1, 1, 0);
  const fxMat4 there = At(4, 5, 6);
  ops()->ApplyMatrix(svc_, b, &there, nullptr);
  EXPECT_EQ(b->record.x[0], 4.0f);
  EXPECT_EQ(b->absMat.mZ, 6.0f);

  fxMat4 quarter = fxIdentityMat4;
  fxMat4RotateZ(quarter, 90);
  ops()->SetMatrix(svc_, b, &quarter);
  EXPECT_EQ(b->record.x[0], 0.0f);
  EXPECT_NEAR(b->record.R.mXY, quarter.mXY, 1e-6f);
  const fxMat4 step = At(1, 0, 0);
  ops()->ApplyDeltaMatrix(svc_, b, &step, nullptr);
  EXPECT_NEAR(b->record.x[0], quarter.mXX, 1e-6f);  // (1, 0, 0) turned by the quarter turn
  EXPECT_NEAR(b->record.x[1], quarter.mXY, 1e-6f);

  ops()->SetMatrix(svc_, b, &fxIdentityMat4);
  ops()->SetDeltaMatrix(svc_, b, &there);
  EXPECT_EQ(b->record.x[1], 5.0f);
  EXPECT_EQ(b->absMat.mY, 5.0f);
  ops()->CollisionCheckAll(svc_, world_);    // drops the list's references
  ops()->ComputeObj(svc_, world_, nullptr);  // no record: nothing
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 0);
}

}  // namespace
}  // namespace phys_test
