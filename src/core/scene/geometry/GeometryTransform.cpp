// Geometry's transforms: the relative matrix with its uniform-scale rule,
// pre- and post-multiplication, the bounding box, and the world matrix,
// brought up to date in the render pass (ComputeAbsMat) or on demand
// outside it (UpdateAbsMat, parents first).
//
// mdGEOM_RELMAT_CHANGED marks a relMat newer than absMat; mdOBJ_ABSMAT marks
// an absMat that UpdateAbsMat brought up to date between frames, which the
// next ComputeAbsMat takes as this frame's change without recomputing.
#include "core/kernel/piCom.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxVect3.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/GeometryUnit.h"

namespace {

// A parent whose table carries Geometry's operations (a registered
// subclass without its module shares spHandle's table and cannot be asked).
Geometry* GeometryParentOf(Geometry* self) {
  Object* parent = self->hParent;
  UINT32 slots = 0;
  if (!IsGeometry(parent) || !MethodTableSlots(parent->vtbl.get(), &slots) ||
      slots < static_cast<UINT32>(methNumGeometry))
    return nullptr;
  return static_cast<Geometry*>(parent);
}

void GeometryComputeAbsRadius(Geometry* g) {
  g->absRadius = fxVect3Magnitude(g->absMat.Row(0)) * g->relRadius;
}

}  // namespace

void Geometry::Scale(Geometry* self, REAL s) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = m.mYY = m.mZZ = s;
  self->Ops()->PostTransform(self, &m);
}

void Geometry::GetRelMat(Geometry* self, fxMat4* mat) {
  if (mat) *mat = self->relMat;
}

// The player stores the matrix as it comes: no lock, no normalised axes.
void Geometry::SetRelMat(Geometry* self, fxMat4* mat) {
  if (!mat) return;
  if (OnPlayerHost(self)) {
    self->relMat = *mat;
    self->ResetGeomFlag(mdGEOM_ABSPLANE);
    self->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
    self->ResetFlag(mdOBJ_ABSMAT);
    return;
  }
  if (spHandle* unit = self->itsAuObj; unit && GeometryUnitIsGeoLocked(unit)) return;
  if (!self->GetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE)) {
    const REAL s = fxVect3Magnitude(mat->Row(0));
    fxMat4NormalSquare(*mat);
    for (INT32 r = 0; r < 3; ++r)
      for (INT32 j = 0; j < 3; ++j) mat->Row(r)[j] *= s;
  }
  self->relMat = *mat;
  self->ResetGeomFlag(mdGEOM_ABSPLANE);
  self->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  self->ResetFlag(mdOBJ_ABSMAT);
}

void Geometry::GetAbsMat(Geometry* self, fxMat4* mat) {
  if (mat) *mat = self->absMat;
}

void Geometry::SetAbsMat(Geometry* self, const fxMat4* mat) {
  if (mat) self->absMat = *mat;
}

void Geometry::PostTransform(Geometry* self, const fxMat4* mat) {
  if (!mat) return;
  fxMat4Mul(self->relMat, *mat, self->relMat);
  self->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
}

void Geometry::PreTransform(Geometry* self, const fxMat4* mat) {
  if (!mat) return;
  fxMat4Mul(*mat, self->relMat, self->relMat);
  self->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
}

void Geometry::GetRelCube(Geometry* self, fxCubeBounds* cube) {
  if (cube) *cube = self->relCube;
}

void Geometry::SetRelCube(Geometry* self, const fxCubeBounds* cube) {
  if (cube) self->relCube = *cube;
}

BOOL Geometry::ComputeAbsMat(Geometry* self, RenderArgs* args) {
  if (self->GetFlag(mdOBJ_ABSMAT)) {
    self->ResetFlag(mdOBJ_ABSMAT);
    return TRUE;
  }
  if (!args) return FALSE;
  if (!args->parentChanged && !self->GetGeomFlag(mdGEOM_RELMAT_CHANGED)) return FALSE;
  self->ResetGeomFlag(mdGEOM_RELMAT_CHANGED | mdGEOM_ABSPLANE);
  if (const fxMat4* parent = args->parentMat)
    fxMat4Mul(self->relMat, *parent, self->absMat);
  else
    self->absMat = self->relMat;
  GeometryComputeAbsRadius(self);
  return TRUE;
}

BOOL Geometry::UpdateAbsMat(Geometry* self) {
  if (self->GetFlag(mdOBJ_ABSMAT)) return FALSE;
  self->SetFlag(mdOBJ_ABSMAT);
  if (Geometry* parent = GeometryParentOf(self)) {
    parent->Ops()->UpdateAbsMat(parent);
    fxMat4Mul(self->relMat, parent->absMat, self->absMat);
  } else {
    if (!self->GetGeomFlag(mdGEOM_RELMAT_CHANGED)) return FALSE;
    self->absMat = self->relMat;
  }
  self->ResetGeomFlag(mdGEOM_RELMAT_CHANGED | mdGEOM_ABSPLANE);
  GeometryComputeAbsRadius(self);
  for (Object* child = self->hChild; child; child = child->hNext)
    if (IsGeometry(child)) static_cast<Geometry*>(child)->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  return TRUE;
}

void Geometry::WorldToObjRelative(Geometry* self, const fxMat4* inMat, fxMat4* outMat) {
  if (!inMat || !outMat) return;
  fxMat4 abs;
  self->Ops()->GetAbsMat(self, &abs);
  fxMat4 inverse;
  fxMat4Invert(abs, inverse);
  fxMat4Mul(inverse, *inMat, *outMat);
}
