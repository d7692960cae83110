// The morph unit: its table and descriptor, the shape it stores from its
// mesh, and the weight keys of the view.
#include "frame/auMorph.h"

#include <vector>

#include "core/kernel/auClass.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Morph.h"
#include "frame/auPolyBase.h"

namespace morph_unit {

constexpr INT32 kUpdGeometry = 3;
// The room a new vertex array keeps for vertices added later.
constexpr INT32 kMorphVertGrowth = 256;
// One key press moves a weight by this much.
constexpr REAL kWeightStep = 0.05f;

// The weight keys.
enum MorphKey : INT32 {
  kKeyDown = '1',      // lower, stopping at 0
  kKeyUp = '2',        // raise, stopping at 1
  kKeyDownFree = '3',  // lower without a floor
  kKeyUpFree = '4',    // raise without a cap
};

const auGeometryMethods* Base() { return auGeometry::Methods(); }

// The class runs the geometry unit's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auMorph*>(handle);
  self->editLevel = geoObjectEdit;
  self->SetObjFlags(self->GetObjFlags() & ~static_cast<UINT32>(mdOBJ_SHOWVERTS));
}

spHandle* Copy(spHandle* handle, CopyArgs* args) {
  spHandle* made = Base()->Copy(handle, args);
  if (made && made != handle) static_cast<auMorph*>(made)->editLevel = geoObjectEdit;
  return made;
}

// The mesh unit the morph hangs under, or null.
auPolyBase* ParentMesh(auMorph* self) {
  frObject* up = self->Ops()->GetUpObj(self);
  return up && auPolyBase::IsPolyBase(up) ? static_cast<auPolyBase*>(up) : nullptr;
}

BOOL IsMorphUnit(frObject* object) { return object && IsKindNamed(object->GetClass(), "auMorph"); }

// The mesh's first morph child: the base shape.
auMorph* BaseMorph(auPolyBase* mesh) {
  for (frObject* c = mesh->Ops()->GetDownObj(mesh); c; c = c->Ops()->GetRightObj(c))
    if (IsMorphUnit(c)) return static_cast<auMorph*>(c);
  return nullptr;
}

void UIUpdateMorph(auMorph* self) {
  auPolyBase* mesh = ParentMesh(self);
  auMorph* base = mesh ? BaseMorph(mesh) : nullptr;
  Morph* morph = self->GetMdMorph();
  if (!mesh || !base || !morph) return;
  self->UnitOps()->UIMarkChange(self);
  if (uArray* old = morph->hMorphVerts) {
    morph->hMorphVerts = nullptr;
    old->vtbl->Release(old);
  }
  uArray* verts = mesh->PolyOps()->GetRelVertArray(mesh);
  Morph* baseMorph = base->GetMdMorph();
  if (!verts || !baseMorph || verts->GetElemSize() != static_cast<INT16>(sizeof(fxVect3))) return;
  const INT32 n = verts->GetNumElements();
  uArray* out = NewArray(uArrayClassDesc(), PoolOf(morph), kMorphVertGrowth, sizeof(fxVect3), n);
  if (!out) return;
  // The base's stored positions; a position it lacks counts as (0, 0, 0).
  uArray* from = base == self ? nullptr : baseMorph->hMorphVerts.get();
  const BOOL usable = from && from->GetElemSize() == static_cast<INT16>(sizeof(fxVect3));
  for (INT32 i = 0; i < n; ++i) {
    const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(verts, i));
    auto* q = static_cast<REAL*>(uArray::GetElemPtr(out, i));
    const REAL* b = usable && i < from->GetNumElements()
                        ? static_cast<const REAL*>(uArray::GetElemPtr(from, i))
                        : nullptr;
    for (INT32 k = 0; k < 3; ++k) q[k] = b ? p[k] - b[k] : p[k];
  }
  morph->hMorphVerts = out;
}

void SetWeight(auMorph* unit, REAL weight) {
  fxMat4 m;
  unit->GeoOps()->GetRelMatrix(unit, &m);
  m.mX = m.mY = m.mZ = weight;
  unit->GeoOps()->SetRelMatrix(unit, &m);
}

// A weight moved one step towards 0, never past it.
REAL TowardsZero(REAL w) {
  if (w > 0) return w - kWeightStep < 0 ? 0 : w - kWeightStep;
  if (w < 0) return w + kWeightStep > 0 ? 0 : w + kWeightStep;
  return w;
}

void UIHandleMorphKey(auMorph* self, INT32 key) {
  auPolyBase* mesh = ParentMesh(self);
  if (!mesh) return;
  const BOOL raise = key == kKeyUp || key == kKeyUpFree;
  if (self == BaseMorph(mesh) && raise) {
    for (frObject* c = mesh->Ops()->GetDownObj(mesh); c; c = c->Ops()->GetRightObj(c)) {
      if (!IsMorphUnit(c) || c == self) continue;
      auto* other = static_cast<auMorph*>(c);
      SetWeight(other, TowardsZero(other->GetWeight()));
    }
  } else {
    REAL w = self->GetWeight();
    switch (key) {
      case kKeyUp:
        w += kWeightStep;
        if (w > 1) w = 1;
        break;
      case kKeyUpFree:
        w += kWeightStep;
        break;
      case kKeyDown:
        w -= kWeightStep;
        if (w < 0) w = 0;
        break;
      case kKeyDownFree:
        w -= kWeightStep;
        break;
      default:
        return;
    }
    SetWeight(self, w);
  }
  mesh->Ops()->SendUpdate(mesh, kUpdGeometry, 0);
  if (Geometry* g = mesh->GetMdGeom()) g->SetGeomFlag(mdGEOM_BEHAVE_CHANGE);
}

INT32 HandleMessage(frObject* object, INT32 message, INT32 type, INT32 part, void* data) {
  if (message != auMsgMorphKey) return Base()->HandleMessage(object, message, type, part, data);
  auto* self = static_cast<auMorph*>(object);
  self->MorphOps()->UIHandleMorphKey(self, data ? *static_cast<const INT32*>(data) : 0);
  return 0;
}

}  // namespace morph_unit

const auMorphMethods* auMorph::Methods() {
  namespace mu = morph_unit;
  static const auMorphMethods* table = [] {
    auMorphMethods t{};
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = mu::Init;
    t.Copy = mu::Copy;
    t.HandleMessage = mu::HandleMessage;
    t.UIUpdateMorph = mu::UIUpdateMorph;
    t.UIHandleMorphKey = mu::UIHandleMorphKey;
    return MakeStaticTable(t);
  }();
  return table;
}

Morph* auMorph::GetMdMorph() const {
  spHandle* engine = itsMdObj;
  return engine && IsMorph(engine) ? static_cast<Morph*>(engine) : nullptr;
}

REAL auMorph::GetWeight() {
  fxMat4 m;
  GeoOps()->GetRelMatrix(this, &m);
  return m.mX;
}

spClass* auMorphClass() {
  static spClass* cls =
      auClass::Create(auMorph::Methods(), "auMorph", "auGeometry", "Morph", sizeof(auMorph));
  return cls;
}
