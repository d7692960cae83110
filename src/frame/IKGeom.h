// IKGeom, an inverse-kinematics goal: an auxiliary geometry unit placed at
// a target geometry unit's position and named after it with "-IK". While the
// digitizer world model solves its goals, the chain of units above the
// target is bent so that the target follows the goal. The target is found
// again by name after a file was read. Its table is auGeometry's with five
// operations replaced, then ikApply and SetRef.
#pragma once

#include "frame/auGeometry.h"

struct IKGeom;

struct IKGeomMethods : auGeometryMethods {
  REAL (*ikApply)(IKGeom* self, REAL tolerance);
  void (*SetRef)(IKGeom* self, auGeometry* target);
};
constexpr INT32 methNumIKGeomOwn = 2;
static_assert(sizeof(IKGeomMethods) == sizeof(auGeometryMethods) + methNumIKGeomOwn * 8);
SP_SLOT_LIST(IKGeomMethods, auGeometryMethods, ikApply, SetRef);

// What ikApply answers when no solve step ran: the largest float below 2^127.
constexpr REAL kIKUnsolved = 1.7014117e38f;
// The suffix of a goal's name after its target's.
constexpr const CHAR* kIKSuffix = "-IK";

struct IKGeom : auGeometry {
  fxVect3 lastTarget;  // the target's world position when the goal was placed

  const IKGeomMethods* IKOps() const { return static_cast<const IKGeomMethods*>(vtbl.get()); }
  static const IKGeomMethods* Methods();

  // Vertices shown, edit level geoObjectEdit.
  static void Init(spHandle* self);
  // The geometry record and "IKref" with a name that is not used: the
  // target is found again by the goal's name.
  static INT32 Read(frObject* self, ReadArgs* args);
  // The geometry record, then "IKref" with the target's name (empty when
  // there is none).
  static INT32 Write(frObject* self, WriteArgs* args);
  // Entered into (taken out of, forgetting the target) the IK list of the
  // DigiModel above, then the children's OnAttach (OnDetach); the target
  // never learns of its goal.
  static void OnAttach(auObject* self);
  static void OnDetach(auObject* self);

  // One solve towards the goal: at most 10 steps of the target's parent's
  // ikHFollow while the distance left exceeds the tolerance, with the scale
  // 0.5 / n over the n units above the target that may turn (0.5 when none
  // may), then the target matched to the goal. Answers the distance left,
  // kIKUnsolved when no step ran.
  static REAL ikApply(IKGeom* self, REAL tolerance);
  // The goal placed on the target: its world matrix, lastTarget and the
  // name target + "-IK".
  static void SetRef(IKGeom* self, auGeometry* target);
};
static_assert(sizeof(IKGeom) == 296);

// The descriptor ("IKGeom" under "auGeometry", editing "Geometry").
spClass* IKGeomClass();
