#include "frame/auBeCompound.h"

#include "core/objects/PoolIterator.h"
#include "frame/auUnitOps.h"

void auBeCompound::RecomputeKeys(auBeCompound* self) {
  if (auto op = GetAuUnitOps().RecomputeKeys) op(self);
}

BOOL auBeCompound::IsCompoundUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeCompound") : FALSE;
}
