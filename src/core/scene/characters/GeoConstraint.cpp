// The constrained joints GeoConstraint and LinkConstraint: the pose lock of
// Init and the limited SetRelMat, shared by both through their fields of
// the same names and order.
#include "core/scene/characters/GeoConstraint.h"

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/math/fxAxisAmount.h"
#include "core/scene/characters/JointLimits.h"

namespace {

// Both bounds of each pair set to the joint's present pose.
template <class Joint>
void LockJointAtPose(Joint* joint) {
  fxVect3 rotation;
  fxMat4ToAxisAngle(joint->relMat, rotation);
  for (INT32 i = 0; i < 3; ++i) {
    joint->rotationMin[i] = joint->rotationMax[i] = rotation[i];
    // Equal bounds leave no freedom on an axis: a translation of 144 stores 2 in both positionMin
    // and positionMax, since the unit is 72.
    joint->positionMin[i] = joint->positionMax[i] = joint->relMat.Row(3)[i] / kJointPositionUnit;
  }
}

template <class Joint>
void SetLimitedRelMat(Joint* joint, fxMat4* mat) {
  if (!mat) return;
  // The limits are applied to a copy, so that a refused result leaves the caller's matrix as it
  // was.
  fxMat4 limited = *mat;
  ApplyConstraintLimits(limited, joint->rotationMin, joint->rotationMax, joint->positionMin,
                        joint->positionMax);
  // This test must come after the limiting and before either write, because relMat must never
  // receive a matrix that is not finite.
  if (!JointMatrixFinite(limited)) return;
  *mat = limited;
  // The caller's matrix already holds the limited pose, so the caller can read back what was
  // really set. Geometry's routine is called directly: the SetRelMat slot of these classes leads
  // back to this function and would recurse without end.
  Geometry::SetRelMat(joint, mat);
}

spClass* NewConstraintClass(const void* methods, const CHAR* name, const CHAR* superName, UINT32 size,
                            const GUID* guid) {
  // Each call allocates and constructs a new descriptor; the function-local statics in the two
  // callers are what keep it to one per class.
  auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  spClass::ConstructWithGuid(self, NewMethodVariable(methods), name, superName, size, guid);
  return self;
}

}  // namespace

// The bounds come from relMat, so it must hold the creation pose before this runs.
void GeoConstraint::Init(spHandle* self) { LockJointAtPose(static_cast<GeoConstraint*>(self)); }

void GeoConstraint::SetRelMat(Geometry* self, fxMat4* mat) {
  SetLimitedRelMat(static_cast<GeoConstraint*>(self), mat);
}

const PolyMethods* GeoConstraint::Methods() {
  static const PolyMethods* table = [] {
    PolyMethods t = *PolyEx::Methods();
    t.Init = Init;
    t.SetRelMat = SetRelMat;
    return MakeStaticTable(t);
  }();
  return table;
}

void LinkConstraint::Init(spHandle* self) { LockJointAtPose(static_cast<LinkConstraint*>(self)); }

void LinkConstraint::SetRelMat(Geometry* self, fxMat4* mat) {
  SetLimitedRelMat(static_cast<LinkConstraint*>(self), mat);
}

const LinkMethods* LinkConstraint::Methods() {
  static const LinkMethods* table = [] {
    LinkMethods t = *Link::Methods();
    t.Init = Init;
    t.SetRelMat = SetRelMat;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* GeoConstraintClass() {
  static spClass* cls = NewConstraintClass(GeoConstraint::Methods(), "GeoConstraint", "PolyEx",
                                           sizeof(GeoConstraint), &CLSID_GeoConstraint);
  return cls;
}

spClass* LinkConstraintClass() {
  static spClass* cls = NewConstraintClass(LinkConstraint::Methods(), "LinkConstraint", "Link",
                                           sizeof(LinkConstraint), &CLSID_LinkConstraint);
  return cls;
}

BOOL IsConstraintJoint(const spHandle* object) {
  // Null answers FALSE. IKEffector and IKLink descend from these two classes, so an effector
  // higher up a chain counts as a joint as well.
  return object && (object->IsA(GeoConstraintClass()) || object->IsA(LinkConstraintClass()));
}
