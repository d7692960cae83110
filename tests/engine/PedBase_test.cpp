// PedBase's solving steps on small bone chains: the hinge's bend from the
// segment lengths (its axis, sign, clamps, an unreachable or too near
// target, a zero segment), the step limits of ball joints and followers,
// steps that would write a matrix that is not finite, the world-matrix
// bookkeeping (a parent that is no ancestor changes nothing), BindObj,
// the limb systems' preconditions, and the update's notices to the
// authoring unit.
#include "core/scene/characters/PedBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/scene/geometry/GeometryUnit.h"
#include "engine/spClassRegistry.h"
#include "frame/auGeometry.h"
#include "frame/frObject.h"
#include "scene/PedTestKit.h"

namespace {

// A leg: hip at the origin, knee 10 below it, foot 10 below the knee, and
// a target; the solver object outside the tree.
class PedBaseTest : public PedFixture {
 public:
  PedBaseTest() {
    hip_ = Bone("hip", nullptr, 0, 0, 0);
    knee_ = Bone("knee", hip_, 0, -10, 0);
    foot_ = Bone("foot", knee_, 0, -10, 0);
    target_ = Bone("target", nullptr, 0, -20, 0);
    UpdateWorld();
  }
  ~PedBaseTest() override { ped_->vtbl->Release(ped_); }

  PedBase* ped_ = static_cast<PedBase*>(PedBaseClass()->vtbl->New(PedBaseClass(), pool_));
  const PedBaseMethods* ops_ = ped_->Ops();
  Geometry* hip_;
  Geometry* knee_;
  Geometry* foot_;
  Geometry* target_;
};

TEST_F(PedBaseTest, SlotsAfterTheBoxs) {
  const char* const names[] = {
      "SolveHingeSystem", "SolveLowerLimbSystem", "SolveUpperLimbSystem", "SolveBallJoint",
      "SolveHingeJoint",  "SolveFollow",          "ConstrainRotMat",      "BindObj",
      "HUpdateAbsMat",    "HUpdateMatChain"};
  ASSERT_EQ(spSlotList<PedBaseMethods>::kCount, 117u);
  for (UINT32 i = 0; i < 10; ++i) EXPECT_STREQ(spSlotList<PedBaseMethods>::Infos()[107 + i].name, names[i]);
  EXPECT_EQ(ops_->OnUpdate, &PedBase::OnUpdate);
  EXPECT_EQ(ops_->Display, Box::Methods()->Display);
  EXPECT_EQ(ped_->GetClass(), PedBaseClass());
}

// The knee's bend for a target at a distance from the hip: the angle
// between the segments by the law of cosines, about the axis of the widest
// limits, negated when the minimum outweighs the maximum, then clamped.
TEST_F(PedBaseTest, HingeBendsToSpanTheTarget) {
  const REAL kDiagonal = 10 * std::sqrt(2.0f);  // both segments 10: a right angle
  struct Row {
    const char* what;
    REAL limits[6];
    REAL footY;     // the foot's place below the knee (the second segment)
    REAL distance;  // hip to target
    REAL offset;    // angleOffset
    REAL want[3];   // the knee's axis-angle vector
  };
  // clang-format off
  const Row rows[] = {
    // what                         limits (min X Y Z, max X Y Z)   foot   distance   offset  want
    {"knee, target at full reach",  {0, 0, 0, 160, 0, 0},           -10,   20,        0,      {0, 0, 0}},
    {"knee, right angle",           {0, 0, 0, 160, 0, 0},           -10,   kDiagonal, 0,      {90, 0, 0}},
    {"elbow bends negative",        {-160, 0, 0, 0, 0, 0},          -10,   kDiagonal, 0,      {-90, 0, 0}},
    {"out of reach: straight",      {0, 0, 0, 160, 0, 0},           -10,   25,        0,      {0, 0, 0}},
    {"folded past the limit",       {0, 0, 0, 160, 0, 0},           -10,   1,         0,      {160, 0, 0}},
    {"nearer than the difference",  {0, 0, 0, 170, 0, 0},           -5,    1,         0,      {170, 0, 0}},
    {"zero segment: the offset",    {0, 0, 0, 160, 0, 0},           0,     kDiagonal, 20,     {20, 0, 0}},
    {"Y widest, minimum outweighs", {0, -120, 0, 0, 30, 0},         -10,   kDiagonal, 0,      {0, -90, 0}},
    {"Z widest",                    {0, 0, 0, 10, 0, 90},           -10,   kDiagonal, 0,      {0, 0, 90}},
    {"crossed bounds: the maximum", {0, 0, 0, 160, 0, 0},           -10,   kDiagonal, -200,   {0, 0, 0}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    knee_->relMat = TestTranslation(0, -10, 0);
    foot_->relMat = TestTranslation(0, r.footY, 0);
    target_->relMat = TestTranslation(r.distance, 0, 0);
    UpdateWorld();
    REAL limits[6];
    for (INT32 i = 0; i < 6; ++i) limits[i] = r.limits[i];
    ops_->SolveHingeJoint(ped_, knee_, target_, hip_, foot_, limits, r.offset);
    const PedTurn t = PedTurnOf(knee_);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(t.v[i], r.want[i], 0.01f) << "axis " << i;
    EXPECT_EQ(knee_->relMat.mY, -10.0f) << "the knee stays in place";
  }
}

// One call turns a ball joint or a follower by at most its step, and by
// no more than it takes to aim (90 degrees here).
TEST_F(PedBaseTest, NoStepTurnsMoreThanItsLimit) {
  struct Row {
    bool ball;  // SolveBallJoint on the hip, else SolveFollow on the foot
    REAL maxAngle;
    REAL want;
  };
  const Row rows[] = {{true, kPedBallStep, 30}, {true, kPedScapulaStep, 20},  {true, kPedScapulaReach, 60},
                      {true, 120, 90},          {false, kPedPreTurnStep, 15}, {false, kPedBallStep, 30},
                      {false, 120, 90}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.ball ? "ball " : "follow ") << r.maxAngle);
    hip_->relMat = fxIdentityMat4;
    foot_->relMat = TestTranslation(0, -10, 0);
    target_->relMat = TestTranslation(20, 0, 0);  // a quarter turn off the leg's line
    fxMat4RotateZ(target_->relMat, 90);
    UpdateWorld();
    Geometry* bone = r.ball ? hip_ : foot_;
    if (r.ball)
      ops_->SolveBallJoint(ped_, hip_, target_, foot_, r.maxAngle);
    else
      ops_->SolveFollow(ped_, foot_, target_, r.maxAngle);
    EXPECT_NEAR(PedTurnOf(bone).Degrees(), r.want, 0.01f);
  }
  // Given room, the ball joint aims the foot at the target and the
  // follower takes the target's orientation.
  UpdateWorld();
  EXPECT_NEAR(foot_->absMat.mXX, target_->absMat.mXX, 1e-5f);
  EXPECT_NEAR(foot_->absMat.mXY, target_->absMat.mXY, 1e-5f);
  hip_->relMat = fxIdentityMat4;
  foot_->relMat = TestTranslation(0, -10, 0);
  UpdateWorld();
  ops_->SolveBallJoint(ped_, hip_, target_, foot_, 120);
  UpdateWorld();
  EXPECT_NEAR(foot_->absMat.mX, 20, 1e-4f);
  EXPECT_NEAR(foot_->absMat.mY, 0, 1e-4f);
}

// A step that would write a matrix that is not finite, or has no direction
// to aim along, leaves the bone as it was; a target straight opposite still
// turns by the step.
TEST_F(PedBaseTest, StepsThatCannotAimLeaveTheBone) {
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  struct Row {
    const char* what;
    void (*setUp)(PedBaseTest* t, REAL nan);
    bool ball;
  };
  const Row rows[] = {
      {"joint of no scale", [](PedBaseTest* t, REAL) { t->hip_->absMat = fxMat4{}; }, true},
      {"target at the joint", [](PedBaseTest* t, REAL) { t->target_->absMat = fxIdentityMat4; }, true},
      {"follow at the joint", [](PedBaseTest* t, REAL) { t->foot_->absMat = fxIdentityMat4; }, true},
      {"target not a number", [](PedBaseTest* t, REAL n) { t->target_->absMat.mY = n; }, true},
      {"follower of no scale", [](PedBaseTest* t, REAL) { t->foot_->absMat = fxMat4{}; }, false},
      {"orientation not a number", [](PedBaseTest* t, REAL n) { t->target_->absMat.mXX = n; }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    hip_->relMat = fxIdentityMat4;
    foot_->relMat = TestTranslation(0, -10, 0);
    target_->relMat = TestTranslation(20, 0, 0);
    fxMat4RotateZ(target_->relMat, 90);
    UpdateWorld();
    r.setUp(this, nan);
    Geometry* bone = r.ball ? hip_ : foot_;
    const fxMat4 before = bone->relMat;
    StartLog();
    if (r.ball)
      ops_->SolveBallJoint(ped_, hip_, target_, foot_, 30);
    else
      ops_->SolveFollow(ped_, foot_, target_, 30);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(std::memcmp(&bone->relMat, &before, sizeof(fxMat4)), 0);
  }

  hip_->relMat = fxIdentityMat4;
  target_->relMat = TestTranslation(0, 20, 0);
  UpdateWorld();
  ops_->SolveBallJoint(ped_, hip_, target_, foot_, 30);
  EXPECT_NEAR(PedTurnOf(hip_).Degrees(), 30, 0.01f);
}

// HUpdateMatChain brings the line below parent down to child up to date,
// and nothing when parent is not an ancestor (or is the child);
// HUpdateAbsMat the whole subtree, its top too only when a parent is given.
TEST_F(PedBaseTest, WorldMatrixBookkeeping) {
  Geometry* other = Bone("other", nullptr, 5, 0, 0);
  UpdateWorld();
  hip_->relMat = TestTranslation(1, 0, 0);
  knee_->relMat = TestTranslation(0, -20, 0);
  struct Row {
    const char* what;
    Geometry* parent;
    Geometry* child;
    REAL hipX, kneeY, footY;  // world places afterwards
  };
  const Row rows[] = {
      {"no ancestor", other, foot_, 0, -10, -20},    {"the child itself", foot_, foot_, 0, -10, -20},
      {"below the knee", knee_, foot_, 0, -10, -20}, {"below the hip", hip_, foot_, 0, -20, -30},
      {"below the root", root_, foot_, 1, -20, -30},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ops_->HUpdateMatChain(ped_, r.parent, r.child);
    EXPECT_EQ(hip_->absMat.mX, r.hipX);
    EXPECT_EQ(knee_->absMat.mY, r.kneeY);
    EXPECT_EQ(foot_->absMat.mY, r.footY);
  }

  hip_->absMat = TestTranslation(7, 0, 0);
  ops_->HUpdateAbsMat(ped_, nullptr, hip_);
  EXPECT_EQ(hip_->absMat.mX, 7) << "no parent given: the top is kept";
  EXPECT_EQ(foot_->absMat.mX, 7);
  EXPECT_EQ(foot_->absMat.mY, -30);
  ops_->HUpdateAbsMat(ped_, root_, hip_);
  EXPECT_EQ(foot_->absMat.mX, 1);
}

// A name of 0 or of empty text answers the current geometry; otherwise the
// geometry of that name in the root's tree, or none.
TEST_F(PedBaseTest, BindObjLooksUpNamesInTheTree) {
  Object* tree = root_;
  ped_->Ops()->Attach(ped_, tree);
  struct Row {
    strHandle name;
    Geometry* current;
    Geometry* want;
  };
  const Row rows[] = {{0, knee_, knee_},
                      {Name(""), knee_, knee_},
                      {Name("foot"), knee_, foot_},
                      {Name("nowhere"), knee_, nullptr}};
  for (const Row& r : rows) EXPECT_EQ(ops_->BindObj(ped_, r.name, r.current), r.want);
  ped_->Ops()->Detach(ped_);
}

// The rotation is clamped in place with its scale and translation kept,
// and no SetRelMat runs.
TEST_F(PedBaseTest, ConstrainRotMatClampsInPlace) {
  fxMat4 m = TestTranslation(3, 4, 5);
  fxMat4RotateY(m, 90);
  fxMat4Scale(m, 2);
  REAL minimum[3] = {0, -30, 0}, maximum[3] = {0, 30, 0};
  StartLog();
  ops_->ConstrainRotMat(ped_, &m, minimum, maximum);
  fxMat4 r = m;
  fxVect3 a;
  fxMat4ToAxisAngle(r, a);
  EXPECT_NEAR(a[1], 30, 0.01f);
  EXPECT_NEAR(fxVect3Magnitude(m.Row(0)), 2, 1e-5f);
  EXPECT_EQ(m.mX, 3);
  EXPECT_EQ(m.mZ, 5);
  EXPECT_TRUE(log_.empty());
}

// A leg solve reaches its target within a few frames; the limb systems do
// nothing without every bone, the target, and a geometry above the first
// bone.
TEST_F(PedBaseTest, LimbSystems) {
  REAL wide[6] = {-180, -180, -180, 180, 180, 180};
  REAL knee[6] = {0, 0, 0, 160, 0, 0};
  target_->relMat = TestTranslation(0, -8, 8);
  UpdateWorld();
  for (INT32 frame = 0; frame < 20; ++frame)
    ops_->SolveLowerLimbSystem(ped_, target_, hip_, wide, knee_, knee, foot_, wide);
  UpdateWorld();
  EXPECT_LT(fxPoint3Distance(foot_->absMat.Row(3), target_->absMat.Row(3)), 0.1f);

  Geometry* loose = NewNamedInTree<Geometry>(PedLogBoneClass(), pool_, "loose");
  struct Row {
    const char* what;
    Geometry *target, *first, *hinge;
  };
  const Row rows[] = {{"no target", nullptr, hip_, knee_},
                      {"no hinge", target_, hip_, nullptr},
                      {"first bone without a parent", target_, loose, knee_}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StartLog();
    ops_->SolveHingeSystem(ped_, r.target, r.first, wide, r.hinge, knee, foot_, wide);
    ops_->SolveLowerLimbSystem(ped_, r.target, r.first, wide, r.hinge, knee, foot_, wide);
    ops_->SolveUpperLimbSystem(ped_, r.target, r.first, wide, hip_, wide, r.hinge, knee, foot_, wide);
    EXPECT_TRUE(log_.empty());
  }
  loose->vtbl->Release(loose);
}

// With an authoring unit the update shows the unit the biped's relMat (its
// applyMat) and sends it "geometry changed"; then Geometry's update answers.
TEST_F(PedBaseTest, UpdateTellsTheUnit) {
  static std::vector<std::string> heard;
  heard.clear();
  spClass* unitClass = h_.Find("auGeometry");
  ASSERT_NE(unitClass, nullptr);
  auto* unit = static_cast<auGeometry*>(unitClass->vtbl->New(unitClass, pool_));
  frObject::SetUpdateSink([](frObject*, INT32 reason, INT32 parm) {
    heard.push_back("update " + std::to_string(reason) + " " + std::to_string(parm));
  });

  EXPECT_TRUE(ops_->OnUpdate(ped_));
  EXPECT_TRUE(heard.empty()) << "no unit: no notices";
  ped_->relMat = TestTranslation(12, 0, 0);
  ped_->itsAuObj = unit;
  EXPECT_TRUE(ops_->OnUpdate(ped_));
  EXPECT_EQ(heard, (std::vector<std::string>{"update 3 0"}));
  EXPECT_EQ(std::memcmp(&unit->applyMat, &ped_->relMat, sizeof(fxMat4)), 0);

  ped_->itsAuObj = nullptr;
  frObject::SetUpdateSink(nullptr);
  unit->vtbl->Release(unit);
}

}  // namespace
