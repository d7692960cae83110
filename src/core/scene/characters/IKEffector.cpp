// The IK effectors IKEffector and IKLink: their class operations, the
// update's solve shared by both, and the chain solve and the damped turn of
// one joint.
//
// The solve writes relMat, which is saved: every step whose matrix is not
// finite leaves the bone as it was, a dot product of unit vectors is
// clamped before acos, and an effector lying on a joint (|E| below
// 0.00001) turns nothing.
#include "core/scene/characters/IKEffector.h"

#include <cmath>

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/math/fxAxisAmount.h"
#include "core/scene/characters/JointLimits.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/geometry/NamedTarget.h"
#include "core/scene/world/World.h"

namespace {

constexpr REAL kIKNoErrorYet = 1.7014117e38f;  // 2 to the power 127
constexpr REAL kIKDampingShare = 0.1f;         // shared out among the counted joints
constexpr REAL kIKDampingDecay = 0.9f;         // per joint farther up
constexpr REAL kIKStepLimit = 10.0f;           // degrees per step
constexpr REAL kIKAligned = 0.99999f;          // cosine at which no step is taken
constexpr REAL kIKNearReach = 0.75f;           // share of the effector's reach aimed with the effector alone
constexpr INT32 kIKDefaultDepth = 2;

// The parent when it is a Geometry, else null.
Geometry* IKGeometryParent(Geometry* g) {
  Object* parent = g->hParent;
  return IsGeometry(parent) ? static_cast<Geometry*>(parent) : nullptr;
}

// absMat = relMat x the parent's absMat, or relMat without a parent.
void IKComposeAbsMat(Geometry* g) {
  if (Geometry* parent = IKGeometryParent(g))
    fxMat4Mul(g->relMat, parent->absMat, g->absMat);
  else
    g->absMat = g->relMat;
}

void IKCopyPoint(const REAL* from, fxVect3 to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// Tells the object's authoring unit, when it has one, that its geometry changed.
void IKTellUnit(Object* o) {
  if (spHandle* unit = o->itsAuObj) GeometryUnitSendUpdate(unit, kGeometryUnitChanged);
}

REAL IKSolveLevel(Geometry* node, Geometry* last, INT32 depth, const fxVect3 target, fxVect3 effector,
                  fxVect3 previous, REAL threshold, REAL damping, INT32 level) {
  REAL d = fxPoint3Distance(target, effector);
  // The climb is bounded like every walk of the tree: a damaged tree whose
  // parent links loop, or one deeper than the engine stack allows, stops.
  if (depth <= 0 || !node || d <= threshold || level >= kGeometryMaxDepth) return d;
  Geometry* parent = IKGeometryParent(node);
  if (!parent || parent->IsA(WorldClass())) return d;
  fxVect3 kept;
  IKCopyPoint(previous, kept);
  fxMat4Mul(node->relMat, parent->absMat, node->absMat);
  if (IsConstraintJoint(node)) {
    IKTurnTowardsTarget(node, last, target, effector, node == last ? effector : kept, damping);
    fxMat4 abs;
    GeometryOpsOf(node)->GetAbsMat(node, &abs);
    IKCopyPoint(abs.Row(3), previous);
    d = fxPoint3Distance(target, effector);
    --depth;
    damping *= kIKDampingDecay;
  }
  d = IKSolveLevel(parent, last, depth, target, effector, previous, threshold, damping, level + 1);
  fxMat4Mul(node->relMat, parent->absMat, node->absMat);
  node->ResetGeomFlag(mdGEOM_RELMAT_CHANGED);
  return d;
}

// The effector's world matrix brought up to date for a pass. Each pass
// moves the joints, and UpdateAbsMat's mark (mdOBJ_ABSMAT) would keep the
// matrix of the first pass: the marks from the effector up to the nearest
// joint are cleared first (the joints' own matrices are kept current by the
// chain solve).
void IKUpdateEffectorMat(Geometry* effector, Geometry* first) {
  if (first) {
    INT32 level = 0;
    for (Object* o = effector; o && o != first && level < kGeometryMaxDepth; o = o->hParent, ++level)
      o->ResetFlag(mdOBJ_ABSMAT);
  }
  GeometryOpsOf(effector)->UpdateAbsMat(effector);
}

// The target of this update: looked up by name on every update when the
// name has a text (held in place of the one before; the effector itself is
// never held), else the one held while it stays in the effector's tree.
Geometry* IKFindTarget(Geometry* effector, ptr32<Geometry>& targetObj, strHandle name) {
  CHAR text[kNamedTargetText + 1];
  if (!NamedTargetText(effector, name, text)) return NamedTargetKept(effector, targetObj);
  Geometry* found = NamedTargetFind(effector, text);
  NamedTargetHold(targetObj, found == effector ? nullptr : found);
  return found;
}

template <class Effector>
BOOL IKSolveEffector(Effector* e) {
  Geometry* target = IKFindTarget(e, e->targetObj, e->target);
  if (!target) return TRUE;
  fxMat4 TM;
  GeometryOpsOf(target)->GetAbsMat(target, &TM);

  // The chain: the constrained ancestors, nearest first, at most ikDepth.
  Geometry* first = nullptr;
  Geometry* last = nullptr;
  INT32 count = 0;
  INT32 level = 0;
  for (Object* o = e->hParent; o && count < e->ikDepth && level < kGeometryMaxDepth;
       o = o->hParent, ++level) {
    if (IsConstraintJoint(o)) {
      if (!first) first = static_cast<Geometry*>(o);
      last = static_cast<Geometry*>(o);
      ++count;
    }
    IKTellUnit(o);
  }
  const REAL damping = count ? kIKDampingShare / static_cast<REAL>(count) : 0.0f;

  REAL err = kIKNoErrorYet;
  for (INT32 pass = 0; pass < kIKMaxPasses && err > kIKThreshold; ++pass) {
    IKUpdateEffectorMat(e, first);
    fxMat4 EM;
    GeometryOpsOf(e)->GetAbsMat(e, &EM);
    if (first) {
      // The effector point and the previous joint's position start as two
      // copies of the effector's place: the first moves with the joints,
      // the second follows the joints turned.
      fxVect3 effector, previous;
      IKCopyPoint(EM.Row(3), effector);
      IKCopyPoint(EM.Row(3), previous);
      err = SolveIKChain(first, last, e->ikDepth, TM.Row(3), effector, previous, kIKThreshold, damping);
    }
  }
  if (first) IKUpdateEffectorMat(e, first);

  // The target's orientation at the effector's own place.
  fxMat4 m = TM;
  if (Geometry* parent = IKGeometryParent(e)) {
    fxMat4 inverse;
    fxMat4Invert(parent->absMat, inverse);
    fxMat4Mul(TM, inverse, m);
  }
  for (INT32 r = 0; r < 3; ++r) fxVect3Normalize(m.Row(r), m.Row(r));
  IKCopyPoint(e->relMat.Row(3), m.Row(3));
  if (JointMatrixFinite(m)) GeometryOpsOf(e)->SetRelMat(e, &m);
  IKTellUnit(e);
  return TRUE;
}

template <class Effector>
void IKInitEffector(Effector* e) {
  e->targetObj = nullptr;
  e->ikDepth = kIKDefaultDepth;
  e->SetGeomFlag(mdGEOM_AUTHORING_UPDATE);
}

// The copy is made with the source's target out of the field, so it never
// carries a reference it did not count (a copy disposed on a failure would
// release it).
template <class Effector>
spHandle* IKCopyEffector(Effector* e, CopyArgs* args, spHandle* (*baseCopy)(spHandle*, CopyArgs*)) {
  Geometry* held = e->targetObj;
  e->targetObj = nullptr;
  spHandle* copy = nullptr;
  exTRY {
    copy = baseCopy(e, args);
    exPopTry(FALSE);
  }
  exCATCH {
    e->targetObj = held;
    exRethrow();
    return nullptr;
  }
  exEND
  e->targetObj = held;
  return copy;
}

spClass* NewEffectorClass(const void* methods, const CHAR* name, const CHAR* superName, UINT32 size,
                          const GUID* guid) {
  auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  spClass::ConstructWithGuid(self, NewMethodVariable(methods), name, superName, size, guid);
  return self;
}

}  // namespace

REAL SolveIKChain(Geometry* node, Geometry* last, INT32 depth, const fxVect3 target, fxVect3 effector,
                  fxVect3 previous, REAL threshold, REAL damping) {
  return IKSolveLevel(node, last, depth, target, effector, previous, threshold, damping, 0);
}

// `last` belongs to the operation's signature; the step itself does not
// depend on it (the caller picks the aim point).
void IKTurnTowardsTarget(Geometry* node, Geometry*, const fxVect3 target, fxVect3 effector,
                         const fxVect3 aimPoint, REAL damping) {
  fxMat4 inverse;
  fxMat4Invert(node->absMat, inverse);
  fxVect3 T, E, Q;
  fxVect3Transform(inverse, target, T);
  fxVect3Transform(inverse, effector, E);
  fxVect3Transform(inverse, aimPoint, Q);
  const REAL reach = fxVect3Magnitude(E);
  if (!(reach >= fxSmall)) return;  // the effector on the joint (or a singular joint matrix)
  REAL f = (fxVect3Magnitude(T) - kIKNearReach * reach) / ((1.0f - kIKNearReach) * reach);
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  fxVect3 A, u, v;
  for (INT32 i = 0; i < 3; ++i) A[i] = (1 - f) * E[i] + f * Q[i];
  fxVect3Normalize(A, u);
  fxVect3Normalize(T, v);
  REAL c = fxVect3Dot(u, v);
  if (c >= kIKAligned) return;
  if (c < -1) c = -1;
  REAL angle = std::acos(c) * fxRadToDeg * damping;
  if (angle > kIKStepLimit) angle = kIKStepLimit;
  if (angle < -kIKStepLimit) angle = -kIKStepLimit;
  fxVect3 normal, axis;
  fxVect3Cross(u, v, normal);
  fxVect3Normalize(normal, axis);
  fxVectScale(3, axis, angle);
  fxMat4 R;
  fxAxisAngleToMat4(axis, R);
  fxMat4 turned;
  fxMat4Mul(R, node->relMat, turned);
  if (!JointMatrixFinite(turned)) return;
  GeometryOpsOf(node)->SetRelMat(node, &turned);
  IKComposeAbsMat(node);
  fxVect3Transform(node->absMat, E, effector);
}

// ---- IKEffector and IKLink ----

// The two effector classes carry the same fields after different joints;
// their operations are written once over either layout.
namespace {

template <class T>
void EffectorDropTarget(Object* self) {
  NamedTargetDrop(static_cast<T*>(self)->targetObj);
}

template <class T, class M>
const M* EffectorTable(const M& base) {
  M t = base;
  t.Init = T::Init;
  t.Dispose = T::Dispose;
  t.Copy = T::Copy;
  t.OnAttach = T::OnAttach;
  t.OnDetach = T::OnDetach;
  t.OnUpdate = T::OnUpdate;
  return MakeStaticTable(t);
}

}  // namespace

void IKEffector::Init(spHandle* self) { IKInitEffector(static_cast<IKEffector*>(self)); }
void IKLink::Init(spHandle* self) { IKInitEffector(static_cast<IKLink*>(self)); }

void IKEffector::Dispose(spHandle* self) { EffectorDropTarget<IKEffector>(static_cast<Object*>(self)); }
void IKLink::Dispose(spHandle* self) { EffectorDropTarget<IKLink>(static_cast<Object*>(self)); }

spHandle* IKEffector::Copy(spHandle* self, CopyArgs* args) {
  return IKCopyEffector(static_cast<IKEffector*>(self), args, GeoConstraint::Methods()->Copy);
}
spHandle* IKLink::Copy(spHandle* self, CopyArgs* args) {
  return IKCopyEffector(static_cast<IKLink*>(self), args, LinkConstraint::Methods()->Copy);
}

void IKEffector::OnAttach(Object* self) {
  EffectorDropTarget<IKEffector>(self);
  Geometry::OnAttach(self);
}
void IKLink::OnAttach(Object* self) {
  EffectorDropTarget<IKLink>(self);
  Geometry::OnAttach(self);
}

void IKEffector::OnDetach(Object* self) {
  EffectorDropTarget<IKEffector>(self);
  Geometry::OnDetach(self);
}
void IKLink::OnDetach(Object* self) {
  EffectorDropTarget<IKLink>(self);
  Geometry::OnDetach(self);
}

BOOL IKEffector::OnUpdate(Object* self) { return IKSolveEffector(static_cast<IKEffector*>(self)); }
BOOL IKLink::OnUpdate(Object* self) { return IKSolveEffector(static_cast<IKLink*>(self)); }

const PolyMethods* IKEffector::Methods() {
  static const PolyMethods* table = EffectorTable<IKEffector>(*GeoConstraint::Methods());
  return table;
}

const LinkMethods* IKLink::Methods() {
  static const LinkMethods* table = EffectorTable<IKLink>(*LinkConstraint::Methods());
  return table;
}

spClass* IKEffectorClass() {
  static spClass* cls = NewEffectorClass(IKEffector::Methods(), "IKEffector", "GeoConstraint",
                                         sizeof(IKEffector), &CLSID_IKEffector);
  return cls;
}

spClass* IKLinkClass() {
  static spClass* cls =
      NewEffectorClass(IKLink::Methods(), "IKLink", "LinkConstraint", sizeof(IKLink), &CLSID_IKLink);
  return cls;
}
