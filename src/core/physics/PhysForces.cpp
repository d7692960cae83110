// A body's step and the matrix operations that drive it: forces and
// torques in world or body space, gravity, drag, the momentum integration of
// one step of unit length, and the masked momentum change of a contact.
//
// A step with a time scale (absTime with a non-zero baseT) counts every
// force, torque and the gravity term by c = deltaT / baseT, and each drag
// factor (1 - drag) becomes (1 - drag) to the power c, so that c steps of
// length 1 and one step of length c damp alike; baseT 0 is unscaled.
#include <cmath>

#include "core/kernel/spSlots.h"
#include "core/math/fxVect3.h"
#include "core/physics/PhysLocal.h"
#include "core/physics/mdPhysSvc.h"

// A script's forces: each vector none or three aligned numbers the script
// may read, the time scale none or its two numbers.
bool mdPhysicsParmsGate(const void* record, const spGateContext& gate) {
  static constexpr spArgCheck kVector = {0, sakRead, safAlign4, kNoSizeArg, sizeof(fxVect3), nullptr};
  static constexpr spArgCheck kTime = spDefaultCheck<const mdPhysicsTime*>(0);
  const auto* parms = static_cast<const mdPhysicsParms*>(record);
  return gate.Passes(parms->absForce.word(), kVector) && gate.Passes(parms->absTorque.word(), kVector) &&
         gate.Passes(parms->relForce.word(), kVector) && gate.Passes(parms->relTorque.word(), kVector) &&
         gate.Passes(parms->absTime.word(), kTime);
}

namespace {

// A script's forces pass their check (else 17).
bool PhysParmsPass(const mdPhysicsParms* parms) {
  return phys::ScriptRecordPasses(parms, sizeof(mdPhysicsParms), &mdPhysicsParmsGate);
}

// The time scale of a step, 1 when unscaled.
REAL PhysStepScale(const mdPhysicsParms* parms) {
  const mdPhysicsTime* t = parms ? parms->absTime.get() : nullptr;
  return t && t->baseT != 0 ? t->deltaT / t->baseT : 1.0f;
}

// The factor (1 - drag) kept over a step of scale c. A drag of 1 or more
// stops the motion in a scaled step (a negative base has no real power).
REAL PhysDragFactor(REAL drag, REAL c) {
  const REAL keep = 1.0f - drag;
  if (c == 1.0f) return keep;
  return keep > 0 ? std::pow(keep, c) : 0.0f;
}

// rel turned by R plus abs, each when given, times c, into out.
void PhysSumTurned(const fxMat4& R, const REAL* rel, const REAL* abs, REAL c, fxVect3 out) {
  phys::Zero3(out);
  if (rel) fxVect3Orient(R, rel, out);
  if (abs) fxVectAdd(3, out, abs, out);
  fxVectScale(3, out, c);
}

// The orientation of a matrix whose rows may carry a uniform scale.
void PhysQuatOf(const fxMat4& mat, fxQuat q) {
  fxMat4 unit = mat;
  const REAL s = fxVect3Magnitude(mat.Row(0));
  if (s != 0)
    for (INT32 r = 0; r < 3; ++r) fxVectScale(3, unit.Row(r), 1.0f / s);
  fxMat4ToQuat(unit, q);
}

// x, q and R from the geometry's world matrix; R carries no scale and no translation.
void PhysTakeMatrix(Geometry* obj, mdPhysics* ph) {
  phys::Copy3(obj->absMat.Row(3), ph->x);
  PhysQuatOf(obj->absMat, ph->q);
  ph->R = fxIdentityMat4;
  if (ph->absScale != 0) {
    for (INT32 r = 0; r < 3; ++r)
      for (INT32 c = 0; c < 3; ++c) ph->R.Row(r)[c] = obj->absMat.Row(r)[c] / ph->absScale;
  }
}

}  // namespace

void mdPhysSvc::ComputeObj(mdPhysSvc* self, Geometry* hObj, mdPhysicsParms* parms) {
  if (!PhysParmsPass(parms)) return;
  mdPhysics* ph = phys::PhysicsOf(hObj);
  if (!ph) return;
  Begin(self, hObj, ph);
  ApplyForces(self, ph, parms, &hObj->absMat);
  End(self, hObj, ph);
}

void mdPhysSvc::ApplyMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat, mdPhysicsParms* parms) {
  if (!PhysParmsPass(parms)) return;
  mdPhysics* ph = phys::PhysicsOf(hObj);
  if (!ph || !mat) return;
  Begin(self, hObj, ph);
  phys::Copy3(mat->Row(3), ph->x);
  PhysQuatOf(*mat, ph->q);
  ApplyForces(self, ph, parms, &hObj->absMat);
  End(self, hObj, ph);
}

void mdPhysSvc::ApplyDeltaMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat, mdPhysicsParms* parms) {
  if (!PhysParmsPass(parms)) return;
  mdPhysics* ph = phys::PhysicsOf(hObj);
  if (!ph || !mat) return;
  Begin(self, hObj, ph);
  fxVect3 move;
  fxVect3Orient(hObj->absMat, mat->Row(3), move);
  fxVectAdd(3, ph->x, move, ph->x);
  fxQuat turn;
  PhysQuatOf(*mat, turn);
  fxQuatMul(turn, ph->q, ph->q);
  ApplyForces(self, ph, parms, &hObj->absMat);
  End(self, hObj, ph);
}

void mdPhysSvc::SetMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat) {
  mdPhysics* ph = phys::PhysicsOf(hObj);
  if (!ph || !mat) return;
  Begin(self, hObj, ph);
  hObj->absMat = *mat;
  PhysTakeMatrix(hObj, ph);
  End(self, hObj, ph);
}

void mdPhysSvc::SetDeltaMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat) {
  mdPhysics* ph = phys::PhysicsOf(hObj);
  if (!ph || !mat) return;
  Begin(self, hObj, ph);
  fxMat4 moved;
  fxMat4Mul(*mat, hObj->absMat, moved);
  hObj->absMat = moved;
  PhysTakeMatrix(hObj, ph);
  End(self, hObj, ph);
}

// y wins over x only when strictly larger, z over the winner likewise.
INT32 mdPhysSvc::ConvertGravVectToEnum(mdPhysSvc*, const REAL* GravVect) {
  if (!GravVect) return GD_NULL;
  INT32 axis = 0;
  REAL largest = std::fabs(GravVect[0]);
  for (INT32 i = 1; i < 3; ++i) {
    if (std::fabs(GravVect[i]) > largest) {
      axis = i;
      largest = std::fabs(GravVect[i]);
    }
  }
  return 2 * axis + (GravVect[axis] >= 0 ? 0 : 1);
}

void mdPhysSvc::ApplyForces(mdPhysSvc* self, mdPhysics* ph, mdPhysicsParms* parms, fxMat4* absMat) {
  if (!PhysParmsPass(parms)) return;
  if (!ph || !absMat) return;
  const REAL c = PhysStepScale(parms);
  fxVect3 push;
  if (parms) {
    PhysSumTurned(ph->R, parms->relTorque, parms->absTorque, c, push);
    fxVectAdd(3, ph->L, push, ph->L);
  }
  fxVectScale(3, ph->L, PhysDragFactor(ph->rotDrag, c));
  fxVect3Orient(ph->IInvAbs, ph->L, ph->w);

  const fxQuat spin = {ph->w[0], ph->w[1], ph->w[2], 0};
  fxQuat change;
  fxQuatMul(ph->q, spin, change);
  fxVectScaleAdd(4, 0.5f, change, ph->q, ph->q);
  fxVectNormalize(4, ph->q, ph->q);
  fxQuatToMat4(ph->q, *absMat);  // translation cleared

  if (parms) {
    PhysSumTurned(ph->R, parms->relForce, parms->absForce, c, push);
    fxVectAdd(3, ph->P, push, ph->P);
  }
  fxVectScaleAdd(3, ph->mass * ph->gravity * c, self->gravityVect, ph->P, ph->P);
  const REAL transDrag = 1.0f - PhysDragFactor(ph->transDrag, c);
  fxVectScaleAdd(3, -(ph->mass * transDrag), ph->v, ph->P, ph->P);
  for (INT32 i = 0; i < 3; ++i) ph->v[i] = ph->P[i] * ph->imass;
  fxVectAdd(3, ph->x, ph->v, ph->x);

  phys::Copy3(ph->x, absMat->Row(3));
  ph->R = *absMat;
  phys::Zero3(ph->R.Row(3));
  for (INT32 r = 0; r < 3; ++r) fxVectScale(3, absMat->Row(r), ph->absScale);
}

// The components of axes the body may not move along (or turn about) are
// dropped before the change is applied.
void mdPhysSvc::ApplyForce(mdPhysSvc*, mdPhysics* ph, const REAL* force, const REAL* arm, INT32 sign) {
  if (!ph || !force || !arm) return;
  const REAL s = sign >= 0 ? 1.0f : -1.0f;
  fxVect3 torque;
  fxVect3Cross(force, arm, torque);
  for (INT32 i = 0; i < 3; ++i) {
    if (ph->flags & (mdFCollisionPosX << i)) ph->P[i] += s * force[i];
    if (ph->flags & (mdFCollisionAttX << i)) ph->L[i] += s * torque[i];
  }
}
