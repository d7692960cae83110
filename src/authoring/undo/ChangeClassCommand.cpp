// The stand-in class change of a unit's engine object.
#include "authoring/undo/ChangeClassCommand.h"

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/PoolIterator.h"
#include "frame/frObject.h"

ChangeClassCommand::ChangeClassCommand(auObject* unit, spClass* authoringClass, spClass* engineClass)
    : unit_(unit), poolRef_(unit), authoringClass_(authoringClass), otherClass_(engineClass) {
  if (!unit || !unit->itsMdObj || !authoringClass || !IsKindNamed(authoringClass, "auObject") ||
      !engineClass || !IsKindNamed(engineClass, "Object"))
    exTHROW(exErrInvalidParam);
}

void ChangeClassCommand::Apply() {
  auObject* unit = unit_;
  spHandle* object = unit ? unit->itsMdObj.get() : nullptr;
  spClass* target = otherClass_;
  if (!object || !target) return;
  spClass* former = object->GetClass();
  if (former == target) return;
  // The block may move; an Init of the new class that fails frees it.
  spHandle* changed = object->vtbl->ChangeClass(object, target);
  unit->itsMdObj = changed;
  if (!changed) return;
  otherClass_ = former;
  frObject::SendUpdate(unit, kUpdateObjectExchanged, 0);
  frObject::SetDirtyFlag(unit, TRUE);
}
