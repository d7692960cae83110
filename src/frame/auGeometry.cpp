// The geometry unit: its table and descriptor, lifecycle, placement,
// bounds, layers, appearance and materials. The editing operations are put
// into the table by auGeometryEditSlots (auGeometryEdit.cpp).
#include "frame/auGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/GeometryUnit.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/geometry/fxSphere.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Proxy.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/auProxy.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"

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

// --- Seams: what the layer unit and the material unit give once their
// modules come. Until then material units keep no use count.

// The id the model gives a geometry registered with it (-1: none, as from
// a class still on the geometry unit's table).
INT32 ModelAssignObjId(auModel* model, auGeometry* unit) {
  auModel* m = auModel::AsModel(model);
  return m ? m->ModelOps()->ModelRegisterGeom(m, unit) : -1;
}
void ModelFreeObjId(auModel* model, auGeometry* unit, INT32 id) {
  if (auModel* m = auModel::AsModel(model)) m->ModelOps()->ModelUnRegisterGeom(m, unit, id);
}
// The model's current layer, or null.
auLayer* ModelCurrentLayer(auModel* model) {
  auModel* m = auModel::AsModel(model);
  return m ? m->GetCurLayer() : nullptr;
}
// The use count of a material unit moved by delta.
void MaterialUseCountChange(auMaterial* material, INT32 delta) {
  if (delta > 0)
    material->IncUseCount();
  else if (material->GetUseCount() > 0)
    material->DecUseCount();
}
// The number of maps of a material unit.
INT32 MaterialMapCount(auMaterial* material) { return material->MatOps()->GetNumMaps(material); }
// The geometry model of the unit's package, which finds and adds layers by
// name: the model unit named "Geometry" among the top-level objects of the
// unit's pool. The builder's package makes one when it has none; until it
// answers here, a pool without one gives the unit no layer.
auModel* PackageGeometryModel(auGeometry* self) {
  PoolIterator walk(PoolOf(self), auModelClass(), 0);
  while (spHandle* unit = walk.Next()) {
    auto* model = static_cast<frObject*>(unit);
    CHAR name[kIdentSize] = "";
    model->Ops()->GetName(model, name);
    if (std::strcmp(name, "Geometry") == 0) return auModel::AsModel(model);
  }
  return nullptr;
}
auLayer* ModelFindLayer(auModel* model, const CHAR* name) {
  auModel* m = auModel::AsModel(model);
  return m ? m->ModelOps()->FindLayer(m, name) : nullptr;
}
// A new layer of that name in the model's pool, first in its list and
// announced (update 11); null when the model is none.
auLayer* ModelNewLayer(auModel* model, const CHAR* name) {
  auModel* m = auModel::AsModel(model);
  if (!m) return nullptr;
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auLayerClass()), nullptr, PoolOf(m), nullptr);
  if (!unit) return nullptr;
  auto* layer = static_cast<auLayer*>(unit);
  layer->Ops()->SetName(layer, name);
  m->ModelOps()->AddLayer(m, layer);
  layer->Ops()->SendUpdate(layer, frUpdAttached, 0);
  return layer;
}
// The selection list of the unit's document, or null.
frSelect* DocumentSelection(auGeometry* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  return doc ? FrameBuilderAccess().GetSelection(doc) : nullptr;
}
// The document's copy flag, raised while a geometry's task is copied: kept
// by the project document once it holds it.
void DocumentCopyFlag(auGeometry*, BOOL) {}
// The builder item of a geometry file renames its references when the
// unit's name changes: it comes with the geometry item.
void GeometryItemRename(auGeometry*, const CHAR*, const CHAR*) {}

// The update reason and message-30 reason of a changed selection.
constexpr INT32 kGeoUpdSelection = 10;
constexpr const CHAR* kGeoMaterialMessage = "Could not read material %s for geometry %s\n";

spClass* HostClass(frObject* self, const CHAR* name) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table ? table->Ops()->FindClassByName(table, name) : nullptr;
}

// The unit of an engine object, when it has one.
frObject* UnitOfEngine(spHandle* engine) {
  if (!engine || !HasObjectOperations(engine)) return nullptr;
  return static_cast<frObject*>(static_cast<Object*>(engine)->GetAuObj());
}

// The unit of the engine object's task, when it has one.
auObject* TaskUnitOf(Geometry* g) {
  frObject* unit = UnitOfEngine(reinterpret_cast<spHandle*>(g->Ops()->GetTask(g)));
  return auObject::IsUnit(unit) ? static_cast<auObject*>(unit) : nullptr;
}

// --- Lifecycle

void FillPresets(auGeometry* self);

void Init(spHandle* handle) {
  auto* self = static_cast<auGeometry*>(handle);
  self->editLevel = geoObjectEdit;
  self->startMat = fxIdentityMat4;
  self->absStartMat = fxIdentityMat4;
  self->applyMat = fxIdentityMat4;
  auGeometry::DefaultConstraints(&self->constraint);
  self->ikRef = nullptr;
  self->hMatrixPresets = nullptr;
  FillPresets(self);
  // A class below auGeometry whose table stops short of the geometry
  // unit's operations initialises its record alone.
  if (auGeometry::IsGeometry(self)) self->GeoOps()->SetDefaultLayer(self);
}

// The unit owns its preset array and its layer's reference: released
// with it, copied with it.
void Dispose(spHandle* handle) {
  auto* self = static_cast<auGeometry*>(handle);
  Base()->Dispose(self);
  if (self->layer != 0) {
    ReleaseObjRef(PoolOf(self), self->layer);
    self->layer = 0;
  }
  if (uArray* presets = self->hMatrixPresets) {
    self->hMatrixPresets = nullptr;
    presets->vtbl->Release(presets);
  }
}

auGeometry* CopyUnit(auGeometry* self, CopyArgs* args) {
  auto* copy = static_cast<auGeometry*>(Base()->Copy(self, args));
  if (!copy || copy == self) return copy;
  // Without the declarations' layout the copy holds the same layer entry:
  // it takes one of its own, released with it.
  if (self->layer != 0 && copy->layer == self->layer)
    copy->layer = CopyObjRef(self->layer, PoolOf(self), args->toPool, copy);
  uArray* presets = self->hMatrixPresets;
  if (presets && copy->hMatrixPresets.get() == presets) {
    copy->hMatrixPresets = nullptr;
    copy->hMatrixPresets =
        static_cast<uArray*>(presets->vtbl->CopyObject(presets, args->toPool, spCOPYOWNED));
  }
  return copy;
}

// With spCOPYTASK the copy gets a task of its own: the engine copy is made
// without the task, whose unit is then copied deeply, named uniquely and
// set as the copy's task (and attached with undo with spCOPYMEMO). An
// error puts the task back and releases the copy.
spHandle* Copy(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auGeometry*>(handle);
  Geometry* g = self->GetMdGeom();
  if (!(args->options & spCOPYTASK) || !g) return CopyUnit(self, args);
  auObject* taskUnit = TaskUnitOf(g);
  const spObjRef task = g->task;
  g->task = 0;
  auGeometry* copy = nullptr;
  exTRY {
    copy = CopyUnit(self, args);
    g->task = task;
    if (copy && copy != self && taskUnit) {
      DocumentCopyFlag(self, TRUE);
      frObject* taskCopy = taskUnit->Ops()->HCopy(taskUnit, args->toPool, nullptr, args->options);
      DocumentCopyFlag(self, FALSE);
      if (taskCopy) {
        taskCopy->Ops()->ForceUniqueName(taskCopy);
        auto* taskEngine = reinterpret_cast<BeTask*>(static_cast<auObject*>(taskCopy)->itsMdObj.get());
        if (Geometry* copyEngine = copy->GetMdGeom()) copyEngine->Ops()->SetTask(copyEngine, taskEngine);
        if (args->options & spCOPYMEMO) {
          attachInfo nowhere{nullptr, nullptr};
          taskCopy->Ops()->UIAttach(taskCopy, &nowhere);
        }
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    g->task = task;
    DocumentCopyFlag(self, FALSE);
    if (copy && copy != self) copy->vtbl->Release(copy);
    exRethrow();
    return nullptr;
  }
  exEND
  return copy;
}

void Bind(frObject* object) {
  auto* self = static_cast<auGeometry*>(object);
  Base()->Bind(self);
  self->GeoOps()->RegisterGeom(self);
}

// The unit's entries leave the document's selection: the unit hears of it
// (message 30, reason 10, then update 10) before they are deleted.
void Unbind(frObject* object) {
  auto* self = static_cast<auGeometry*>(object);
  Base()->Unbind(self);
  if (frSelect* selection = DocumentSelection(self)) {
    if (frSelect* entries = selection->ExtractObject(self)) {
      void* reason = reinterpret_cast<void*>(static_cast<uintptr_t>(kGeoUpdSelection));
      self->Ops()->HandleMessage(self, auMsgUpdate, 0, 0, reason);
      self->Ops()->SendUpdate(self, kGeoUpdSelection, 0);
      frSelect::DeleteChain(entries);
    }
  }
  self->GeoOps()->UnRegisterGeom(self);
}

// The new name and what the geometry's builder item renames with it undo
// as one.
void UISetName(frObject* object, const CHAR* name) {
  auto* self = static_cast<auGeometry*>(object);
  CHAR oldName[kIdentSize] = "";
  self->Ops()->GetName(self, oldName);
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(self);
  if (recorder.BeginGroup) recorder.BeginGroup(history);
  exTRY {
    Base()->UISetName(self, name);
    GeometryItemRename(self, oldName, name);
    exPopTry(FALSE);
  }
  exCATCH {
    if (recorder.EndGroup) recorder.EndGroup(history);
    exRethrow();
    return;
  }
  exEND
  if (recorder.EndGroup) recorder.EndGroup(history);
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
  if (model && self->GetObjId() > 0) ModelFreeObjId(model, self, self->GetObjId());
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

// The merge of MergeBoundingSpheres: the spheres and boxes of the
// descendants, each in the frame of the unit merging.
struct SphereMerge {
  auGeometry* self;
  Geometry* engine;
  BOOL any = FALSE;
  fxVect3 centre = {0, 0, 0};
  REAL radius = 0;
  BOOL inverted = FALSE, singular = FALSE;
  fxMat4 inverse;

  // A descendant's matrix relative to the unit: its world matrix times the
  // inverse of the unit's. A descendant that takes its world matrix as the
  // geometry unit does, under a parent whose matrix relative to the unit is
  // known, has its relative matrix times the parent's: the same matrix,
  // without the world matrices of the whole subtree computed again for
  // every member. FALSE when the unit's world matrix has no inverse.
  BOOL RelativeMatrix(auGeometry* d, const fxMat4* parentRel, fxMat4* out) {
    const auGeometryMethods* ops = d->GeoOps();
    if (parentRel && ops->GetWorldMatrix == &GetWorldMatrix) {
      fxMat4 rel;
      ops->GetRelMatrix(d, &rel);
      fxMat4Mul(rel, *parentRel, *out);
      return TRUE;
    }
    if (!inverted) {
      fxMat4 world;
      self->GeoOps()->GetWorldMatrix(self, &world);
      singular = !auInvertPlacement(world, &inverse);
      inverted = TRUE;
    }
    if (singular) return FALSE;
    fxMat4 world;
    ops->GetWorldMatrix(d, &world);
    fxMat4Mul(world, inverse, *out);
    return TRUE;
  }

  void Add(Geometry* dg, const fxMat4& rel) {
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
    CubeUnion(placed, engine->relCube);
  }

  // The children of node, whose matrix relative to the unit is nodeRel (null:
  // not known, as for a unit that is no geometry unit), and their subtrees.
  void Walk(frObject* node, const fxMat4* nodeRel) {
    for (frObject* child = node->Ops()->GetDownObj(node); child; child = child->Ops()->GetRightObj(child)) {
      auGeometry* d = AsGeometry(child);
      fxMat4 rel;
      const BOOL known = d && RelativeMatrix(d, nodeRel, &rel);
      Geometry* dg = known ? d->GetMdGeom() : nullptr;
      if (dg && !(dg->flags & mdOBJ_STATIC)) Add(dg, rel);
      Walk(child, known ? &rel : nullptr);
    }
  }
};

// Over the descendants that are not static: the first sphere as it is,
// each further one merged, each box that is not all zeros widening the
// unit's box; then the unit's radius holds the merged sphere around its
// origin. Without such descendants the emptied box and radius 0 stay.
void MergeBoundingSpheres(auGeometry* self) {
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  CubeReset(g->relCube);
  g->relRadius = 0;
  SphereMerge merge{self, g};
  merge.Walk(self, &fxIdentityMat4);
  if (!merge.any) return;
  const fxVect3& c = merge.centre;
  g->relRadius = merge.radius + std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  self->Ops()->SendUpdate(self, kGeoUpdGeometry, 0);
}

void HUpdateGroupBounds(auGeometry* self) {
  ForEachInSubtree(self, [](frObject* object) {
    auGeometry* g = AsGeometry(object);
    if (g && IsUnitOfKind(g, "auGroup")) g->GeoOps()->MergeBoundingSpheres(g);
  });
}

// The proxy units of the document that may show the unit: those of the
// unit's pool (the proxies of the project's other packages come with the
// builder's walk over the project).
std::vector<auProxy*> DocumentProxies(auGeometry* self) {
  std::vector<auProxy*> proxies;
  PoolIterator walk(PoolOf(self), ProxyClass(), piDeep);
  while (spHandle* engine = walk.Next()) {
    auto* unit = static_cast<frObject*>(static_cast<Object*>(engine)->GetAuObj());
    if (unit && IsUnitOfKind(unit, "auProxy")) proxies.push_back(static_cast<auProxy*>(unit));
  }
  return proxies;
}

// From the unit up: each group merges its spheres, and each proxy whose
// target is the engine object of a unit on the way fits its box again.
void UpdateParentGroupBounds(auGeometry* self) {
  const std::vector<auProxy*> proxies = DocumentProxies(self);
  for (frObject* o = self; o; o = o->Ops()->GetUpObj(o)) {
    auGeometry* g = AsGeometry(o);
    if (!g) continue;
    if (IsUnitOfKind(g, "auGroup")) g->GeoOps()->MergeBoundingSpheres(g);
    Geometry* engine = g->GetMdGeom();
    for (auProxy* proxy : proxies) {
      Proxy* p = engine ? proxy->GetMdProxy() : nullptr;
      if (p && p->Ops()->BindTarget(p, FALSE) == engine) proxy->ProxyOps()->UpdateTargetBounds(proxy);
    }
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

// A hidden layer hides the engine object (update 3 before the change), a
// visible one or none shows it (update 3 after it); a locked layer locks the
// unit, and a locked unit of an unlocked layer is edited again.
void UpdateGeomLayer(auGeometry* self) {
  auLayer* layer = self->GeoOps()->GetGeomLayer(self);
  if (Object* o = self->GetMdObj()) {
    const BOOL hidden = (o->flags & mdOBJ_DIGI_INVISIBLE) != 0;
    if (!layer || layer->IsVisible()) {
      if (hidden) {
        o->ResetFlag(mdOBJ_DIGI_INVISIBLE);
        self->Ops()->SendUpdate(self, kGeoUpdGeometry, 0);
      }
    } else if (!hidden) {
      self->Ops()->SendUpdate(self, kGeoUpdGeometry, 0);
      o->SetFlag(mdOBJ_DIGI_INVISIBLE);
    }
  }
  if (layer && layer->IsLocked())
    self->GeoOps()->SetEditLevel(self, geoLocked);
  else if (self->editLevel == geoLocked)
    self->GeoOps()->SetEditLevel(self, geoObjectEdit);
}

// The layer of that name in the geometry model of the unit's package, made
// there when missing; an empty name or no model leaves the unit without a
// layer.
void AddGeomLayerName(auGeometry* self, const CHAR* name) {
  auModel* model = name && name[0] ? PackageGeometryModel(self) : nullptr;
  auLayer* layer = model ? ModelFindLayer(model, name) : nullptr;
  if (model && !layer) layer = ModelNewLayer(model, name);
  self->GeoOps()->SetGeomLayer(self, layer);
}

// Every geometry unit of the subtree on another layer moves to this one,
// each move a command of its own.
void UISetHierLayer(auGeometry* self, auLayer* layer) {
  auto record = FrameEditRecorder().SetGeomLayer;
  if (!record) return;
  ForEachInSubtree(self, [&](frObject* object) {
    auGeometry* g = AsGeometry(object);
    if (g && g->GeoOps()->GetGeomLayer(g) != layer) record(g, layer);
  });
}

void ReadLayer(auGeometry* self, fiTextStream* theFile) {
  auto* in = reinterpret_cast<trStruct*>(theFile);
  CHAR word[kIdentSize];
  if (!in->vtbl->PeekToken(in, word, sizeof word) || std::strcmp(word, "layer") != 0) return;
  CHAR name[kIdentSize];
  in->vtbl->ExpectName(in, "layer");
  in->vtbl->ReadString(in, name, sizeof name);
  in->vtbl->ExpectStatementEnd(in);
  self->GeoOps()->AddGeomLayerName(self, name);
}

void WriteLayer(auGeometry* self, WriteArgs* args) {
  auLayer* layer = self->GeoOps()->GetGeomLayer(self);
  if (!layer) return;
  CHAR name[kIdentSize] = "";
  layer->Ops()->GetName(layer, name);
  trStruct* out = args->theFile;
  out->vtbl->WriteName(out, "layer");
  out->vtbl->WriteString(out, name);
  out->vtbl->EndStatement(out);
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

// An index from 0 to the material's map count less 1, with a material.
void SetTextureIndex(auGeometry* self, INT32 index) {
  Geometry* g = self->GetMdGeom();
  auMaterial* material = g ? self->GeoOps()->GetMaterial(self) : nullptr;
  if (!material || index < 0 || index >= MaterialMapCount(material)) return;
  g->SetTextureIndex(static_cast<UINT8>(index));
}

void IncTexture(auGeometry* self, BOOL forward) {
  const INT32 index = self->GeoOps()->GetTextureIndex(self) + (forward ? 1 : -1);
  self->GeoOps()->SetTextureIndex(self, index);
}

// --- Behaviours: the unit of the engine behaviour of the tag's engine class.

auBehavior* GetBehavior(auGeometry* self, spClass* tag) {
  Geometry* g = self->GetMdGeom();
  spClass* engineClass =
      tag && IsKindNamed(tag, "auObject") ? static_cast<auClass*>(tag)->engineClass.get() : nullptr;
  if (!g || !engineClass) return nullptr;
  frObject* unit = UnitOfEngine(reinterpret_cast<spHandle*>(g->Ops()->GetBehavior(g, engineClass)));
  return unit && IsUnitOfKind(unit, "auBehavior") ? reinterpret_cast<auBehavior*>(unit) : nullptr;
}

auBehavior* GetRootBehavior(auGeometry* self) {
  spClass* track = HostClass(self, "auBeXform");
  return track ? self->GeoOps()->GetBehavior(self, track) : nullptr;
}

INT32 ForwardBehaveMessage(auGeometry* self, INT32 messageType, INT32 subType, INT32 subPart, void* data) {
  auto* root = reinterpret_cast<frObject*>(self->GeoOps()->GetRootBehavior(self));
  return root ? root->Ops()->HandleMessage(root, messageType, subType, subPart, data) : 0;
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

// --- The geometry record

// A comma between values, when one follows.
void SkipComma(trStruct* in) {
  CHAR word[kIdentSize];
  if (in->vtbl->PeekToken(in, word, sizeof word) && std::strcmp(word, ",") == 0)
    in->vtbl->ReadToken(in, word, sizeof word);
}

void ReadVector(trStruct* in, REAL* v) {
  SkipComma(in);
  in->vtbl->ExpectListBegin(in);
  for (INT32 i = 0; i < 3; ++i) in->vtbl->ReadReal(in, &v[i]);
  in->vtbl->ExpectListEnd(in);
}

// Passes over what is left of a group up to its closing brace.
void SkipRestOfList(trStruct* in) {
  CHAR word[kIdentSize];
  while (in->vtbl->PeekToken(in, word, sizeof word) && std::strcmp(word, "}") != 0) {
    if (std::strcmp(word, "{") == 0)
      in->vtbl->SkipList(in);
    else
      in->vtbl->ReadToken(in, word, sizeof word);
  }
  in->vtbl->ExpectListEnd(in);
}

// "transform": 12 reals (files above version 6), or four groups of four of
// which the first three count; the rows made orthogonal.
void ReadTransform(auGeometry*, fiTextStream* theFile, fxMat4* mat) {
  auto* in = reinterpret_cast<trStruct*>(theFile);
  REAL* m = &mat->mXX;
  in->vtbl->ExpectName(in, "transform");
  in->vtbl->ExpectListBegin(in);
  if (in->fileVersion > 6) {
    for (INT32 i = 0; i < 12; ++i) in->vtbl->ReadReal(in, &m[i]);
  } else {
    for (INT32 row = 0; row < 4; ++row) {
      SkipComma(in);
      in->vtbl->ExpectListBegin(in);
      REAL unused = 0;
      for (INT32 i = 0; i < 3; ++i) in->vtbl->ReadReal(in, &m[row * 3 + i]);
      in->vtbl->ReadReal(in, &unused);
      in->vtbl->ExpectListEnd(in);
    }
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
  fxMat4Square(*mat);
}

// "Bounds" and its group. Older files list entries in it: "EndLevel" and a
// value, "Sphere" (an integer, a centre, a radius; the first one gives the
// radius around the origin) and "Plane" (an integer and two vectors, the
// second the plane's normal); any other entry ends the group.
void ReadBounds(auGeometry* self, fiTextStream* theFile) {
  auto* in = reinterpret_cast<trStruct*>(theFile);
  CHAR word[kIdentSize];
  if (!in->vtbl->PeekToken(in, word, sizeof word) || std::strcmp(word, "Bounds") != 0) return;
  Geometry* g = self->GetMdGeom();
  in->vtbl->ExpectName(in, "Bounds");
  in->vtbl->ExpectListBegin(in);
  BOOL firstSphere = TRUE;
  for (;;) {
    SkipComma(in);
    if (!in->vtbl->PeekToken(in, word, sizeof word)) break;
    if (std::strcmp(word, "EndLevel") == 0) {
      in->vtbl->ReadToken(in, word, sizeof word);
      REAL level = 0;
      in->vtbl->ReadReal(in, &level);
    } else if (std::strcmp(word, "Sphere") == 0) {
      in->vtbl->ReadToken(in, word, sizeof word);
      INT32 n = 0;
      fxVect3 centre = {0, 0, 0};
      REAL radius = 0;
      in->vtbl->ReadInt(in, &n, TRUE);
      ReadVector(in, centre);
      in->vtbl->ReadReal(in, &radius);
      if (firstSphere && g)
        g->relRadius =
            std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) + radius;
      firstSphere = FALSE;
    } else if (std::strcmp(word, "Plane") == 0) {
      in->vtbl->ReadToken(in, word, sizeof word);
      INT32 n = 0;
      fxVect3 first = {0, 0, 0}, second = {0, 0, 0};
      in->vtbl->ReadInt(in, &n, TRUE);
      ReadVector(in, first);
      ReadVector(in, second);
      if (g)
        for (INT32 i = 0; i < 3; ++i) g->relNormal[i] = second[i];
    } else {
      break;
    }
  }
  SkipRestOfList(in);
  in->vtbl->ExpectStatementEnd(in);
}

void WriteBounds(auGeometry*, WriteArgs* args) {
  trStruct* out = args->theFile;
  out->vtbl->WriteName(out, "Bounds");
  out->vtbl->BeginList(out);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

// The tag names a material unit class.
BOOL IsMaterialRecord(auGeometry* self, const CHAR* tag) {
  spClass* cls = HostClass(self, tag);
  return cls && IsKindNamed(cls, "auMaterial");
}

// A record (tag, name, block, statement end) passed over; its name kept.
void SkipRecord(trStruct* in, CHAR* name, INT32 size) {
  CHAR tag[kIdentSize];
  in->vtbl->ReadToken(in, tag, sizeof tag);
  in->vtbl->ReadString(in, name, size);
  in->vtbl->SkipList(in);
  in->vtbl->ExpectStatementEnd(in);
}

// The engine Material of that name in the pool, other than except.
spHandle* FindPoolMaterial(auGeometry* self, const CHAR* name, spHandle* except = nullptr) {
  spClass* materialClass = HostClass(self, "Material");
  if (!materialClass) return nullptr;
  PoolIterator walk(PoolOf(self), materialClass, 0);
  while (spHandle* object = walk.Next()) {
    if (object == except) continue;
    CHAR objectName[kIdentSize] = "";
    if (HasObjectOperations(object)) {
      auto* o = static_cast<Object*>(object);
      o->Ops()->GetName(o, objectName);
    }
    if (std::strcmp(objectName, name) == 0) return object;
  }
  return nullptr;
}

// The material of that name that the unit's project document finds among
// its packages or loads from its project, or null.
spHandle* LoadDocumentMaterial(auGeometry* self, const CHAR* name) {
  const frBuilderAccess& builder = FrameBuilderAccess();
  blDoc* doc = builder.LoadModel ? self->UnitOps()->GetBlDoc(self) : nullptr;
  spClass* materialClass = HostClass(self, "Material");
  spHandle* loaded = doc && materialClass ? builder.LoadModel(doc, materialClass, name) : nullptr;
  return loaded && loaded->IsA(materialClass) ? loaded : nullptr;
}

// The material a unit being read takes: its engine object's material (which
// the record's own reference may have named already), counted once as a
// use of the material.
void TakeReadMaterial(auGeometry* self, auMaterial* material) {
  Geometry* g = self->GetMdGeom();
  if (!g || !material) return;
  g->Ops()->SetMaterial(g, reinterpret_cast<Material*>(material->itsMdObj.get()));
  MaterialUseCountChange(material, 1);
}

// The read material's engine object merged into the existing one of its
// name: the fields beyond a plain Material's when both blocks have one size
// larger than a Material's, the attribute records when the existing one has
// none, and the unit's crop and compression settings.
void MergeMaterial(spHandle* existing, auMaterial* read) {
  spHandle* engine = read->itsMdObj;
  if (!engine || !existing) return;
  const UINT32 size = BlockHeader(existing)->size;
  if (size == BlockHeader(engine)->size && size > sizeof(Material))
    std::memcpy(reinterpret_cast<UINT8*>(existing) + sizeof(Material),
                reinterpret_cast<UINT8*>(engine) + sizeof(Material), size - sizeof(Material));
  auto* to = static_cast<Material*>(existing);
  auto* from = static_cast<Material*>(engine);
  if (from->attributes && !to->attributes) {
    to->attributes = from->attributes.get();
    from->attributes = nullptr;
  }
  if (auMaterial* unit = auMaterialOf(existing)) {
    unit->crop = read->crop;
    unit->compressOptions = read->compressOptions;
  }
}

// A material record inside the geometry's record (Read step 2): merged
// into a material of its name in the pool, else kept as a new material with
// its pictures. An error in these steps releases the read material and
// becomes a message; the record's end is read in every case.
void ReadMaterialRecord(auGeometry* self, ReadArgs* args) {
  trStruct* in = args->theFile;
  ReadArgs materialArgs{args->theFile, args->pool, nullptr, args->flags & ~static_cast<UINT32>(rfMakeMemos)};
  frObjectClass* readers = frObjectClassDesc();
  frObject* read = readers->Ops()->ReadObject(readers, &materialArgs);
  if (!read) return;
  auto* material = static_cast<auMaterial*>(read);
  CHAR name[kIdentSize] = "";
  material->Ops()->GetName(material, name);
  if (material->itsMdObj) auPoolRemoveTopLevel(material->itsMdObj);
  exTRY {
    spHandle* existing = FindPoolMaterial(self, name, material->itsMdObj);
    const BOOL inPool = existing != nullptr;
    if (!existing) existing = LoadDocumentMaterial(self, name);
    if (existing) {
      if (auMaterial* unit = auMaterialOf(existing))
        TakeReadMaterial(self, unit);
      else if (Geometry* g = self->GetMdGeom())
        g->Ops()->SetMaterial(g, reinterpret_cast<Material*>(existing));
      material->MatOps()->SkipEmbeds(material, in);
      MergeMaterial(existing, material);
      // A material the document loaded has changed in its own pool.
      if (!inPool) PoolOf(existing)->flags |= poolfChanged;
      frForgetRead(material);
      material->vtbl->Release(material);
      material = nullptr;
    } else {
      if (material->MatOps()->GetNumMaps(material) == 0) {
        CHAR file[260] = "";
        material->Ops()->GetFilename(material, file);
        uArray* names = material->fnames;
        material->MatOps()->LoadTextureList(material, in, &names, file, material->crop);
        material->fnames = names;
      }
      const frEditRecorder& recorder = FrameEditRecorder();
      UndoHistory* history = frObject::EditHistoryOf(self);
      if (recorder.OpenGroupSize && recorder.OpenGroupSize(history) > 0) {
        attachInfo nowhere{nullptr, nullptr};
        material->Ops()->UIAttach(material, &nowhere);
      } else {
        auPoolAddTopLevel(material->itsMdObj);
        material->UnitOps()->AddBlObj(material);
      }
      material->MatOps()->MoveFilenamesToBlObj(material);
      TakeReadMaterial(self, material);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (material) {
      frForgetRead(material);
      material->vtbl->Release(material);
    }
    CHAR geometryName[kIdentSize] = "";
    self->Ops()->GetName(self, geometryName);
    OutputPrintf(spHandle::GetSpInstance(self), kGeoMaterialMessage, name, geometryName);
    exPopTry(FALSE);
  }
  exEND
  in->vtbl->ReadBlockEnd(in);
}

// "Embed" and a material record (Read step 4): the material is named after
// the geometry, takes the embedded maps that follow and becomes the unit's.
void ReadEmbeddedMaterial(auGeometry* self, ReadArgs* args) {
  trStruct* in = args->theFile;
  CHAR word[kIdentSize];
  in->vtbl->ReadToken(in, word, sizeof word);
  ReadArgs materialArgs{args->theFile, args->pool, nullptr, args->flags & ~static_cast<UINT32>(rfMakeMemos)};
  frObjectClass* readers = frObjectClassDesc();
  frObject* read = readers->Ops()->ReadObject(readers, &materialArgs);
  if (!read || !IsUnitOfKind(read, "auMaterial")) {
    in->vtbl->ReadBlockEnd(in);
    return;
  }
  auto* material = static_cast<auMaterial*>(read);
  const auMaterialMethods* ops = material->MatOps();
  ops->SetNameFromGeom(material, self);
  if (rnTexMap* maps = ops->ReadEmbedTextureList(material, PoolOf(material), in, material->crop))
    ops->SetTextureList(material, maps, FALSE);
  in->vtbl->ReadBlockEnd(in);
  TakeReadMaterial(self, material);
}

// After the layer statement: a "Material" statement names the material; a
// material record (a material written into the record) and an "Embed"
// record are read with the material unit. Reading properties only passes
// over a material record and reads nothing more than a "Material"
// statement.
void ReadMaterial(auGeometry* self, ReadArgs* args) {
  trStruct* in = args->theFile;
  CHAR word[kIdentSize];
  if (!in->vtbl->PeekToken(in, word, sizeof word)) return;
  const BOOL materialRecord = IsMaterialRecord(self, word);
  const BOOL statement = std::strcmp(word, "Material") == 0;
  CHAR name[kIdentSize] = "";
  if (args->flags & rfPropsOnly) {
    if (materialRecord) {
      SkipRecord(in, name, sizeof name);
    } else if (statement) {
      in->vtbl->ExpectName(in, "Material");
      in->vtbl->ReadString(in, name, sizeof name);
      in->vtbl->ExpectStatementEnd(in);
    }
    return;
  }
  if (statement) {
    in->vtbl->ExpectName(in, "Material");
    in->vtbl->ReadString(in, name, sizeof name);
    in->vtbl->ExpectStatementEnd(in);
    Geometry* g = self->GetMdGeom();
    spHandle* material = g ? FindPoolMaterial(self, name) : nullptr;
    if (g && !material) material = LoadDocumentMaterial(self, name);
    if (auMaterial* unit = auMaterialOf(material))
      TakeReadMaterial(self, unit);
    else if (material)
      g->Ops()->SetMaterial(g, reinterpret_cast<Material*>(material));
    return;
  }
  if (materialRecord)
    ReadMaterialRecord(self, args);
  else if (std::strcmp(word, "Embed") == 0)
    ReadEmbeddedMaterial(self, args);
}

// Whether the stream reads from memory (a paste).
BOOL ReadsFromMemory(trStruct* in) {
  if (in->vtbl.get() != trText::Methods()) return FALSE;
  fiFile* stream = static_cast<trText*>(in)->GetStream();
  return stream && stream->vtbl->IsMemory(stream);
}

// The presets a new unit has, as many as are missing.
void FillPresets(auGeometry* self) {
  uArray* presets = self->hMatrixPresets;
  if (!presets) presets = NewArray(uArrayClassDesc(), PoolOf(self), kGeoPresetCount, sizeof(fxMat4), 0);
  while (presets && presets->GetNumElements() < kGeoPresetCount)
    presets = uArray::AddOne(presets, self->startMat, nullptr);
  self->hMatrixPresets = presets;
}

// Whether every triangle of a mesh names a vertex the mesh has: each
// corner's offset a multiple of 3 below 3 x the vertex count.
bool TrianglesInRange(Poly* mesh) {
  uArray* triangles = mesh->hPolys;
  if (!triangles || triangles->numElems == 0) return true;
  if (triangles->elemSize != kPolyConnectSize) return false;
  const auto* offsets = static_cast<const INT32*>(triangles->Ops()->GetElemPtr(triangles, 0));
  const int64_t limit = 3 * static_cast<int64_t>(mesh->NumVerts());
  for (int64_t i = 0; i < 3 * static_cast<int64_t>(triangles->numElems); ++i)
    if (offsets[i] < 0 || offsets[i] >= limit || offsets[i] % 3 != 0) return false;
  return true;
}

INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auGeometry*>(object);
  // The record's presets replace the new unit's; a record without them
  // keeps three.
  if (uArray* presets = self->hMatrixPresets) presets->Ops()->Truncate(presets, 0);
  Base()->Read(self, args);
  // A mesh's record gives its triangles and vertices: a triangle naming a
  // vertex the record does not give would be read past the vertex array
  // wherever the mesh is drawn or edited, so the record raises 12 with the
  // unit's name as the message, at the line the record's reading stopped.
  if (Geometry* g = self->GetMdGeom(); g && g->IsA(PolyClass()) && !TrianglesInRange(static_cast<Poly*>(g))) {
    CHAR name[kIdentSize] = "";
    self->Ops()->GetName(self, name);
    exSetErrorMessage(name);
    trStruct* in = args->theFile;
    const exWhere where{in->vtbl->GetLine(in), in->fileName};
    exThrow(exErrFileCorrupt, &where);
    return 0;
  }
  FillPresets(self);
  const auGeometryMethods* ops = self->GeoOps();
  auto* file = reinterpret_cast<fiTextStream*>(args->theFile.get());
  ops->ReadBounds(self, file);
  ops->ReadLayer(self, file);
  ops->ReadMaterial(self, args);
  Geometry* g = self->GetMdGeom();
  if (!g) return 0;
  // A pasted geometry's task follows its record.
  if (g->task != 0 && ReadsFromMemory(args->theFile)) {
    frObjectClass* readers = frObjectClassDesc();
    ReadArgs taskArgs{args->theFile, args->pool, nullptr, args->flags};
    frObject* taskUnit = readers->Ops()->ReadObjectMemo(readers, &taskArgs);
    if (auObject::IsUnit(taskUnit)) {
      taskUnit->Ops()->ForceUniqueName(taskUnit);
      g->Ops()->SetTask(g, reinterpret_cast<BeTask*>(static_cast<auObject*>(taskUnit)->itsMdObj.get()));
    }
  }
  fxMat4 world;
  ops->GetWorldMatrix(self, &world);
  g->Ops()->SetAbsMat(g, &world);
  return 0;
}

// The material's reference: its whole record on its first write in a
// pass, the "Material" statement with its name after that.
void WriteMaterialRef(auMaterial* material, WriteArgs* args) { material->MatOps()->WriteRef(material, args); }

INT32 Write(frObject* object, WriteArgs* args) {
  auto* self = static_cast<auGeometry*>(object);
  Base()->Write(self, args);
  const auGeometryMethods* ops = self->GeoOps();
  ops->WriteBounds(self, args);
  ops->WriteLayer(self, args);
  if (auMaterial* material = ops->GetMaterial(self)) WriteMaterialRef(material, args);
  if (args->flags & wfEmbedFiles)
    if (Geometry* g = self->GetMdGeom())
      if (auObject* taskUnit = TaskUnitOf(g)) taskUnit->Ops()->HWrite(taskUnit, args);
  return 0;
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
    t.Read = geometry_unit::Read;
    t.Write = geometry_unit::Write;
    t.UISetName = geometry_unit::UISetName;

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
    t.ReadTransform = geometry_unit::ReadTransform;
    t.GetMaterial = geometry_unit::GetMaterial;
    t.SetMaterial = geometry_unit::SetMaterial;
    t.ReadMaterial = geometry_unit::ReadMaterial;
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
    t.GetBehavior = geometry_unit::GetBehavior;
    t.GetRootBehavior = geometry_unit::GetRootBehavior;
    t.ForwardBehaveMessage = geometry_unit::ForwardBehaveMessage;
    t.UnRegisterGeom = geometry_unit::UnRegisterGeom;
    t.RegisterGeom = geometry_unit::RegisterGeom;
    t.GetColor = geometry_unit::GetColor;
    t.SetColor = geometry_unit::SetColor;
    t.IncTexture = geometry_unit::IncTexture;
    t.GetTextureIndex = geometry_unit::GetTextureIndex;
    t.SetTextureIndex = geometry_unit::SetTextureIndex;
    t.HUpdateGroupBounds = geometry_unit::HUpdateGroupBounds;
    t.UpdateParentGroupBounds = geometry_unit::UpdateParentGroupBounds;
    t.MergeBoundingSpheres = geometry_unit::MergeBoundingSpheres;
    t.ComputeBounds = geometry_unit::ComputeBounds;
    t.GetGeomLayer = geometry_unit::GetGeomLayer;
    t.SetGeomLayer = geometry_unit::SetGeomLayer;
    t.AddGeomLayerName = geometry_unit::AddGeomLayerName;
    t.UpdateGeomLayer = geometry_unit::UpdateGeomLayer;
    t.SetDefaultLayer = geometry_unit::SetDefaultLayer;
    t.UISetHierLayer = geometry_unit::UISetHierLayer;
    t.ComputeSphere = geometry_unit::ComputeSphere;
    t.ReadLayer = geometry_unit::ReadLayer;
    t.WriteLayer = geometry_unit::WriteLayer;
    t.ReadBounds = geometry_unit::ReadBounds;
    t.WriteBounds = geometry_unit::WriteBounds;
    t.SubGeomToWorld = [](auGeometry*) {};
    t.SubGeomFromWorld = [](auGeometry*) {};
    t.GetRenderStyle = [](auGeometry*) -> INT32 { return 21; };
    t.SetRenderStyle = [](auGeometry*, INT32) {};
    t.GetTexFilterType = [](auGeometry*) -> INT32 { return 0; };
    t.SetTexFilterType = [](auGeometry*, INT32) {};

    auGeometryBehaviorSlots(t);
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
  if (!object) return FALSE;
  if (object->vtbl.get() == Methods()) return TRUE;  // only classes below auGeometry take its table
  if (!IsKindNamed(object->GetClass(), "auGeometry")) return FALSE;
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  return slots >= spSlotList<auGeometryMethods>::kCount;
}

REAL auPickRayInView(rnRender* render, REAL x, REAL y, fxVect3 nearPoint, fxVect3 screenPoint) {
  const rnRenderMethods* dev = render->Ops();
  BOOL orthographic = FALSE;
  REAL d = 0;
  dev->GetViewProject(render, &orthographic, &d);
  REAL offset[2] = {0, 0};
  dev->GetViewOffset(render, offset);
  screenPoint[0] = x - offset[0];
  screenPoint[1] = offset[1] - y;
  screenPoint[2] = 0;
  const REAL scale = orthographic ? 1.0f : 1.0f / 16.0f;
  nearPoint[0] = screenPoint[0] * scale;
  nearPoint[1] = screenPoint[1] * scale;
  nearPoint[2] = -15.0f * d / 16.0f;
  return d;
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

// The units' answers to the scene model (GeometryUnitAccess): update
// notices to any authoring unit, the shown matrix into a geometry unit, and
// whether a geometry unit is locked.
const GeometryUnitAccess* auGeometryUnitAccess() {
  static const GeometryUnitAccess access = {
      .SendUpdate =
          [](spHandle* unit, INT32 reason) {
            auto* frame = static_cast<frObject*>(unit);
            if (auObject::IsUnit(frame)) frame->Ops()->SendUpdate(frame, reason, 0);
          },
      .SetApplyMat =
          [](spHandle* unit, const fxMat4& mat) {
            if (auGeometry* geometry = geometry_unit::AsGeometry(static_cast<frObject*>(unit)))
              geometry->SetApplyMat(&mat);
          },
      .IsGeoLocked = [](spHandle* unit) -> BOOL {
        auGeometry* geometry = geometry_unit::AsGeometry(static_cast<frObject*>(unit));
        return geometry && geometry->editLevel == geoLocked;
      },
  };
  return &access;
}
