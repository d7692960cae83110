// The physics service itself: its table and factory, the collision list's
// release, gravity, and a body's set-up from its geometry (position,
// orientation, scale and the inertia of a solid box).
#include "core/physics/mdPhysSvc.h"

#include <cmath>
#include <cstring>

#include "core/kernel/ScriptRuns.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spSlots.h"
#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/physics/PhysLocal.h"
#include "script/scModules.h"

namespace {

constexpr INT32 kCollideListRoom = 16;
constexpr REAL kTwelfth = 0.083333336f;  // the solid box's 1/12
constexpr REAL kMassless = 0.00001f;

// A live engine object of the host's heap of class name or a class derived
// from it, its header's first and tag words and its method word closed to
// scripts: one whose header a script wrote in a block of its own is none.
bool PhysScriptObjectOf(spInstance* host, UINT32 word, const CHAR* name) {
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  const void* p = FromLowWord<const void>(word);
  if ((word & 3u) || !mm || !mm->heap || !InHeapSegments(p)) return false;
  const mmBlockHeader* h = FindLiveBlock(mm->heap, p);
  if (!h || !(h->flags & mmfObject) || h->tag == 0 || spScriptMayAccess(LowWord(h), 4, true) ||
      spScriptMayAccess(LowWord(h) + 16, 4, true) || spScriptMayAccess(word, 4, true))
    return false;
  for (const spClass* c = FromLowWord<spClass>(h->tag); c; c = c->superClass)
    if (std::strcmp(c->className.get(), name) == 0) return true;
  return false;
}

// The checks the physics records' own checks ask of their fields' words:
// numbers the script may read or write, and engine objects.
bool PhysScriptWordPasses(spInstance* host, UINT32 word, const spArgCheck& c) {
  if (word == 0) return !(c.flags & safNoNull);
  if (((c.flags & safAlign4) && (word & 3u)) || ((c.flags & safAlign8) && (word & 7u))) return false;
  switch (c.kind) {
    case sakRead:
    case sakWrite:
      return c.sizeArg == kNoSizeArg && spScriptMayAccess(word, c.bytes, c.kind == sakWrite);
    case sakObject:
      return PhysScriptObjectOf(host, word, c.name);
    default:
      return false;
  }
}

}  // namespace

bool phys::ScriptRecordPasses(const void* record, UINT32 bytes, spRecordGate check) {
  if (!scRunningMethods || !record) return true;
  exSys* errors = exGetSys();
  const spGateContext gate{errors ? errors->host.get() : nullptr, &PhysScriptWordPasses};
  const UINT32 word = LowWord(record);
  if ((word & 3u) == 0 && spScriptMayAccess(word, bytes, false) && check(record, gate)) return true;
  return scArgFault();
}

// The objects still listed keep the references the list took: the pools
// that own them free them, possibly before the host releases its services.
UINT32 mdPhysSvc::Release(spService* s) {
  auto* self = static_cast<mdPhysSvc*>(s);
  if (self->refCount == 1) {
    uArray* list = self->hTestCollideObjs;
    self->hTestCollideObjs = nullptr;
    if (list) list->vtbl->Release(list);
  }
  return spService::Release(s);
}

void mdPhysSvc::InitObj(mdPhysSvc*, Geometry* hObj) {
  mdPhysics* ph = phys::PhysicsOf(hObj);
  if (ph && ph->flags == 0) ph->flags = mdFCollisionPos | mdFCollisionAtt;
}

void mdPhysSvc::ResetObj(mdPhysSvc*, Geometry* hObj) {
  if (mdPhysics* ph = phys::PhysicsOf(hObj)) ph->flags &= ~mdFInited;
}

void mdPhysSvc::InitStatic(mdPhysSvc*, mdPhysics* physics) {
  if (!physics) return;
  std::memset(physics, 0, sizeof(mdPhysics));
  physics->bounce = 1.0f;
  physics->flags = mdFInited;
}

// A zero scale leaves R the identity (no division by 0).
void mdPhysSvc::Reinit(mdPhysSvc* self, Geometry* obj, mdPhysics* physics) {
  if (!obj || !physics) return;
  phys::Zero3(physics->P);
  phys::Zero3(physics->L);
  physics->flags |= mdFInited;
  obj->absMat = obj->relMat;
  physics->absScale = fxVect3Magnitude(obj->absMat.Row(0));
  physics->R = fxIdentityMat4;
  if (physics->absScale != 0) {
    for (INT32 r = 0; r < 3; ++r)
      for (INT32 c = 0; c < 3; ++c) physics->R.Row(r)[c] = obj->absMat.Row(r)[c] / physics->absScale;
  }
  phys::Copy3(obj->absMat.Row(3), physics->x);
  fxMat4ToQuat(physics->R, physics->q);
  ComputeInertia(self, obj, physics);
}

// Lists the body once per frame: mdOBJ_PHYSICS stays set until its next
// Render. The list holds a reference until the collision pass clears it.
void mdPhysSvc::Begin(mdPhysSvc* self, Geometry* obj, mdPhysics* physics) {
  if (!obj || !physics) return;
  if (!(physics->flags & mdFInited)) Reinit(self, obj, physics);
  if (!obj->GetFlag(mdOBJ_NO_COLLISION | mdOBJ_PHYSICS)) {
    phys::AppendCollideObject(self, obj);
    phys::Copy3(physics->x, physics->lastx);
  }
  obj->ResetFlag(mdOBJ_CHKCOLLISION);
  obj->SetFlag(mdOBJ_PHYSICS | mdOBJ_ABSMAT);
  physics->flags &= ~mdFInContact;
  ComputeInverseInertia(self, physics);
}

void mdPhysSvc::End(mdPhysSvc*, Geometry* obj, mdPhysics*) {
  if (!obj) return;
  obj->absRadius = fxVect3Magnitude(obj->absMat.Row(0)) * obj->relRadius;
  obj->ResetGeomFlag(mdGEOM_ABSPLANE);
}

void mdPhysSvc::UpdateBounds(mdPhysSvc* self, Geometry* obj, mdPhysics* physics) {
  if (!obj || !physics) return;
  phys::Copy3(physics->x, obj->absMat.Row(3));
  End(self, obj, physics);
}

// A solid box of the geometry's relCube extents. An axis whose inertia is 0
// (a box flat in two directions) gets an inverse of 0: no turning about it.
void mdPhysSvc::ComputeInertia(mdPhysSvc*, Geometry* obj, mdPhysics* physics) {
  if (!obj || !physics) return;
  std::memset(&physics->IInvRel, 0, sizeof(fxMat4));
  if (std::fabs(physics->mass) < kMassless) {
    physics->imass = 0;
    return;
  }
  physics->imass = 1.0f / physics->mass;
  const REAL k = physics->absScale * physics->absScale * physics->mass * kTwelfth;
  const fxCubeBounds& c = obj->relCube;
  const REAL dx = c.maxx - c.minx, dy = c.maxy - c.miny, dz = c.maxz - c.minz;
  const REAL inertia[3] = {k * (dy * dy + dz * dz), k * (dx * dx + dz * dz), k * (dx * dx + dy * dy)};
  for (INT32 i = 0; i < 3; ++i) physics->IInvRel.Row(i)[i] = inertia[i] != 0 ? 1.0f / inertia[i] : 0.0f;
}

void mdPhysSvc::ComputeInverseInertia(mdPhysSvc*, mdPhysics* physics) {
  if (!physics) return;
  fxMat4 transposed, left;
  fxMat4Transpose(physics->R, transposed);
  fxMat4Mul(physics->R, physics->IInvRel, left);
  fxMat4Mul(left, transposed, physics->IInvAbs);
}

void mdPhysSvc::SetGravityVect(mdPhysSvc* self, const REAL* v) {
  if (v) phys::Copy3(v, self->gravityVect);
}

void mdPhysSvc::GetGravityVect(mdPhysSvc* self, REAL* v) {
  if (v) phys::Copy3(self->gravityVect, v);
}

const mdPhysSvcMethods* mdPhysSvc::Methods() {
  static const mdPhysSvcMethods* table = [] {
    mdPhysSvcMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.InitObj = InitObj;
    t.ComputeObj = ComputeObj;
    t.ResetObj = ResetObj;
    t.InitStatic = InitStatic;
    t.SetGravityVect = SetGravityVect;
    t.GetGravityVect = GetGravityVect;
    t.ApplyMatrix = ApplyMatrix;
    t.ApplyDeltaMatrix = ApplyDeltaMatrix;
    t.SetMatrix = SetMatrix;
    t.SetDeltaMatrix = SetDeltaMatrix;
    t.ConvertGravVectToEnum = ConvertGravVectToEnum;
    t.RayHitTree = RayHitTree;
    t.DoCollision = DoCollision;
    t.Rebound = Rebound;
    t.PushApart = PushApart;
    t.AddCollideObject = AddCollideObject;
    t.CollisionCheckAll = CollisionCheckAll;
    t.CollisionCheckTree = CollisionCheckTree;
    t.CollisionCheckOne = CollisionCheckOne;
    t.TestCollision = TestCollision;
    t.RayHitPart = RayHitPart;
    t.Reinit = Reinit;
    t.Begin = Begin;
    t.End = End;
    t.ApplyForces = ApplyForces;
    t.UpdateBounds = UpdateBounds;
    t.ApplyForce = ApplyForce;
    t.ComputeInertia = ComputeInertia;
    t.ComputeInverseInertia = ComputeInverseInertia;
    t.RayHitTreeInt = RayHitTreeInt;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreatePhysSvc(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<mdPhysSvc*>(NewService(host, sizeof(mdPhysSvc), mdPhysSvc::Methods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(mdPhysSvc) - sizeof(spService));
  self->hTestCollideObjs =
      NewArray(uArrayClassDesc(), BlockHeader(self)->pool, kCollideListRoom, sizeof(ptr32<Geometry>), 0);
  mmSealBlock(self->hTestCollideObjs.get());  // objects the pass follows: never a script's to write
  const fxVect3 down = {0, -1, 0};
  mdPhysSvc::SetGravityVect(self, down);
  mmSys* mm = host->GetMmSys();
  mm->vtbl->SetBlockTag(mm, self, mdPhysSvcNumMethods);
  *out = self;
  return 0;
}
