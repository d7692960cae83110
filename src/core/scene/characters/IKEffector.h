// The IK end effectors: IKEffector (a joint mesh) and IKLink (a joint
// bone). Each update an effector finds its target geometry by name, turns
// the constrained joints above it (GeoConstraint.h), nearest first, so that
// it comes within reach of the target (damped cyclic coordinate descent),
// and then takes the target's orientation at its own place.
//
// targetObj is a counted reference managed only through NamedTarget.h: it
// is dropped on attach, detach and Dispose, when the target leaves the
// effector's tree, and is never given to a copy; it is not saved.
#pragma once

#include <cstddef>

#include "core/scene/characters/GeoConstraint.h"

// The effector mesh (336 bytes): GeoConstraint's table with Init, Dispose,
// Copy, OnAttach, OnDetach and OnUpdate replaced.
struct IKEffector : GeoConstraint {
  ptr32<Geometry> targetObj;  // hidden handle, not saved: the target found under `target`
  strHandle target;           // the target's name
  INT32 ikDepth;              // how many constrained ancestors the solve may turn

  // targetObj none, ikDepth 2, mdGEOM_AUTHORING_UPDATE set (the joint's
  // Init has locked the limits before).
  static void Init(spHandle* self);
  // Lets go of the target; the class chain disposes the rest.
  static void Dispose(spHandle* self);
  // The copy holds no target: it finds its own by name.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // targetObj none, then Geometry's attach (or detach).
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  // The solve; answers TRUE.
  static BOOL OnUpdate(Object* self);

  static const PolyMethods* Methods();
};
static_assert(sizeof(IKEffector) == 336);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(IKEffector, targetObj) == 324 && offsetof(IKEffector, target) == 328 &&
              offsetof(IKEffector, ikDepth) == 332);
#pragma GCC diagnostic pop

// The effector bone (412 bytes): LinkConstraint's table with the same
// operations replaced as IKEffector's.
struct IKLink : LinkConstraint {
  ptr32<Geometry> targetObj;
  strHandle target;
  INT32 ikDepth;

  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  static BOOL OnUpdate(Object* self);

  static const LinkMethods* Methods();
};
static_assert(sizeof(IKLink) == 412);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(IKLink, targetObj) == 400 && offsetof(IKLink, target) == 404 &&
              offsetof(IKLink, ikDepth) == 408);
#pragma GCC diagnostic pop

// The descriptors, built on first use: IKEffector
// ({2A95D981-3A08-11D4-980C-0050DA1FF442}, super GeoConstraint) and IKLink
// ({C376C6DB-69C0-4DC9-B3A8-EF6438D40381}, super LinkConstraint).
spClass* IKEffectorClass();
spClass* IKLinkClass();

// The most passes of one update's solve, and the distance (units) within
// which the effector counts as having reached its target.
constexpr INT32 kIKMaxPasses = 10;
constexpr REAL kIKThreshold = 1.0f;

// One pass over the ancestor line from node up (world points): each
// constrained node, while depth lasts, turns towards the target
// (IKTurnTowardsTarget; damping x 0.9 per joint) with the aim point the
// effector itself at `last`, else the position of the joint turned before
// (`previous`, updated to each turned joint's position). Unconstrained
// ancestors are passed through; the climb ends at depth 0, within
// threshold, at the root or below a World. Each node's absMat is brought up
// to date on the way back. effector moves with the turns. Answers the
// effector's distance from the target.
REAL SolveIKChain(Geometry* node, Geometry* last, INT32 depth, const fxVect3 target, fxVect3 effector,
                  fxVect3 previous, REAL threshold, REAL damping);

// One damped step of the joint node: the direction from node to a blend of
// effector and aimPoint (the effector while the target lies within three
// quarters of its reach, the aim point beyond the whole reach) turned
// towards the target by the angle between them x damping, at most 10
// degrees, about their common normal in node's own coordinates; the limits
// apply (SetRelMat). effector moves with the joint. No turn when the
// directions agree, the effector lies on the joint, or the result is not
// finite.
void IKTurnTowardsTarget(Geometry* node, Geometry* last, const fxVect3 target, fxVect3 effector,
                         const fxVect3 aimPoint, REAL damping);
