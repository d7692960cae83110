// The class change of a unit as a replacement by a copy of other classes.
#include "authoring/undo/ChangeClassCommand.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/objects/PoolIterator.h"

ChangeClassCommand::ChangeClassCommand(auObject* unit, spClass* authoringClass, spClass* engineClass)
    : ReplaceObjectCommand(unit, MakeReplacement(unit, authoringClass, engineClass)) {}

auObject* ChangeClassCommand::MakeReplacement(auObject* unit, spClass* authoringClass, spClass* engineClass) {
  if (!unit || !unit->itsMdObj || !authoringClass || !IsKindNamed(authoringClass, "auObject") ||
      !engineClass || !IsKindNamed(engineClass, "Object")) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  // The copy takes the unit's fields and a copy of its engine object (with
  // the blocks it owns), but no tree links: it enters the tree in the
  // unit's place when the command is applied.
  auto* copy = static_cast<auObject*>(unit->vtbl->CopyObject(unit, PoolOf(unit), spCOPYOWNED));
  if (!copy) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  auObject* changed = nullptr;
  exTRY {
    changed = copy->UnitOps()->ChangeClasses(copy, authoringClass, engineClass);
    exPopTry(FALSE);
  }
  exCATCH {
    // A class change that raised left the copy whole, of its old classes.
    copy->Ops()->HDispose(copy);
    exRethrow();
    return nullptr;
  }
  exEND
  // An Init of a new class that failed freed that block: what is left of the
  // copy goes, and the change is refused.
  spHandle* engine = changed ? changed->itsMdObj.get() : nullptr;
  if (!changed || !engine || engine->GetClass() != engineClass || changed->GetClass() != authoringClass) {
    if (changed) changed->Ops()->HDispose(changed);
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  return changed;
}
