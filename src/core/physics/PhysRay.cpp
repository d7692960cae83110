// Rays through the scene tree: every geometry the segment meets (its
// bounding sphere, or the bounded plane of a plane geometry) is recorded in
// the caller's hit array, nearest first.
//
// The hit array grows as hits come and may move: the ray record holds the
// address of the caller's handle and stores the moved array back into it.
#include <cmath>

#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spSlots.h"
#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/physics/PhysLocal.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/geometry/fxSweep.h"
#include "core/scene/world/Camera.h"

namespace {

// TRUE when the box of the ray's two ends, in the group's object space,
// overlaps the group's relCube (touching counts).
BOOL PhysRayMeetsGroup(Geometry* group, const fxLine& ray) {
  fxMat4 inverse;
  fxMat4Invert(group->absMat, inverse);
  fxVect3 ends[2];
  fxVect3Transform(inverse, ray.fromPt, ends[0]);
  fxVect3Transform(inverse, ray.toPt, ends[1]);
  fxCubeBounds box;
  CubeFromPoints(2, ends, box);
  const fxCubeBounds& c = group->relCube;
  return box.minx <= c.maxx && box.maxx >= c.minx && box.miny <= c.maxy && box.maxy >= c.miny &&
         box.minz <= c.maxz && box.maxz >= c.minz;
}

// Inserts the hit before the first one whose distance is not smaller. An
// array of other elements than hits is left alone.
void PhysAddHit(RayHitRec* rh, const fxRayHit& hit) {
  ptr32<uArray>* handle = rh->hitArray;
  uArray* hits = handle ? handle->get() : nullptr;
  if (!hits || hits->elemSize != static_cast<INT16>(sizeof(fxRayHit))) return;
  INT32 at = 0;
  while (at < hits->numElems && static_cast<fxRayHit*>(hits->Ops()->GetElemPtr(hits, at))->dist < hit.dist)
    ++at;
  if (uArray* grown = hits->Ops()->InsertElem(hits, at, &hit)) *handle = grown;
}

BOOL PhysRayList(mdPhysSvc* self, Object* root, RayHitRec* rh, UINT32 flags, INT32 depth) {
  if (depth >= kGeometryMaxDepth) return FALSE;
  BOOL any = FALSE;
  for (Object* p = root; p;) {
    phys::RunTimers(self);
    phys::ObjectHold hold(p);
    if (IsGeometry(p) && !p->IsA(CameraClass())) {
      auto* g = static_cast<Geometry*>(p);
      if ((flags & rhfTestAll) || !g->GetFlag(mdOBJ_NO_COLLISION)) {
        REAL t;
        if (g->GetGeomFlag(mdGEOM_PLANE) && (rh->level == 0 || (rh->level & g->level) != 0)) {
          phys::UpdateWorldPlane(g);
          t = SweepHitPlaneInCube(g->absNormal, g->absOffset, g->absMat, &g->relCube, rh->ray);
        } else {
          t = SweepSphereHit(g->absMat.Row(3), g->absRadius, rh->ray);
        }
        if (t >= 0) {
          fxRayHit hit{};
          hit.HObj = g;
          fxVectScaleAdd(3, t, rh->ray.dir, rh->ray.fromPt, hit.absPos);
          hit.dist = t * rh->ray.length;
          PhysAddHit(rh, hit);
          any = TRUE;
        }
      }
      if (!(flags & rhfNoChildren) && !g->GetFlag(mdOBJ_TREE_NO_COLLISION) && g->hChild &&
          (!g->GetFlag(mdOBJ_STATIC) || PhysRayMeetsGroup(g, rh->ray)))
        any |= PhysRayList(self, g->hChild, rh, flags & ~rhfNoSiblings, depth + 1);
    }
    p = (flags & rhfNoSiblings) ? nullptr : p->hNext.get();
  }
  return any;
}

}  // namespace

// A script's ray record: the hit array handle's address none (no hits are
// kept) or an aligned word the script may write (the moved array is stored
// there), holding none or an engine array whose elements the script could
// write itself (each hit is inserted as an element; an array of closed
// elements holds words native code trusts). The ray and the level mask are
// plain numbers, and RayHitPart reads nothing of the record.
bool RayHitRecGate(const void* record, const spGateContext& gate) {
  static constexpr spArgCheck kHandle = spDefaultCheck<uArray**>(0);
  static constexpr spArgCheck kArray = spDefaultCheck<uArray*>(0);
  const UINT32 handle = static_cast<const RayHitRec*>(record)->hitArray.word();
  if (handle == 0) return true;
  if (!gate.Passes(handle, kHandle)) return false;
  const UINT32 word = *reinterpret_cast<const UINT32*>(uintptr_t{handle});
  if (word == 0) return true;
  if (!gate.Passes(word, kArray)) return false;
  const uArray* hits = FromLowWord<uArray>(word);
  const spClass* cls = hits->GetClass();
  // An array with no element word yet opens those it gains, unless its class is sealed.
  if (BlockHeader(hits)->size < cls->instanceSize + 4u) return !mmIsSealedClass(cls);
  return spScriptMayAccess(word + cls->instanceSize, 4, true);
}

// A ray of length 0 has no direction: it meets nothing.
BOOL mdPhysSvc::RayHitTree(mdPhysSvc* self, Geometry* root, const REAL* startPoint, const REAL* endPoint,
                           ptr32<uArray>* hitArray, INT32 levels, UINT32 flags) {
  if (!root || !startPoint || !endPoint) return FALSE;
  RayHitRec rh{};
  phys::Copy3(startPoint, rh.ray.fromPt);
  phys::Copy3(endPoint, rh.ray.toPt);
  fxVectSub(3, endPoint, startPoint, rh.ray.dir);
  rh.ray.length = fxVect3Magnitude(rh.ray.dir);
  if (!(rh.ray.length > 0)) return FALSE;
  for (INT32 i = 0; i < 3; ++i) rh.ray.dirNorm[i] = rh.ray.dir[i] / rh.ray.length;
  rh.ray.lengthSq2 = 2 * fxVect3Dot(rh.ray.dir, rh.ray.dir);
  rh.ray.fromMagSq = fxVect3Dot(startPoint, startPoint);
  rh.hitArray = hitArray;
  rh.level = levels;
  if (!phys::ScriptRecordPasses(&rh, 0, &RayHitRecGate)) return FALSE;  // a script's hit array handle
  return PhysRayList(self, root, &rh, flags, 0);
}

BOOL mdPhysSvc::RayHitTreeInt(mdPhysSvc* self, Geometry* root, RayHitRec* rh, UINT32 flags) {
  if (!root || !rh || !phys::ScriptRecordPasses(rh, sizeof(RayHitRec), &RayHitRecGate)) return FALSE;
  return PhysRayList(self, root, rh, flags, 0);
}

// No part tests: the answer is always -1.
REAL mdPhysSvc::RayHitPart(mdPhysSvc*, Geometry*, INT32, RayHitRec*) { return -1.0f; }
