// Writes the seed inputs of skeleton_fuzz into the folder given: pool images
// saved by our own writer, with a world as root holding
//   - a rig (a box) with two GeoConstraint joints and an IKEffector aiming
//     at the box "goal", and two LinkConstraint joints and an IKLink aiming
//     at the box "goal2" (ikDepth 3);
//   - a box skeleton posed by a BiPed whose names mostly name its bones and
//     targets; the left wrist's name is empty, the right foot's names
//     nothing, the head target's names the biped itself;
//   - a FollowCam aiming at "goal";
// each solved a few times before the save. Once with the joints free to
// turn (skeletons.pool) and once with every joint locked at its pose
// (skeletons_locked.pool).
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/characters/BiPed.h"
#include "core/scene/characters/FollowCam.h"
#include "core/scene/characters/GeoConstraint.h"
#include "core/scene/characters/IKEffector.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/world/World.h"
#include "support/TreeKit.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

strHandle SkeletonSeedName(Pool* pool, const char* text) {
  strHandle h = 0;
  pool->root0 = StrTable::Add(StrTableOfPool(pool), text, &h);
  return h;
}

template <class T = Geometry>
T* SkeletonSeedPlaced(spClass* cls, Pool* pool, const char* name, Object* parent, REAL x, REAL y, REAL z) {
  auto* g = NewNamedInTree<Geometry>(cls, pool, name, parent);
  g->relMat = fxIdentityMat4;
  g->relMat.mX = x;
  g->relMat.mY = y;
  g->relMat.mZ = z;
  g->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  return static_cast<T*>(g);
}

template <class Joint>
void SkeletonSeedFree(Joint* j) {
  for (INT32 i = 0; i < 3; ++i) {
    j->rotationMin[i] = -180;
    j->rotationMax[i] = 180;
    j->positionMin[i] = -100;
    j->positionMax[i] = 100;
  }
}

// A joint at (0, 0, z) under parent: locked at that pose, or free.
template <class Joint>
Geometry* SkeletonSeedJoint(spClass* cls, Pool* pool, const char* name, Object* parent, REAL z, bool locked) {
  auto* j = SkeletonSeedPlaced<Joint>(cls, pool, name, parent, 0, 0, z);
  Joint::Init(j);
  if (!locked) SkeletonSeedFree(j);
  return j;
}

void SkeletonSeedChains(Pool* pool, World* world, bool locked) {
  Geometry* rig = SkeletonSeedPlaced(BoxClass(), pool, "rig", world, 0, 0, 0);
  Geometry* j1 = SkeletonSeedJoint<GeoConstraint>(GeoConstraintClass(), pool, "j1", rig, 10, locked);
  Geometry* j2 = SkeletonSeedJoint<GeoConstraint>(GeoConstraintClass(), pool, "j2", j1, 10, locked);
  auto* hand = SkeletonSeedPlaced<IKEffector>(IKEffectorClass(), pool, "hand", j2, 0, 0, 10);
  GeoConstraint::Init(hand);
  hand->target = SkeletonSeedName(pool, "goal");

  Geometry* l1 = SkeletonSeedJoint<LinkConstraint>(LinkConstraintClass(), pool, "l1", rig, 8, locked);
  Geometry* l2 = SkeletonSeedJoint<LinkConstraint>(LinkConstraintClass(), pool, "l2", l1, 8, locked);
  auto* tip = SkeletonSeedPlaced<IKLink>(IKLinkClass(), pool, "tip", l2, 0, 8, 0);
  LinkConstraint::Init(tip);
  tip->target = SkeletonSeedName(pool, "goal2");
  tip->ikDepth = 3;

  SkeletonSeedPlaced(BoxClass(), pool, "goal", world, 15, 0, 15);
  auto* goal2 = SkeletonSeedPlaced(BoxClass(), pool, "goal2", world, -10, 5, 12);
  fxMat4RotateY(goal2->relMat, 30);
  for (INT32 i = 0; i < 3; ++i) {
    hand->Ops()->OnUpdate(hand);
    tip->Ops()->OnUpdate(tip);
  }
}

// A name field of the biped and the text it is given ("" leaves it empty).
struct SkeletonSeedBiPedName {
  strHandle BiPed::*field;
  const char* text;
};
const SkeletonSeedBiPedName kSkeletonSeedBiPedNames[] = {
    {&BiPed::leftFootTarget, "leftFootTarget"},
    {&BiPed::rightFootTarget, "rightFootTarget"},
    {&BiPed::leftHandTarget, "leftHandTarget"},
    {&BiPed::rightHandTarget, "rightHandTarget"},
    {&BiPed::headTarget, "ped"},
    {&BiPed::cgTarget, "cgTarget"},
    {&BiPed::cg, "cg"},
    {&BiPed::head, "head"},
    {&BiPed::neck, "neck"},
    {&BiPed::chest, "chest"},
    {&BiPed::back, "back"},
    {&BiPed::rightHip, "rightHip"},
    {&BiPed::rightKnee, "rightKnee"},
    {&BiPed::rightFoot, "nothing"},
    {&BiPed::leftHip, "leftHip"},
    {&BiPed::leftKnee, "leftKnee"},
    {&BiPed::leftFoot, "leftFoot"},
    {&BiPed::rightScapula, "rightScapula"},
    {&BiPed::rightShoulder, "rightShoulder"},
    {&BiPed::rightElbow, "rightElbow"},
    {&BiPed::rightWrist, "rightWrist"},
    {&BiPed::leftScapula, "leftScapula"},
    {&BiPed::leftShoulder, "leftShoulder"},
    {&BiPed::leftElbow, "leftElbow"},
    {&BiPed::leftWrist, ""},
};

void SkeletonSeedBiPed(Pool* pool, World* world) {
  auto bone = [&](const std::string& name, Object* parent, REAL x, REAL y, REAL z) {
    return SkeletonSeedPlaced(BoxClass(), pool, name.c_str(), parent ? parent : world, x, y, z);
  };
  Geometry* cg = bone("cg", nullptr, 0, 100, 0);
  Geometry* back = bone("back", cg, 0, 10, 0);
  Geometry* chest = bone("chest", back, 0, 10, 0);
  Geometry* neck = bone("neck", chest, 0, 10, 0);
  bone("head", neck, 0, 5, 0);
  for (const std::string side : {"left", "right"}) {
    const REAL x = side[0] == 'l' ? 1.0f : -1.0f;
    Geometry* scapula = bone(side + "Scapula", chest, 5 * x, 8, 0);
    Geometry* shoulder = bone(side + "Shoulder", scapula, 5 * x, 0, 0);
    Geometry* elbow = bone(side + "Elbow", shoulder, 10 * x, 0, 0);
    bone(side + "Wrist", elbow, 10 * x, 0, 0);
    Geometry* hip = bone(side + "Hip", cg, 5 * x, 0, 0);
    Geometry* knee = bone(side + "Knee", hip, 0, -40, 0);
    bone(side + "Foot", knee, 0, -40, 0);
    bone(side + "FootTarget", nullptr, 5 * x, 30, 20);
    bone(side + "HandTarget", nullptr, 30 * x, 120, 20);
  }
  Geometry* cgTarget = bone("cgTarget", nullptr, 0, 100, 5);
  fxMat4RotateY(cgTarget->relMat, 10);

  auto* ped = NewNamedInTree<BiPed>(BiPedClass(), pool, "ped", world);
  for (const SkeletonSeedBiPedName& n : kSkeletonSeedBiPedNames)
    ped->*n.field = n.text[0] ? SkeletonSeedName(pool, n.text) : 0;
  for (INT32 i = 0; i < 3; ++i) ped->Ops()->OnUpdate(ped);
}

void SkeletonSeedScene(Pool* pool, bool locked) {
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  auto* world = static_cast<World*>(WorldClass()->vtbl->New(WorldClass(), pool));
  pool->root4 = world;
  SkeletonSeedChains(pool, world, locked);
  SkeletonSeedBiPed(pool, world);
  auto* cam = SkeletonSeedPlaced<FollowCam>(FollowCamClass(), pool, "cam", world, 0, 20, -50);
  cam->target = SkeletonSeedName(pool, "goal");
  for (INT32 i = 0; i < 3; ++i) cam->Ops()->OnUpdate(cam);
}

int SkeletonSeedRun(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    for (bool locked : {false, true}) {
      Pool* pool = mm->vtbl->NewPool(mm);
      SkeletonSeedScene(pool, locked);
      std::vector<UINT8> image = SeedPoolImage(pool);
      pool->vtbl->Release(pool);
      SeedWriteFile(folder, locked ? "skeletons_locked.pool" : "skeletons.pool", image);
    }
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "skeleton_seeds", SkeletonSeedRun); }
