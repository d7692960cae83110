// The collision pass and the contact response: push-apart distances,
// head-on and resting rebounds, a scene of bodies falling onto a plane
// ground inside a static group, static targets, refusing Collide answers
// (native and scripted), timers inside the pass, callbacks that release
// what the walk stands on, and the script-stack record on an error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/taskSvc.h"
#include "core/objects/uArray.h"
#include "physics/PhysTestKit.h"
#include "support/TestHost.h"

namespace phys_test {
namespace {

mdPhysics Record(UINT32 flags, REAL mass, REAL bounce) {
  mdPhysics ph;
  std::memset(&ph, 0, sizeof ph);
  ph.flags = flags | mdFInited;
  ph.mass = mass;
  ph.imass = mass > 0 ? 1 / mass : 0;
  ph.bounce = bounce;
  ph.q[3] = 1;
  ph.R = fxIdentityMat4;
  ph.absScale = 1;
  return ph;
}

// The push along the normal is the body's share of the overlap s (all of
// it, or m2 / (m1 + m2) when the other body may move too) plus a tenth of s,
// at most 5; locked axes and massless bodies stay.
TEST_F(PhysicsTest, PushApartMovesTheBodysShare) {
  struct Row {
    const char* what;
    UINT32 flags;
    REAL mass;
    UINT32 flags2;  // 0: no second record
    REAL mass2;
    fxVect3 normal;
    REAL overlap;
    fxVect3 moved;
  };
  // clang-format off
  const Row rows[] = {
    {"overlap 100, extra capped at 5", 7, 1, 0, 0, {0, 1, 0}, 100,  {0, 105, 0}},
    {"overlap 10, a tenth more",       7, 1, 0, 0, {0, 1, 0}, 10,   {0, 11, 0}},
    {"masses 1 and 3",                 7, 1, 7, 3, {1, 0, 0}, 100,  {80, 0, 0}},
    {"masses 3 and 1, pushed back",    7, 3, 7, 1, {1, 0, 0}, -100, {-27.5f, 0, 0}},
    {"partner immovable",              7, 1, 0x38, 3, {1, 0, 0}, 10, {11, 0, 0}},
    {"position flags clear",           0x38, 1, 0, 0, {0, 1, 0}, 10, {0, 0, 0}},
    {"x only",                         1, 1, 0, 0, {1, 1, 0}, 10,   {11, 0, 0}},
    {"massless",                       7, 0, 0, 0, {0, 1, 0}, 10,   {0, 0, 0}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    mdPhysics ph = Record(row.flags, row.mass, 1);
    mdPhysics ph2 = Record(row.flags2, row.mass2, 1);
    ops()->PushApart(svc_, &ph, row.flags2 ? &ph2 : nullptr, row.normal, row.overlap);
    for (INT32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ph.x[i], row.moved[i]) << i;
  }
}

// Head-on, equal masses, bounces 1 and 0.5: the smaller counts, so momenta
// +-1 become -+0.5. Bodies at rest against each other are pushed apart
// without transfer; bodies that may not turn keep L; two immovable bodies
// exchange nothing (no division by 0).
TEST_F(PhysicsTest, ReboundExchangesMomentumAlongTheNormal) {
  PhysBody* a = AddBody("a", At(1, 0, 0), 1, 1, 1, 0);
  PhysBody* b = AddBody("b", At(-1, 0, 0), 1, 1, 1, 0);
  struct Row {
    const char* what;
    UINT32 flags;  // both bodies
    REAL mass1, v1, v2, overlap;
    REAL p1, p2;  // P.x after
    REAL x1, x2;  // x.x after
  };
  // clang-format off
  const Row rows[] = {
    {"head-on",            7,    1, -1,  1,  0,   0.5f, -0.5f, 1, -1},
    {"head-on, turning",   63,   1, -1,  1,  0,   0.2f, -0.2f, 1, -1},  // arms take 0.25 each
    {"resting",            63,   1,  0,  0,  2,   0,     0,    2.1f, -2.1f},
    {"separating",         7,    1,  1, -1,  0,   1,    -1,    1, -1},
    {"both immovable",     7,    0, -1,  0,  0,  -1,     0,    1, -1},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    a->record = Record(row.flags, row.mass1, 1);
    b->record = Record(row.flags, row.mass1, 0.5f);
    a->record.x[0] = 1;
    b->record.x[0] = -1;
    a->record.v[0] = a->record.P[0] = row.v1;
    b->record.v[0] = b->record.P[0] = row.v2;
    a->record.IInvAbs = b->record.IInvAbs = fxIdentityMat4;
    fxCollideParms parms{};
    parms.normal[0] = 1;  // from b towards a
    parms.overlap = row.overlap;
    parms.collisionPt[1] = 0.5f;  // off the line of centres: a lever arm for turning bodies
    ops()->DoCollision(svc_, a, &a->record, b, &b->record, &parms);
    EXPECT_TRUE(a->record.flags & b->record.flags & mdFInContact);
    EXPECT_FLOAT_EQ(a->record.P[0], row.p1);
    EXPECT_FLOAT_EQ(b->record.P[0], row.p2);
    EXPECT_FLOAT_EQ(a->record.x[0], row.x1);
    EXPECT_FLOAT_EQ(b->record.x[0], row.x2);
    if (row.mass1 > 0) {
      EXPECT_FLOAT_EQ(a->absMat.mX, row.x1);  // UpdateBounds
    }
    if (!(row.flags & mdFCollisionAtt)) {
      EXPECT_EQ(a->record.L[2], 0.0f);
      EXPECT_EQ(b->record.L[2], 0.0f);
    } else if (row.p1 != row.v1) {
      EXPECT_NE(a->record.L[2], 0.0f);  // the off-centre push turns it
      EXPECT_NEAR(a->record.L[2], -b->record.L[2], 1e-6f);
    }
    EXPECT_TRUE(std::isfinite(a->record.P[0]) && std::isfinite(b->record.P[0]));
  }
}

// A body whose position flags are clear gains no momentum and is not moved.
TEST_F(PhysicsTest, ApplyForceKeepsLockedAxes) {
  mdPhysics ph = Record(mdFCollisionPosY | mdFCollisionAttZ, 1, 1);
  const fxVect3 force = {1, 2, 3}, arm = {0, 0, 1};
  ops()->ApplyForce(svc_, &ph, force, arm, -1);
  EXPECT_EQ(ph.P[0], 0.0f);
  EXPECT_EQ(ph.P[1], -2.0f);
  EXPECT_EQ(ph.P[2], 0.0f);
  EXPECT_EQ(ph.L[0], 0.0f);  // force x arm = (2, -1, 0): x and y locked
  EXPECT_EQ(ph.L[1], 0.0f);
  mdPhysics locked = Record(0, 1, 1);
  ops()->ApplyForce(svc_, &locked, force, arm, 1);
  EXPECT_EQ(locked.P[0] + locked.P[1] + locked.P[2], 0.0f);
  EXPECT_EQ(locked.L[0] + locked.L[1] + locked.L[2], 0.0f);
}

// --- The frame's pass --------------------------------------------------------

UINT32 g_timerSawListed = 0;  // the list's length when the timer ran, plus 1
BOOL PassTimer(void* argument) {
  auto* svc = static_cast<mdPhysSvc*>(argument);
  g_timerSawListed = static_cast<UINT32>(svc->hTestCollideObjs->numElems) + 1;
  return FALSE;
}

// Two bodies above a plane ground that lies inside a static group fall,
// meet the ground, rebound with the smaller bounce (the ground's stand-in
// record has bounce 1) and come to rest on it. The timers run inside the
// pass; the last contact stays in LastCollideParms.
TEST_F(PhysicsTest, BodiesFallReboundAndComeToRest) {
  Geometry* group = AddTarget("group", At(0, 0, 0), 0, mdOBJ_STATIC | mdOBJ_NO_COLLISION);
  group->relCube = fxCubeBounds{-50, -10, -50, 50, 10, 50};
  Geometry* ground = AddGround("ground", 0, 40, group);
  constexpr REAL kGravity = 0.02f;
  PhysBody* a = AddBody("a", At(0, 3, 0), 1, 1, 0.5f, kGravity);
  PhysBody* b = AddBody("b", At(5, 4, 0), 1, 2, 0.8f, kGravity);
  const std::vector<PhysBody*> bodies = {a, b};

  taskSvc* tasks = h_.host()->GetTask();
  tasks->Ops()->AddTimerEx(tasks, LowWord(svc_), spCallbackRegistry::Register(&PassTimer), 1);
  tasks->tickCount = 1;
  g_timerSawListed = 0;

  INT32 firstContact[2] = {-1, -1};
  for (INT32 frame = 0; frame < 300; ++frame) {
    for (PhysBody* body : bodies) ops()->ComputeObj(svc_, body, nullptr);
    const REAL before[2] = {a->record.v[1], b->record.v[1]};
    ops()->CollisionCheckAll(svc_, world_);
    for (size_t i = 0; i < 2; ++i) {
      PhysBody* body = bodies[i];
      body->ResetFlag(mdOBJ_PHYSICS);
      if (firstContact[i] >= 0 || !(body->record.flags & mdFInContact)) continue;
      firstContact[i] = frame;
      // P after the contact = -bounce x P before (the arm lies along the normal).
      EXPECT_NEAR(body->record.P[1] / body->record.mass, -body->record.bounce * before[i], 1e-5f) << i;
      EXPECT_LT(before[i], -0.2f);
      EXPECT_NEAR(svc_->LastCollideParms.normal[1], 1.0f, 1e-6f);
      EXPECT_NEAR(svc_->LastCollideParms.v1[1], before[i], 1e-6f);
    }
    if (frame == 0) {
      EXPECT_EQ(g_timerSawListed, 3u);  // ran inside the pass, both bodies listed
      EXPECT_TRUE(Log().empty());
    }
  }
  EXPECT_GT(firstContact[0], 5);
  EXPECT_GT(firstContact[1], firstContact[0]);  // b fell from higher
  for (PhysBody* body : bodies) {
    SCOPED_TRACE(NameOf(body));
    EXPECT_NEAR(body->record.x[1], 1.0f, 0.05f);  // resting on the ground
    EXPECT_LT(std::fabs(body->record.v[1]), 0.03f);
    EXPECT_EQ(body->record.x[0], body == a ? 0.0f : 5.0f);
  }
  // The ground is asked first (without the record), then the body.
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "ground>a");
  EXPECT_EQ(log[1], "a>ground+");
  EXPECT_TRUE(ground->GetGeomFlag(mdGEOM_ABSPLANE));
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 0);

  // Outside the group's box (grown by the body's radius) the ground is not reached.
  group->relCube = fxCubeBounds{-50, -10, -50, -2, 10, 50};
  a->record.P[1] = -0.5f;
  Frame({a});
  EXPECT_FALSE(a->record.flags & mdFInContact);
  EXPECT_TRUE(Log().empty());
}

// A static target is reported hit without callbacks or response; a Collide
// answering FALSE (either one) stops the response after the contact is
// recorded; a target with mdOBJ_CHKCOLLISION or mdOBJ_NO_COLLISION is not
// tested, and one with mdOBJ_TREE_NO_COLLISION hides its children.
TEST_F(PhysicsTest, StaticTargetsAndRefusalsGetNoResponse) {
  PhysBody* a = AddBody("a", At(0, 0.5f, 0), 1, 1, 1, 0);
  ops()->Begin(svc_, a, &a->record);
  a->record.P[1] = a->record.v[1] = -0.2f;
  const fxVect3 still = {0, -0.2f, 0};

  Geometry* marker = AddTarget("marker", At(0, 0, 0), 1, mdOBJ_STATIC);
  EXPECT_TRUE(ops()->CollisionCheckOne(svc_, a, still, a, &a->record, marker));
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(a->record.P[1], -0.2f);
  EXPECT_EQ(a->record.x[1], 0.5f);
  EXPECT_FALSE(a->record.flags & mdFInContact);
  EXPECT_EQ(svc_->LastCollideParms.overlap, 0.0f);

  Geometry* target = AddTarget("target", At(0, 0, 0), 1, 0);
  for (const char* refuser : {"a", "target"}) {
    SCOPED_TRACE(refuser);
    g_collide.answer = [&](Geometry* self, Geometry*, fxCollideParms*) { return NameOf(self) != refuser; };
    svc_->LastCollideParms = fxCollideParms{};
    EXPECT_FALSE(ops()->CollisionCheckOne(svc_, a, still, a, &a->record, target));
    EXPECT_EQ(Log(), (std::vector<std::string>{"target>a", "a>target+"}));
    EXPECT_EQ(a->record.P[1], -0.2f);
    EXPECT_EQ(a->record.x[1], 0.5f);
    EXPECT_GT(svc_->LastCollideParms.overlap, 0.0f);  // recorded before the callbacks
    EXPECT_EQ(svc_->LastCollideParms.v1[1], -0.2f);
  }
  g_collide.answer = nullptr;
  EXPECT_TRUE(ops()->CollisionCheckOne(svc_, a, still, a, &a->record, target));
  EXPECT_GT(a->record.P[1], 0.0f);  // bounced off the immovable stand-in
  Log();

  // The walk's flags, target is a's sibling.
  a->record.x[1] = a->absMat.mY = 0.5f;
  marker->flags = mdOBJ_NO_COLLISION | mdOBJ_TREE_NO_COLLISION;
  Geometry* hidden = AddTarget("hidden", At(0, 0, 0), 1, 0, marker);
  for (UINT32 flags : {static_cast<UINT32>(mdOBJ_CHKCOLLISION), static_cast<UINT32>(mdOBJ_NO_COLLISION)}) {
    target->flags = flags;
    ops()->CollisionCheckTree(svc_, a, still, a, &a->record, world_);
    EXPECT_TRUE(Log().empty());
  }
  marker->flags = mdOBJ_NO_COLLISION;
  ops()->CollisionCheckTree(svc_, a, still, a, &a->record, world_);
  EXPECT_EQ(Log(), (std::vector<std::string>{"hidden>a", "a>hidden+"}));
  hidden->Ops()->Detach(hidden);
  ops()->CollisionCheckAll(svc_, world_);
}

// A scripted geometry whose Collide answers FALSE refuses the contact.
TEST_F(PhysicsTest, AScriptedCollideAnsweringFalseRefuses) {
  const std::string scripted =
      ".class \"RefusingGeometry\"\n.super \"Geometry\"\n.size 244\n.methods 106\n.supermethods 106\n"
      ".slot 55 0\n.method collide args 3 locals 0 result 1\ncollide:\n    PUSH0\n    RETURNI\n";
  std::string error;
  spClass* cls = DefineScriptClass(pool(), scripted, &error);
  ASSERT_NE(cls, nullptr) << error;
  Geometry* wall = NewGeometry(cls, "wall", At(0, 0, 0), 1);
  wall->Ops()->Attach(wall, world_);
  PhysBody* a = AddBody("a", At(0, 0.5f, 0), 1, 1, 1, 0);
  ops()->Begin(svc_, a, &a->record);
  a->record.P[1] = -0.2f;
  const fxVect3 still = {0, 0, 0};
  EXPECT_FALSE(ops()->CollisionCheckOne(svc_, a, still, a, &a->record, wall));
  EXPECT_EQ(Log(), std::vector<std::string>{"a>wall+"});
  EXPECT_EQ(a->record.P[1], -0.2f);
  ops()->CollisionCheckAll(svc_, world_);
}

// An object listed with AddCollideObject meets the tree standing still with
// an immovable stand-in: the body it meets rebounds, it does not move.
TEST_F(PhysicsTest, AnAddedObjectIsCheckedWithoutMoving) {
  PhysBody* a = AddBody("a", At(0, 1.5f, 0), 1, 1, 1, 0);
  ops()->Begin(svc_, a, &a->record);  // on a's own list entry it is checked too
  ops()->CollisionCheckAll(svc_, world_);
  a->record.v[1] = a->record.P[1] = -0.25f;  // falling onto the paddle
  a->ResetFlag(mdOBJ_PHYSICS);
  Geometry* paddle = AddTarget("paddle", At(0, 0, 0), 1, 0);
  const UINT32 refs = BlockHeader(paddle)->refCount;
  ops()->AddCollideObject(svc_, paddle);
  EXPECT_EQ(BlockHeader(paddle)->refCount, refs + 1);
  a->SetFlag(mdOBJ_PHYSICS);
  ops()->AddCollideObject(svc_, a);  // moved by physics: not added
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 1);
  ops()->CollisionCheckAll(svc_, world_);
  EXPECT_EQ(Log(), (std::vector<std::string>{"a>paddle", "paddle>a+"}));
  EXPECT_FLOAT_EQ(a->record.P[1], 0.25f);
  EXPECT_GT(a->record.x[1], 1.5f);  // pushed out
  EXPECT_EQ(paddle->absMat.mY, 0.0f);
  EXPECT_EQ(BlockHeader(paddle)->refCount, refs);
}

// A Collide that detaches and releases the object the walk stands on: the
// walk's reference keeps it (the response and the read of its next sibling
// still touch it) until the walk moves on. The heap does not poison freed
// blocks, so the test reads the count the walk holds, and gives the freed
// space at once to a block filled with 0xFF.
TEST_F(PhysicsTest, ACollideThatReleasesItsPartnerLeavesTheWalkSound) {
  // The world's children in walk order: a, doomed, after (each attach puts
  // the object first).
  AddTarget("after", At(0, 0.2f, 0), 1, 0);
  Geometry* doomed = AddTarget("doomed", At(0, 0, 0), 1, 0);
  PhysBody* a = AddBody("a", At(0, 0.5f, 0), 1, 1, 1, 0);
  std::vector<void*> fillers;
  g_collide.answer = [&](Geometry* self, Geometry* other, fxCollideParms*) {
    if (self == a && other == doomed) {
      other->Ops()->Detach(other);
      const UINT32 before = BlockHeader(other)->refCount;
      other->vtbl->Release(other);
      EXPECT_EQ(before, 3u);  // its own, the walk's and the contact test's
      EXPECT_EQ(BlockHeader(other)->refCount, 2u);
      void* filler = pool()->vtbl->Alloc(pool(), sizeof(Geometry), 0);
      std::memset(filler, 0xFF, sizeof(Geometry));
      fillers.push_back(filler);
    }
    return TRUE;
  };
  ops()->ComputeObj(svc_, a, nullptr);
  ops()->CollisionCheckAll(svc_, world_);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "doomed>a");
  EXPECT_EQ(log[1], "a>doomed+");
  EXPECT_TRUE(a->record.flags & mdFInContact);
  EXPECT_EQ(world_->hChild.get(), static_cast<Object*>(a));
  EXPECT_EQ(a->hNext.get() ? NameOf(a->hNext) : "", "after");
  for (void* f : fillers) pool()->vtbl->ReleaseBlock(pool(), f);
}

// The list's reference keeps a body that its owner detached and released
// after its step until the pass is over.
TEST_F(PhysicsTest, AListedBodyOutlivesItsOwnersRelease) {
  AddTarget("target", At(0, 0, 0), 1, 0);
  PhysBody* a = AddBody("a", At(0, 0.5f, 0), 1, 1, 1, 0);
  ops()->ComputeObj(svc_, a, nullptr);
  a->Ops()->Detach(a);
  a->vtbl->Release(a);
  EXPECT_EQ(BlockHeader(a)->refCount, 1u);
  ops()->CollisionCheckAll(svc_, world_);
  EXPECT_EQ(Log(), (std::vector<std::string>{"target>a", "a>target+"}));
  EXPECT_EQ(svc_->hTestCollideObjs->numElems, 0);
}

// The contact record lies on the script stack while the callbacks run, and
// is given back when a callback raises; the error reaches the caller.
TEST_F(PhysicsTest, TheContactRecordIsGivenBackOnAnError) {
  ScriptSvc* scripts = h_.svc();
  UINT8* const top = scripts->stackPtr;
  PhysBody* a = AddBody("a", At(0, 0.5f, 0), 1, 1, 1, 0);
  Geometry* target = AddTarget("target", At(0, 0, 0), 1, 0);
  ops()->Begin(svc_, a, &a->record);
  fxCollideParms* seen = nullptr;
  g_collide.answer = [&](Geometry*, Geometry*, fxCollideParms* parms) {
    if (!parms) return TRUE;
    seen = parms;
    exTHROW(exErrPluginVersion);
    return TRUE;
  };
  const fxVect3 still = {0, 0, 0};
  EXPECT_EQ(RaisedCode([&] { ops()->CollisionCheckOne(svc_, a, still, a, &a->record, target); }),
            exErrPluginVersion);
  EXPECT_EQ(reinterpret_cast<UINT8*>(seen), top - sizeof(fxCollideParms));
  EXPECT_EQ(scripts->stackPtr.get(), top);
  EXPECT_EQ(a->record.P[1], 0.0f);  // no response
  g_collide.answer = nullptr;
  EXPECT_TRUE(ops()->CollisionCheckOne(svc_, a, still, a, &a->record, target));
  EXPECT_EQ(scripts->stackPtr.get(), top);
  ops()->CollisionCheckAll(svc_, world_);
}

}  // namespace
}  // namespace phys_test
