#include "frame/auBeCue.h"

#include "core/objects/PoolIterator.h"
#include "frame/auUnitOps.h"

BOOL auBeCue::CompileKeys(auBeCue* self) {
  auto op = GetAuUnitOps().CompileKeys;
  return op ? op(self) : FALSE;
}

BOOL auBeCue::IsCueUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeCue") : FALSE;
}
