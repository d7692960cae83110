// Transform's class: the pivot composition of its relative matrix, run by
// the render pass's ComputeAbsMat.
#include "core/scene/geometry/Transform.h"

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/math/fxVect3.h"

namespace {

// M = M x T(v): the translation added to the translation row.
void TransformAddTranslation(fxMat4& M, const fxVect3 v) {
  M.mX += v[0];
  M.mY += v[1];
  M.mZ += v[2];
}

}  // namespace

void Transform::ComposeRelMat(const Transform* self, fxMat4& out) {
  // Scale(S) x Shear(Sh): shear is the identity with row 0 (1, h.x, h.y)
  // and row 1 (0, 1, h.z); the diagonal scale multiplies its rows.
  fxMat4 m = fxIdentityMat4;
  m.mXX = self->S[0];
  m.mXY = self->S[0] * self->Sh[0];
  m.mXZ = self->S[0] * self->Sh[1];
  m.mYY = self->S[1];
  m.mYZ = self->S[1] * self->Sh[2];
  m.mZZ = self->S[2];
  // T(-Sp) in front: the translation row becomes -Sp x (Scale x Shear).
  const fxVect3 minusSp = {-self->Sp[0], -self->Sp[1], -self->Sp[2]};
  fxVect3Orient(m, minusSp, m.Row(3));
  TransformAddTranslation(m, self->Sp);
  TransformAddTranslation(m, self->Spt);
  const fxVect3 minusRp = {-self->Rp[0], -self->Rp[1], -self->Rp[2]};
  TransformAddTranslation(m, minusRp);

  fxMat4 rotation;
  fxQuatToMat4(self->R, rotation);
  fxMat4 inverse;
  fxMat4Invert(rotation, inverse);
  fxMat4Mul(m, inverse, out);
  TransformAddTranslation(out, self->Rp);
  TransformAddTranslation(out, self->Rpt);
  TransformAddTranslation(out, self->T);
}

BOOL Transform::ComputeAbsMat(Geometry* self, RenderArgs* args) {
  if (self->GetFlag(mdOBJ_ABSMAT)) {
    self->ResetFlag(mdOBJ_ABSMAT);
    return TRUE;
  }
  if (!args) return FALSE;
  if (!args->parentChanged && !self->GetGeomFlag(mdGEOM_RELMAT_CHANGED)) return FALSE;
  self->ResetGeomFlag(mdGEOM_RELMAT_CHANGED | mdGEOM_ABSPLANE);
  if (const fxMat4* parent = args->parentMat) {
    ComposeRelMat(static_cast<Transform*>(self), self->relMat);
    fxMat4Mul(self->relMat, *parent, self->absMat);
  } else {
    self->absMat = self->relMat;
  }
  self->absRadius = fxVect3Magnitude(self->absMat.Row(0)) * self->relRadius;
  return TRUE;
}

const GeometryMethods* Transform::Methods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t = *Geometry::Methods();
    t.ComputeAbsMat = ComputeAbsMat;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* TransformClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Transform::Methods()), "Transform", "Geometry",
                               sizeof(Transform), &CLSID_Transform);
    return self;
  }();
  return cls;
}
