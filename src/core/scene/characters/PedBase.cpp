// PedBase's solving steps: ball joints, hinges, following an orientation,
// the limb systems built from them, and the bookkeeping of the bones' world
// matrices. Points are row vectors: a bone's absMat is its relMat times its
// parent's absMat, so a turn R in the bone's own frame is R x relMat.
#include "core/scene/characters/PedBase.h"

#include <cmath>

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/math/fxAxisAmount.h"
#include "core/scene/characters/JointLimits.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/geometry/NamedTarget.h"

namespace {

Geometry* PedGeometryParent(Geometry* g) {
  Object* parent = g->hParent;
  return parent && IsGeometry(parent) ? static_cast<Geometry*>(parent) : nullptr;
}

void PedAbsFromParent(Geometry* g, const Geometry* parent) {
  fxMat4Mul(g->relMat, parent->absMat, g->absMat);
}

// The bone's relative matrix set through its own SetRelMat (its class's
// rules apply); a matrix that is not finite leaves the bone as it is.
void PedSetRelMat(Geometry* bone, fxMat4& mat) {
  if (!JointMatrixFinite(mat)) return;
  GeometryOpsOf(bone)->SetRelMat(bone, &mat);
}

// ConstrainRotMat on a bone's relMat with a REAL[6] limit set.
void PedConstrain(PedBase* self, Geometry* bone, REAL* limits) {
  if (!limits) return;
  self->Ops()->ConstrainRotMat(self, &bone->relMat, limits, limits + 3);
}

// The world matrices from `first` down to follow, each from its own parent.
void PedChainFrom(PedBase* self, Geometry* first, Geometry* follow) {
  if (Geometry* parent = PedGeometryParent(first)) self->Ops()->HUpdateMatChain(self, parent, follow);
}

void PedUpdateSubtree(const Geometry* parent, Object* node, INT32 depth) {
  if (!node || !IsGeometry(node) || depth >= kGeometryMaxDepth) return;
  auto* g = static_cast<Geometry*>(node);
  if (parent) PedAbsFromParent(g, parent);
  for (Object* child = g->hChild; child; child = child->hNext) PedUpdateSubtree(g, child, depth + 1);
}

// The line from just below top down to node, top first; the caller has
// checked that top is an ancestor of node and every bone between is a
// geometry.
void PedUpdateLine(Geometry* top, Geometry* node) {
  if (node == top) return;
  auto* parent = static_cast<Geometry*>(node->hParent.get());
  PedUpdateLine(top, parent);
  PedAbsFromParent(node, parent);
}

// SolveHingeSystem's three steps: bend the hinge, turn the ball joint,
// turn follow; each bone clamped and the line brought up to date.
void PedHingeSteps(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                   Geometry* hinge, REAL* hingeConstraint, Geometry* follow, REAL* followConstraint) {
  const PedBaseMethods* ops = self->Ops();
  ops->SolveHingeJoint(self, hinge, target, ballJoint, follow, hingeConstraint, 0);
  ops->HUpdateMatChain(self, ballJoint, follow);
  ops->SolveBallJoint(self, ballJoint, target, follow, kPedBallStep);
  PedConstrain(self, ballJoint, ballConstraint);
  PedChainFrom(self, ballJoint, follow);
  ops->SolveFollow(self, follow, target, kPedBallStep);
  PedConstrain(self, follow, followConstraint);
  ops->HUpdateMatChain(self, hinge, follow);
}

}  // namespace

BOOL PedBase::OnUpdate(Object* self) {
  auto* ped = static_cast<PedBase*>(self);
  if (spHandle* unit = ped->itsAuObj) {
    GeometryUnitSetApplyMat(unit, ped->relMat);
    GeometryUnitSendUpdate(unit, kGeometryUnitChanged);
  }
  return Geometry::OnUpdate(self);
}

void PedBase::SolveHingeSystem(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                               Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                               REAL* followConstraint) {
  if (!target || !ballJoint || !hinge || !follow || !PedGeometryParent(ballJoint)) return;
  PedHingeSteps(self, target, ballJoint, ballConstraint, hinge, hingeConstraint, follow, followConstraint);
}

// The limb's first bone is turned towards the target's orientation before
// the hinge system runs; the follower's limits are the ones applied here.
void PedBase::SolveLowerLimbSystem(PedBase* self, Geometry* target, Geometry* ballJoint, REAL* ballConstraint,
                                   Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                                   REAL* followConstraint) {
  if (!target || !ballJoint || !hinge || !follow) return;
  Geometry* ballParent = PedGeometryParent(ballJoint);
  if (!ballParent) return;
  PedAbsFromParent(ballJoint, ballParent);
  self->Ops()->SolveFollow(self, ballJoint, target, kPedPreTurnStep);
  PedConstrain(self, follow, followConstraint);
  self->Ops()->HUpdateMatChain(self, ballParent, follow);
  PedHingeSteps(self, target, ballJoint, ballConstraint, hinge, hingeConstraint, follow, followConstraint);
}

void PedBase::SolveUpperLimbSystem(PedBase* self, Geometry* target, Geometry* scapula,
                                   REAL* scapulaConstraint, Geometry* ballJoint, REAL* ballConstraint,
                                   Geometry* hinge, REAL* hingeConstraint, Geometry* follow,
                                   REAL* followConstraint) {
  if (!target || !scapula || !ballJoint || !hinge || !follow || !PedGeometryParent(scapula)) return;
  const PedBaseMethods* ops = self->Ops();

  // The scapula starts from no rotation, its scale and place kept.
  fxMat4 reset = scapula->relMat;
  const REAL s = fxVect3Magnitude(reset.Row(0));
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 c = 0; c < 3; ++c) reset.Row(r)[c] = r == c ? s : 0.0f;
  if (JointMatrixFinite(reset)) scapula->relMat = reset;

  PedChainFrom(self, scapula, follow);
  ops->SolveBallJoint(self, scapula, target, ballJoint, kPedScapulaStep);
  PedConstrain(self, scapula, scapulaConstraint);
  PedChainFrom(self, scapula, follow);

  ops->SolveFollow(self, ballJoint, target, kPedPreTurnStep);
  PedConstrain(self, follow, followConstraint);
  PedChainFrom(self, ballJoint, follow);

  ops->SolveHingeJoint(self, hinge, target, ballJoint, follow, hingeConstraint, 0);
  PedChainFrom(self, hinge, follow);

  ops->SolveBallJoint(self, ballJoint, target, follow, kPedBallStep);
  PedConstrain(self, ballJoint, ballConstraint);
  PedChainFrom(self, ballJoint, follow);

  ops->SolveBallJoint(self, scapula, target, follow, kPedScapulaReach);
  PedConstrain(self, scapula, scapulaConstraint);
  PedChainFrom(self, scapula, follow);

  ops->SolveFollow(self, follow, target, kPedBallStep);
  PedConstrain(self, follow, followConstraint);
  ops->HUpdateMatChain(self, hinge, follow);
}

// Both points in the joint's own frame; acos sees a cosine clamped to
// [-1, 1], since rounding can carry a dot product of unit vectors past it.
void PedBase::SolveBallJoint(PedBase*, Geometry* ballJoint, Geometry* target, Geometry* follow,
                             REAL maxAngle) {
  if (!ballJoint || !target || !follow) return;
  fxMat4 inv;
  fxMat4Invert(ballJoint->absMat, inv);
  fxVect3 f, t;
  fxVect3Transform(inv, follow->absMat.Row(3), f);
  fxVect3Transform(inv, target->absMat.Row(3), t);
  // A point at the joint gives no direction (and no NaN gets further).
  if (!(fxVect3Magnitude(f) >= fxSmall) || !(fxVect3Magnitude(t) >= fxSmall)) return;
  fxVect3Normalize(f, f);
  fxVect3Normalize(t, t);
  const REAL c = fxVect3Dot(f, t);
  if (c >= 0.99999f) return;
  REAL angle = std::acos(c < -1.0f ? -1.0f : c) * fxRadToDeg;
  if (angle > maxAngle) angle = maxAngle;
  fxVect3 axis;
  fxVect3Cross(f, t, axis);
  fxVect3Normalize(axis, axis);
  fxVectScale(3, axis, angle);
  fxMat4 turn;
  fxAxisAngleToMat4(axis, turn);
  fxMat4 m;
  fxMat4Mul(turn, ballJoint->relMat, m);
  PedSetRelMat(ballJoint, m);
}

// The law of cosines gives the angle between the two segments. A target
// nearer than the segments' difference takes the cosine past 1: it is
// clamped (the hinge folds fully, then its limits apply); a segment of no
// length leaves the hinge at angleOffset.
void PedBase::SolveHingeJoint(PedBase*, Geometry* hinge, Geometry* target, Geometry* ballJoint,
                              Geometry* follow, REAL* hingeConstraint, REAL angleOffset) {
  if (!hinge || !target || !ballJoint || !follow || !hingeConstraint) return;
  const REAL* minimum = hingeConstraint;
  const REAL* maximum = hingeConstraint + 3;
  INT32 axis = 0;
  REAL widest = std::fmax(std::fabs(minimum[0]), std::fabs(maximum[0]));
  for (INT32 i = 1; i < 3; ++i) {
    const REAL w = std::fmax(std::fabs(minimum[i]), std::fabs(maximum[i]));
    if (w > widest) {
      widest = w;
      axis = i;
    }
  }

  const REAL l = fxPoint3Distance(ballJoint->absMat.Row(3), target->absMat.Row(3));
  const REAL m = fxPoint3Distance(hinge->absMat.Row(3), follow->absMat.Row(3));
  const REAL o = fxPoint3Distance(ballJoint->absMat.Row(3), hinge->absMat.Row(3));
  REAL angle = angleOffset;
  if (o + m > l && m >= fxSmall && o >= fxSmall) {
    REAL c = (o * o + m * m - l * l) / (2 * m * o);
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    angle = 180.0f - std::acos(c) * fxRadToDeg + angleOffset;
  }
  if (std::fabs(minimum[axis]) > std::fabs(maximum[axis])) angle = -angle;
  if (angle < minimum[axis]) angle = minimum[axis];
  if (angle > maximum[axis]) angle = maximum[axis];

  fxMat4 bent = fxIdentityMat4;
  if (axis == 0) fxMat4RotateX(bent, angle);
  if (axis == 1) fxMat4RotateY(bent, angle);
  if (axis == 2) fxMat4RotateZ(bent, angle);
  bent.mX = hinge->relMat.mX;
  bent.mY = hinge->relMat.mY;
  bent.mZ = hinge->relMat.mZ;
  PedSetRelMat(hinge, bent);
}

void PedBase::SolveFollow(PedBase*, Geometry* follow, Geometry* target, REAL maxAngle) {
  if (!follow || !target) return;
  fxMat4 inv;
  fxMat4Invert(follow->absMat, inv);
  fxMat4 d;
  fxMat4Mul(target->absMat, inv, d);
  for (INT32 r = 0; r < 3; ++r) fxVect3Normalize(d.Row(r), d.Row(r));
  d.mX = d.mY = d.mZ = 0;
  if (!JointMatrixFinite(d)) return;
  fxVect3 axis;
  REAL angle = 0;
  fxRotationToAxisAmount(d, axis, &angle);
  const REAL limit = maxAngle * fxDegToRad;
  if (angle > limit) angle = limit;
  if (angle < -limit) angle = -limit;
  fxMat4 turn;
  fxAxisAmountToRotation(turn, axis, angle);
  fxMat4 m;
  fxMat4Mul(turn, follow->relMat, m);
  PedSetRelMat(follow, m);
}

void PedBase::ConstrainRotMat(PedBase*, fxMat4* mat, REAL* rotationMin, REAL* rotationMax) {
  if (!mat || !rotationMin || !rotationMax) return;
  fxMat4 m = *mat;
  ConstrainJointRotation(m, rotationMin, rotationMax);
  if (JointMatrixFinite(m)) *mat = m;
}

Geometry* PedBase::BindObj(PedBase* self, strHandle name, Geometry* current) {
  CHAR text[kNamedTargetText + 1];
  if (!NamedTargetText(self, name, text)) return current;
  return NamedTargetFind(self, text);
}

void PedBase::HUpdateAbsMat(PedBase*, Geometry* parent, Geometry* geom) {
  PedUpdateSubtree(parent && IsGeometry(parent) ? parent : nullptr, geom, 0);
}

// The line is checked before anything is written: climbing from a child
// whose given parent is no ancestor would pass the root.
void PedBase::HUpdateMatChain(PedBase*, Geometry* parent, Geometry* child) {
  if (!parent || !child || parent == child || !IsGeometry(parent)) return;
  INT32 depth = 0;
  Object* o = child;
  for (; o && o != parent; o = o->hParent) {
    if (!IsGeometry(o) || ++depth > kGeometryMaxDepth) return;
  }
  if (!o) return;
  PedUpdateLine(parent, child);
}

const PedBaseMethods* PedBase::Methods() {
  static const PedBaseMethods* table = [] {
    PedBaseMethods t{};
    static_cast<BoxMethods&>(t) = *Box::Methods();
    t.OnUpdate = OnUpdate;
    t.SolveHingeSystem = SolveHingeSystem;
    t.SolveLowerLimbSystem = SolveLowerLimbSystem;
    t.SolveUpperLimbSystem = SolveUpperLimbSystem;
    t.SolveBallJoint = SolveBallJoint;
    t.SolveHingeJoint = SolveHingeJoint;
    t.SolveFollow = SolveFollow;
    t.ConstrainRotMat = ConstrainRotMat;
    t.BindObj = BindObj;
    t.HUpdateAbsMat = HUpdateAbsMat;
    t.HUpdateMatChain = HUpdateMatChain;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* PedBaseClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(PedBase::Methods()), "PedBase", "Box", sizeof(PedBase),
                               &CLSID_PedBase);
    return self;
  }();
  return cls;
}
