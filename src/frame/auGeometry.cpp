// The stand-in geometry unit's calls, through the installed hooks.
#include "frame/auGeometry.h"

#include "core/objects/PoolIterator.h"

namespace {

const auGeometryHooks* g_auGeometryHooks = nullptr;

}  // namespace

void auGeometry::GetWorldMatrix(auGeometry* self, REAL* matrix) {
  if (g_auGeometryHooks) {
    g_auGeometryHooks->GetWorldMatrix(self, matrix);
    return;
  }
  static constexpr REAL kIdentity[auWorldMatrixSize] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (INT32 i = 0; i < auWorldMatrixSize; ++i) matrix[i] = kIdentity[i];
}

void auGeometry::SetWorldMatrix(auGeometry* self, const REAL* matrix) {
  if (g_auGeometryHooks) g_auGeometryHooks->SetWorldMatrix(self, matrix);
}

void auGeometry::UpdateParentGroupBounds(auGeometry* self) {
  if (g_auGeometryHooks) g_auGeometryHooks->UpdateParentGroupBounds(self);
}

BOOL auGeometry::IsGeometry(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auGeometry") : FALSE;
}

void auGeometry::SetHooks(const auGeometryHooks* hooks) { g_auGeometryHooks = hooks; }
