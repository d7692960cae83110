// The frame's collision pass: every object listed since the last pass is
// tested against the scene tree (sibling lists, children unless a flag or a
// static group's bounds say otherwise); a contact is answered by the two
// objects' Collide and, unless either refuses, by pushing the bodies apart
// and exchanging momentum at the contact point.
//
// Collide callbacks and timers run inside the walks and may detach or
// release any object, the one being walked included: the list holds a
// reference on each listed object, the walk holds one on the object it
// stands on and reads its next sibling only after the callbacks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/physics/PhysLocal.h"
#include "core/physics/mdPhysSvc.h"
#include "script/ScriptSvc.h"

namespace {

// Contact speeds at or above this (along the normal) count as resting.
constexpr REAL kApproachSpeed = -0.00001f;
constexpr REAL kPushExtra = 0.1f;  // a push goes this fraction further ...
constexpr REAL kPushExtraMax = 5;  // ... by this much at most

// TRUE when obj1's world position, in the group's object space, lies
// strictly inside the group's relCube grown by obj1's absRadius.
BOOL PhysInsideGroup(Geometry* group, Geometry* obj1) {
  fxMat4 inverse;
  fxMat4Invert(group->absMat, inverse);
  fxVect3 local;
  fxVect3Transform(inverse, obj1->absMat.Row(3), local);
  const REAL r = obj1->absRadius;
  const fxCubeBounds& c = group->relCube;
  return local[0] > c.minx - r && local[0] < c.maxx + r && local[1] > c.miny - r && local[1] < c.maxy + r &&
         local[2] > c.minz - r && local[2] < c.maxz + r;
}

void PhysCheckList(mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj, mdPhysics* ph1,
                   Object* first, INT32 depth) {
  if (depth >= kGeometryMaxDepth) return;
  for (Object* p = first; p;) {
    phys::ObjectHold hold(p);
    if (p != obj1 && p != hPhysObj) {
      // Only geometries have the place and bounds the tests read.
      Geometry* g = IsGeometry(p) ? static_cast<Geometry*>(p) : nullptr;
      if (g && !p->GetFlag(mdOBJ_CHKCOLLISION | mdOBJ_NO_COLLISION))
        mdPhysSvc::CollisionCheckOne(self, obj1, v1, hPhysObj, ph1, g);
      if (p->hChild && !p->GetFlag(mdOBJ_PHYSICS | mdOBJ_TREE_NO_COLLISION) &&
          (!p->GetFlag(mdOBJ_STATIC) || (g && PhysInsideGroup(g, obj1))))
        PhysCheckList(self, obj1, v1, hPhysObj, ph1, p->hChild, depth + 1);
    }
    p = p->hNext;
  }
}

// The lever arm of a body at the contact: none (the normal, which cancels
// every turning term) for a body that is immovable or may not turn.
void PhysLeverArm(const mdPhysics* ph, const fxCollideParms* parms, fxVect3 r) {
  if (ph->imass > phys::kMovableIMass && (ph->flags & mdFCollisionAtt))
    fxVectSub(3, parms->collisionPt, ph->x, r);
  else
    phys::Copy3(parms->normal, r);
}

// normal . ((r x normal) through IInvAbs) x r: the turning share of a body's response.
REAL PhysTurnShare(const mdPhysics* ph, const fxVect3 r, const fxVect3 normal) {
  fxVect3 a, b, c;
  fxVect3Cross(r, normal, a);
  fxVect3Orient(ph->IInvAbs, a, b);
  fxVect3Cross(b, r, c);
  return fxVect3Dot(normal, c);
}

}  // namespace

void phys::AppendCollideObject(mdPhysSvc* self, Geometry* obj) {
  uArray* list = self->hTestCollideObjs;
  if (!list) return;
  const ptr32<Geometry> word = obj;
  uArray* grown = list->Ops()->AddElems(list, &word, 1, nullptr);
  if (!grown) return;
  self->hTestCollideObjs = grown;
  obj->vtbl->AddRef(obj);
}

void mdPhysSvc::AddCollideObject(mdPhysSvc* self, Geometry* hObj) {
  if (hObj && !hObj->GetFlag(mdOBJ_PHYSICS)) phys::AppendCollideObject(self, hObj);
}

// A listed object that physics did not move (AddCollideObject) meets the
// tree standing still, with an immovable record standing for it: the bodies
// it meets respond, it does not move. Objects listed during the pass are
// checked in the same pass. The list is cleared and its references dropped
// after the pass.
void mdPhysSvc::CollisionCheckAll(mdPhysSvc* self, Geometry* hObj) {
  for (INT32 i = 0; self->hTestCollideObjs && i < self->hTestCollideObjs->numElems; ++i) {
    uArray* list = self->hTestCollideObjs;
    Geometry* o = *static_cast<ptr32<Geometry>*>(list->Ops()->GetElemPtr(list, i));
    mdPhysics* ph = o->GetFlag(mdOBJ_PHYSICS) ? phys::PhysicsOf(o) : nullptr;
    fxVect3 motion;
    if (ph) {
      fxVectSub(3, ph->x, ph->lastx, motion);
      CollisionCheckTree(self, o, motion, o, ph, hObj);
    } else {
      mdPhysics standIn;
      InitStatic(self, &standIn);
      phys::Zero3(motion);
      CollisionCheckTree(self, o, motion, o, &standIn, hObj);
    }
  }
  uArray* list = self->hTestCollideObjs;
  if (!list) return;
  std::vector<Geometry*> listed;
  for (INT32 i = 0; i < list->numElems; ++i)
    listed.push_back(*static_cast<ptr32<Geometry>*>(list->Ops()->GetElemPtr(list, i)));
  list->Ops()->Truncate(list, 0);
  for (Geometry* o : listed) o->vtbl->Release(o);
}

void mdPhysSvc::CollisionCheckTree(mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj,
                                   mdPhysics* physics1, Geometry* hTree) {
  if (!obj1) return;
  PhysCheckList(self, obj1, v1, hPhysObj, physics1, hTree, 0);
}

// The contact record lies on the script stack for the callbacks; the guard
// gives its 56 bytes back on every path, an error raised by a callback
// passing on after it.
BOOL mdPhysSvc::CollisionCheckOne(mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj,
                                  mdPhysics* physics1, Geometry* hObj2) {
  if (!obj1 || !hObj2) return FALSE;
  phys::ObjectHold holdObj1(obj1), holdObj2(hObj2);
  mdPhysics* ph2 = phys::PhysicsOf(hObj2);
  phys::RunTimers(self);
  spInstance* host = spService::GetInst(self);
  ScriptSvc* scripts = host ? host->GetScriptSvc() : nullptr;
  ScriptStackGuard frame(scripts, sizeof(fxCollideParms));
  fxCollideParms local;
  auto* parms = static_cast<fxCollideParms*>(frame.Data());
  if (!parms) {
    if (scripts) return FALSE;  // the stack is full: raised already
    parms = &local;             // no script machine: nothing reads the record but us
  }
  *parms = fxCollideParms{};
  if (v1) phys::Copy3(v1, parms->v1);
  if (ph2 && hObj2->GetFlag(mdOBJ_PHYSICS)) fxVectSub(3, ph2->x, ph2->lastx, parms->v2);

  const BOOL hit = TestCollision(self, obj1, hObj2, parms);
  if (!hit || hObj2->GetFlag(mdOBJ_STATIC)) return hit;
  self->LastCollideParms = *parms;
  const BOOL second = GeometryOpsOf(hObj2)->Collide(hObj2, hPhysObj, obj1, nullptr);
  const BOOL first = GeometryOpsOf(obj1)->Collide(obj1, hPhysObj, hObj2, parms);
  if (!second || !first) return FALSE;
  phys::RunTimers(self);
  mdPhysics standIn1, standIn2;
  if (!physics1) {
    InitStatic(self, &standIn1);
    physics1 = &standIn1;
  }
  if (!ph2) {
    InitStatic(self, &standIn2);
    ph2 = &standIn2;
  }
  DoCollision(self, hPhysObj, physics1, hObj2, ph2, parms);
  return hit;
}

BOOL mdPhysSvc::TestCollision(mdPhysSvc*, Geometry* obj1, Geometry* obj2, fxCollideParms* parms) {
  if (!obj1 || !obj2 || !parms) return FALSE;
  const REAL* pos1 = obj1->absMat.Row(3);
  const REAL* pos2 = obj2->absMat.Row(3);
  const GeometryMethods* ops1 = GeometryOpsOf(obj1);
  const GeometryMethods* ops2 = GeometryOpsOf(obj2);
  if (!CollideSpheres(pos1, obj1->absRadius, pos2, obj2->absRadius, parms)) return FALSE;
  if (obj1->GetFlag(mdOBJ_CUBE_COLLISION) || obj2->GetFlag(mdOBJ_CUBE_COLLISION)) {
    const REAL r1 = ops1->GetHitRadius(obj1, pos2);
    const REAL r2 = ops2->GetHitRadius(obj2, pos1);
    if (!CollideSpheres(pos1, r1, pos2, r2, parms)) return FALSE;
  }
  if (obj2->GetGeomFlag(mdGEOM_PLANE)) {
    phys::UpdateWorldPlane(obj2);
    const REAL r1 = ops1->GetNormalHitRadius(obj1, obj2->absNormal);
    if (!CollideSpherePlane(pos1, r1, obj2->absNormal, obj2->absOffset, obj2->absMat, obj2->relCube, parms))
      return FALSE;
  }
  if (obj1->GetGeomFlag(mdGEOM_PLANE)) {
    phys::UpdateWorldPlane(obj1);
    const REAL r2 = ops2->GetNormalHitRadius(obj2, obj1->absNormal);
    SwapContactEnds(parms);
    const BOOL hit =
        CollideSpherePlane(pos2, r2, obj1->absNormal, obj1->absOffset, obj1->absMat, obj1->relCube, parms);
    SwapContactEnds(parms);
    if (!hit) return FALSE;
    fxVectScale(3, parms->normal, -1.0f);
  }
  return TRUE;
}

void mdPhysSvc::DoCollision(mdPhysSvc* self, Geometry* obj1, mdPhysics* physics1, Geometry* obj2,
                            mdPhysics* physics2, fxCollideParms* parms) {
  if (!physics1 || !physics2 || !parms) return;
  physics1->flags |= mdFInContact;
  physics2->flags |= mdFInContact;
  Rebound(self, obj1, physics1, obj2, physics2, parms);
}

// Two immovable bodies that may not turn have nothing to exchange: the
// transfer is skipped rather than divided by 0.
void mdPhysSvc::Rebound(mdPhysSvc* self, Geometry* obj1, mdPhysics* ph1, Geometry* obj2, mdPhysics* ph2,
                        fxCollideParms* parms) {
  if (!ph1 || !ph2 || !parms) return;
  PushApart(self, ph1, ph2, parms->normal, parms->overlap);
  PushApart(self, ph2, ph1, parms->normal, -parms->overlap);
  parms->overlap *= 0.5f;
  fxVectScaleAdd(3, parms->overlap, parms->normal, parms->collisionPt, parms->collisionPt);

  fxVect3 r1, r2, u1, u2, du;
  PhysLeverArm(ph1, parms, r1);
  PhysLeverArm(ph2, parms, r2);
  fxVect3Cross(ph1->w, r1, u1);
  fxVectAdd(3, u1, ph1->v, u1);
  fxVect3Cross(ph2->w, r2, u2);
  fxVectAdd(3, u2, ph2->v, u2);
  fxVectSub(3, u1, u2, du);
  const REAL d = fxVect3Dot(du, parms->normal);
  if (d < kApproachSpeed) {
    const REAL e = std::min(ph1->bounce, ph2->bounce);
    const REAL g1 = PhysTurnShare(ph1, r1, parms->normal);
    const REAL g2 = PhysTurnShare(ph2, r2, parms->normal);
    const REAL denominator = g2 + (ph2->imass + ph1->imass) + g1;
    if (denominator != 0) {
      const REAL j = -(e + 1) * d / denominator;
      fxVect3 transfer;
      phys::Copy3(parms->normal, transfer);
      fxVectScale(3, transfer, j);
      ApplyForce(self, ph1, transfer, r1, 1);
      ApplyForce(self, ph2, transfer, r2, -1);
    }
  }
  if (ph1->imass > phys::kMovableIMass) UpdateBounds(self, obj1, ph1);
  if (ph2->imass > phys::kMovableIMass) UpdateBounds(self, obj2, ph2);
}

void mdPhysSvc::PushApart(mdPhysSvc*, mdPhysics* ph, mdPhysics* ph2, const REAL* normal, REAL overlap) {
  if (!ph || !normal || !(ph->flags & mdFCollisionPos) || !(ph->mass > 0)) return;
  REAL s = overlap;
  if (ph2 && ph2->mass > 0 && (ph2->flags & mdFCollisionPos))
    s = ph2->mass * overlap / (ph->mass + ph2->mass);
  const REAL distance = s + std::min(kPushExtra * s, kPushExtraMax);
  for (INT32 i = 0; i < 3; ++i)
    if (ph->flags & (mdFCollisionPosX << i)) ph->x[i] += normal[i] * distance;
}
