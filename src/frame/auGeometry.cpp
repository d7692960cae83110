// The stand-in geometry and action-box units' calls, through the authoring
// units' operation table.
#include "frame/auGeometry.h"

#include "core/objects/PoolIterator.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "frame/auUnitOps.h"

void auGeometry::GetWorldMatrix(auGeometry* self, REAL* matrix) {
  if (auto op = GetAuUnitOps().GetWorldMatrix) {
    op(self, matrix);
    return;
  }
  static constexpr REAL kIdentity[auWorldMatrixSize] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (INT32 i = 0; i < auWorldMatrixSize; ++i) matrix[i] = kIdentity[i];
}

void auGeometry::SetWorldMatrix(auGeometry* self, const REAL* matrix) {
  if (auto op = GetAuUnitOps().SetWorldMatrix) op(self, matrix);
}

void auGeometry::GetRelMatrix(auGeometry* self, fxMat4* matrix) {
  if (auto op = GetAuUnitOps().GetRelMatrix) op(self, matrix);
}

void auGeometry::SetRelMatrix(auGeometry* self, const fxMat4* matrix) {
  if (auto op = GetAuUnitOps().SetRelMatrix) op(self, matrix);
}

void auGeometry::SetConstraintRelMatrix(auGeometry* self, const fxMat4* matrix) {
  if (auto op = GetAuUnitOps().SetConstraintRelMatrix) op(self, matrix);
}

void auGeometry::UpdateParentGroupBounds(auGeometry* self) {
  if (auto op = GetAuUnitOps().UpdateParentGroupBounds) op(self);
}

auMaterial* auGeometry::GetMaterial(auGeometry* self) {
  auto op = GetAuUnitOps().GetMaterial;
  return op ? op(self) : nullptr;
}

void auGeometry::SetMaterial(auGeometry* self, auMaterial* material) {
  if (auto op = GetAuUnitOps().SetMaterial) op(self, material);
}

void auGeometry::SetEditLevel(auGeometry* self, INT32 level) {
  if (auto op = GetAuUnitOps().SetEditLevel) op(self, level);
}

void auGeometry::HSetInitXformState(auGeometry* self) {
  if (auto op = GetAuUnitOps().HSetInitXformState) op(self);
}

void auGeometry::HMirror(auGeometry* self, const fxMat4* matrix) {
  if (auto op = GetAuUnitOps().HMirror) op(self, matrix);
}

BOOL auGeometry::IsGeometry(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auGeometry") : FALSE;
}

void auActBox::GetBoxVert(auActBox* self, bVertInfo* vertex) {
  if (auto op = GetAuUnitOps().GetBoxVert) op(self, vertex);
}

void auActBox::SetBoxVert(auActBox* self, const bVertInfo* vertex) {
  if (auto op = GetAuUnitOps().SetBoxVert) op(self, vertex);
}

void auActBox::ConstrainActBox(auActBox* self) {
  if (auto op = GetAuUnitOps().ConstrainActBox) op(self);
}

// The units' answers to the scene model (GeometryUnitAccess): update
// notices to any authoring unit, the shown matrix into a geometry unit.
const GeometryUnitAccess* auGeometryUnitAccess() {
  static const GeometryUnitAccess access = {
      [](spHandle* unit, INT32 reason) {
        auto* frame = static_cast<frObject*>(unit);
        if (auObject::IsUnit(frame)) frame->Ops()->SendUpdate(frame, reason, 0);
      },
      [](spHandle* unit, const fxMat4& mat) {
        auto* frame = static_cast<frObject*>(unit);
        if (auGeometry::IsGeometry(frame)) static_cast<auGeometry*>(frame)->applyMat = mat;
      },
  };
  return &access;
}
