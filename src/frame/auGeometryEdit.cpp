// The geometry unit's editing: edit levels, the messages the model and view
// windows send, picking of the centre and of the move tool's axis handles,
// drawing the selection, the drag protocol (memo, steps, end, the
// edit-transform palette, keypad nudges), the degree-of-freedom
// conversions and constraints, the inverse-kinematics steps, presets and
// start placements, mirroring, scale removal and the selections by flag
// and type. auGeometryEditSlots puts them into the unit's table. Every
// change goes through the edit recorder's commands (frEditRecorder.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/auClass.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxEuler.h"
#include "core/math/fxGeomTest.h"
#include "core/math/fxRect.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trStruct.h"
#include "frame/DigiModel.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auFindRecord.h"
#include "frame/auGeometry.h"
#include "frame/auLayer.h"
#include "frame/auPolyBase.h"
#include "frame/auProxy.h"
#include "frame/auToolAccess.h"
#include "frame/auWaitCursor.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace geometry_edit {

// Update reason of a changed geometry.
constexpr INT32 kUpdGeometry = 3;
constexpr REAL kSmall = 0.00001f;
constexpr REAL kRadToDeg = 57.29578f;

// Part kinds.
constexpr INT32 kPartObject = 1;
constexpr INT32 kPartKey = 5;
constexpr INT32 kPartCentre = 8;
constexpr INT32 kPartAxisHandle = 11;

// Constraint bits beyond the seven components.
constexpr INT32 kLockNoIkTurn = 0x80;        // ikHFollow leaves the unit's rotation alone
constexpr INT32 kLockMoveAncestors = 0x100;  // ikMatch also moves the ancestors

// The messages of the table (HandleMessage).
enum : INT32 {
  kMsgClear = 1,
  kMsgMemo = 2,
  kMsgStep = 3,
  kMsgEnd = 4,
  kMsgMirror = 7,
  kMsgRenderSelect = 11,
  kMsgGeoInfo = 16,
  kMsgMoveUnder = 17,
  kMsgEditLevel = 18,
  kMsgIncTexture = 20,
  kMsgTextureIndex = 22,
  kMsgPlacement = 27,
  kMsgUngroup = 28,
  kMsgBehaveFirst = 32,
  kMsgBehaveLast = 35,
  kMsgWireColor = 36,
  kMsgSetStart = 40,
  kMsgGetStart = 41,
  kMsgScaleIdent = 42,
  kMsgConstraints = 44,
  kMsgLayer = 46,
  kMsgHierLayer = 47,
  kMsgPartialAxis = 49,
  kMsgKeypad = 50,
  kMsgProxy = 51,
};

// Keypad digits and the screen step each one makes.
struct KeypadStep {
  INT32 key;
  REAL x, y;
};
// clang-format off
constexpr KeypadStep kKeypadSteps[] = {
    // key  x     y
    {54,  1.0f,  0.0f},  // six: right
    {52, -1.0f,  0.0f},  // four: left
    {56,  0.0f,  1.0f},  // eight: up
    {50,  0.0f, -1.0f},  // two: down
};
// clang-format on

// The axis-handle segments run from 10 to 30 view units along each axis;
// the hit tolerance is 4 view units.
constexpr REAL kHandleStart = 10.0f;
constexpr REAL kHandleEnd = 30.0f;
constexpr REAL kHandleTolerance = 4.0f;
// An axis seen this nearly end-on along the pick ray is not tried.
constexpr REAL kEndOnLimit = 0.9f;

const auObjectMethods* Base() { return auObject::Methods(); }

auGeometry* AsGeo(frObject* object) {
  return auGeometry::IsGeometry(object) ? static_cast<auGeometry*>(object) : nullptr;
}

auGeometry* GeoParent(auGeometry* self) { return AsGeo(self->Ops()->GetUpObj(self)); }

BOOL IsKind(frObject* object, const CHAR* className) {
  return object ? IsKindNamed(object->GetClass(), className) : FALSE;
}

BOOL IsLocked(auGeometry* self) { return self->editLevel == geoLocked; }

template <typename F>
void ForEachChildGeo(auGeometry* self, F&& f) {
  for (frObject* child = self->Ops()->GetDownObj(self); child;) {
    frObject* next = child->Ops()->GetRightObj(child);
    if (auGeometry* g = AsGeo(child)) f(g);
    child = next;
  }
}

// self and every geometry unit below it, in tree order.
template <typename F>
void ForEachGeoInSubtree(auGeometry* self, F&& f) {
  f(self);
  ForEachChildGeo(self, [&f](auGeometry* child) { ForEachGeoInSubtree(child, f); });
}

void Update(auGeometry* self) { self->Ops()->SendUpdate(self, kUpdGeometry, 0); }

// One group of the unit's undo history around several edits (joining the
// caller's open group), closed whatever the edits raise.
class EditGroup {
 public:
  explicit EditGroup(frObject* unit) : history_(frObject::EditHistoryOf(unit)) {
    FrameEditRecorder().BeginGroup(history_);
  }
  ~EditGroup() { FrameEditRecorder().EndGroup(history_); }
  EditGroup(const EditGroup&) = delete;
  EditGroup& operator=(const EditGroup&) = delete;

 private:
  UndoHistory* history_;
};

// The recorder's geometry commands; without a recorder nothing changes.
void RecordRelMatrix(auGeometry* self, const fxMat4& rel, const fxMat4* apply, BOOL memo) {
  if (auto op = FrameEditRecorder().RelMatrix) op(self, &rel, apply, memo);
}

// --- Small matrix helpers

REAL RowLength(const fxMat4& m, INT32 row) { return fxVect3Magnitude(m.Row(row)); }

void SetTranslation(fxMat4& m, const fxVect3 t) {
  m.mX = t[0];
  m.mY = t[1];
  m.mZ = t[2];
}

// The parent geometry's world matrix, the identity without one.
fxMat4 ParentWorld(auGeometry* self) {
  fxMat4 world = fxIdentityMat4;
  if (auGeometry* parent = GeoParent(self)) parent->GeoOps()->GetWorldMatrix(parent, &world);
  return world;
}

fxMat4 RelOf(auGeometry* self) {
  fxMat4 rel;
  self->GeoOps()->GetRelMatrix(self, &rel);
  return rel;
}

fxMat4 WorldOf(auGeometry* self) {
  fxMat4 world;
  self->GeoOps()->GetWorldMatrix(self, &world);
  return world;
}

// The engine's absolute matrix follows the unit's world matrix.
void UpdateAbsolute(auGeometry* self) {
  if (Geometry* g = self->GetMdGeom()) {
    const fxMat4 world = WorldOf(self);
    g->Ops()->SetAbsMat(g, &world);
  }
}

// Stores a relative matrix and brings the absolute one up to date.
void StoreRel(auGeometry* self, const fxMat4& rel) {
  self->GeoOps()->SetRelMatrix(self, &rel);
  UpdateAbsolute(self);
}

// --- Degree-of-freedom conversions

// The axis list (a, b, c) of an Euler code 64 + 16 a + 4 b + c; FALSE for
// any code that is not one of the six orders.
BOOL DofEulerAxes(INT32 type, INT32 axes[3]) {
  switch (type) {
    case geoDofXYZ:
    case geoDofXZY:
    case geoDofYXZ:
    case geoDofYZX:
    case geoDofZXY:
    case geoDofZYX:
      axes[0] = ((type - 64) >> 4) & 3;
      axes[1] = ((type - 64) >> 2) & 3;
      axes[2] = (type - 64) & 3;
      return TRUE;
    default:
      return FALSE;
  }
}

void MatrixToDOF(auGeometry*, INT32 type, const fxMat4* mat, REAL* dof) {
  INT32 axes[3];
  fxMat4 m = *mat;
  if (type == geoDofAxisAngle) {
    fxMat4ToAxisAngle(m, dof);
  } else if (DofEulerAxes(type, axes)) {
    fxMat4ToEuler(m, dof, axes);
  } else {
    return;
  }
  dof[3] = mat->mX;
  dof[4] = mat->mY;
  dof[5] = mat->mZ;
  dof[6] = RowLength(*mat, 0);
}

void DOFToMatrix(auGeometry*, INT32 type, const REAL* dof, fxMat4* mat) {
  INT32 axes[3];
  fxMat4 m;
  if (type == geoDofAxisAngle) {
    fxAxisAngleToMat4(dof, m);
  } else if (DofEulerAxes(type, axes)) {
    fxEulerToMat4(dof, m, axes);
  } else {
    return;
  }
  for (INT32 i = 0; i < 9; ++i) (&m.mXX)[i] *= dof[6];
  SetTranslation(m, dof + 3);
  *mat = m;
}

// A grid of 0 would make the value NaN: the value stays as it is then.
REAL GridValue(auGeometry*, REAL value, REAL grid) {
  if (grid == 0) return value;
  const REAL half = grid / 2;
  return grid * std::trunc(value > 0 ? (value + half) / grid : (value - half) / grid);
}

// --- Constraints

REAL Clamp(REAL v, REAL lo, REAL hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ClampLocked(const geoConstraint& c, REAL* dof) {
  for (INT32 i = 0; i < geoComponents; ++i)
    if (c.lockFlags & (1 << i)) dof[i] = Clamp(dof[i], c.minRange[i], c.maxRange[i]);
}

// The digitizer world model's switch that turns its units' constraints off.
BOOL ConstraintsOff(auGeometry* self) {
  DigiModel* model = DigiModel::Of(self->GeoOps()->GetModel(self));
  return model && model->constraintsOff;
}

void SetConstraintRelMatrix(auGeometry* self, const fxMat4* mat) {
  const auGeometryMethods* ops = self->GeoOps();
  const geoConstraint& c = self->constraint;
  if (ConstraintsOff(self) || (c.lockFlags == 0 && c.gridFlags == 0)) {
    Update(self);
    fxMat4 m = *mat;
    fxMat4Square(m);
    ops->SetRelMatrix(self, &m);
    Update(self);
    return;
  }
  REAL dof[geoComponents] = {};
  ops->MatrixToDOF(self, c.dofType, mat, dof);
  for (INT32 i = 0; i < geoComponents; ++i)
    if (c.gridFlags & (1 << i)) dof[i] = ops->GridValue(self, dof[i], c.grids[i]);
  if (c.lockFlags) {
    REAL applyDof[geoComponents] = {};
    ops->MatrixToDOF(self, c.dofType, &self->applyMat, applyDof);
    ClampLocked(c, dof);
    ClampLocked(c, applyDof);
    ops->DOFToMatrix(self, c.dofType, applyDof, &self->applyMat);
  }
  REAL current[geoComponents] = {};
  const fxMat4 rel = RelOf(self);
  ops->MatrixToDOF(self, c.dofType, &rel, current);
  REAL diff[geoComponents];
  fxVectSub(geoComponents, dof, current, diff);
  if (fxVectMagnitude(geoComponents, diff) <= kSmall) return;
  Update(self);
  fxMat4 m = rel;
  ops->DOFToMatrix(self, c.dofType, dof, &m);
  ops->SetRelMatrix(self, &m);
  Update(self);
}

void PosConstrain(auGeometry* self, fxVect3* pos) {
  const geoConstraint& c = self->constraint;
  for (INT32 i = 0; i < 3; ++i)
    if (c.lockFlags & (1 << (i + 3))) (*pos)[i] = Clamp((*pos)[i], c.minRange[i + 3], c.maxRange[i + 3]);
}

void MatConstrain(auGeometry* self, fxMat4* mat) {
  const geoConstraint& c = self->constraint;
  if (c.lockFlags != 0) {
    REAL dof[geoComponents] = {};
    self->GeoOps()->MatrixToDOF(self, c.dofType, mat, dof);
    ClampLocked(c, dof);
    self->GeoOps()->DOFToMatrix(self, c.dofType, dof, mat);
  }
  fxMat4Square(*mat);
}

// The older records' block: "Constraints" { DOFType n; LockFlags n;
// GridFlag n; MinRange { 7 reals } MaxRange { ... } Grid { ... } };
void ReadConstraints(auGeometry* self, fiTextStream* theFile) {
  auto* file = reinterpret_cast<trStruct*>(theFile);
  const trStructMethods* ops = file->vtbl;
  CHAR word[64];
  if (!ops->PeekToken(file, word, sizeof word) || std::strcmp(word, "Constraints") != 0) return;
  geoConstraint c = self->constraint;
  CHAR name[64];
  ops->ReadBlockBegin(file, "Constraints", name, sizeof name);
  const struct {
    const CHAR* name;
    INT32* value;
  } words[] = {{"DOFType", &c.dofType}, {"LockFlags", &c.lockFlags}, {"GridFlag", &c.gridFlags}};
  for (const auto& w : words) {
    ops->ExpectName(file, w.name);
    ops->ReadInt(file, w.value, TRUE);
    ops->ExpectStatementEnd(file);
  }
  const struct {
    const CHAR* name;
    REAL* values;
  } groups[] = {{"MinRange", c.minRange}, {"MaxRange", c.maxRange}, {"Grid", c.grids}};
  for (const auto& g : groups) {
    ops->ExpectName(file, g.name);
    ops->ExpectListBegin(file);
    for (INT32 i = 0; i < geoComponents; ++i) ops->ReadReal(file, &g.values[i]);
    ops->ExpectListEnd(file);
  }
  ops->ReadBlockEnd(file);
  self->constraint = c;
}

// --- Edit levels

// Only the levels every geometry unit supports; subclasses with the
// others override this.
void SetEditLevel(auGeometry* self, INT32 level) {
  if (level >= geoLocked && level <= geoSubEdit) self->editLevel = level;
}

// --- The drag

// The parent's world matrix with its rows made orthonormal.
fxMat4 NormalParent(const fxMat4& parent) {
  fxMat4 p = parent;
  fxMat4NormalSquare(p);
  return p;
}

// applyMat x P x S x inverse(P): the step S acting in world space, taken
// back into the parent's space. FALSE when P has no inverse.
BOOL StepInWorld(const fxMat4& apply, const fxMat4& parent, const fxMat4& step, fxMat4* out) {
  fxMat4 inverse;
  if (!auInvertPlacement(parent, &inverse)) return FALSE;
  fxMat4 m;
  fxMat4Mul(apply, parent, m);
  fxMat4Mul(m, step, m);
  fxMat4Mul(m, inverse, *out);
  return TRUE;
}

// The new placement becomes the drag matrix and is applied under the
// constraints.
void ApplyDragged(auGeometry* self, fxMat4 m) {
  fxMat4Square(m);
  self->applyMat = m;
  self->GeoOps()->SetConstraintRelMatrix(self, &m);
}

void DragStep(auGeometry* self, INT32 how, const void* where);

// The dominant component of a seven-component increment, in the parent's
// orientation, at its grid value: a move as a Matrix4 step, a turn as an
// orientation step. Nothing without a geometry parent.
void DragDofIncrement(auGeometry* self, const REAL* inc) {
  auGeometry* parent = GeoParent(self);
  if (!parent) return;
  const fxMat4 world = WorldOf(parent);
  fxMat4 inverse;
  if (!auInvertPlacement(world, &inverse)) return;
  REAL local[6];
  fxVect3Orient(inverse, inc, local);
  fxVect3Orient(inverse, inc + 3, local + 3);
  INT32 dominant = 0;
  for (INT32 i = 1; i < 6; ++i)
    if (std::fabs(local[i]) > std::fabs(local[dominant])) dominant = i;
  const REAL grid = self->constraint.grids[dominant];
  REAL snapped[6] = {};
  snapped[dominant] = std::copysign(grid, local[dominant]);
  REAL dof[geoComponents] = {0, 0, 0, 0, 0, 0, 1};
  fxMat4 step;
  if (dominant >= 3) {
    fxVect3Orient(world, snapped + 3, dof + 3);
    self->GeoOps()->DOFToMatrix(self, geoDofAxisAngle, dof, &step);
    DragStep(self, howXForm_Matrix4, &step);
  } else {
    fxVect3 axis;
    fxVect3Orient(world, snapped, axis);
    fxVect3Normalize(axis, dof);
    fxVectScale(3, dof, grid);
    self->GeoOps()->DOFToMatrix(self, geoDofAxisAngle, dof, &step);
    DragStep(self, howXForm_Orient_Matrix4, &step);
  }
}

// One drag step of the kind `how` with its data.
void DragStep(auGeometry* self, INT32 how, const void* where) {
  auGeometry* parent = GeoParent(self);
  const fxMat4 apply = self->applyMat;
  const BOOL ownFrame = !parent || ToolAccess().IsObjectRelative();
  fxMat4 m;
  switch (how) {
    case howXForm_Matrix4: {
      const fxMat4& step = *static_cast<const fxMat4*>(where);
      if (ownFrame)
        fxMat4Mul(step, apply, m);
      else if (!StepInWorld(apply, WorldOf(parent), step, &m))
        return;
      break;
    }
    case howXForm_Orient_Matrix4: {
      const fxMat4& step = *static_cast<const fxMat4*>(where);
      if (ownFrame)
        fxMat4Mul(step, apply, m);
      else if (!StepInWorld(apply, NormalParent(WorldOf(parent)), step, &m))
        return;
      fxMat4Square(m);
      SetTranslation(m, apply.Row(3));
      break;
    }
    case howXForm_Norm: {
      fxMat4 step = fxIdentityMat4;
      step.mZ = *static_cast<const REAL*>(where);
      if (!parent)
        fxMat4Mul(step, apply, m);
      else if (!StepInWorld(apply, WorldOf(parent), step, &m))
        return;
      break;
    }
    case howXForm_DOFInc:
      DragDofIncrement(self, static_cast<const REAL*>(where));
      return;
    default:
      return;
  }
  ApplyDragged(self, m);
}

INT32 UITransformMemoPart(auObject* unit, INT32 type, INT32 part) {
  auto* self = static_cast<auGeometry*>(unit);
  if (type == kPartKey) {
    if (auto* root = reinterpret_cast<auObject*>(self->GeoOps()->GetRootBehavior(self)))
      return root->UnitOps()->UITransformMemoPart(root, type, part);
    return 0;
  }
  if (type != kPartObject && type != kPartCentre) return 0;
  const fxMat4 rel = RelOf(self);
  self->applyMat = rel;
  RecordRelMatrix(self, rel, nullptr, TRUE);
  self->Ops()->SetDirtyFlag(self, TRUE);
  self->GeoOps()->UpdateParentGroupBounds(self);
  return 0;
}

void UITransformPart(auObject* unit, INT32 type, INT32, XformRec* xform) {
  if ((type != kPartObject && type != kPartCentre) || !xform || !xform->xformWhere) return;
  DragStep(static_cast<auGeometry*>(unit), xform->xformHow, xform->xformWhere);
}

void UITransformEndPart(auObject* unit, INT32, INT32) {
  auto* self = static_cast<auGeometry*>(unit);
  self->GeoOps()->UpdateParentGroupBounds(self);
}

// The edit-transform palette: the given components replace those of the
// current placement (world or relative) in the record's axis order.
void UITransformPartialAxis(auObject* unit, INT32 type, INT32, void* partXform) {
  if ((type != kPartObject && type != kPartCentre) || !partXform) return;
  auto* self = static_cast<auGeometry*>(unit);
  const auto& rec = *static_cast<const PartialXForm*>(partXform);
  const BOOL axisAngle = rec.axisOrder[0] == -1;
  if (!axisAngle) {
    for (INT32 axis : rec.axisOrder)
      if (axis < 0 || axis > 2) return;
  }
  fxMat4 m = rec.world ? WorldOf(self) : RelOf(self);
  REAL dof[geoComponents];
  dof[3] = m.mX;
  dof[4] = m.mY;
  dof[5] = m.mZ;
  dof[6] = RowLength(m, 0);
  if (axisAngle)
    fxMat4ToAxisAngle(m, dof);
  else
    fxMat4ToEuler(m, dof, rec.axisOrder);
  for (INT32 i = 0; i < geoComponents; ++i)
    if (rec.given[i]) dof[i] = rec.values[i];
  if (axisAngle)
    fxAxisAngleToMat4(dof, m);
  else
    fxEulerToMat4(dof, m, rec.axisOrder);
  for (INT32 i = 0; i < 9; ++i) (&m.mXX)[i] *= dof[6];
  SetTranslation(m, dof + 3);
  if (rec.world) {
    if (auGeometry* parent = GeoParent(self)) {
      fxMat4 inverse;
      if (!auInvertPlacement(WorldOf(parent), &inverse)) return;
      fxMat4Mul(m, inverse, m);
    }
  }
  EditGroup group(self);
  RecordRelMatrix(self, RelOf(self), &self->applyMat, TRUE);
  self->applyMat = m;
  self->GeoOps()->SetConstraintRelMatrix(self, &m);
}

// Message 50: a digit of the keypad moves the unit one grid step on the
// screen, as a drag of its own.
void KeypadNudge(auGeometry* self, INT32 key) {
  const KeypadStep* step = nullptr;
  for (const KeypadStep& s : kKeypadSteps)
    if (s.key == key) step = &s;
  if (!step) return;
  REAL inc[geoComponents] = {0, 0, 0, step->x, step->y, 0, 1};
  fxMat4 camera, inverse;
  if (ToolAccess().GetActiveCameraMatrix(&camera) && auInvertPlacement(camera, &inverse))
    fxVect3Orient(inverse, inc + 3, inc + 3);
  XformRec xform{};
  xform.xformHow = howXForm_DOFInc;
  xform.xformWhere = inc;
  EditGroup group(self);
  const frObjectMethods* ops = self->Ops();
  ops->HandleMessage(self, kMsgMemo, kPartObject, -1, nullptr);
  ops->HandleMessage(self, kMsgStep, kPartObject, -1, &xform);
  ops->HandleMessage(self, kMsgEnd, kPartObject, -1, nullptr);
}

// --- Picking

// Kind 8 at levels 2 and 5: the unit's origin projected into the pick
// rectangle.
void FindCentre(auGeometry* self, auFindRecord* rec, INT32* found, frSelect* theSelect) {
  rnRender* render = rec->render;
  if (!render) return;
  fxMat4 m;
  fxMat4Mul(WorldOf(self), rec->viewMat, m);
  REAL screen[3];
  if (!render->Ops()->ProjectPoint(render, 3, 0, m.Row(3), screen)) return;
  if (!PointInRectF(screen, rec->rect)) return;
  const SelectKey entry{self, kPartCentre, 0, 0, 0};
  if (theSelect->entry.index == -1) {
    theSelect->SetEntry(entry);
  } else {
    auto* added = new frSelect(theSelect);
    added->SetEntry(entry);
  }
  *found = 1;
}

// Kind 11 at level 1 while the move tool is active: the pick ray against
// the unit's three axis handles, the nearest hit winning.
void FindAxisHandle(auGeometry* self, auFindRecord* rec, INT32* found, frSelect* theSelect,
                    auMoveToolState* tool) {
  rnRender* render = rec->render;
  if (!render) return;
  const REAL cx = static_cast<REAL>((rec->rect[0] + rec->rect[2]) / 2);
  const REAL cy = static_cast<REAL>((rec->rect[1] + rec->rect[3]) / 2);
  fxVect3 start, screen;
  const REAL d = auPickRayInView(render, cx, cy, start, screen);
  REAL bounds[6] = {};
  render->Ops()->GetViewBounds(render, bounds);
  fxVect3 dir, end;
  fxVectSub(3, screen, start, dir);
  fxVect3Normalize(dir, dir);
  fxVectScaleAdd(3, d + bounds[5], dir, start, end);

  fxMat4 toView;
  fxMat4Mul(WorldOf(self), rec->viewMat, toView);
  for (INT32 i = 0; i < 3; ++i) tool->origin[i] = toView.Row(3)[i];
  fxMat4 inverse;
  if (!auInvertPlacement(toView, &inverse)) return;
  REAL ray[6];
  fxVect3 unitEnd;
  fxVect3Transform(inverse, start, ray);
  fxVect3Transform(inverse, end, unitEnd);
  const REAL s = RowLength(inverse, 0);
  fxVectSub(3, unitEnd, ray, ray + 3);
  if (fxVect3Magnitude(ray + 3) <= kSmall) return;
  fxVect3Normalize(ray + 3, ray + 3);
  for (INT32 axis = 0; axis < 3; ++axis) {
    // An axis that the ray sees nearly end-on shows as a dot, and the
    // segment test along it would pick almost anywhere near the origin: it
    // is skipped when the ray's own direction (in the unit's space) lies
    // within about 25 degrees of it. The ray's direction alone says how the
    // axis is seen; a vector that also took in the ray's start point would
    // depend on where the unit stands in the view.
    if (std::fabs(ray[3 + axis]) >= kEndOnLimit) continue;
    fxVect3 p0 = {0, 0, 0}, p1 = {0, 0, 0}, hit;
    p0[axis] = kHandleStart * s;
    p1[axis] = kHandleEnd * s;
    if (!fxRayHitSegment(ray, p0, p1, &rec->bestDepth, kHandleTolerance * s, hit)) continue;
    theSelect->SetEntry(SelectKey{self, kPartAxisHandle, theSelect->entry.index, 0, 0});
    tool->axis = axis + 1;
    tool->unit = self;
    *found = 1;
  }
}

void Find(auObject* unit, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  auto* self = static_cast<auGeometry*>(unit);
  if (findHow == FIND_OBJECT_NAME || !findData || !findInfo || !theSelect) {
    Base()->Find(unit, findHow, findData, findInfo, theSelect);
    return;
  }
  auto* rec = static_cast<auFindRecord*>(findData);
  const INT32 kind = theSelect->entry.kind;
  if (kind == kPartCentre) {
    if (findHow == FIND_SUBPART_BY_BOUND &&
        (self->editLevel == geoSubEdit || self->editLevel == geoSubEditSplay))
      FindCentre(self, rec, findInfo, theSelect);
    return;
  }
  if (kind == kPartAxisHandle) {
    auMoveToolState* tool = ToolAccess().MoveToolState();
    if (!tool || !tool->active || self->editLevel != geoObjectEdit) return;
    FindAxisHandle(self, rec, findInfo, theSelect, tool);
    tool->hit = *findInfo;
    return;
  }
  Base()->Find(unit, findHow, findData, findInfo, theSelect);
}

// The selected unit's box, and its axes when the device shows them. The
// step record carries the render device in xformRef and the view matrix in
// xformWhere.
void RenderSelectPart(auObject* unit, INT32 type, INT32, XformRec* xform) {
  if ((type != kPartObject && type != kPartCentre) || !xform) return;
  if (xform->xformInfo != infoXForm_PostRender || !xform->xformWhere) return;
  auto* self = static_cast<auGeometry*>(unit);
  auto* render = static_cast<rnRender*>(xform->xformRef.get());
  if (!render) return;
  fxMat4 m;
  fxMat4Mul(WorldOf(self), *static_cast<const fxMat4*>(xform->xformWhere.get()), m);
  fxCubeBounds box{};
  self->GeoOps()->GetCubicBounds(self, &box);
  render->Ops()->RenderBounds(render, &m, &box);
  if (!render->Ops()->GetRenderFlag(render, 2)) return;
  for (INT32 r = 0; r < 3; ++r) fxVect3Normalize(m.Row(r), m.Row(r));
  render->Ops()->RenderAxis(render, &m);
}

// --- Messages

void UIClearPart(frObject* object, INT32 type, INT32 part) {
  auto* self = static_cast<auGeometry*>(object);
  if (type == kPartObject) {
    if (IsLocked(self)) return;
    self->GeoOps()->SetEditLevel(self, geoObjectEdit);
  } else if (type == kPartKey) {
    self->GeoOps()->ForwardBehaveMessage(self, kMsgClear, type, part, nullptr);
    return;
  }
  Base()->UIClearPart(object, type, part);
}

// Message 17: the unit becomes the first child of target, keeping its world
// placement; a move into its own subtree, onto itself or under its present
// parent is refused with the system's sound.
void MoveUnder(auGeometry* self, frObject* target) {
  const BOOL allowed = target && !IsLocked(self) && target != self->Ops()->GetUpObj(self) &&
                       !self->Ops()->IsAncestorOf(self, target);
  if (!allowed) {
    if (osSupSvc* sup = SupportOf(self)) sup->Ops()->PlayDefaultSound(sup);
    return;
  }
  const attachInfo place{target, target->Ops()->GetDownObj(target)};
  FrameEditRecorder().Move(self, &place);
}

// Message 28: the children move to the unit's parent, each before the
// unit's right neighbour, and the unit leaves the tree. A unit without a
// parent keeps its children: moving them "under no parent" would take
// them out of the tree with it.
void Ungroup(auGeometry* self) {
  frObject* up = self->Ops()->GetUpObj(self);
  if (IsLocked(self) || !up || !self->Ops()->GetDownObj(self)) return;
  EditGroup group(self);
  const attachInfo place{up, self->Ops()->GetRightObj(self)};
  for (frObject* child = self->Ops()->GetDownObj(self); child;) {
    frObject* next = child->Ops()->GetRightObj(child);
    FrameEditRecorder().Move(child, &place);
    child = next;
  }
  FrameEditRecorder().Clear(self);
}

// Messages 32 to 35 go to the root behaviour with the unit in the first
// word of their data, which is put back afterwards.
INT32 ForwardWithUnit(auGeometry* self, INT32 message, void* data) {
  if (!data) return self->GeoOps()->ForwardBehaveMessage(self, message, kPartObject, -1, data);
  auto* word = static_cast<UINT32*>(data);
  const UINT32 kept = *word;
  *word = LowWord(self);
  struct Restore {
    UINT32* word;
    UINT32 kept;
    ~Restore() { *word = kept; }
  } restore{word, kept};
  return self->GeoOps()->ForwardBehaveMessage(self, message, kPartObject, -1, data);
}

// Message 36: the engine's wire colour through an undoable property change.
void SetWireColor(auGeometry* self, const void* color) {
  Geometry* g = self->GetMdGeom();
  if (!g || !color) return;
  moPropId id{};
  id.handle = g;
  id.offset =
      static_cast<UINT32>(reinterpret_cast<const char*>(&g->wireColor) - reinterpret_cast<const char*>(g));
  id.size = sizeof g->wireColor;
  id.type = moptSimple;
  self->Ops()->UISetProp(self, &id, color, kUpdGeometry);
}

// Closes the undo group a new proxy opened, also when its command raises.
struct ProxyEditGroup {
  UndoHistory* history;
  ~ProxyEditGroup() { FrameEditRecorder().EndGroup(history); }
};

// Message 51 makes a proxy unit last under the unit, unique in name, for the
// target in messageData: one that takes the target is recorded there in an
// undo group of its own (ObjectRemoveCommand, which finds it in place); one
// that refuses it is taken out again and disposed.
void NewProxy(auGeometry* self, void* data) {
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auProxyClass()), self, PoolOf(self), nullptr);
  if (!unit) return;
  auto* proxy = static_cast<auProxy*>(unit);
  proxy->Ops()->ForceUniqueName(proxy);
  if (!proxy->ProxyOps()->SetTargetRef(proxy, static_cast<spHandle*>(data), FALSE)) {
    proxy->Ops()->Unbind(proxy);
    proxy->Ops()->Detach(proxy, nullptr);
    proxy->Ops()->HDispose(proxy);
    return;
  }
  UndoHistory* history = frObject::EditHistoryOf(self);
  FrameEditRecorder().BeginGroup(history);
  const ProxyEditGroup closer{history};
  const attachInfo place{self, nullptr};
  FrameEditRecorder().Attach(proxy, &place);
}

INT32 FirstWord(const void* data) { return data ? *static_cast<const INT32*>(data) : 0; }

INT32 HandleMessage(frObject* object, INT32 message, INT32 type, INT32 part, void* data) {
  auto* self = static_cast<auGeometry*>(object);
  const auGeometryMethods* ops = self->GeoOps();
  switch (message) {
    case kMsgClear:
      ops->UIClearPart(self, type, part);
      return 0;
    case kMsgMemo:
      if (!IsLocked(self)) ops->UITransformMemoPart(self, type, part);
      return 0;
    case kMsgStep:
      if (!IsLocked(self)) ops->UITransformPart(self, type, part, static_cast<XformRec*>(data));
      return 0;
    case kMsgEnd:
      if (!IsLocked(self)) ops->UITransformEndPart(self, type, part);
      return 0;
    case kMsgMirror:
      if (data && FrameEditRecorder().Mirror)
        FrameEditRecorder().Mirror(self, static_cast<const fxMat4*>(data));
      return 0;
    case kMsgRenderSelect: {
      Object* o = self->GetMdObj();
      if (!o || o->IsVisible()) ops->RenderSelectPart(self, type, part, static_cast<XformRec*>(data));
      return 0;
    }
    case kMsgGeoInfo:
      if (data) ops->HGetGeoInfo(self, data);
      return 0;
    case kMsgMoveUnder:
      MoveUnder(self, static_cast<frObject*>(data));
      return 0;
    case kMsgEditLevel:
      if (data && FirstWord(data) != self->editLevel && FrameEditRecorder().EditLevel)
        FrameEditRecorder().EditLevel(self, FirstWord(data));
      return 0;
    case kMsgIncTexture:
      ops->IncTexture(self, FirstWord(data));
      Update(self);
      return 0;
    case kMsgTextureIndex:
      ops->SetTextureIndex(self, FirstWord(data));
      Update(self);
      return 0;
    case kMsgPlacement:
      if ((type == kPartObject || type == kPartCentre) && !IsLocked(self) && data)
        RecordRelMatrix(self, *static_cast<const fxMat4*>(data), nullptr, FALSE);
      return 0;
    case kMsgUngroup:
      Ungroup(self);
      return 0;
    case kMsgWireColor:
      SetWireColor(self, data);
      return 0;
    case kMsgSetStart: {
      osSupSvc* sup = SupportOf(self);
      ops->HSetStartMatrix(self, sup ? sup->Ops()->IsShiftDown(sup) : FALSE);
      return 0;
    }
    case kMsgGetStart:
      ops->HUIGetStartMatrix(self);
      return 0;
    case kMsgScaleIdent:
      ops->HSetInitOrientPosState(self);
      ops->UIHSetScaleIdent(self);
      return 0;
    case kMsgConstraints:
      if (data && FrameEditRecorder().Constraints)
        FrameEditRecorder().Constraints(self, static_cast<const geoConstraint*>(data));
      return 0;
    case kMsgLayer: {
      auto* layer = static_cast<auLayer*>(data);
      if (layer != ops->GetGeomLayer(self) && FrameEditRecorder().SetGeomLayer)
        FrameEditRecorder().SetGeomLayer(self, layer);
      return 0;
    }
    case kMsgHierLayer:
      ops->UISetHierLayer(self, static_cast<auLayer*>(data));
      return 0;
    case kMsgPartialAxis:
      if (!IsLocked(self)) ops->UITransformPartialAxis(self, type, part, data);
      return 0;
    case kMsgKeypad:
      KeypadNudge(self, FirstWord(data));
      return 0;
    case kMsgProxy:
      NewProxy(self, data);
      return 0;
    default:
      if (message >= kMsgBehaveFirst && message <= kMsgBehaveLast)
        return ForwardWithUnit(self, message, data);
      return Base()->HandleMessage(object, message, type, part, data);
  }
}

// --- Presets and start placements

fxMat4* PresetAt(auGeometry* self, INT32 n) {
  uArray* presets = self->hMatrixPresets;
  if (!presets || n < 0 || n >= presets->GetNumElements()) return nullptr;
  return static_cast<fxMat4*>(presets->Ops()->GetElemPtr(presets, n));
}

void UIHSetGeomPreset(auGeometry* self, INT32 n) {
  ForEachChildGeo(self, [n](auGeometry* child) { child->GeoOps()->UIHSetGeomPreset(child, n); });
  if (const fxMat4* preset = PresetAt(self, n)) RecordRelMatrix(self, *preset, nullptr, FALSE);
}

void HGetGeomPreset(auGeometry* self, INT32 n) {
  ForEachChildGeo(self, [n](auGeometry* child) { child->GeoOps()->HGetGeomPreset(child, n); });
  if (fxMat4* preset = PresetAt(self, n)) *preset = RelOf(self);
}

void HSetStartMatrix(auGeometry* self, BOOL justPos) {
  const fxMat4 rel = RelOf(self), world = WorldOf(self);
  if (justPos) {
    SetTranslation(self->startMat, rel.Row(3));
    SetTranslation(self->absStartMat, world.Row(3));
  } else {
    self->startMat = rel;
    self->absStartMat = world;
  }
  ForEachChildGeo(self, [justPos](auGeometry* child) { child->GeoOps()->HSetStartMatrix(child, justPos); });
}

void HUIGetStartMatrix(auGeometry* self) {
  RecordRelMatrix(self, self->startMat, nullptr, FALSE);
  ForEachChildGeo(self, [](auGeometry* child) { child->GeoOps()->HUIGetStartMatrix(child); });
}

// Under a parent whose world matrix has no inverse the placement stays.
void SetWorldMatrixThruStart(auGeometry* self, const fxMat4* wDelta, BOOL lockPos, BOOL lockRot) {
  fxMat4 m;
  fxMat4Mul(self->absStartMat, *wDelta, m);
  if (auGeometry* parent = GeoParent(self)) {
    fxMat4 inverse;
    if (!auInvertPlacement(WorldOf(parent), &inverse)) return;
    fxMat4Mul(m, inverse, m);
  }
  if (lockPos) SetTranslation(m, self->startMat.Row(3));
  if (lockRot)
    for (INT32 i = 0; i < 9; ++i) (&m.mXX)[i] = (&self->startMat.mXX)[i];
  self->GeoOps()->SetRelMatrix(self, &m);
}

void HSetInitXformState(auGeometry* self) {
  ForEachChildGeo(self, [](auGeometry* child) { child->GeoOps()->HSetInitXformState(child); });
}

void HSetInitOrientPosState(auGeometry* self) {
  ForEachChildGeo(self, [](auGeometry* child) { child->GeoOps()->HSetInitOrientPosState(child); });
}

void HSetMorphLock(auGeometry* self, BOOL state) {
  ForEachChildGeo(self, [state](auGeometry* child) { child->GeoOps()->HSetMorphLock(child, state); });
}

// --- Mirroring

void Mirror(auGeometry* self, const fxMat4* mat) {
  fxMat4 rel = RelOf(self);
  fxMat4Mirror(rel, *mat, rel);
  self->GeoOps()->SetRelMatrix(self, &rel);
  fxMat4Mirror(self->startMat, *mat, self->startMat);
}

// The subtree's placements, and the matrix keys of the transform tracks
// among each unit's children.
void HMirror(auGeometry* self, const fxMat4* mat) {
  self->GeoOps()->Mirror(self, mat);
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child)) {
    if (!auBeXform::IsXformUnit(child)) continue;
    auto* track = static_cast<auBeXform*>(child);
    track->XformOps()->Mirror(track, mat);
  }
  ForEachChildGeo(self, [mat](auGeometry* child) { child->GeoOps()->HMirror(child, mat); });
}

// --- Scale removal

// The scale of a relative matrix that scale removal takes out: its first
// row's length. A row shorter than 0.00001 has no direction to keep and is
// left as it is; it counts as 1, so that the geometry is not shrunk to
// nothing and the row not turned into (0, 0, 1).
REAL RemovableScale(const fxMat4& m) {
  const REAL s = RowLength(m, 0);
  return s < kSmall ? 1.0f : s;
}

void NormalizeRows(fxMat4& m) {
  for (INT32 r = 0; r < 3; ++r) {
    const REAL length = RowLength(m, r);
    if (length >= kSmall) fxVectScale(3, m.Row(r), 1.0f / length);
  }
}

// Each unit's accumulated scale (the product of the scales of the relative
// matrices from the unit on which it was asked down to the unit) goes into
// its engine object's centre, box and radius.
void AccumulateScale(auGeometry* self, REAL above) {
  const REAL scale = above * RemovableScale(RelOf(self));
  if (Geometry* g = self->GetMdGeom()) {
    fxVectScale(3, g->relCenter, scale);
    fxVectScale(6, &g->relCube.minx, scale);
    g->relRadius *= scale;
    g->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  }
  ForEachChildGeo(self, [scale](auGeometry* child) { AccumulateScale(child, scale); });
}

// The transform tracks of the unit's pool whose geometry lies in the
// subtree lose the scale its matrices lose: each is marked changed (its
// snapshot recorded) and rescaled while the matrices still hold their
// scales.
void RescaleTracks(auGeometry* self) {
  const REAL rootScale = RemovableScale(RelOf(self));
  std::vector<auBeXform*> tracks;
  PoolIterator walk(PoolOf(self), BeXformClass(), piDeep);
  while (spHandle* h = walk.Next()) {
    auto* unit = static_cast<frObject*>(static_cast<Object*>(h)->GetAuObj());
    if (auBeXform::IsXformUnit(unit)) tracks.push_back(static_cast<auBeXform*>(unit));
  }
  for (auBeXform* track : tracks) {
    CHAR geomName[auBehaviorNameSize] = "";
    track->BeOps()->GetGeomName(track, geomName);
    frObject* g =
        geomName[0] ? self->Ops()->FindTypeByName(self, geomName, auGeometryClass(), nullptr) : nullptr;
    if (!g) continue;
    track->UnitOps()->UIMarkChange(track);
    track->XformOps()->SetScaleIdent(track, static_cast<auGeometry*>(g), self, rootScale);
  }
}

// The snapshots of the subtree's units go into one undo group (the
// caller's when one is open), so that one undo step brings the scale back.
void UIHSetScaleIdent(auGeometry* self) {
  auWaitCursor wait(self);  // while the subtree changes
  EditGroup group(self);
  ForEachGeoInSubtree(self, [](auGeometry* g) {
    g->UnitOps()->UIMarkChange(g);
    g->GeoOps()->SubGeomToWorld(g);
  });
  RescaleTracks(self);
  AccumulateScale(self, 1.0f);
  ForEachGeoInSubtree(self, [](auGeometry* g) {
    fxMat4 rel = RelOf(g);
    NormalizeRows(rel);
    g->GeoOps()->SetRelMatrix(g, &rel);
  });
  ForEachGeoInSubtree(self, [](auGeometry* g) { g->GeoOps()->SubGeomFromWorld(g); });
  // Only a group's bounds are those of its members. Merged over a unit of
  // its own geometry, the box was emptied, or replaced by its children's:
  // a sub-map then lost the box its map is cut to.
  if (IsKind(self, "auGroup")) self->GeoOps()->MergeBoundingSpheres(self);
  Update(self);
}

// --- Selections by flag and type

BOOL HiddenByLayer(auGeometry* self) {
  auLayer* layer = self->GeoOps()->GetGeomLayer(self);
  return layer && !layer->IsVisible();
}

void HSelectFlagSet(auGeometry* self, mdObjSettings* setting) {
  ForEachChildGeo(self, [setting](auGeometry* child) {
    if (!(child->GetFrameFlags() & ffFileWrite)) return;
    if (child->UnitOps()->IsSet(child, setting) && !IsLocked(child) && !HiddenByLayer(child)) {
      child->GeoOps()->SetEditLevel(child, geoObjectEdit);
      if (blDoc* doc = child->UnitOps()->GetBlDoc(child))
        FrameBuilderAccess().AddSelect(doc, child, kPartObject, -1, 0);
    }
    child->GeoOps()->HSelectFlagSet(child, setting);
  });
}

void UIHSetFlag(auGeometry* self, mdObjSettings* setting) {
  ForEachChildGeo(self, [setting](auGeometry* child) {
    if (!(child->GetFrameFlags() & ffFileWrite)) return;
    child->Ops()->HandleMessage(child, auMsgSettings, kPartObject, -1, setting);
    child->GeoOps()->UIHSetFlag(child, setting);
  });
}

// The action type is compared whole, as auObject::HUIRemoveObjectType does.
void SelectOfType(auObject* self, blDoc* doc, spClass* tag, INT32 actionType) {
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child)) {
    if (!auObject::IsUnit(child)) continue;
    auto* unit = static_cast<auObject*>(child);
    if (tag && unit->GetClass()->vtbl->IsAEx(unit->GetClass(), tag) &&
        unit->GetActionType() == static_cast<UINT32>(actionType))
      FrameBuilderAccess().AddSelect(doc, unit, kPartObject, -1, 0);
    SelectOfType(unit, doc, tag, actionType);
  }
}

void HSelectObjectType(auGeometry* self, spClass* tag, INT32 actionType) {
  if (blDoc* doc = self->UnitOps()->GetBlDoc(self)) SelectOfType(self, doc, tag, actionType);
}

// --- Inverse kinematics

// The inverse of the parent geometry's world matrix (the identity without
// one); FALSE when it has none.
BOOL InverseParentWorld(auGeometry* self, fxMat4* inverse) {
  return auInvertPlacement(ParentWorld(self), inverse);
}

void ikFollowPos(auGeometry* self, const fxVect3* targetPt, fxVect3* followPt) {
  fxMat4 inverse;
  if (!InverseParentWorld(self, &inverse)) return;
  fxVect3 target, follow, delta;
  fxVect3Transform(inverse, *targetPt, target);
  fxVect3Transform(inverse, *followPt, follow);
  fxVectSub(3, target, follow, delta);
  fxMat4 rel = RelOf(self);
  fxVect3 pos = {rel.mX + delta[0], rel.mY + delta[1], rel.mZ + delta[2]};
  self->GeoOps()->PosConstrain(self, &pos);
  fxVect3 moved = {pos[0] - rel.mX, pos[1] - rel.mY, pos[2] - rel.mZ};
  SetTranslation(rel, pos);
  StoreRel(self, rel);
  fxVect3Orient(ParentWorld(self), moved, moved);
  fxVectAdd(3, *followPt, moved, *followPt);
}

// The turn is at most 10 degrees a call; the cosine is clamped to -1..1,
// since the dot product of two unit vectors can come out a little beyond
// it and the arc cosine would answer NaN.
void ikFollowAngle(auGeometry* self, const fxVect3* targetPt, fxVect3* followPt, const fxVect3* parentPt,
                   REAL solveScale) {
  const fxMat4 world = WorldOf(self);
  fxMat4 inverse;
  if (!auInvertPlacement(world, &inverse)) return;
  fxVect3 moved, from, to, follow;
  fxVectSub(3, *targetPt, *followPt, moved);
  fxVectAdd(3, *parentPt, moved, moved);
  fxVect3Transform(inverse, *parentPt, from);
  fxVect3Transform(inverse, moved, to);
  fxVect3Transform(inverse, *followPt, follow);
  fxVect3Normalize(from, from);
  fxVect3Normalize(to, to);
  const REAL c = fxVect3Dot(from, to);
  if (c > 0.99999f) return;
  REAL angle = std::acos(Clamp(c, -1.0f, 1.0f)) * kRadToDeg * solveScale;
  if (angle > 10.0f) angle = 10.0f;
  fxVect3 axis;
  fxVect3Cross(from, to, axis);
  fxVect3Normalize(axis, axis);
  fxVectScale(3, axis, angle);
  fxMat4 turn;
  fxAxisAngleToMat4(axis, turn);
  fxMat4 rel = RelOf(self);
  fxMat4Mul(turn, rel, rel);
  self->GeoOps()->MatConstrain(self, &rel);
  StoreRel(self, rel);
  self->applyMat = rel;
  fxVect3Transform(WorldOf(self), follow, *followPt);
}

REAL ikHFollow(auGeometry* self, const fxVect3* targetPt, fxVect3* followPt, REAL tolerance,
               REAL solveScale) {
  fxVect3 pivot = {(*followPt)[0], (*followPt)[1], (*followPt)[2]};
  REAL distance = fxPoint3Distance(*targetPt, *followPt);
  for (auGeometry* unit = self; unit && distance > tolerance;) {
    frObject* parent = unit->Ops()->GetUpObj(unit);
    if (!parent || IsKind(parent, "auModel") || unit->ikRef) break;
    if (!(unit->constraint.lockFlags & kLockNoIkTurn)) {
      Update(unit);
      unit->GeoOps()->ikFollowAngle(unit, targetPt, followPt, &pivot, solveScale);
      Update(unit);
    }
    const fxMat4 world = WorldOf(unit);
    for (INT32 i = 0; i < 3; ++i) pivot[i] = world.Row(3)[i];
    distance = fxPoint3Distance(*targetPt, *followPt);
    unit = AsGeo(parent);
  }
  return distance;
}

REAL ApplyConstrainedDeltaTranslation(auGeometry* self, const fxVect3* dPos) {
  Update(self);
  fxMat4 inverse;
  if (!InverseParentWorld(self, &inverse)) return fxVect3Magnitude(*dPos);
  fxVect3 local;
  fxVect3Orient(inverse, *dPos, local);
  fxMat4 rel = RelOf(self);
  const fxVect3 wanted = {rel.mX + local[0], rel.mY + local[1], rel.mZ + local[2]};
  SetTranslation(rel, wanted);
  self->GeoOps()->MatConstrain(self, &rel);
  StoreRel(self, rel);
  self->applyMat = rel;
  fxVect3 prevented;
  fxVectSub(3, wanted, rel.Row(3), prevented);
  fxVect3Orient(ParentWorld(self), prevented, prevented);
  return fxVect3Magnitude(prevented);
}

REAL ikMatch(auGeometry* self, const fxMat4* targetMat) {
  Update(self);
  fxMat4 rel = RelOf(self), inverse;
  if (InverseParentWorld(self, &inverse)) {
    fxMat4Mul(*targetMat, inverse, rel);
    self->GeoOps()->MatConstrain(self, &rel);
    StoreRel(self, rel);
    self->applyMat = rel;
  }
  auto remaining = [self, targetMat](fxVect3 offset) {
    const fxMat4 world = WorldOf(self);
    fxVectSub(3, targetMat->Row(3), world.Row(3), offset);
  };
  fxVect3 offset;
  remaining(offset);
  REAL distance = fxVect3Magnitude(offset);
  if ((self->constraint.lockFlags & kLockMoveAncestors) && distance > kSmall) {
    for (auGeometry* ancestor = GeoParent(self); ancestor && distance > kSmall;
         ancestor = GeoParent(ancestor)) {
      remaining(offset);
      fxVectScale(3, offset, 0.2f);
      distance = ancestor->GeoOps()->ApplyConstrainedDeltaTranslation(ancestor, &offset);
    }
  }
  Update(self);
  return distance;
}

// --- Seams: what the units of other modules give once they come.

// A visible mesh unit asks its own polygon finder, then the children are
// searched the same way; the last one that reports a polygon (nearer than
// dist, which each hit lowers) wins, with its polygon index.
auGeometry* HFindPolyAtScreenPoint(auGeometry* self, INT32* index, rnRender* render, const fxMat4* vMat,
                                   const fxVect3* point, REAL* dist, fxVect3* hitPos) {
  auGeometry* found = nullptr;
  Object* o = self->GetMdObj();
  if (auPolyBase::IsPolyBase(self) && (!o || o->IsVisible())) {
    auto* mesh = static_cast<auPolyBase*>(self);
    const INT32 poly = mesh->PolyOps()->FindPolyAtScreenPoint(mesh, render, vMat, point, dist, hitPos);
    if (poly >= 0) {
      found = self;
      if (index) *index = poly;
    }
  }
  ForEachChildGeo(self, [&](auGeometry* child) {
    if (auGeometry* g =
            child->GeoOps()->HFindPolyAtScreenPoint(child, index, render, vMat, point, dist, hitPos))
      found = g;
  });
  return found;
}

// Converting into a link unit comes with the link unit: until then nothing
// is converted. The box conversions are auGeometryConvert.cpp's.
auGeometry* NoConversion(auGeometry*, frObject*) { return nullptr; }

}  // namespace geometry_edit

void auGeometryEditSlots(auGeometryMethods& t) {
  namespace ge = geometry_edit;
  t.HandleMessage = ge::HandleMessage;
  t.UIClearPart = ge::UIClearPart;
  t.Find = ge::Find;
  t.RenderSelectPart = ge::RenderSelectPart;
  t.UITransformPart = ge::UITransformPart;
  t.UITransformMemoPart = ge::UITransformMemoPart;
  t.UITransformEndPart = ge::UITransformEndPart;
  t.UITransformPartialAxis = ge::UITransformPartialAxis;

  t.SetEditLevel = ge::SetEditLevel;
  t.UIHSetGeomPreset = ge::UIHSetGeomPreset;
  t.HGetGeomPreset = ge::HGetGeomPreset;
  t.Mirror = ge::Mirror;
  t.HMirror = ge::HMirror;
  t.HSelectObjectType = ge::HSelectObjectType;
  t.HSelectFlagSet = ge::HSelectFlagSet;
  t.UIHSetFlag = ge::UIHSetFlag;
  t.HSetInitXformState = ge::HSetInitXformState;
  t.HSetInitOrientPosState = ge::HSetInitOrientPosState;
  t.HSetMorphLock = ge::HSetMorphLock;
  t.SetWorldMatrixThruStart = ge::SetWorldMatrixThruStart;
  t.HSetStartMatrix = ge::HSetStartMatrix;
  t.HUIGetStartMatrix = ge::HUIGetStartMatrix;
  t.UIHSetScaleIdent = ge::UIHSetScaleIdent;
  t.SetConstraintRelMatrix = ge::SetConstraintRelMatrix;
  t.ReadConstraints = ge::ReadConstraints;
  t.MatrixToDOF = ge::MatrixToDOF;
  t.DOFToMatrix = ge::DOFToMatrix;
  t.GridValue = ge::GridValue;
  t.PosConstrain = ge::PosConstrain;
  t.MatConstrain = ge::MatConstrain;
  t.ikFollowPos = ge::ikFollowPos;
  t.ikFollowAngle = ge::ikFollowAngle;
  t.ikHFollow = ge::ikHFollow;
  t.ikMatch = ge::ikMatch;
  t.ApplyConstrainedDeltaTranslation = ge::ApplyConstrainedDeltaTranslation;
  t.HFindPolyAtScreenPoint = ge::HFindPolyAtScreenPoint;
  t.UIGeomToBBox = ge::NoConversion;
  t.UIHGeomToBBox = ge::NoConversion;
  t.UIGeomToMdLink = ge::NoConversion;
  t.UIHGeomToMdLink = ge::NoConversion;
  t.UIGeomToMaq = ge::NoConversion;
  t.UIHGeomToMaq = ge::NoConversion;
  auGeometryConvertSlots(t);
}
