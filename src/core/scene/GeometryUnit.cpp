// The geometry unit's stand-in: update notices and the shown matrix.
#include "core/scene/GeometryUnit.h"

#include "frame/frObject.h"

namespace {

GeometryUnitApplyMatSink g_geometryUnitApplyMatSink = nullptr;

}  // namespace

void GeometryUnitSendUpdate(spHandle* unit, INT32 reason) {
  auto* frame = static_cast<frObject*>(unit);
  if (auObject::IsUnit(frame)) frObject::SendUpdate(frame, reason, 0);
}

void GeometryUnitSetApplyMat(spHandle* unit, const fxMat4& mat) {
  if (unit && g_geometryUnitApplyMatSink) g_geometryUnitApplyMatSink(unit, &mat);
}

GeometryUnitApplyMatSink SetGeometryUnitApplyMatSink(GeometryUnitApplyMatSink sink) {
  GeometryUnitApplyMatSink previous = g_geometryUnitApplyMatSink;
  g_geometryUnitApplyMatSink = sink;
  return previous;
}
