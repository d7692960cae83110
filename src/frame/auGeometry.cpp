// The geometry unit: its table and descriptor, lifecycle, placement,
// bounds, layers, appearance and materials. The editing operations are put
// into the table by auGeometryEditSlots (auGeometryEdit.cpp).
#include "frame/auGeometry.h"

#include <cmath>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/geometry/fxSphere.h"
#include "frame/auUnitOps.h"

// The unit's operations, in a namespace of their own: the unity build
// joins this file with the other units'.
namespace geometry_unit {

// Update reasons the unit sends.
constexpr INT32 kGeoUpdGeometry = 3;

// Extents below this make a box count as no box.
constexpr REAL kGeoTinyExtent = 0.00001f;

// The preset array's room and the number of presets of a new unit.
constexpr INT32 kGeoPresetCount = 3;

const auObjectMethods* Base() { return auObject::Methods(); }

auGeometry* AsGeometry(frObject* object) {
  return auGeometry::IsGeometry(object) ? static_cast<auGeometry*>(object) : nullptr;
}

auGeometry* GeometryParent(auGeometry* self) { return AsGeometry(self->Ops()->GetUpObj(self)); }

BOOL IsUnitOfKind(frObject* object, const CHAR* className) {
  return object ? IsKindNamed(object->GetClass(), className) : FALSE;
}

REAL RowLength(const fxMat4& m, INT32 row) {
  const REAL* r = m.Row(row);
  return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// Every unit below self (not self), in tree order.
template <typename F>
void ForEachDescendant(frObject* self, F&& f) {
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child)) {
    f(child);
    ForEachDescendant(child, f);
  }
}

// self, then every unit below it, in tree order (pre-order).
template <typename F>
void ForEachInSubtree(frObject* self, F&& f) {
  f(self);
  ForEachDescendant(self, f);
}

template <typename F>
void ForEachChildGeometry(auGeometry* self, F&& f) {
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child))
    if (auGeometry* g = AsGeometry(child)) f(g);
}

// --- Seams: what the model unit, the layer unit and the material unit give
// once their modules come. Until then a model assigns no ids, has no
// current layer and finds no layers, and material units keep no use count.

// The id the model gives a geometry registered with it (-1: none).
INT32 ModelAssignObjId(auModel*, auGeometry*) { return -1; }
void ModelFreeObjId(auModel*, INT32) {}
// The model's current layer, or null.
auLayer* ModelCurrentLayer(auModel*) { return nullptr; }
// The use count of a material unit moved by delta.
void MaterialUseCountChange(auMaterial*, INT32) {}

// --- Lifecycle

void Init(spHandle* handle) {
  auto* self = static_cast<auGeometry*>(handle);
  self->editLevel = geoObjectEdit;
  self->startMat = fxIdentityMat4;
  self->absStartMat = fxIdentityMat4;
  self->applyMat = fxIdentityMat4;
  auGeometry::DefaultConstraints(&self->constraint);
  self->ikRef = nullptr;
  uArray* presets = NewArray(uArrayClassDesc(), PoolOf(self), kGeoPresetCount, sizeof(fxMat4), 0);
  for (INT32 i = 0; presets && i < kGeoPresetCount; ++i)
    presets = uArray::AddOne(presets, self->startMat, nullptr);
  self->hMatrixPresets = presets;
  // A class below auGeometry whose table stops short of the geometry
  // unit's operations initialises its record alone.
  if (auGeometry::IsGeometry(self)) self->GeoOps()->SetDefaultLayer(self);
}

// The unit owns its preset array: released with it, copied with it.
void Dispose(spHandle* handle) {
  auto* self = static_cast<auGeometry*>(handle);
  Base()->Dispose(self);
  if (uArray* presets = self->hMatrixPresets) {
    self->hMatrixPresets = nullptr;
    presets->vtbl->Release(presets);
  }
}

spHandle* Copy(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auGeometry*>(handle);
  auto* copy = static_cast<auGeometry*>(Base()->Copy(self, args));
  if (!copy || copy == self) return copy;
  uArray* presets = self->hMatrixPresets;
  if (presets && copy->hMatrixPresets.get() == presets) {
    copy->hMatrixPresets = nullptr;
    copy->hMatrixPresets =
        static_cast<uArray*>(presets->vtbl->CopyObject(presets, args->toPool, spCOPYOWNED));
  }
  return copy;
}

void Bind(frObject* object) {
  auto* self = static_cast<auGeometry*>(object);
  Base()->Bind(self);
  self->GeoOps()->RegisterGeom(self);
}

void Unbind(frObject* object) {
  auto* self = static_cast<auGeometry*>(object);
  Base()->Unbind(self);
  self->GeoOps()->UnRegisterGeom(self);
}

void OnAttach(auObject* unit) {
  auto* self = static_cast<auGeometry*>(unit);
  Base()->OnAttach(self);
  if (auGeometry* partner = self->ikRef) partner->ikRef = self;
  if (Geometry* g = self->GetMdGeom(); g && self->Ops()->GetDownObj(self))
    g->ResetGeomFlag(mdGEOM_ENABLE_NON_U_SCALE);
}

void OnDetach(auObject* unit) {
  auto* self = static_cast<auGeometry*>(unit);
  if (auGeometry* partner = self->ikRef) partner->ikRef = nullptr;
  Base()->OnDetach(self);
}

// --- Model and ids

auModel* GetModel(auGeometry* self) {
  for (frObject* o = self; o; o = o->Ops()->GetUpObj(o))
    if (IsUnitOfKind(o, "auModel")) return reinterpret_cast<auModel*>(o);
  return nullptr;
}

frObject* GetModelRoot(auGeometry* self) {
  frObject* o = self;
  while (!IsUnitOfKind(o, "auModel")) {
    frObject* up = o->Ops()->GetUpObj(o);
    if (!up) break;
    o = up;
  }
  return o;
}

void RegisterGeom(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  auModel* model = self->GeoOps()->GetModel(self);
  self->SetObjId(model ? ModelAssignObjId(model, self) : -1);
}

void UnRegisterGeom(auGeometry* self) {
  if (!self->GetMdGeom()) return;
  auModel* model = self->GeoOps()->GetModel(self);
  if (model && self->GetObjId() > 0) ModelFreeObjId(model, self->GetObjId());
}

// --- Placement

void GetRelMatrix(auGeometry* self, fxMat4* mat) {
  if (Geometry* g = self->GetMdGeom())
    g->Ops()->GetRelMat(g, mat);
  else
    *mat = fxIdentityMat4;
}

void SetRelMatrix(auGeometry* self, const fxMat4* mat) {
  if (Geometry* g = self->GetMdGeom()) {
    fxMat4 m = *mat;
    g->Ops()->SetRelMat(g, &m);
  }
}

void GetWorldMatrix(auGeometry* self, fxMat4* mat) {
  fxMat4 rel;
  self->GeoOps()->GetRelMatrix(self, &rel);
  auGeometry* parent = GeometryParent(self);
  if (!parent) {
    *mat = rel;
    return;
  }
  fxMat4 parentWorld;
  parent->GeoOps()->GetWorldMatrix(parent, &parentWorld);
  fxMat4Mul(rel, parentWorld, *mat);
}

// Under a parent whose world matrix has no inverse the placement stays.
void SetWorldMatrix(auGeometry* self, const fxMat4* mat) {
  fxMat4 rel = *mat;
  if (auGeometry* parent = GeometryParent(self)) {
    fxMat4 parentWorld, inverse;
    parent->GeoOps()->GetWorldMatrix(parent, &parentWorld);
    if (!auInvertPlacement(parentWorld, &inverse)) return;
    fxMat4Mul(*mat, inverse, rel);
  }
  self->GeoOps()->SetRelMatrix(self, &rel);
}

// A singular world matrix answers the identity.
void GetInvWorldMatrix(auGeometry* self, fxMat4* mat) {
  fxMat4 world;
  self->GeoOps()->GetWorldMatrix(self, &world);
  if (!auInvertPlacement(world, mat)) *mat = fxIdentityMat4;
}

void XFormToWorld(auGeometry* self, const fxVect3* in, fxVect3* out) {
  fxMat4 world;
  self->GeoOps()->GetWorldMatrix(self, &world);
  fxVect3Transform(world, *in, *out);
}

void XFormFromWorld(auGeometry* self, const fxVect3* in, fxVect3* out) {
  fxMat4 inverse;
  self->GeoOps()->GetInvWorldMatrix(self, &inverse);
  fxVect3Transform(inverse, *in, *out);
}

void GetRenderBounds(auGeometry* self, rnRender* render, const fxMat4* objMat, INT32* bounds) {
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  fxMat4 parentWorld = fxIdentityMat4;
  if (auGeometry* parent = GeometryParent(self)) parent->GeoOps()->GetWorldMatrix(parent, &parentWorld);
  g->Ops()->GetRenderBounds(g, render, &parentWorld, objMat, bounds);
}

void HGetRenderBounds(auGeometry* self, rnRender* render, const fxMat4* objMat, INT32* bounds) {
  if (Geometry* g = self->GetMdGeom()) g->Ops()->HGetRenderBounds(g, render, objMat, bounds);
}

// --- Bounds

void ComputeSphere(auGeometry* self, INT32 numVerts, INT32 vertSize, const void* verts) {
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  const INT32 stride = vertSize / static_cast<INT32>(sizeof(REAL));
  ComputeBoundingSphere(static_cast<const REAL*>(verts), numVerts, stride, g->relCenter, &g->relRadius,
                        g->relCube);
}

void ComputeBounds(auGeometry* self) {
  if (Geometry* g = self->GetMdGeom()) {
    g->relRadius = 0;
    g->relCube = fxCubeBounds{};
  }
}

void GetCubicBounds(auGeometry* self, fxCubeBounds* cube) {
  if (Geometry* g = self->GetMdGeom()) g->Ops()->GetRelCube(g, cube);
}

void AccumulateWorldBounds(auGeometry* self, fxCubeBounds* cube) {
  if (IsUnitOfKind(self, "auGroup")) return;
  fxCubeBounds box{};
  self->GeoOps()->GetCubicBounds(self, &box);
  const REAL dx = box.maxx - box.minx, dy = box.maxy - box.miny, dz = box.maxz - box.minz;
  if (dx < 0 || dy < 0 || dz < 0) return;
  if (dx < kGeoTinyExtent && dy < kGeoTinyExtent && dz < kGeoTinyExtent) return;
  fxMat4 world;
  self->GeoOps()->GetWorldMatrix(self, &world);
  fxCubeBounds placed;
  CubeTransform(world, box, placed);
  CubeUnion(placed, *cube);
}

void HAccumulateWorldBounds(auGeometry* self, fxCubeBounds* cube) {
  Object* o = self->GetMdObj();
  const BOOL hidden = o && (o->flags & (mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE));
  if (!hidden && !IsUnitOfKind(self, "auRnView")) self->GeoOps()->AccumulateWorldBounds(self, cube);
  ForEachChildGeometry(self,
                       [cube](auGeometry* child) { child->GeoOps()->HAccumulateWorldBounds(child, cube); });
}

void MergeBoundingSpheres(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  CubeReset(g->relCube);
  g->relRadius = 0;
  fxMat4 world, inverse;
  self->GeoOps()->GetWorldMatrix(self, &world);
  if (!auInvertPlacement(world, &inverse)) return;
  BOOL any = FALSE;
  fxVect3 centre = {0, 0, 0};
  REAL radius = 0;
  ForEachDescendant(self, [&](frObject* object) {
    auGeometry* d = AsGeometry(object);
    Geometry* dg = d ? d->GetMdGeom() : nullptr;
    if (!dg || (dg->flags & mdOBJ_STATIC)) return;
    fxMat4 dWorld, rel;
    d->GeoOps()->GetWorldMatrix(d, &dWorld);
    fxMat4Mul(dWorld, inverse, rel);
    const fxVect3 dCentre = {rel.mX, rel.mY, rel.mZ};
    const REAL dRadius = dg->relRadius * RowLength(rel, 0);
    dg->absRadius = dRadius;
    if (!any) {
      for (INT32 i = 0; i < 3; ++i) centre[i] = dCentre[i];
      radius = dRadius;
      any = TRUE;
    } else {
      MergeSpheres(centre, &radius, dCentre, dRadius);
    }
    const fxCubeBounds& c = dg->relCube;
    if (c.minx == 0 && c.miny == 0 && c.minz == 0 && c.maxx == 0 && c.maxy == 0 && c.maxz == 0) return;
    fxCubeBounds placed;
    CubeTransform(rel, c, placed);
    CubeUnion(placed, g->relCube);
  });
  if (!any) return;
  g->relRadius = radius + std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
  self->Ops()->SendUpdate(self, kGeoUpdGeometry, 0);
}

void HUpdateGroupBounds(auGeometry* self) {
  ForEachInSubtree(self, [](frObject* object) {
    auGeometry* g = AsGeometry(object);
    if (g && IsUnitOfKind(g, "auGroup")) g->GeoOps()->MergeBoundingSpheres(g);
  });
}

// The proxies of the document that show a refreshed unit come with the
// proxy unit; until then only the groups merge.
void UpdateParentGroupBounds(auGeometry* self) {
  for (frObject* o = self; o; o = o->Ops()->GetUpObj(o)) {
    auGeometry* g = AsGeometry(o);
    if (g && IsUnitOfKind(g, "auGroup")) g->GeoOps()->MergeBoundingSpheres(g);
  }
}

// --- Layers

auLayer* GetGeomLayer(auGeometry* self) {
  if (self->layer == 0) return nullptr;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  spHandle* object = table ? table->Ops()->GetRefObj(table, self->layer) : nullptr;
  auto* unit = static_cast<frObject*>(object);
  return unit && IsUnitOfKind(unit, "auLayer") ? reinterpret_cast<auLayer*>(unit) : nullptr;
}

void SetGeomLayer(auGeometry* self, auLayer* layer) {
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  if (table && self->layer != 0) table->Ops()->ReleaseRef(table, self->layer);
  self->layer = 0;
  if (layer) {
    table = ObjRefTableOfPool(PoolOf(self));  // a release may have moved it
    if (table) self->layer = table->Ops()->NewHandleRef(table, self, reinterpret_cast<spHandle*>(layer));
  }
  self->GeoOps()->UpdateGeomLayer(self);
}

void SetDefaultLayer(auGeometry* self) {
  if (auModel* model = self->GeoOps()->GetModel(self))
    if (auLayer* current = ModelCurrentLayer(model)) self->GeoOps()->SetGeomLayer(self, current);
}

// --- Appearance

UINT32 GetColor(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  UINT32 color = 0;
  static_assert(sizeof(ctColor) == sizeof(UINT32));
  if (g) std::memcpy(&color, &g->wireColor, sizeof color);
  return color;
}

void SetColor(auGeometry* self, UINT32 color) {
  if (Geometry* g = self->GetMdGeom()) std::memcpy(&g->wireColor, &color, sizeof color);
}

INT32 GetLevel(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  return g ? g->level : 0;
}

void SetLevel(auGeometry* self, INT32 level) {
  if (Geometry* g = self->GetMdGeom()) g->level = static_cast<UINT8>(level);
}

INT32 GetTextureIndex(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  return g ? g->GetTextureIndex() : 0;
}

// --- Materials

auMaterial* GetMaterial(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  Material* m = g ? g->Ops()->GetMaterial(g) : nullptr;
  auto* engine = reinterpret_cast<spHandle*>(m);
  if (!engine || !HasObjectOperations(engine)) return nullptr;
  auto* unit = static_cast<frObject*>(static_cast<Object*>(engine)->GetAuObj());
  return unit && IsUnitOfKind(unit, "auMaterial") ? static_cast<auMaterial*>(unit) : nullptr;
}

void SetMaterial(auGeometry* self, auMaterial* material) {
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  if (auMaterial* old = self->GeoOps()->GetMaterial(self)) MaterialUseCountChange(old, -1);
  spHandle* engine = material ? material->itsMdObj.get() : nullptr;
  g->Ops()->SetMaterial(g, reinterpret_cast<Material*>(engine));
  if (material) MaterialUseCountChange(material, 1);
}

}  // namespace geometry_unit

// ---------------------------------------------------------------------------
// Table and descriptor

const auGeometryMethods* auGeometry::Methods() {
  static const auGeometryMethods* table = [] {
    auGeometryMethods t{};
    static_cast<auObjectMethods&>(t) = *auObject::Methods();
    t.Init = geometry_unit::Init;
    t.Dispose = geometry_unit::Dispose;
    t.Copy = geometry_unit::Copy;
    t.Bind = geometry_unit::Bind;
    t.Unbind = geometry_unit::Unbind;
    t.OnAttach = geometry_unit::OnAttach;
    t.OnDetach = geometry_unit::OnDetach;

    // The editing operations' answers until auGeometryEditSlots puts in
    // its own: an edit level is stored as given, a constrained placement
    // set as it stands, the others do nothing and answer 0 or null.
    t.SetEditLevel = [](auGeometry* self, INT32 level) { self->editLevel = level; };
    t.UIHSetGeomPreset = [](auGeometry*, INT32) {};
    t.Mirror = [](auGeometry*, const fxMat4*) {};
    t.HSelectObjectType = [](auGeometry*, spClass*, INT32) {};
    t.HSelectFlagSet = [](auGeometry*, mdObjSettings*) {};
    t.UIHSetFlag = [](auGeometry*, mdObjSettings*) {};
    t.HGetGeomPreset = [](auGeometry*, INT32) {};
    t.HMirror = [](auGeometry*, const fxMat4*) {};
    t.HSetInitXformState = [](auGeometry*) {};
    t.SetWorldMatrixThruStart = [](auGeometry*, const fxMat4*, BOOL, BOOL) {};
    t.HSetStartMatrix = [](auGeometry*, BOOL) {};
    t.HUIGetStartMatrix = [](auGeometry*) {};
    t.UIHSetScaleIdent = [](auGeometry*) {};
    t.SetConstraintRelMatrix = [](auGeometry* self, const fxMat4* mat) {
      self->GeoOps()->SetRelMatrix(self, mat);
    };
    t.ReadConstraints = [](auGeometry*, fiTextStream*) {};
    t.HSetInitOrientPosState = [](auGeometry*) {};
    t.MatrixToDOF = [](auGeometry*, INT32, const fxMat4*, REAL*) {};
    t.DOFToMatrix = [](auGeometry*, INT32, const REAL*, fxMat4*) {};
    t.GridValue = [](auGeometry*, REAL value, REAL) { return value; };
    t.UIGeomToBBox = [](auGeometry*, frObject*) -> auGeometry* { return nullptr; };
    t.UIHGeomToBBox = [](auGeometry*, frObject*) -> auGeometry* { return nullptr; };
    t.UIGeomToMdLink = [](auGeometry*, frObject*) -> auGeometry* { return nullptr; };
    t.UIHGeomToMdLink = [](auGeometry*, frObject*) -> auGeometry* { return nullptr; };
    t.UIGeomToMaq = [](auGeometry*, frObject*) -> auGeometry* { return nullptr; };
    t.UIHGeomToMaq = [](auGeometry*, frObject*) -> auGeometry* { return nullptr; };
    t.HFindPolyAtScreenPoint = [](auGeometry*, INT32*, rnRender*, const fxMat4*, const fxVect3*, REAL*,
                                  fxVect3*) -> auGeometry* { return nullptr; };
    t.ikFollowAngle = [](auGeometry*, const fxVect3*, fxVect3*, const fxVect3*, REAL) {};
    t.ikFollowPos = [](auGeometry*, const fxVect3*, fxVect3*) {};
    t.ikHFollow = [](auGeometry*, const fxVect3*, fxVect3*, REAL, REAL) -> REAL { return 0; };
    t.ikMatch = [](auGeometry*, const fxMat4*) -> REAL { return 0; };
    t.PosConstrain = [](auGeometry*, fxVect3*) {};
    t.MatConstrain = [](auGeometry*, fxMat4*) {};
    t.HSetMorphLock = [](auGeometry*, BOOL) {};
    t.ApplyConstrainedDeltaTranslation = [](auGeometry*, const fxVect3*) -> REAL { return 0; };

    // The unit's own operations.
    t.GetGeoInfo = [](auGeometry*, void*) {};
    t.GetRenderBounds = geometry_unit::GetRenderBounds;
    t.HGetRenderBounds = geometry_unit::HGetRenderBounds;
    t.GetModel = geometry_unit::GetModel;
    t.GetModelRoot = geometry_unit::GetModelRoot;
    t.ReadTransform = [](auGeometry*, fiTextStream*, fxMat4* mat) { *mat = fxIdentityMat4; };
    t.GetMaterial = geometry_unit::GetMaterial;
    t.SetMaterial = geometry_unit::SetMaterial;
    t.ReadMaterial = [](auGeometry*, ReadArgs*) {};
    t.GetCubicBounds = geometry_unit::GetCubicBounds;
    t.SetRelMatrix = geometry_unit::SetRelMatrix;
    t.GetRelMatrix = geometry_unit::GetRelMatrix;
    t.GetWorldMatrix = geometry_unit::GetWorldMatrix;
    t.SetWorldMatrix = geometry_unit::SetWorldMatrix;
    t.GetInvWorldMatrix = geometry_unit::GetInvWorldMatrix;
    t.XFormToWorld = geometry_unit::XFormToWorld;
    t.XFormFromWorld = geometry_unit::XFormFromWorld;
    t.GetLevel = geometry_unit::GetLevel;
    t.SetLevel = geometry_unit::SetLevel;
    t.HAccumulateWorldBounds = geometry_unit::HAccumulateWorldBounds;
    t.AccumulateWorldBounds = geometry_unit::AccumulateWorldBounds;
    t.HGetGeoInfo = [](auGeometry* self, void* info) {
      self->GeoOps()->GetGeoInfo(self, info);
      geometry_unit::ForEachChildGeometry(self, [info](auGeometry* child) {
        if (*static_cast<INT32*>(info) != 0) child->GeoOps()->HGetGeoInfo(child, info);
      });
    };
    // The behaviour operations come with the behaviour units: until then
    // they find and make nothing.
    t.FindOrCreateBehavior = [](auGeometry*, auBeXform*, const CHAR*) -> auBeXform* { return nullptr; };
    t.FindBehavior = [](auGeometry*, const CHAR*, spClass*) -> auObject* { return nullptr; };
    t.HSetBehaveAbsTime = [](auGeometry*, REAL) -> BOOL { return FALSE; };
    t.HAttachBehavior = [](auGeometry*, auBehavior*, REAL, REAL, BOOL) -> BOOL { return FALSE; };
    t.GetBehavior = [](auGeometry*, spClass*) -> auBehavior* { return nullptr; };
    t.GetRootBehavior = [](auGeometry*) -> auBehavior* { return nullptr; };
    t.ForwardBehaveMessage = [](auGeometry*, INT32, INT32, INT32, void*) -> INT32 { return 0; };
    t.HCreateBehavior = [](auGeometry*, auBeXform*, const CHAR*) -> auBehavior* { return nullptr; };
    t.GetRelTime = [](auGeometry*) -> REAL { return 0; };
    t.OffsetHeading = [](auGeometry*, REAL) {};
    t.MoveSelectKey = [](auGeometry*, frObject*, INT32, INT32) {};
    t.HWritePartial = [](auGeometry*, auBeXform*, WriteArgs*, INT32*) {};
    t.UnRegisterGeom = geometry_unit::UnRegisterGeom;
    t.RegisterGeom = geometry_unit::RegisterGeom;
    t.GetColor = geometry_unit::GetColor;
    t.SetColor = geometry_unit::SetColor;
    t.IncTexture = [](auGeometry*, BOOL) {};
    t.GetTextureIndex = geometry_unit::GetTextureIndex;
    t.SetTextureIndex = [](auGeometry*, INT32) {};
    t.HUpdateGroupBounds = geometry_unit::HUpdateGroupBounds;
    t.UpdateParentGroupBounds = geometry_unit::UpdateParentGroupBounds;
    t.MergeBoundingSpheres = geometry_unit::MergeBoundingSpheres;
    t.ComputeBounds = geometry_unit::ComputeBounds;
    t.GetGeomLayer = geometry_unit::GetGeomLayer;
    t.SetGeomLayer = geometry_unit::SetGeomLayer;
    t.AddGeomLayerName = [](auGeometry* self, const CHAR*) { self->GeoOps()->SetGeomLayer(self, nullptr); };
    t.UpdateGeomLayer = [](auGeometry*) {};
    t.SetDefaultLayer = geometry_unit::SetDefaultLayer;
    t.UISetHierLayer = [](auGeometry*, auLayer*) {};
    t.ComputeSphere = geometry_unit::ComputeSphere;
    t.ReadLayer = [](auGeometry*, fiTextStream*) {};
    t.WriteLayer = [](auGeometry*, WriteArgs*) {};
    t.ReadBounds = [](auGeometry*, fiTextStream*) {};
    t.WriteBounds = [](auGeometry*, WriteArgs*) {};
    t.SubGeomToWorld = [](auGeometry*) {};
    t.SubGeomFromWorld = [](auGeometry*) {};
    t.GetRenderStyle = [](auGeometry*) -> INT32 { return 21; };
    t.SetRenderStyle = [](auGeometry*, INT32) {};
    t.GetTexFilterType = [](auGeometry*) -> INT32 { return 0; };
    t.SetTexFilterType = [](auGeometry*, INT32) {};

    auGeometryEditSlots(t);
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* auGeometryClass() {
  static spClass* cls =
      auClass::Create(auGeometry::Methods(), "auGeometry", "auObject", "Geometry", sizeof(auGeometry));
  return cls;
}

// ---------------------------------------------------------------------------
// Accessors

Geometry* auGeometry::GetMdGeom() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(GeometryClass()) ? static_cast<Geometry*>(engine) : nullptr;
}

INT32 auGeometry::GetObjId() const {
  Geometry* g = GetMdGeom();
  return g ? g->objectId : -1;
}

void auGeometry::SetObjId(INT32 id) {
  if (Geometry* g = GetMdGeom()) g->objectId = static_cast<INT16>(id);
}

void auGeometry::DefaultConstraints(geoConstraint* c) {
  *c = geoConstraint{};
  c->dofType = geoDofAxisAngle;
  c->minRange[geoComponents - 1] = 1.0f;
  c->maxRange[geoComponents - 1] = 1.0f;
  const REAL grids[geoComponents] = {1.0f, 1.0f, 1.0f, 7.2f, 7.2f, 7.2f, 5.0f};
  for (INT32 i = 0; i < geoComponents; ++i) c->grids[i] = grids[i];
}

// A unit of a class below auGeometry whose table stops short of the
// geometry unit's operations is no geometry unit to its callers.
BOOL auGeometry::IsGeometry(const frObject* object) {
  if (!object || !IsKindNamed(object->GetClass(), "auGeometry")) return FALSE;
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  return slots >= spSlotList<auGeometryMethods>::kCount;
}

BOOL auInvertPlacement(const fxMat4& m, fxMat4* out) {
  const double det = double(m.mXX) * (double(m.mYY) * m.mZZ - double(m.mYZ) * m.mZY) -
                     double(m.mXY) * (double(m.mYX) * m.mZZ - double(m.mYZ) * m.mZX) +
                     double(m.mXZ) * (double(m.mYX) * m.mZY - double(m.mYY) * m.mZX);
  if (det == 0 || !std::isfinite(det)) return FALSE;
  fxMat4 inverse;
  fxMat4Invert(m, inverse);
  for (INT32 i = 0; i < 12; ++i)
    if (!std::isfinite((&inverse.mXX)[i])) return FALSE;
  *out = inverse;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Action boxes: their corners through the authoring units' operation table.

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
        if (auGeometry* geometry = geometry_unit::AsGeometry(static_cast<frObject*>(unit)))
          geometry->SetApplyMat(&mat);
      },
  };
  return &access;
}
