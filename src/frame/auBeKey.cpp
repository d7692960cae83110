// The key-track units' calls, through the authoring units' operation table.
#include "frame/auBeKey.h"

#include "core/objects/PoolIterator.h"
#include "frame/auUnitOps.h"

INT32 auBeKey::GetKeySize(auBeKey* self) {
  auto op = GetAuUnitOps().GetKeySize;
  return op ? op(self) : 0;
}

void auBeKey::GetKey(auBeKey* self, INT32 index, void* key) {
  if (auto op = GetAuUnitOps().GetKey) op(self, index, key);
}

void auBeKey::SetKey(auBeKey* self, INT32 index, const void* key) {
  if (auto op = GetAuUnitOps().SetKey) op(self, index, key);
}

void auBeKey::RemoveKey(auBeKey* self, INT32 index, void* key) {
  if (auto op = GetAuUnitOps().RemoveKey) op(self, index, key);
}

void auBeKey::InsertKey(auBeKey* self, INT32 track, INT32 index, const void* key) {
  if (auto op = GetAuUnitOps().InsertKey) op(self, track, index, key);
}

void auBeKey::CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst) {
  if (auto op = GetAuUnitOps().CopyKey) op(self, index, key, dst);
}

void auBeKey::DisposeKey(auBeKey* self, void* key) {
  if (auto op = GetAuUnitOps().DisposeKey) op(self, key);
}

void auBeKey::GetControlPt(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v) {
  *t = 0;
  *v = 0;
  if (auto op = GetAuUnitOps().GetControlPt) op(self, cpIndex, t, v);
}

BOOL auBeKey::IsKeyUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeKey") : FALSE;
}

void auBeXform::GetGroup(auBeXform* self, CHAR* name) {
  name[0] = 0;
  if (auto op = GetAuUnitOps().GetGroup) op(self, name);
}

void auBeXform::SetGroup(auBeXform* self, const CHAR* name) {
  if (auto op = GetAuUnitOps().SetGroup) op(self, name);
}

BOOL auBeCue::CompileKeys(auBeCue* self) {
  auto op = GetAuUnitOps().CompileKeys;
  return op ? op(self) : FALSE;
}

BOOL auBeCue::IsCueUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeCue") : FALSE;
}

void auBeCompound::RecomputeKeys(auBeCompound* self) {
  if (auto op = GetAuUnitOps().RecomputeKeys) op(self);
}

BOOL auBeCompound::IsCompoundUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeCompound") : FALSE;
}
