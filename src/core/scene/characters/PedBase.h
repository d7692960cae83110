// PedBase: a box that poses a skeleton it does not own. The bones are other
// geometries of the world; the solving steps turn them (ball joints, hinges,
// following an orientation, whole limbs) within per-bone rotation limits and
// keep their world matrices up to date. BiPed names a skeleton and runs the
// steps in its fixed order.
//
// A limit set is REAL[6]: the minimum X, Y, Z, then the maximum X, Y, Z of
// the axis-angle vector of the bone's relative matrix, in degrees.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Box.h"

struct PedBase;

// PedBase's ten operations after Box's 107, in slot order.
struct PedBaseMethods : BoxMethods {
  void (*SolveHingeSystem)(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                           Geometry* hinge, REAL* hingeConstraint, Geometry* follow, REAL* followConstraint);
  void (*SolveLowerLimbSystem)(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                               Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                               REAL* followConstraint);
  void (*SolveUpperLimbSystem)(PedBase* self, Geometry* target, Geometry* scapula, REAL* scapulaConstraint,
                               Geometry* ballJoint, REAL* ballConstraint, Geometry* hinge,
                               REAL* hingeConstraint, Geometry* follow, REAL* followConstraint);
  void (*SolveBallJoint)(PedBase* self, Geometry* ballJoint, Geometry* target, Geometry* follow,
                         REAL maxAngle);
  void (*SolveHingeJoint)(PedBase* self, Geometry* hinge, Geometry* target, Geometry* ballJoint,
                          Geometry* follow, REAL* hingeConstraint, REAL angleOffset);
  void (*SolveFollow)(PedBase* self, Geometry* follow, Geometry* target, REAL maxAngle);
  void (*ConstrainRotMat)(PedBase* self, fxMat4* mat, REAL* rotationMin, REAL* rotationMax);
  Geometry* (*BindObj)(PedBase* self, strHandle name, Geometry* current);
  void (*HUpdateAbsMat)(PedBase* self, Geometry* parent, Geometry* geom);
  void (*HUpdateMatChain)(PedBase* self, Geometry* parent, Geometry* child);
};
constexpr INT32 methNumPedBase = 117;
static_assert(sizeof(PedBaseMethods) == methNumPedBase * 8);
SP_SLOT_LIST(PedBaseMethods, BoxMethods, SolveHingeSystem, SolveLowerLimbSystem, SolveUpperLimbSystem,
             SolveBallJoint, SolveHingeJoint, SolveFollow, ConstrainRotMat, BindObj, HUpdateAbsMat,
             HUpdateMatChain);

// Step limits of the limb solves, in degrees per call.
constexpr REAL kPedBallStep = 30.0f;      // ball joints and followers of the hinge systems
constexpr REAL kPedPreTurnStep = 15.0f;   // the turn of a limb's first bone before its solve
constexpr REAL kPedScapulaStep = 20.0f;   // the scapula's first turn towards the hand target
constexpr REAL kPedScapulaReach = 60.0f;  // the scapula's turn after the arm is solved

// The solver base (248 bytes: Box's layout, no fields of its own).
//
// Every step that would write a matrix that is not finite (a bone or target
// of zero scale, positions out of range) leaves the bone unchanged: relative
// matrices are saved with the scene.
struct PedBase : Box {
  const PedBaseMethods* Ops() const { return static_cast<const PedBaseMethods*>(vtbl.get()); }

  // With an authoring unit: the unit shows relMat (its applyMat) and hears
  // that the geometry changed (SendUpdate 3); then Geometry's update, whose
  // answer it gives.
  static BOOL OnUpdate(Object* self);

  // The hinge bent, then the ball joint turned at most 30 degrees to bring
  // follow to target, then follow turned at most 30 degrees to target's
  // orientation; each bone clamped to its limits and the line's world
  // matrices brought up to date. Nothing unless target, ballJoint, hinge,
  // follow and a geometry parent of ballJoint are given.
  static void SolveHingeSystem(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                               Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                               REAL* followConstraint);
  // A leg: the hip first turned at most 15 degrees towards the target's
  // orientation, then SolveHingeSystem's steps. Same preconditions.
  static void SolveLowerLimbSystem(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                                   Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                                   REAL* followConstraint);
  // An arm: the scapula reset to no rotation and turned towards the target
  // (20 degrees), the shoulder pre-turned (15), the elbow bent, the shoulder
  // turned (30), the scapula again (60), the wrist to the target's
  // orientation (30). Nothing unless target, scapula, ballJoint, hinge,
  // follow and a geometry parent of the scapula are given.
  static void SolveUpperLimbSystem(PedBase* self, Geometry* target, Geometry* scapula,
                                   REAL* scapulaConstraint, Geometry* ballJoint, REAL* ballConstraint,
                                   Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                                   REAL* followConstraint);
  // Turns ballJoint (in its own frame) so that the direction from it to
  // follow points at target, by at most maxAngle degrees; no turn when they
  // are aligned already or either point lies at the joint.
  static void SolveBallJoint(PedBase* self, Geometry* ballJoint, Geometry* target, Geometry* follow,
                             REAL maxAngle);
  // Bends hinge about one axis (the one with the widest limits: X, then Y,
  // then Z) so that the segments ballJoint-hinge and hinge-follow span the
  // distance from ballJoint to target; straight (angleOffset) when the
  // target is out of reach or a segment has no length. Negated when the
  // axis's minimum outweighs its maximum, then clamped. The hinge's rotation
  // and scale are replaced, its position kept.
  static void SolveHingeJoint(PedBase* self, Geometry* hinge, Geometry* target, Geometry* ballJoint,
                              Geometry* follow, REAL* hingeConstraint, REAL angleOffset);
  // Turns follow towards target's orientation by at most maxAngle degrees.
  static void SolveFollow(PedBase* self, Geometry* follow, Geometry* target, REAL maxAngle);
  // Clamps mat's rotation in place (ConstrainJointRotation); no SetRelMat.
  static void ConstrainRotMat(PedBase* self, fxMat4* mat, REAL* rotationMin, REAL* rotationMax);
  // current when name is 0 or its text empty; otherwise the Geometry of
  // that name in the root's tree, or none.
  static Geometry* BindObj(PedBase* self, strHandle name, Geometry* current);
  // With parent given, geom's absMat from its relMat and parent's absMat;
  // then the same for every child of geom, down the whole subtree.
  static void HUpdateAbsMat(PedBase* self, Geometry* parent, Geometry* geom);
  // The world matrices of the line from just below parent down to child,
  // top first. Nothing unless parent is a proper ancestor of child and
  // every bone of the line is a geometry (bone names come from content).
  static void HUpdateMatChain(PedBase* self, Geometry* parent, Geometry* child);

  // Box's table with OnUpdate replaced, then the ten above.
  static const PedBaseMethods* Methods();
};
static_assert(sizeof(PedBase) == 248);

// The descriptor of PedBase ({4D48E918-B793-459E-8750-A8879D77429C}, 248
// bytes, super Box), built on first use.
spClass* PedBaseClass();
