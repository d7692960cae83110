// BiPed: the two-legged, two-armed skeleton solver. Its bones and targets
// are named (string handles of its pool); every update finds them again,
// brings the centre of gravity to its target, bends the spine towards the
// head target, then solves the right leg, the left leg, the left arm and
// the right arm, each within its rotation limits.
#pragma once

#include <cstddef>

#include "core/scene/characters/PedBase.h"

struct BiPed;

// BiPed's one operation after PedBase's 117, in slot order.
struct BiPedMethods : PedBaseMethods {
  void (*Bind)(BiPed* self);
};
constexpr INT32 methNumBiPed = 118;
static_assert(sizeof(BiPedMethods) == methNumBiPed * 8);
SP_SLOT_LIST(BiPedMethods, PedBaseMethods, Bind);

// Bones and targets named by a BiPed.
constexpr INT32 kBiPedNames = 25;
// Limit sets of a BiPed: REAL[6] each, minimum X, Y, Z then maximum X, Y, Z.
constexpr INT32 kBiPedLimitSets = 18;

// The biped (884 bytes). The handles hold a counted reference to the
// geometry last found for each name; they are never saved (a save writes
// them as 0), a copy starts without them, and attach, detach and Dispose
// let them go.
struct BiPed : PedBase {
  INT32 pedFlags;  // hidden; not read by the solver

  // Names (string handles of the pool), in stored order.
  strHandle leftFootTarget, rightFootTarget, leftHandTarget, rightHandTarget, headTarget, cgTarget;
  strHandle cg, head, neck, chest, back;
  strHandle rightHip, rightKnee, rightFoot, leftHip, leftKnee, leftFoot;
  strHandle rightScapula, rightShoulder, rightElbow, rightWrist;
  strHandle leftScapula, leftShoulder, leftElbow, leftWrist;

  // The geometries found (hidden, temporary), in stored order.
  ptr32<Geometry> cgH, headH, neckH, chestH, backH;
  ptr32<Geometry> leftFootTargetH, rightFootTargetH, leftHandTargetH, rightHandTargetH, cgTargetH,
      headTargetH;
  ptr32<Geometry> rightHipH, rightKneeH, rightFootH, leftHipH, leftKneeH, leftFootH;
  ptr32<Geometry> rightScapulaH, rightShoulderH, rightElbowH, rightWristH;
  ptr32<Geometry> leftScapulaH, leftShoulderH, leftElbowH, leftWristH;

  // Rotation limits, in stored order.
  REAL headLimits[6], neckLimits[6], chestLimits[6], backLimits[6];
  REAL rightHipLimits[6], rightKneeLimits[6], rightFootLimits[6];
  REAL leftHipLimits[6], leftKneeLimits[6], leftFootLimits[6];
  REAL rightScapulaLimits[6], rightShoulderLimits[6], rightElbowLimits[6], rightWristLimits[6];
  REAL leftScapulaLimits[6], leftShoulderLimits[6], leftElbowLimits[6], leftWristLimits[6];

  const BiPedMethods* Ops() const { return static_cast<const BiPedMethods*>(vtbl.get()); }

  // The 25 handle fields as one array, cgH first.
  ptr32<Geometry>* Handles() { return &cgH; }

  // The limbs' anatomical default limits (head, neck, chest and back stay
  // locked at zero) and mdGEOM_AUTHORING_UPDATE: the solve runs while
  // authoring too.
  static void Init(spHandle* self);
  // Lets go of the handles (the class chain runs the bases' disposal).
  static void Dispose(spHandle* self);
  // The base copy, made while the handles are out of the way: the copy
  // finds its bones by name again.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Let go of the handles, then Geometry's attach and detach.
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  // The frame's solve: Bind, the centre of gravity, the spine, the right
  // leg, the left leg, the left arm, the right arm, then PedBase's update.
  // A missing bone or target skips only the step that needs it.
  static BOOL OnUpdate(Object* self);

  // Each handle = BindObj(its name, what it holds): a set name is looked up
  // again; an empty one keeps the held geometry while it stays in the
  // biped's tree. The biped itself is never held as its own bone.
  static void Bind(BiPed* self);

  // PedBase's table with Init, Dispose, Copy, OnAttach, OnDetach and
  // OnUpdate replaced, then Bind.
  static const BiPedMethods* Methods();
};
static_assert(sizeof(BiPed) == 884);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BiPed, pedFlags) == 248 && offsetof(BiPed, leftFootTarget) == 252 &&
              offsetof(BiPed, leftWrist) == 348 && offsetof(BiPed, cgH) == 352 &&
              offsetof(BiPed, leftWristH) == 448 && offsetof(BiPed, headLimits) == 452 &&
              offsetof(BiPed, leftWristLimits) == 860);
#pragma GCC diagnostic pop

// The descriptor of BiPed ({988C9FE0-722B-11D4-963C-000086D4EEA5}, 884
// bytes, super PedBase), built on first use.
spClass* BiPedClass();
