// Geometry's copy and save. A copy never shares the behaviour state, and
// with spCOPYINSTANCE or spCOPYTASK it gets a copy of the task of its own;
// a failure anywhere leaves the source as it was and frees what was made.
// Saving cuts the tree links that a digitizer model unit rebuilds itself.
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// Disposes an object made by a failed copy: with its children when it is
// an Object (a copy's links to siblings and parent are already cut).
void GeometryCopyDiscard(spHandle* made) {
  if (HasObjectOperations(made)) {
    auto* object = static_cast<Object*>(made);
    object->Ops()->HDispose(object);
  } else {
    made->vtbl->Release(made);
  }
}

// Whether an authoring unit is a digitizer model unit. The unit classes
// come with the authoring subsystem, so the class is found by its
// registered name.
bool GeometryUnitIsDigiModel(spHandle* unit) {
  if (!unit) return false;
  spInstance* host = spHandle::GetSpInstance(unit);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* digiModel = classes ? classes->Ops()->FindClassByName(classes, "DigiModel") : nullptr;
  return digiModel && unit->IsA(digiModel);
}

}  // namespace

spHandle* Geometry::Copy(spHandle* self, CopyArgs* args) {
  // A copy made earlier in the same operation is answered as it is: it
  // already has its task.
  spInstance* host = spHandle::GetSpInstance(self);
  spHandleSvc* svc = host ? host->GetSpHandle() : nullptr;
  if (HandleSvcOps(svc)->FindCopy(svc, self, args)) return Object::Copy(self, args);

  auto* g = static_cast<Geometry*>(self);
  const spObjRef task = g->task;
  const UINT32 options = args->options;
  const bool copyTask = task != 0 && (options & (spCOPYINSTANCE | spCOPYTASK)) != 0;
  // The base copy sees neither the behaviour state (owned by this geometry
  // alone) nor, when the task is copied, the task reference.
  BeState* state = g->hBehaveState;
  g->hBehaveState = nullptr;
  if (copyTask) g->task = 0;

  Geometry* copy = nullptr;
  spHandle* taskCopy = nullptr;
  exTRY {
    copy = static_cast<Geometry*>(Object::Copy(self, args));
    if (copy && copyTask) {
      spObjRefTable* table = ObjRefTableOfPool(PoolOf(g));
      if (spHandle* source = table ? table->Ops()->GetRefObj(table, task) : nullptr) {
        args->options = spCOPYOWNED | spCOPYCHILDREN;
        taskCopy = source->vtbl->Copy(source, args);
        args->options = options;
        if (taskCopy) copy->Ops()->SetTask(copy, reinterpret_cast<BeTask*>(taskCopy));
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    args->options = options;
    g->task = task;
    g->hBehaveState = state;
    if (taskCopy) GeometryCopyDiscard(taskCopy);
    // The copy may hold copied children: they go with it.
    if (copy) GeometryCopyDiscard(copy);
    exRethrow();
    return nullptr;
  }
  exEND
  g->task = task;
  g->hBehaveState = state;
  return copy;
}

// self is the saved image: its links still hold the addresses of the live
// objects until the base save turns them into bind positions.
INT32 Geometry::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  auto* g = static_cast<Geometry*>(self);
  if (Object* parent = g->hParent; parent && GeometryUnitIsDigiModel(parent->itsAuObj)) {
    g->hPrev = nullptr;
    g->hNext = nullptr;
    g->hParent = nullptr;
  }
  if (GeometryUnitIsDigiModel(g->itsAuObj)) g->hChild = nullptr;
  return Object::Methods()->Save(self, tmpPool, bindList, newAddresses);
}
