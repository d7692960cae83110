// The IK effectors IKEffector and IKLink: which joints an update turns (the
// nearest ikDepth constrained ancestors; none when the target is within
// reach, below a World or at depth 0), the damped step of each joint (0.1
// shared among the joints, x 0.9 per joint farther up, at most 10 degrees),
// the passes of one update (at most 10, fewer once the effector is within
// 1.0), the target's orientation taken at the effector's own place, the
// unit notices, and the target held by a counted reference: found by name
// again on every update, let go when it leaves the tree, on attach, detach
// and Dispose, never given to a copy, never read after its removal.
#include "core/scene/characters/IKEffector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/math/fxAxisAmount.h"
#include "core/scene/geometry/NamedTarget.h"
#include "core/scene/world/World.h"
#include "frame/frObject.h"
#include "support/TestMatrices.h"
#include "support/TreeKit.h"

namespace {

constexpr REAL kDegToRad = 3.14159265f / 180.0f;

// The update notices units were sent, in order.
std::vector<std::pair<frObject*, INT32>> g_ikNotices;
void IKTestRecordNotice(frObject* unit, INT32 reason, INT32) { g_ikNotices.emplace_back(unit, reason); }

// A joint whose SetRelMat is counted: the passes of one update.
INT32 g_ikJointSets = 0;
void IKTestCountingSetRelMat(Geometry* self, fxMat4* mat) {
  ++g_ikJointSets;
  GeoConstraint::SetRelMat(self, mat);
}
spClass* IKTestCountingJointClass() {
  static spClass* cls = [] {
    PolyMethods t = *GeoConstraint::Methods();
    t.SetRelMat = IKTestCountingSetRelMat;
    spClass* c = spClass::Create(MakeStaticTable(t), "IKTestCountingJoint", "GeoConstraint",
                                 sizeof(GeoConstraint), nullptr);
    c->superClass = GeoConstraintClass();
    return c;
  }();
  return cls;
}

// The fields the two effector classes share, at their own offsets.
struct EffectorFields {
  ptr32<Geometry>* targetObj;
  strHandle* target;
  INT32* ikDepth;
};
EffectorFields FieldsOf(Geometry* e) {
  if (e->IsA(IKLinkClass())) {
    auto* l = static_cast<IKLink*>(e);
    return {&l->targetObj, &l->target, &l->ikDepth};
  }
  auto* f = static_cast<IKEffector*>(e);
  return {&f->targetObj, &f->target, &f->ikDepth};
}

template <class Joint>
void WidenLimits(Joint* j) {
  for (INT32 i = 0; i < 3; ++i) {
    j->rotationMin[i] = -180;
    j->rotationMax[i] = 180;
    j->positionMin[i] = -100;
    j->positionMax[i] = 100;
  }
}

// The angle (degrees) of a matrix's rotation.
REAL TurnOf(const fxMat4& m) {
  fxMat4 copy = m;
  fxVect3 a;
  fxMat4ToAxisAngle(copy, a);
  return fxVect3Magnitude(a);
}

// The angle (degrees) between two directions.
REAL AngleBetween(const REAL* a, const REAL* b) {
  fxVect3 u, v;
  fxVect3Normalize(a, u);
  fxVect3Normalize(b, v);
  REAL c = fxVect3Dot(u, v);
  if (c > 1) c = 1;
  return std::acos(c) / kDegToRad;
}

INT32 RefCountOf(spHandle* h) { return BlockHeader(h)->refCount; }

// An effector class with the joint class it turns.
struct IKRig {
  const char* name;
  spClass* (*joint)();
  spClass* (*effector)();
};
const IKRig kRigs[] = {
    {"GeoConstraint/IKEffector", GeoConstraintClass, IKEffectorClass},
    {"LinkConstraint/IKLink", LinkConstraintClass, IKLinkClass},
};

class IKEffectorTest : public testing::Test {
 protected:
  IKEffectorTest() {
    g_ikNotices.clear();
    g_ikJointSets = 0;
    frObject::SetUpdateSink(IKTestRecordNotice);
  }
  ~IKEffectorTest() override {
    frObject::SetUpdateSink(nullptr);
    if (root_) root_->Ops()->HDispose(root_);
  }

  Geometry* NewRoot(spClass* cls = GeometryClass()) {
    root_ = NewNamedInTree<Geometry>(cls, pool_, "root");
    return root_;
  }
  // A joint of the class under parent at (0, 0, z), free to turn.
  Geometry* Joint(Object* parent, const char* name, REAL z, spClass* cls = GeoConstraintClass()) {
    auto* j = NewNamedInTree<Geometry>(cls, pool_, name, parent);
    if (j->IsA(LinkConstraintClass()))
      WidenLimits(static_cast<LinkConstraint*>(j));
    else
      WidenLimits(static_cast<GeoConstraint*>(j));
    Place(j, TestTranslation(0, 0, z));
    return j;
  }
  // An effector of the class under parent at (0, 0, z), its target named
  // "goal", its own limits locked at that pose as if it had been made there.
  Geometry* Effector(Object* parent, REAL z, spClass* cls = IKEffectorClass()) {
    auto* e = NewNamedInTree<Geometry>(cls, pool_, "hand", parent);
    *FieldsOf(e).target = AddString(pool_, "goal");
    Place(e, TestTranslation(0, 0, z));
    if (e->IsA(IKLinkClass()))
      LinkConstraint::Init(e);
    else
      GeoConstraint::Init(e);
    return e;
  }
  Geometry* Goal(const fxMat4& at, const char* name = "goal") {
    auto* g = NewNamedInTree<Geometry>(GeometryClass(), pool_, name, root_);
    Place(g, at);
    return g;
  }
  static void Place(Geometry* g, const fxMat4& m) {
    g->relMat = m;
    g->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  }
  // The world matrices of the given leaves and their ancestors brought up to date.
  static void Settle(std::initializer_list<Geometry*> leaves) {
    for (Geometry* g : leaves) g->Ops()->UpdateAbsMat(g);
  }
  static BOOL Update(Geometry* e) { return e->Ops()->OnUpdate(e); }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  Geometry* root_ = nullptr;
};

// Each class's table is its base's but for the operations it replaces
// (the effectors also let their target go on detach, Dispose and copy).
TEST_F(IKEffectorTest, TablesReplaceOnlyTheirOperations) {
  struct Row {
    const char* name;
    const void* table;
    const void* base;
    std::set<std::string> replaced;
  };
  const std::set<std::string> joint = {"Init", "SetRelMat"};
  const std::set<std::string> effector = {"Init", "Dispose", "Copy", "OnAttach", "OnDetach", "OnUpdate"};
  const Row rows[] = {
      {"GeoConstraint", GeoConstraint::Methods(), PolyEx::Methods(), joint},
      {"LinkConstraint", LinkConstraint::Methods(), Link::Methods(), joint},
      {"IKEffector", IKEffector::Methods(), GeoConstraint::Methods(), effector},
      {"IKLink", IKLink::Methods(), LinkConstraint::Methods(), effector},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    spClass* cls = h_.Find(r.name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->MethodTable(), r.table);
    const auto* own = static_cast<void (*const*)()>(r.table);
    const auto* base = static_cast<void (*const*)()>(r.base);
    std::set<std::string> replaced;
    static_assert(methNumPoly == methNumLink);
    for (INT32 s = 0; s < methNumPoly; ++s)
      if (own[s] != base[s])
        replaced.insert(s < methNumGeometry ? spSlotList<GeometryMethods>::Infos()[s].name : "own slot");
    EXPECT_EQ(replaced, r.replaced);
  }
}

// With ikDepth 2 under three constrained ancestors only the nearest two
// turn; an unconstrained geometry between them is passed through unturned.
// The units of the ancestors visited, counted or not, and of the effector
// hear of it.
TEST_F(IKEffectorTest, DepthTurnsTheNearestJoints) {
  spClass* unitClass =
      MakeTestClass("IKTestUnit", h_.Find("auObject"), sizeof(auObject), {}, frObject::Methods());
  for (const IKRig& rig : kRigs) {
    SCOPED_TRACE(rig.name);
    g_ikNotices.clear();
    NewRoot();
    Geometry* j3 = Joint(root_, "j3", 0, rig.joint());
    Geometry* j2 = Joint(j3, "j2", 100, rig.joint());
    auto* plain = NewNamedInTree<Geometry>(GeometryClass(), pool_, "plain", j2);
    Place(plain, TestTranslation(0, 0, 50));
    Geometry* j1 = Joint(plain, "j1", 50, rig.joint());
    Geometry* e = Effector(j1, 100, rig.effector());
    EXPECT_EQ(*FieldsOf(e).ikDepth, 2);
    EXPECT_TRUE(e->GetGeomFlag(mdGEOM_AUTHORING_UPDATE));
    Geometry* goal = Goal(TestTranslation(150, 0, 250));
    Settle({e, goal});
    spHandle* units[5];
    Geometry* owners[5] = {j1, plain, j2, j3, e};
    for (INT32 i = 0; i < 5; ++i) {
      units[i] = NewObject(unitClass, pool_);
      owners[i]->itsAuObj = units[i];
    }

    EXPECT_TRUE(Update(e));
    EXPECT_GT(TurnOf(j1->relMat), 0.5f);
    EXPECT_GT(TurnOf(j2->relMat), 0.5f);
    EXPECT_EQ(TurnOf(plain->relMat), 0);
    EXPECT_EQ(TurnOf(j3->relMat), 0);
    const std::vector<std::pair<frObject*, INT32>> want = {{static_cast<frObject*>(units[0]), 3},
                                                           {static_cast<frObject*>(units[1]), 3},
                                                           {static_cast<frObject*>(units[2]), 3},
                                                           {static_cast<frObject*>(units[4]), 3}};
    EXPECT_EQ(g_ikNotices, want);

    for (INT32 i = 0; i < 5; ++i) {
      owners[i]->itsAuObj = nullptr;
      units[i]->vtbl->Release(units[i]);
    }
    root_->Ops()->HDispose(root_);
    root_ = nullptr;
  }
}

// The cases where no joint turns: the target within 1.0 of the effector,
// depth 0, and a joint right under the World (the climb ends below it).
TEST_F(IKEffectorTest, NothingTurns) {
  struct Case {
    const char* what;
    bool worldRoot;
    INT32 depth;
    REAL goal[3];
  };
  const Case cases[] = {
      {"target within 1.0", false, 2, {0.6f, 0, 199.4f}},
      {"ikDepth 0", false, 0, {150, 0, 100}},
      {"joint under the World", true, 2, {150, 0, 100}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NewRoot(k.worldRoot ? WorldClass() : GeometryClass());
    Geometry* j = Joint(root_, "j", 100);
    Geometry* e = Effector(j, 100);
    *FieldsOf(e).ikDepth = k.depth;
    Geometry* goal = Goal(TestTranslation(k.goal[0], k.goal[1], k.goal[2]));
    Settle({e, goal});
    const fxMat4 before = j->relMat;
    EXPECT_TRUE(Update(e));
    EXPECT_EQ(std::memcmp(&j->relMat, &before, sizeof before), 0);
    root_->Ops()->HDispose(root_);
    root_ = nullptr;
  }
}

// One joint (damping 0.1): the first pass turns it by a tenth of the angle
// between the effector and the target, at most 10 degrees, towards the
// target; the effector point moves with it.
TEST_F(IKEffectorTest, OneJointFirstPass) {
  struct Case {
    REAL off;   // degrees between the effector and the target, seen from the joint
    REAL turn;  // degrees the joint turns
  };
  const Case cases[] = {{90, 9}, {150, 10}, {30, 3}, {-60, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.off);
    NewRoot();
    Geometry* j = Joint(root_, "j", 0);
    Geometry* e = Effector(j, 100);
    Settle({e});
    const fxVect3 target = {100 * std::sin(k.off * kDegToRad), 0, 100 * std::cos(k.off * kDegToRad)};
    fxVect3 effector = {0, 0, 100}, previous = {0, 0, 100};
    const REAL d = SolveIKChain(j, j, 1, target, effector, previous, kIKThreshold, 0.1f);
    EXPECT_NEAR(TurnOf(j->relMat), k.turn, 1e-3f);
    EXPECT_NEAR(AngleBetween(effector, target), std::fabs(k.off) - k.turn, 1e-2f);
    EXPECT_NEAR(fxVect3Magnitude(effector), 100, 1e-3f);
    EXPECT_FLOAT_EQ(d, fxPoint3Distance(target, effector));
    // The joint's world matrix follows its new relMat; its mark is cleared.
    fxVect3 moved;
    fxVect3Transform(j->absMat, e->relMat.Row(3), moved);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(moved[i], effector[i], 1e-3f);
    EXPECT_FALSE(j->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
    root_->Ops()->HDispose(root_);
    root_ = nullptr;
  }
}

// Two joints: the nearer turns with damping 0.05, the farther with 0.045,
// aiming the effector as the nearer one left it.
TEST_F(IKEffectorTest, TwoJointsDamping) {
  NewRoot();
  Geometry* j2 = Joint(root_, "j2", 0);
  Geometry* j1 = Joint(j2, "j1", 100);
  Geometry* e = Effector(j1, 100);
  Settle({e});
  const fxVect3 target = {100, 0, 100};  // 90 degrees off for j1, 45 for j2
  fxVect3 effector = {0, 0, 200}, previous = {0, 0, 200};
  SolveIKChain(j1, j2, 2, target, effector, previous, kIKThreshold, 0.05f);
  EXPECT_NEAR(TurnOf(j1->relMat), 90 * 0.05f, 1e-3f);
  // Where j1's turn left the effector, seen from j2 at the origin.
  const REAL a = 90 * 0.05f * kDegToRad;
  const fxVect3 moved = {100 * std::sin(a), 0, 100 + 100 * std::cos(a)};
  EXPECT_NEAR(TurnOf(j2->relMat), AngleBetween(moved, target) * 0.045f, 1e-3f);
  root_->Ops()->HDispose(root_);
  root_ = nullptr;
}

// The passes of one update: at most 10 however far the target is, fewer
// once the effector comes within 1.0 of it (each pass turns the joint once).
TEST_F(IKEffectorTest, PassesOfOneUpdate) {
  struct Case {
    const char* what;
    REAL reach;     // the effector's distance from the joint
    REAL off;       // degrees
    REAL distance;  // of the target from the joint
    INT32 passes;
  };
  // 10 degrees off at 10 units: the angle left after k passes is 10 x 0.9^k
  // degrees, within 1.0 unit after the sixth.
  const Case cases[] = {
      {"out of reach", 100, 150, 1000, 10},
      {"reached on the way", 10, 10, 10, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NewRoot();
    Geometry* j = Joint(root_, "j", 0, IKTestCountingJointClass());
    Geometry* e = Effector(j, k.reach);
    Geometry* goal = Goal(TestTranslation(k.distance * std::sin(k.off * kDegToRad), 0,
                                          k.distance * std::cos(k.off * kDegToRad)));
    Settle({e, goal});
    g_ikJointSets = 0;
    EXPECT_TRUE(Update(e));
    EXPECT_EQ(g_ikJointSets, k.passes);
    root_->Ops()->HDispose(root_);
    root_ = nullptr;
  }
}

// Without a joint to turn (depth 0, or no constrained ancestor) the
// effector still takes the target's orientation, at its own place.
TEST_F(IKEffectorTest, EffectorTakesTheTargetsOrientation) {
  for (bool underJoint : {true, false}) {
    SCOPED_TRACE(underJoint ? "ikDepth 0" : "no constrained ancestor");
    NewRoot();
    Geometry* parent;
    if (underJoint) {
      parent = Joint(root_, "j", 0);
    } else {
      parent = NewNamedInTree<Geometry>(GeometryClass(), pool_, "plain", root_);
    }
    const fxVect3 tilt = {30, 0, 0};
    fxMat4 parentMat;
    fxAxisAngleToMat4(tilt, parentMat);
    parentMat.mZ = 100;
    Place(parent, parentMat);
    Geometry* e = Effector(parent, 50);
    WidenLimits(static_cast<IKEffector*>(e));
    *FieldsOf(e).ikDepth = underJoint ? 0 : 2;
    const fxVect3 turn = {0, 40, 10};
    fxMat4 goalMat;
    fxAxisAngleToMat4(turn, goalMat);
    goalMat.mX = 500;
    Geometry* goal = Goal(goalMat);
    Settle({e, goal});
    const fxMat4 parentBefore = parent->relMat;

    EXPECT_TRUE(Update(e));
    EXPECT_EQ(std::memcmp(&parent->relMat, &parentBefore, sizeof parentBefore), 0);
    fxMat4 world;
    fxMat4Mul(e->relMat, parent->absMat, world);
    for (INT32 r = 0; r < 3; ++r)
      for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(world.Row(r)[i], goalMat.Row(r)[i], 1e-4f);
    EXPECT_NEAR(e->relMat.mX, 0, 1e-4f);
    EXPECT_NEAR(e->relMat.mY, 0, 1e-4f);
    EXPECT_NEAR(e->relMat.mZ, 50, 1e-4f);
    root_->Ops()->HDispose(root_);
    root_ = nullptr;
  }
}

// The target is found by name on every update and held counted: removed
// from the tree it stays a valid block only until the next update lets it
// go; it is never turned towards again; a new geometry of the name is found.
TEST_F(IKEffectorTest, NamedTargetRemovedIsLetGo) {
  for (const IKRig& rig : kRigs) {
    SCOPED_TRACE(rig.name);
    NewRoot();
    Geometry* j = Joint(root_, "j", 0, rig.joint());
    Geometry* e = Effector(j, 100, rig.effector());
    ptr32<Geometry>& held = *FieldsOf(e).targetObj;
    Geometry* goal = Goal(TestTranslation(100, 0, 0));
    Settle({e, goal});

    EXPECT_TRUE(Update(e));
    EXPECT_EQ(held.get(), goal);
    EXPECT_EQ(RefCountOf(goal), 2);
    EXPECT_GT(TurnOf(j->relMat), 1);

    goal->Ops()->HDispose(goal);  // out of the tree; only the effector holds it
    EXPECT_EQ(RefCountOf(goal), 1);
    const INT32 live = h_.LiveBlocks();
    const fxMat4 before = j->relMat;
    EXPECT_TRUE(Update(e));
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_LT(h_.LiveBlocks(), live);
    EXPECT_EQ(std::memcmp(&j->relMat, &before, sizeof before), 0);

    Geometry* again = Goal(TestTranslation(-100, 0, 0));
    Settle({again});
    EXPECT_TRUE(Update(e));
    EXPECT_EQ(held.get(), again);
    EXPECT_NE(std::memcmp(&j->relMat, &before, sizeof before), 0);
    root_->Ops()->HDispose(root_);  // the effector's Dispose lets the target go
    root_ = nullptr;
  }
}

// With an empty name the geometry held is kept while it stays in the tree,
// and let go once it leaves it.
TEST_F(IKEffectorTest, KeptTargetWithoutNameLetGoWhenRemoved) {
  NewRoot();
  Geometry* j = Joint(root_, "j", 0);
  Geometry* e = Effector(j, 100);
  *FieldsOf(e).target = 0;
  ptr32<Geometry>& held = *FieldsOf(e).targetObj;
  Geometry* goal = Goal(TestTranslation(100, 0, 0), "elsewhere");
  Settle({e, goal});
  NamedTargetHold(held, goal);

  EXPECT_TRUE(Update(e));
  EXPECT_EQ(held.get(), goal);
  EXPECT_GT(TurnOf(j->relMat), 1);

  goal->Ops()->HDispose(goal);
  const INT32 live = h_.LiveBlocks();
  const fxMat4 before = j->relMat;
  EXPECT_TRUE(Update(e));
  EXPECT_EQ(held.get(), nullptr);
  EXPECT_LT(h_.LiveBlocks(), live);
  EXPECT_EQ(std::memcmp(&j->relMat, &before, sizeof before), 0);
}

// Attach, detach and Dispose let the target go; a copy holds none and the
// source keeps its own; an effector named as its own target holds nothing.
TEST_F(IKEffectorTest, HeldTargetLetGo) {
  for (const IKRig& rig : kRigs) {
    SCOPED_TRACE(rig.name);
    NewRoot();
    Geometry* goal = Goal(fxIdentityMat4);
    auto* e = static_cast<Geometry*>(NewObject(rig.effector(), pool_));
    ptr32<Geometry>& held = *FieldsOf(e).targetObj;
    EXPECT_EQ(held.get(), nullptr);

    NamedTargetHold(held, goal);
    e->Ops()->OnAttach(e);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(RefCountOf(goal), 1);

    NamedTargetHold(held, goal);
    e->Ops()->OnDetach(e);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(RefCountOf(goal), 1);

    NamedTargetHold(held, goal);
    auto* copy = static_cast<Geometry*>(e->vtbl->CopyObject(e, pool_, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FieldsOf(copy).targetObj->get(), nullptr);
    EXPECT_EQ(held.get(), goal);
    EXPECT_EQ(RefCountOf(goal), 2);
    copy->vtbl->Release(copy);
    EXPECT_EQ(RefCountOf(goal), 2);
    e->vtbl->Release(e);
    EXPECT_EQ(RefCountOf(goal), 1);

    // Named as itself: found, but never held (it would keep itself alive).
    auto* self = NewNamedInTree<Geometry>(rig.effector(), pool_, "me", root_);
    *FieldsOf(self).target = AddString(pool_, "me");
    Settle({self});
    EXPECT_TRUE(Update(self));
    EXPECT_EQ(FieldsOf(self).targetObj->get(), nullptr);
    root_->Ops()->HDispose(root_);
    root_ = nullptr;
  }
}

}  // namespace
