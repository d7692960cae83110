// The geometry unit as the scene model reaches it: update notices, the
// shown matrix and the lock, through the installed answers.
#include "core/scene/geometry/GeometryUnit.h"

namespace {

const GeometryUnitAccess kNoGeometryUnit = {
    .SendUpdate = [](spHandle*, INT32) {},
    .SetApplyMat = [](spHandle*, const fxMat4&) {},
    .IsGeoLocked = [](spHandle*) -> BOOL { return FALSE; },
};
const GeometryUnitAccess* g_geometryUnit = &kNoGeometryUnit;

}  // namespace

const GeometryUnitAccess* SetGeometryUnitAccess(const GeometryUnitAccess* access) {
  const GeometryUnitAccess* previous = g_geometryUnit;
  g_geometryUnit = access ? access : &kNoGeometryUnit;
  return previous;
}

void GeometryUnitSendUpdate(spHandle* unit, INT32 reason) {
  if (unit) g_geometryUnit->SendUpdate(unit, reason);
}

void GeometryUnitSetApplyMat(spHandle* unit, const fxMat4& mat) {
  if (unit) g_geometryUnit->SetApplyMat(unit, mat);
}

BOOL GeometryUnitIsGeoLocked(spHandle* unit) { return unit ? g_geometryUnit->IsGeoLocked(unit) : FALSE; }
