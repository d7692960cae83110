// The geometry unit as the scene model reaches it: update notices and the
// shown matrix.
#include "core/scene/GeometryUnit.h"

#include "frame/auGeometry.h"
#include "frame/frObject.h"

void GeometryUnitSendUpdate(spHandle* unit, INT32 reason) {
  auto* frame = static_cast<frObject*>(unit);
  if (auObject::IsUnit(frame)) frObject::SendUpdate(frame, reason, 0);
}

void GeometryUnitSetApplyMat(spHandle* unit, const fxMat4& mat) {
  auto* frame = static_cast<frObject*>(unit);
  if (auGeometry::IsGeometry(frame)) static_cast<auGeometry*>(frame)->applyMat = mat;
}
