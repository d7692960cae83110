// A geometry's authoring unit as the scene model reaches it: the update
// notices go through frObject::SendUpdate (whose sink receives them), the
// matrix the unit shows for its geometry is written into its applyMat, and a
// locked unit keeps its geometry in place. The
// units lie above the scene: the frame's answers are installed by the
// composition root; until then a unit is neither told nor written.
#pragma once

#include "core/kernel/spHandle.h"
#include "core/math/fxMat4.h"

// SendUpdate reason: the unit's geometry changed.
constexpr INT32 kGeometryUnitChanged = 3;

// Sends the unit the update notice (reason, no parameter) when it is an
// authoring unit (an auObject).
void GeometryUnitSendUpdate(spHandle* unit, INT32 reason);

// The unit shows mat for its geometry: copied into its applyMat when it is a
// geometry unit (an auGeometry); any other unit is left alone.
void GeometryUnitSetApplyMat(spHandle* unit, const fxMat4& mat);

// Whether the unit is a geometry unit whose edit level is geoLocked: the
// geometry's relative matrix is then left as it is (Geometry::SetRelMat).
BOOL GeometryUnitIsGeoLocked(spHandle* unit);

struct GeometryUnitAccess {
  void (*SendUpdate)(spHandle* unit, INT32 reason);
  void (*SetApplyMat)(spHandle* unit, const fxMat4& mat);
  BOOL (*IsGeoLocked)(spHandle* unit);
};
// Installs the answers (null: none); answers the previous ones.
const GeometryUnitAccess* SetGeometryUnitAccess(const GeometryUnitAccess* access);
