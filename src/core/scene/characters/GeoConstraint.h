// The constrained joints: GeoConstraint (a polygon mesh) and LinkConstraint
// (a bone). Every relative matrix set on one is first forced within its
// per-axis limits (JointLimits.h): the axis-angle vector of the rotation
// (degrees) and the translation in units of 72. A new joint is locked at
// its creation pose until an editor widens the limits. The IK effectors
// (IKEffector.h) turn these joints.
#pragma once

#include <cstddef>

#include "core/scene/characters/RuntimeBases.h"
#include "core/scene/meshes/Link.h"

// The joint mesh (324 bytes): PolyEx's layout and 109 operations, Init and
// SetRelMat replaced.
struct GeoConstraint : PolyEx {
  fxVect3 positionMin;  // translation / 72, per axis
  fxVect3 rotationMin;  // axis-angle vector (degrees), per component
  fxVect3 positionMax;
  fxVect3 rotationMax;

  // Locks the joint at its present pose: both rotation bounds the
  // axis-angle vector of relMat (whose rotation rows are squared in place),
  // both position bounds its translation / 72.
  static void Init(spHandle* self);
  // The caller's matrix limited in place, then Geometry's SetRelMat. A
  // matrix the limits cannot make finite (a degenerate rotation) is refused:
  // relMat and the caller's matrix stay as they were.
  static void SetRelMat(Geometry* self, fxMat4* mat);

  static const PolyMethods* Methods();
};
static_assert(sizeof(GeoConstraint) == 324);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(GeoConstraint, positionMin) == 276 && offsetof(GeoConstraint, rotationMin) == 288 &&
              offsetof(GeoConstraint, positionMax) == 300 && offsetof(GeoConstraint, rotationMax) == 312);
#pragma GCC diagnostic pop

// The joint bone (400 bytes): Link's layout and 109 operations, Init and
// SetRelMat replaced as GeoConstraint's.
struct LinkConstraint : Link {
  fxVect3 positionMin;
  fxVect3 rotationMin;
  fxVect3 positionMax;
  fxVect3 rotationMax;

  static void Init(spHandle* self);
  static void SetRelMat(Geometry* self, fxMat4* mat);

  static const LinkMethods* Methods();
};
static_assert(sizeof(LinkConstraint) == 400);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(LinkConstraint, positionMin) == 352 && offsetof(LinkConstraint, rotationMin) == 364 &&
              offsetof(LinkConstraint, positionMax) == 376 && offsetof(LinkConstraint, rotationMax) == 388);
#pragma GCC diagnostic pop

// The descriptors, built on first use: GeoConstraint
// ({C66A6D82-3A08-11D4-980C-0050DA1FF442}, super PolyEx) and LinkConstraint
// ({9DBCF232-CFBB-4811-8A41-AB355B679BFF}, super Link).
spClass* GeoConstraintClass();
spClass* LinkConstraintClass();

// TRUE when the object is a joint the IK solve turns: a GeoConstraint or a
// LinkConstraint, or of a subclass of either.
BOOL IsConstraintJoint(const spHandle* object);
