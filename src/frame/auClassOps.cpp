// Making a unit and its engine object through the unit's descriptor.
#include "frame/auClassOps.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/Object.h"

namespace {

// Steps 1 to 4 of making a unit: the unit and its engine object made,
// linked and placed. Whatever was made is released when a step raises, and
// the error goes on.
auObject* MakeUnitInPlace(auClass* self, frObject* parent, Pool* pool, spClass* modelClass) {
  if (!pool && parent) pool = PoolOf(parent);
  if (self && !modelClass) modelClass = self->engineClass;
  auObject* unit = nullptr;
  spHandle* model = nullptr;
  exTRY {
    if (!self || !pool || !modelClass) exTHROW(exErrInvalidParam);
    unit = static_cast<auObject*>(self->vtbl->Alloc(self, pool));
    if (!unit) exTHROW(exErrOutOfMemory);
    model = modelClass->vtbl->New(modelClass, pool);
    if (!model) exTHROW(exErrOutOfMemory);
    unit->itsMdObj = model;
    if (HasObjectOperations(model)) static_cast<Object*>(model)->itsAuObj = unit;
    if (parent) {
      attachInfo info{parent, nullptr};
      frObject::Attach(unit, &info);
    } else {
      auPoolAddTopLevel(model);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    // The unit is not initialised yet: its block goes without its disposal.
    if (model) {
      if (HasObjectOperations(model)) {
        auto* o = static_cast<Object*>(model);
        o->itsAuObj = nullptr;
        o->Ops()->Detach(o);
      }
      model->vtbl->Release(model);
    }
    if (unit) pool->vtbl->ReleaseBlock(pool, unit);
    exRethrow();
    return nullptr;
  }
  exEND
  return unit;
}

}  // namespace

auObject* auClassOps::NewUnit(auClass* self, frObject* parent, Pool* pool, spClass* modelClass) {
  auObject* unit = MakeUnitInPlace(self, parent, pool, modelClass);
  if (!unit) return nullptr;
  unit->UnitOps()->UniqueName(unit);
  self->vtbl->PerformInit(self, unit, nullptr);
  if (parent) {
    unit->Ops()->Bind(unit);
    frObject::SendUpdate(unit, frUpdAttached, 0);
  }
  return unit;
}

auObject* auClassOps::NewUnitPlain(auClass* self, frObject* parent, Pool* pool, spClass* modelClass) {
  auObject* unit = MakeUnitInPlace(self, parent, pool, modelClass);
  if (unit) self->vtbl->PerformInit(self, unit, nullptr);
  return unit;
}
