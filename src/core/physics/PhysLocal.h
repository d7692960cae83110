// What the physics service's files share: a geometry's body record, the
// task service's timers, a reference held on an object while callbacks run,
// and small vector steps.
#pragma once

#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/kernel/taskSvc.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxPlane.h"

namespace phys {

// Below this an inverse mass counts as immovable.
constexpr REAL kMovableIMass = 0.00001f;

// The geometry's body record, or null.
inline mdPhysics* PhysicsOf(Geometry* g) {
  return g ? static_cast<mdPhysics*>(GeometryOpsOf(g)->GetPhysics(g)) : nullptr;
}

// Lets the task service run its due timers.
inline void RunTimers(mdPhysSvc* self) {
  spInstance* host = spService::GetInst(self);
  if (taskSvc* tasks = host ? host->GetTask() : nullptr) tasks->Ops()->RunTimers(tasks);
}

// A counted reference on an object for the life of the hold: callbacks may
// detach and release the object being walked.
class ObjectHold {
 public:
  explicit ObjectHold(spHandle* object) : object_(object) {
    if (object_) object_->vtbl->AddRef(object_);
  }
  ~ObjectHold() {
    if (object_) object_->vtbl->Release(object_);
  }
  ObjectHold(const ObjectHold&) = delete;
  ObjectHold& operator=(const ObjectHold&) = delete;

 private:
  spHandle* object_;
};

inline void Copy3(const REAL* from, REAL* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}
inline void Zero3(REAL* v) { v[0] = v[1] = v[2] = 0; }

// Whether a record a script handed the service passes the record's check
// (spArgDecls.h), the record aligned and readable for bytes (0: a record of
// the operation's own holding words a script handed it). The machine
// leaves the words of a service a script sees to the service, so the
// operations that take a record prove it themselves while a script runs;
// native callers hand their own memory, and no record (0) is none. Raises
// 17 when it does not pass (the raise may return).
bool ScriptRecordPasses(const void* record, UINT32 bytes, spRecordGate check);

// Appends the object to the collision list with a reference of the list's.
void AppendCollideObject(mdPhysSvc* self, Geometry* obj);

// The world plane of a plane geometry, brought up to date when it is stale.
inline void UpdateWorldPlane(Geometry* g) {
  if (g->GetGeomFlag(mdGEOM_ABSPLANE)) return;
  TransformPlane(g->absMat, g->planeCenter, g->relNormal, g->absNormal, &g->absOffset);
  g->SetGeomFlag(mdGEOM_ABSPLANE);
}

}  // namespace phys
