// The conversions between the triangle mesh unit and the winged-edge mesh
// unit: a poly unit turned into a wing (UIPolyToWing) and a wing turned back
// into a poly unit of its polygons (UIWingToPoly), each putting the new unit
// in the old one's place in the tree as one undoable step.
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"
#include "frame/auPoly.h"
#include "frame/auWing.h"
#include "frame/frEditRecorder.h"

namespace wing_convert {

constexpr INT32 kUpdInTree = 11;

// A copy of the splay array in the pool, or null.
uArray* CopySplay(uArray* splay, Pool* pool) {
  return splay ? static_cast<uArray*>(splay->vtbl->CopyObject(splay, pool, spCOPYOWNED)) : nullptr;
}

void ReplaceSplay(auPolyBase* self, uArray* splay) {
  if (uArray* old = self->hSplayVerts) {
    self->hSplayVerts = nullptr;
    old->vtbl->Release(old);
  }
  self->hSplayVerts = splay;
}

void TakeName(auObject* self, auObject* from) {
  CHAR name[kIdentSize] = "";
  from->Ops()->GetName(from, name);
  self->Ops()->SetName(self, name);
}

// The poly's level 0 becomes this wing's; a poly of more than 10000
// triangles is left as it is.
void PolyToWing(auWing* self, auPoly* poly) {
  Wing* w = self->GetMdWing();
  Poly* p = poly ? poly->GetMdPoly() : nullptr;
  if (!w || !p || poly->PolyOps()->GetNumPolys(poly) > auWingMaxPolys) return;
  Wing::AddPolyToWing(w, p);
  self->itsMdProxy = poly->itsMdProxy;
  ReplaceSplay(self, CopySplay(poly->hSplayVerts, PoolOf(self)));
  // Named before the exchange: without an undo history recording, the
  // exchange releases the poly at once.
  TakeName(self, poly);
  if (auto replace = FrameEditRecorder().ReplaceObject) replace(poly, self);
  self->GeoOps()->SetEditLevel(self, geoObjectEdit);
  self->GeoOps()->SetDefaultLayer(self);
  self->GeoOps()->RegisterGeom(self);
  self->GeoOps()->ComputeBounds(self);
}

// Called on a new, empty poly unit that takes the wing's place.
void UIWingToPoly(auPoly* self, auPolyBase* theWing) {
  if (!auWing::IsWing(theWing)) return;
  auto* wing = static_cast<auWing*>(theWing);
  Wing* w = wing->GetMdWing();
  Poly* p = self->GetMdPoly();
  if (!w || !p) return;
  self->itsMdProxy = wing->itsMdProxy;
  self->itsMappingInfo.scale[0] = wing->itsMappingInfo.scale[0];
  self->itsMappingInfo.scale[1] = wing->itsMappingInfo.scale[1];
  self->itsMappingInfo.style = wing->itsMappingInfo.style;
  const auPolyBaseMethods* wops = wing->PolyOps();
  const INT32 nv = wops->GetNumVerts(wing);
  for (INT32 i = 0; i < nv; ++i) {
    vertInfo v{i, {}, {}};
    wops->GetVertInfo(wing, &v);
    v.index = -1;
    self->MeshOps()->AddVertFast(self, &v);
  }
  ReplaceSplay(self, CopySplay(wing->hSplayVerts, PoolOf(self)));
  const INT32 nf = wops->GetNumPolys(wing);
  for (INT32 f = 0; f < nf; ++f) {
    polyInfo info{};
    info.index = f;
    wops->GetPolyInfo(wing, &info);
    if (info.nVerts < 3) continue;
    info.index = -1;
    self->MeshOps()->AddNPoly(self, &info);
  }
  p->geomFlags = w->geomFlags;
  std::memcpy(p->relCenter, w->relCenter, sizeof(fxVect3));
  p->relCube = w->relCube;
  p->relRadius = w->relRadius;
  p->absRadius = w->absRadius;
  p->relMat = w->relMat;
  p->absMat = w->relMat;
  p->textureIndex = w->textureIndex;
  p->wireColor = w->wireColor;
  p->renderStyle = w->renderStyle;
  if (w->hMaterial != 0) {
    if (p->hMaterial != 0) ReleaseObjRef(PoolOf(p), static_cast<UINT32>(p->hMaterial));
    p->hMaterial =
        static_cast<spObjRef>(CopyObjRef(static_cast<UINT32>(w->hMaterial), PoolOf(w), PoolOf(p), p));
  }
  TakeName(self, wing);
  if (auto replace = FrameEditRecorder().ReplaceObject) replace(wing, self);
  self->GeoOps()->HSetMorphLock(self, TRUE);
  self->GeoOps()->HSetMorphLock(self, FALSE);
  self->Ops()->SendUpdate(self, kUpdInTree, 0);
  self->GeoOps()->SetEditLevel(self, geoSubEdit);
  self->GeoOps()->SetEditLevel(self, geoObjectEdit);
  self->GeoOps()->SetDefaultLayer(self);
  self->GeoOps()->RegisterGeom(self);
  self->GeoOps()->ComputeBounds(self);
}

}  // namespace wing_convert

void auWingPolyToWing(auWing* self, auPoly* poly) { wing_convert::PolyToWing(self, poly); }

void auPolyWingSlots(auPolyMethods& t) { t.UIWingToPoly = wing_convert::UIWingToPoly; }
