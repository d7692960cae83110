// The geometry edit undo commands.
#include "authoring/undo/GeometryEditCommands.h"

#include <utility>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// Update reasons of geometry edits.
constexpr INT32 kGeoUpdGeometry = 3;
constexpr INT32 kGeoUpdMaterial = 7;
constexpr INT32 kGeoUpdConstraints = 28;

void SetGeoUnitDirty(frObject* unit) { unit->Ops()->SetDirtyFlag(unit, TRUE); }

// A material put in or taken out: its pool has changed and its views hear.
void TouchEditedMaterial(auMaterial* material) {
  // Null stands for a unit without a material, on either side of the exchange.
  if (!material) return;
  PoolOf(material)->flags |= poolfChanged;
  material->Ops()->SendUpdate(material, kGeoUpdMaterial, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Material

MaterialChangeCommand::MaterialChangeCommand(auGeometry* unit, auMaterial* material)
    : unit_(unit),
      poolRef_(unit),
      material_(material),
      materialPoolRef_(material),
      oldPoolRef_(unit->GeoOps()->GetMaterial(unit)) {}

// The outgoing material is read before the new one is set, then held for the next call. Each of
// the two materials is in turn in the unit or in the command, which is why the command keeps both
// their pools referenced.
void MaterialChangeCommand::Apply() {
  auGeometry* unit = unit_;
  auMaterial* stored = material_;
  auMaterial* old = unit->GeoOps()->GetMaterial(unit);
  unit->GeoOps()->SetMaterial(unit, stored);
  SetGeoUnitDirty(unit);
  TouchEditedMaterial(stored);
  // The displaced material is touched as well: its pool and views are affected by the loss just as
  // the new one's are by the gain.
  TouchEditedMaterial(old);
  material_ = old;
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
}

// ---------------------------------------------------------------------------
// Edit level

EditLevelCommand::EditLevelCommand(auGeometry* unit, INT32 level)
    : unit_(unit), poolRef_(unit), level_(level) {}

// The old level is read from the field before SetEditLevel replaces it, and is stored only after
// the held level has been used.
void EditLevelCommand::Apply() {
  auGeometry* unit = unit_;
  const INT32 old = unit->editLevel;
  unit->GeoOps()->SetEditLevel(unit, level_);
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
  SetGeoUnitDirty(unit);
  level_ = old;
}

// ---------------------------------------------------------------------------
// Mirror

MirrorCommand::MirrorCommand(auGeometry* unit, const fxMat4& matrix)
    : matrix_(matrix), unit_(unit), poolRef_(unit) {}

// Nothing is exchanged here: the same matrix is applied each time. That undoes the edit only for a
// matrix that is its own inverse; scaling x by -1 twice, for example, gives 1 again.
void MirrorCommand::Apply() {
  auGeometry* unit = unit_;
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
  // The starting transform state has to be set before HMirror works on the unit.
  unit->GeoOps()->HSetInitXformState(unit);
  unit->GeoOps()->HMirror(unit, &matrix_);
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
  SetGeoUnitDirty(unit);
}

// ---------------------------------------------------------------------------
// Constraints

ConstraintsCommand::ConstraintsCommand(auGeometry* unit, const geoConstraint& constraint)
    : constraint_(constraint), unit_(unit), poolRef_(unit), relMat_(fxIdentityMat4) {
  // The matrix is captured now, so the first Apply puts back the placement the unit had when the
  // command was made, along with the new constraint.
  unit->GeoOps()->GetRelMatrix(unit, &relMat_);
}

// Constraint and relative matrix travel as a pair. Both current values are saved before either is
// replaced, and the new record is in place before SetConstraintRelMatrix is called.
void ConstraintsCommand::Apply() {
  auGeometry* unit = unit_;
  const geoConstraint keptConstraint = unit->constraint;
  fxMat4 keptMat = relMat_;
  unit->GeoOps()->GetRelMatrix(unit, &keptMat);
  unit->constraint = constraint_;
  unit->GeoOps()->SetConstraintRelMatrix(unit, &relMat_);
  unit->Ops()->SendUpdate(unit, kGeoUpdConstraints, 0);
  SetGeoUnitDirty(unit);
  constraint_ = keptConstraint;
  relMat_ = keptMat;
}

// ---------------------------------------------------------------------------
// Relative matrix

RelMatrixCommand::RelMatrixCommand(auGeometry* unit, const fxMat4& relMat, const fxMat4* applyMat)
    : relMat_(relMat), hasApplyMat_(applyMat ? TRUE : FALSE), unit_(unit), poolRef_(unit) {
  // Without a drag matrix applyMat_ stays zero, and hasApplyMat_ keeps Apply from ever swapping
  // that into the unit.
  if (applyMat) applyMat_ = *applyMat;
}

void RelMatrixCommand::Apply() {
  auGeometry* unit = unit_;
  // A swap needs no separate way back: the second call returns the unit's former applyMat.
  if (hasApplyMat_) std::swap(applyMat_, unit->applyMat);
  fxMat4 kept = relMat_;
  unit->GeoOps()->GetRelMatrix(unit, &kept);
  // Views hear twice, once while the old matrix still stands and once after the new one is in.
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
  unit->GeoOps()->SetRelMatrix(unit, &relMat_);
  SetGeoUnitDirty(unit);
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
  // The parent geometry replays its behaviours with the changed child.
  spHandle* engine = unit->itsMdObj;
  // The parent is found through the engine objects, not the units; a unit without an engine
  // object, or with one that is no Object, simply has none.
  Object* parent = engine && IsObject(engine) ? static_cast<Object*>(engine)->GetParent() : nullptr;
  // The flag exists only on Geometry, so the class is checked before the cast.
  if (parent && parent->IsAFast(GeometryClass()))
    static_cast<Geometry*>(parent)->geomFlags |= mdGEOM_BEHAVE_CHANGE;
  relMat_ = kept;
  // Group bounds depend on the placement just set, so this has to follow SetRelMatrix.
  unit->GeoOps()->UpdateParentGroupBounds(unit);
}

// ---------------------------------------------------------------------------
// Box corners

BoxCornersCommand::BoxCornersCommand(auActBox* unit, const bVertInfo& first, const bVertInfo& second)
    : corners_{first, second}, unit_(unit), poolRef_(unit) {}

void BoxCornersCommand::Apply() {
  auActBox* unit = unit_;
  // Copied aside because the next loop overwrites corners_ with the box's present corners.
  const bVertInfo put[2] = {corners_[0], corners_[1]};
  // Both corners are read before either is set; reading the second after setting the first could
  // record a box already half changed.
  for (bVertInfo& corner : corners_) auActBox::GetBoxVert(unit, &corner);
  for (const bVertInfo& corner : put) auActBox::SetBoxVert(unit, &corner);
  // Constrained only once both corners are in, so the intermediate box with one new corner is
  // never adjusted.
  auActBox::ConstrainActBox(unit);
  SetGeoUnitDirty(unit);
  unit->Ops()->SendUpdate(unit, kGeoUpdGeometry, 0);
}
